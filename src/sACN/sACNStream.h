#pragma once

#include "sACN/I_sACNStream.h"

#include <QTimer>

namespace Ostrel::sACN {

class I_sACN;

// Stopping, and changing the universe while packets go out, first send the
// three terminating packets (kTerminationPackets) for the universe being
// left, so receivers release it at once rather than hold its last levels
// until their time-out. They carry the next sequence numbers and the last
// levels, and emit no `send`.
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

    // Packets with the Stream_Terminated option a stream sends when it stops
    // sending a universe, as E1.31 asks of a source.
    static constexpr int kTerminationPackets = 3;

private:
    // When a packet has left since the stream started or last terminated:
    // the three terminating packets for the universe and address it went to.
    void terminate();

    QHostAddress m_address;
    quint16 m_port = kDefaultPort;
    quint16 m_universe;
    quint16 m_sendRate;
    QByteArray m_dmxData;
    QTimer m_timer;
    QUuid m_cid;
    quint8 m_sequence = 0; // the next packet's
    bool m_announcing = false; // inside `send`, after the packet left
    I_sACN* m_engine = nullptr;
    // Where the last packet went, while receivers may still hold it: set by
    // each packet, cleared by the termination. The address and universe may
    // change before the termination is due (the generator sets the new
    // address first), so they are kept apart from the stream's settings.
    bool m_live = false;
    QHostAddress m_liveAddress;
    quint16 m_liveUniverse = 0;
};

} // namespace Ostrel::sACN
