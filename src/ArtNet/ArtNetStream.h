#pragma once

#include "ArtNet/I_ArtNetStream.h"

#include <QTimer>

namespace Ostrel::ArtNet {

class I_ArtNet;

class ArtNetStream : public I_ArtNetStream
{
    Q_OBJECT

public:
    // Idle until startStream. `data` is kept as exactly 512 levels. The send
    // slot of `engine` (the engine that made the stream) is the first
    // listener of `send`; a stream made without one only emits `send`.
    ArtNetStream(QHostAddress address, quint16 port, quint16 universe, quint16 sendRate, QByteArray data,
        I_ArtNet* engine = nullptr);
    ~ArtNetStream() override;

    void startStream() override;
    void stopStream() override;
    void setIP(QHostAddress address) override;
    void setUni(quint16 universe) override;
    void setPort(quint16 port) override;
    void setSendRate(quint16 sendRate) override;
    QHostAddress getIP() const override;
    quint16 getPort() const override;
    quint16 getUni() const override;
    quint16 getSendRate() const override;
    const QByteArray& getDmxData() const override;
    void updateDmxData(const QByteArray& data) override;

    // For tests: whether the send timer runs and with which period.
    bool isSending() const { return m_timer.isActive(); }
    int timerInterval() const { return m_timer.interval(); }

public slots:
    void timerSlot() override;

private:
    QHostAddress m_address;
    quint16 m_port;
    quint16 m_universe; // Port-Address: Net in the high byte, Sub-Net and Universe in the low
    quint16 m_sendRate;
    QByteArray m_dmxData;
    QTimer m_timer;
};

} // namespace Ostrel::ArtNet
