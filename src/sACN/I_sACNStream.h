#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUuid>

namespace Ostrel::sACN {

// A periodic sACN output: one universe of 512 levels sent at its own rate as
// E1.31 data packets, under its own CID and with its own sequence numbers.
// The sACN engine builds and sends each packet.
class I_sACNStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~I_sACNStream() override = default;

    virtual QHostAddress getIP() const = 0;
    virtual quint16 getPort() = 0;
    virtual quint16 getUni() const = 0;
    virtual quint16 getSendRate() = 0;
    virtual void setIP(QHostAddress address) = 0;
    virtual void setPort(quint16 port) = 0;
    // A new universe while packets go out terminates the one left first
    // (as stopStream does).
    virtual void setUni(quint16 universe) = 0;
    virtual void setSendRate(quint16 sendRate) = 0;
    // When packets went out since the start, sends three packets with the
    // Stream_Terminated option for the universe and address they went to,
    // so receivers release the universe at once.
    virtual void stopStream() = 0;
    virtual void startStream() = 0;
    // Always 512 levels.
    virtual const QByteArray& getDmxData() const = 0;
    virtual void UpdateDMXData(const QByteArray& data) = 0;
    // Sends one packet now; the stream's timer calls it.
    virtual void streamSend() = 0;
    virtual const QUuid& CID() const = 0;
    // The sequence number the next packet carries (during `send`: the one
    // just sent).
    virtual quint8 Sequence() const = 0;

signals:
    void send(const Ostrel::sACN::I_sACNStream& stream);
};

} // namespace Ostrel::sACN
