#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

namespace Ostrel::ArtNet {

// A periodic ArtDmx output: one universe of 512 levels sent to one address
// and port at its own rate. The stream only keeps time and state; the
// Art-Net engine builds and sends the packet when `send` fires.
class I_ArtNetStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~I_ArtNetStream() override = default;

    virtual void startStream() = 0;
    virtual void stopStream() = 0;
    virtual void setIP(QHostAddress address) = 0;
    virtual void setUni(quint16 universe) = 0;
    virtual void setPort(quint16 port) = 0;
    virtual void setSendRate(quint16 sendRate) = 0;
    virtual QHostAddress getIP() const = 0;
    virtual quint16 getPort() const = 0;
    virtual quint16 getUni() const = 0;
    virtual quint16 getSendRate() const = 0;
    // Always 512 levels.
    virtual const QByteArray& getDmxData() const = 0;
    virtual void updateDmxData(const QByteArray& data) = 0;

public slots:
    virtual void timerSlot() = 0;

signals:
    // One packet is due. The engine's connection is made first, in the
    // stream's constructor, so the packet leaves before other listeners run.
    void send(Ostrel::ArtNet::I_ArtNetStream* stream);
};

} // namespace Ostrel::ArtNet
