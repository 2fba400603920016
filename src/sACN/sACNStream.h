#pragma once

#include "sACN/I_sACNStream.h"

#include <QTimer>

namespace Ostrel::sACN {

class I_sACN;

class sACNStream : public I_sACNStream
{
    Q_OBJECT

public:
    // sACN always goes to this port; it is also what getPort reports until
    // setPort is called.
    static constexpr quint16 kDefaultPort = 5568;

    // Idle until startStream. `data` is kept as exactly 512 levels. Each
    // send goes out through `engine` (the engine that made the stream); a
    // stream made without one only emits `send`.
    sACNStream(QHostAddress address, quint16 universe, quint16 sendRate, QByteArray data,
        I_sACN* engine = nullptr);
    ~sACNStream() override;

    QHostAddress getIP() const override;
    quint16 getPort() override;
    quint16 getUni() const override;
    quint16 getSendRate() override;
    void setIP(QHostAddress address) override;
    void setPort(quint16 port) override;
    void setUni(quint16 universe) override;
    void setSendRate(quint16 sendRate) override;
    void stopStream() override;
    void startStream() override;
    const QByteArray& getDmxData() const override;
    void UpdateDMXData(const QByteArray& data) override;
    void streamSend() override;
    const QUuid& CID() const override;
    quint8 Sequence() const override;

    // For tests: whether the send timer runs and with which period.
    bool isSending() const { return m_timer.isActive(); }
    int timerInterval() const { return m_timer.interval(); }

private:
    QHostAddress m_address;
    quint16 m_port = kDefaultPort;
    quint16 m_universe;
    quint16 m_sendRate;
    QByteArray m_dmxData;
    QTimer m_timer;
    QUuid m_cid;
    quint8 m_sequence = 0;
    I_sACN* m_engine = nullptr;
};

} // namespace Ostrel::sACN
