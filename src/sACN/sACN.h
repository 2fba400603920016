#pragma once

#include "sACN/I_sACN.h"

#include <QHostAddress>
#include <QList>

namespace Ostrel::Network {
class I_DatagramTransport;
}

namespace Ostrel::sACN {

class sACN : public I_sACN
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 5568;

    // The process-wide engine, built (and its socket bound) on first use,
    // over the process's UDP sockets.
    static sACN* getInstance();

    // The process uses getInstance(); tests build engines of their own over
    // a fake transport. Opens 5568 on `transport`, which must outlive the
    // engine, and joins the universe discovery group.
    explicit sACN(Network::I_DatagramTransport& transport, QObject* parent = nullptr);
    // Deletes the streams it still holds.
    ~sACN() override;
    sACN(const sACN&) = delete;
    sACN& operator=(const sACN&) = delete;

    // The E1.31 universe discovery group, joined at construction.
    static const QHostAddress sacnDiscoveryMcast;

    // 239.255.<high byte>.<low byte>
    static QHostAddress universeGroup(quint16 universe);

    void sACNJoinUniverse(quint16 universe) override;
    I_sACNStream* addsACNStream(QHostAddress address, quint16 universe, quint16 sendRate,
        uchar* data) override;
    // Stops the stream first: a stream still sending terminates its universe.
    void removeStream(I_sACNStream* stream) override;

    // The group joined for receiving; null before the first join.
    const QHostAddress& joinedGroup() const { return m_joinedGroup; }
    const QList<I_sACNStream*>& streams() const { return m_streams; }

public slots:
    void sacn_receive_packet(const QNetworkDatagram& datagram) override;
    void sendDataPacket(const Ostrel::sACN::I_sACNStream& stream) override;

public:
    void sendStreamTerminated(
        const I_sACNStream& stream, quint8 sequence, const QHostAddress& address, quint16 universe) override;

private:
    // To port 5568, whatever port the stream holds.
    void send(const QByteArray& packet, const QHostAddress& address);

    Network::I_DatagramTransport& m_transport;
    QHostAddress m_joinedGroup;
    QList<I_sACNStream*> m_streams;
};

} // namespace Ostrel::sACN
