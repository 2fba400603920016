#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QVector>

class QTimer;

namespace Ostrel::Config {
class DynamicConfig;
}

namespace Ostrel::ArtNet {

class I_ArtNet;
class ArtRdmDevice;
class ArtPollReply;

// One node: an Art-Net node heard on the network, or a USB interface
// presented as one. Lives on the GUI thread; the USB worker of a USB node
// reads and changes `address`, `responders` and the "RDMDeviceCount"
// property from its own thread, so these are touched only while holding the
// responder lock (ArtNet/ResponderLock.h).
class I_ArtNetDevice : public QObject {
    Q_OBJECT
public:
    enum class DeviceType { Network = 0, USB = 1 };

    // Watchdog period: a node silent for two whole periods is offline.
    static constexpr int kWatchdogInterval = 6000;

    // `engine` is the engine that made the node and hears when it goes
    // offline.
    I_ArtNetDevice(DeviceType type, I_ArtNet* engine);
    ~I_ArtNetDevice() override;

    virtual void updateProperties(ArtPollReply* reply) = 0;
    // Start RDM discovery again; nothing for a network node.
    virtual void ForceDiscovery();
    // Withdraw a request not sent yet; nothing for a network node.
    virtual void CancelPacket(int sendID);

    // The "MAC" property; an absent one is created empty and matches no reply.
    QByteArray getMACAddress() const;
    // Appends without testing for a repeat and counts it in "RDMDeviceCount",
    // which only grows.
    void addToRdmList(ArtRdmDevice* device);

    DeviceType getDeviceType() const { return deviceType; }

    I_ArtNet* engine = nullptr;
    QHostAddress address;                // shared
    Config::DynamicConfig* properties = nullptr; // owned
    QVector<ArtRdmDevice*> responders;   // shared; not owned
    int watchdogInterval = kWatchdogInterval;
    bool seen = true;                    // a poll reply arrived since the last tick
    QTimer* watchdog = nullptr;          // child
    const DeviceType deviceType;

signals:
    void deviceOffline(Ostrel::ArtNet::I_ArtNetDevice* device);

protected slots:
    virtual void deviceOnlineTimerTimeout();
};

} // namespace Ostrel::ArtNet
