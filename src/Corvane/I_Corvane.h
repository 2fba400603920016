#pragma once

#include "Corvane/Device/I_CorvaneDevice.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QObject>

namespace Ostrel::Corvane {

// The node family's protocol engine: polls, reads the replies, keeps one
// device per node MAC address and reports nodes through its signals.
class I_Corvane : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~I_Corvane() override = default;

    // The nodes in the order they were found; offline ones stay listed.
    virtual QList<I_CorvaneDevice*>& getDevices() = 0;
    virtual void setPollInterval(int milliseconds) = 0;
    // Encodes the node's record in its model's layout and sends it to the
    // node's MAC address; a virtual node only announces the change.
    virtual void sendCorvaneConfig(I_CorvaneDevice* device) = 0;
    virtual void sendIdentifyPacket(QByteArray mac) = 0;
    virtual void sendConfigPacket(QByteArray mac, quint16 command, quint16 argument) = 0;
    virtual I_CorvaneDevice* GetDeviceByIP(const QHostAddress& address) = 0;
    virtual void NewVirtualDeviceAdded(I_CorvaneDevice* device) = 0;

    // Changes of a node's record that come neither from its replies nor from
    // a write; the engine announces each with deviceConfigChanged, as it
    // does its own.
    // Art-Net counted `count` responders behind port `port` (1-based) of the
    // node; a port without a count slot changes nothing.
    void setRdmDeviceCount(I_CorvaneDevice* device, int port, quint32 count);
    // The node's watchdog cleared what only an answering node can report.
    void announceRecordChange(I_CorvaneDevice* device);

public slots:
    virtual void cv_receive_packet(const QNetworkDatagram& datagram) = 0;
    virtual void cvmcast_receive_packet(const QNetworkDatagram& datagram) = 0;
    virtual void corvaneDevice_deviceOffline(Ostrel::Corvane::I_CorvaneDevice* device) = 0;
    virtual void sendPollPacket() = 0;

signals:
    void deviceAdded(Ostrel::Corvane::I_CorvaneDevice* device);
    void deviceOffline(Ostrel::Corvane::I_CorvaneDevice* device);
    void deviceOnline(Ostrel::Corvane::I_CorvaneDevice* device);
    void deviceConfigChanged(Ostrel::Corvane::I_CorvaneDevice* device);
};

} // namespace Ostrel::Corvane
