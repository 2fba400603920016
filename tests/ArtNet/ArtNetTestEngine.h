#pragma once
// An Art-Net engine for tests: its timers stopped so each test drives the
// periodic work by calling the timer slots itself, and a stand-in for the
// node family's engine whose node list the test fills.

#include "ArtNet/ArtNet.h"
#include "Config/DynamicConfig.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Corvane/I_Corvane.h"

#include <QTimer>
#include <memory>
#include <vector>

namespace Ostrel::Test {

class FakeCorvane : public Corvane::I_Corvane {
    Q_OBJECT
public:
    ~FakeCorvane() override { qDeleteAll(m_devices); }

    QList<Corvane::I_CorvaneDevice*>& getDevices() override { return m_devices; }
    void setPollInterval(int) override { }
    void sendCorvaneConfig(Corvane::I_CorvaneDevice*) override { }
    void sendIdentifyPacket(QByteArray) override { }
    void sendConfigPacket(QByteArray, quint16, quint16) override { }
    Corvane::I_CorvaneDevice* GetDeviceByIP(const QHostAddress& address) override
    {
        const QString secondary = QStringLiteral("IPAddress_Secondary");
        for (Corvane::I_CorvaneDevice* device : qAsConst(m_devices)) {
            if (device->getRawConfig()->fieldExists(secondary) && device->compareIPAddress_Secondary(address))
                return device;
            if (device->compareIPAddress(address))
                return device;
        }
        return nullptr;
    }
    void NewVirtualDeviceAdded(Corvane::I_CorvaneDevice* device) override { m_devices.append(device); }
    void cv_receive_packet(const QNetworkDatagram&) override { }
    void cvmcast_receive_packet(const QNetworkDatagram&) override { }
    void corvaneDevice_deviceOffline(Corvane::I_CorvaneDevice*) override { }
    void sendPollPacket() override { }

    // A node of the family at `address` with its watchdog stopped.
    Corvane::CorvaneDevice* addNode(Corvane::CorvaneDeviceType type, const QHostAddress& address)
    {
        auto* device = new Corvane::CorvaneDevice(type, 4, true);
        device->setEngine(this);
        device->onlineTimer()->stop();
        device->setIPAddress(address);
        m_devices.append(device);
        return device;
    }

private:
    QList<Corvane::I_CorvaneDevice*> m_devices;
};

class TestArtNet : public ArtNet::ArtNet {
    Q_OBJECT
public:
    explicit TestArtNet(Corvane::I_Corvane* corvane, bool runTimers = false)
        : ArtNet(corvane)
    {
        if (!runTimers) {
            for (QTimer* timer : timers())
                timer->stop();
        }
    }

    QVector<QTimer*> timers() { return { &m_ackTimer, &m_timeToLiveTimer, &m_sendTimer, &m_todTimer, &m_pollTimer }; }

    using ArtNet::art_receive_packet;
    using ArtNet::ArtPollSend;
    using ArtNet::ArtRDMCreator;
    using ArtNet::ArtToDRequest;
    using ArtNet::RDMDeviceTimeout;
    using ArtNet::sendFunc;
    using ArtNet::timerFunc;

    QVector<::Ostrel::ArtNet::ArtRdmSend>& sendQueue() { return m_sendQueue; }
    QVector<::Ostrel::ArtNet::TimerData>& ackTimers() { return m_ackTimers; }
    QByteArray lastDatagram() const { return m_lastDatagram; }
    // Lets the next datagram through even when it repeats the last one.
    void forgetLastDatagram() { m_lastDatagram.clear(); }

    // The engine's clock, stepped by the test once set.
    qint64 fakeNow = -1;
    qint64 monotonicMs() const override { return fakeNow < 0 ? ArtNet::monotonicMs() : fakeNow; }
    QTimer& pollTimer() { return m_pollTimer; }
    QTimer& sendTimer() { return m_sendTimer; }

    // Packets waiting, oldest first.
    QList<QByteArray> queuedPackets() const
    {
        QList<QByteArray> out;
        for (const auto& entry : m_sendQueue)
            out << entry.packet;
        return out;
    }
};

} // namespace Ostrel::Test
