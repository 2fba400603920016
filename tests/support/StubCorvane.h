#pragma once
// A stand-in for the node family's engine, for tests, benchmarks and fuzz
// targets of the engines that look nodes of the family up: it sends nothing,
// and its node list is what the caller puts in it. Header-only, so targets
// that do not link the test support library can use it (they link
// ostrel_corvane).

#include "Config/DynamicConfig.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Corvane/I_Corvane.h"

#include <QHostAddress>
#include <QList>
#include <QTimer>

namespace Ostrel::Test {

class StubCorvane : public Corvane::I_Corvane {
public:
    ~StubCorvane() override { qDeleteAll(m_devices); }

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

    // A node of the family at `address` with its watchdog stopped, owned by
    // the stand-in.
    Corvane::CorvaneDevice* addNode(Corvane::CorvaneDeviceType type, const QHostAddress& address)
    {
        auto* device = new Corvane::CorvaneDevice(type, 4, true);
        device->setEngine(this);
        device->onlineTimer()->stop();
        device->setIPAddress(address);
        m_devices.append(device);
        return device;
    }

    // A node whose one port does RDM on Port-Address 1: the Art-Net engine
    // asks that port for its table of devices.
    Corvane::CorvaneDevice* addRdmNodeOnPortAddress1(const QHostAddress& address)
    {
        Corvane::CorvaneDevice* node = addNode(Corvane::CorvaneDeviceType::Corvane1616, address);
        node->getRawConfig()->getField(QStringLiteral("PORT_COUNT"))->setData(1);
        node->getRawConfig()->getField(QStringLiteral("Port_State"))->setData(QByteArray(1, '\x04'));
        node->getRawConfig()->getField(QStringLiteral("Port_Universe"))->setData(QByteArray("\x01\x00", 2));
        return node;
    }

private:
    QList<Corvane::I_CorvaneDevice*> m_devices;
};

} // namespace Ostrel::Test
