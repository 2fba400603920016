#pragma once

#include "Corvane/I_Corvane.h"
#include "Log/RateLimiter.h"

#include <QHash>

class QTimer;

namespace Ostrel::Network {
class I_DatagramTransport;
}
namespace Ostrel::Time {
class Clock;
}

namespace Ostrel::Corvane {

class Corvane : public I_Corvane {
    Q_OBJECT
public:
    // The process-wide engine, built on the first call with the process's
    // UDP sockets and steady clock.
    static Corvane* getInstance();

    // The process uses getInstance(); tests build engines of their own, over
    // real sockets or a fake transport. Opens ports 6554 and 5668 on
    // `transport`, joins 239.255.0.0 and starts polling every 1000 ms.
    // `clock` times the settling after a write. Both must outlive the engine.
    Corvane(Network::I_DatagramTransport& transport, Time::Clock& clock, QObject* parent = nullptr);
    // Releases the list, not the nodes: they live as long as the process.
    ~Corvane() override;
    Corvane(const Corvane&) = delete;
    Corvane& operator=(const Corvane&) = delete;

    QList<I_CorvaneDevice*>& getDevices() override { return m_devices; }
    void setPollInterval(int milliseconds) override;
    void sendCorvaneConfig(I_CorvaneDevice* device) override;
    void sendIdentifyPacket(QByteArray mac) override;
    void sendConfigPacket(QByteArray mac, quint16 command, quint16 argument) override;
    I_CorvaneDevice* GetDeviceByIP(const QHostAddress& address) override;
    void NewVirtualDeviceAdded(I_CorvaneDevice* device) override;

    QTimer* pollTimer() const { return m_pollTimer; }

    // How long after a configuration write a node's replies leave its record
    // alone (see kConfigSettleMs in the engine), on the engine's clock.
    void setConfigSettleWindow(int milliseconds) { m_configSettleMs = milliseconds; }
    int configSettleWindow() const { return m_configSettleMs; }

public slots:
    void cv_receive_packet(const QNetworkDatagram& datagram) override;
    void cvmcast_receive_packet(const QNetworkDatagram& datagram) override;
    void corvaneDevice_deviceOffline(Ostrel::Corvane::I_CorvaneDevice* device) override;
    void sendPollPacket() override;

private:
    I_CorvaneDevice* findByMac(const QByteArray& mac);
    void broadcast(const QByteArray& packet);
    bool settlingAfterWrite(const QByteArray& mac);

    QTimer* m_pollTimer = nullptr;
    QList<I_CorvaneDevice*> m_devices;
    Network::I_DatagramTransport& m_transport;
    Time::Clock& m_clock;
    int m_configSettleMs;
    // Per node MAC address: the clock reading until which its replies may
    // still carry what it held before the last write.
    QHash<QByteArray, qint64> m_settleUntil;
    // Lines about replies a sender provokes (an unknown model) are limited
    // per sender: a node answers every poll, a hostile peer far more often.
    Log::RateLimiter m_dropLog;
};

} // namespace Ostrel::Corvane
