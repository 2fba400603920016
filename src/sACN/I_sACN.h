#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>

namespace Ostrel::sACN {

class I_sACNStream;

// The sACN engine: receives E1.31 data packets of one universe at a time and
// sends the packets of the sACN output streams.
class I_sACN : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~I_sACN() override = default;

    // Makes `universe` the one universe whose multicast group is joined.
    virtual void sACNJoinUniverse(quint16 universe) = 0;
    // A new, idle stream holding a copy of the 512 levels at `data`; the
    // engine owns it until removeStream.
    virtual I_sACNStream* addsACNStream(QHostAddress address, quint16 universe, quint16 sendRate,
        uchar* data) = 0;
    // Deletes `stream` when the engine holds it; any other pointer is left alone.
    virtual void removeStream(I_sACNStream* stream) = 0;

public slots:
    virtual void sacn_receive_packet(const QNetworkDatagram& datagram) = 0;
    virtual void sendDataPacket(const Ostrel::sACN::I_sACNStream& stream) = 0;

public:
    // Sends one packet of `stream` (its CID and levels) with the
    // Stream_Terminated option and `sequence`, for `universe` to `address`:
    // those the stream's last packet went to. A stream that stops sending a
    // universe sends three of them.
    virtual void sendStreamTerminated(
        const I_sACNStream& stream, quint8 sequence, const QHostAddress& address, quint16 universe) = 0;

signals:
    // One received data packet: START code and 512 levels (513 bytes), the
    // universe, the sender's 16-byte CID, its 64-byte source name, the
    // sequence number, the priority and the sender's address.
    void sACNDmxData(QByteArray dmxData, quint16 universe, QByteArray src_CID, QByteArray sourceName,
        uchar seq, uchar prio, QHostAddress srcIP);
};

} // namespace Ostrel::sACN
