#pragma once
// Shared by the Art-Net fuzz targets: an engine with its timers stopped and
// its inner steps reachable, beside a stand-in node-family engine with one
// node of the family whose per-port responder counts the tables of devices
// update. The caller has moved the process into a private, empty network
// namespace before building it: the engine binds port 6454.

#include "ArtNet/ArtNet.h"
#include "Config/I_DynamicConfig.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Corvane/I_Corvane.h"

#include <QTimer>

namespace FuzzArtNet {

class StandInCorvane : public Ostrel::Corvane::I_Corvane {
public:
    StandInCorvane()
    {
        auto* node = new Ostrel::Corvane::CorvaneDevice(Ostrel::Corvane::CorvaneDeviceType::CorvaneNew, 4, true);
        node->setEngine(this);
        node->onlineTimer()->stop();
        node->setIPAddress(QHostAddress(QStringLiteral("10.77.0.2")));
        node->getRawConfig()->getField(QStringLiteral("PORT_COUNT"))->setData(4);
        node->getRawConfig()->getField(QStringLiteral("Port_State"))->setData(QByteArray(4, '\x04'));
        node->getRawConfig()->getField(QStringLiteral("Port_Universe"))->setData(QByteArray::fromHex("0100020003000400"));
        m_devices.append(node);
    }
    ~StandInCorvane() override { qDeleteAll(m_devices); }

    QList<Ostrel::Corvane::I_CorvaneDevice*>& getDevices() override { return m_devices; }
    void setPollInterval(int) override { }
    void sendCorvaneConfig(Ostrel::Corvane::I_CorvaneDevice*) override { }
    void sendIdentifyPacket(QByteArray) override { }
    void sendConfigPacket(QByteArray, quint16, quint16) override { }
    Ostrel::Corvane::I_CorvaneDevice* GetDeviceByIP(const QHostAddress& address) override
    {
        for (auto* device : qAsConst(m_devices)) {
            if (device->compareIPAddress(address))
                return device;
        }
        return nullptr;
    }
    void NewVirtualDeviceAdded(Ostrel::Corvane::I_CorvaneDevice*) override { }
    void cv_receive_packet(const QNetworkDatagram&) override { }
    void cvmcast_receive_packet(const QNetworkDatagram&) override { }
    void corvaneDevice_deviceOffline(Ostrel::Corvane::I_CorvaneDevice*) override { }
    void sendPollPacket() override { }

private:
    QList<Ostrel::Corvane::I_CorvaneDevice*> m_devices;
};

class Engine : public Ostrel::ArtNet::ArtNet {
public:
    explicit Engine(Ostrel::Corvane::I_Corvane* corvane)
        : ArtNet(corvane)
    {
        for (QTimer* timer : { &m_ackTimer, &m_timeToLiveTimer, &m_sendTimer, &m_todTimer, &m_pollTimer })
            timer->stop();
    }

    using ArtNet::art_receive_packet;
    using ArtNet::ArtToDRequest;
    using ArtNet::RDMDeviceTimeout;
    using ArtNet::sendFunc;
    using ArtNet::timerFunc;

    int queued() const { return m_sendQueue.size(); }
    int ackTimers() const { return m_ackTimers.size(); }
    void forgetLastDatagram() { m_lastDatagram.clear(); }
};

} // namespace FuzzArtNet
