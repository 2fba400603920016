#pragma once

#include "Corvane/I_Corvane.h"
#include "Log/RateLimiter.h"

#include <QElapsedTimer>
#include <QHash>
#include <functional>

class QTimer;

namespace Ostrel::Corvane {

class Corvane : public I_Corvane {
    Q_OBJECT
public:
    // The process-wide engine, built on the first call.
    static Corvane* getInstance();

    // The process uses getInstance(); tests build engines of their own to
    // drive them over real sockets. Binds ports 6554 and 5668, joins
    // 239.255.0.0 and starts polling every 1000 ms.
    explicit Corvane(QObject* parent = nullptr);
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
    // alone (see kConfigSettleMs in the engine). Tests shorten it or drive
    // the clock the window is measured on.
    void setConfigSettleWindow(int milliseconds) { m_configSettleMs = milliseconds; }
    int configSettleWindow() const { return m_configSettleMs; }
    // Milliseconds on a monotonic clock; the engine's own by default.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

public slots:
    void cv_receive_packet(const QNetworkDatagram& datagram) override;
    void cvmcast_receive_packet(const QNetworkDatagram& datagram) override;
    void corvaneDevice_deviceOffline(Ostrel::Corvane::I_CorvaneDevice* device) override;
    void sendPollPacket() override;

private:
    I_CorvaneDevice* findByMac(const QByteArray& mac);
    static void broadcast(const QByteArray& packet);
    bool settlingAfterWrite(const QByteArray& mac);

    QTimer* m_pollTimer = nullptr;
    QList<I_CorvaneDevice*> m_devices;
    QElapsedTimer m_uptime;
    Clock m_clock;
    int m_configSettleMs;
    // Per node MAC address: the clock reading until which its replies may
    // still carry what it held before the last write.
    QHash<QByteArray, qint64> m_settleUntil;
    // Lines about replies a sender provokes (an unknown model) are limited
    // per sender: a node answers every poll, a hostile peer far more often.
    Log::RateLimiter m_dropLog;
};

} // namespace Ostrel::Corvane
