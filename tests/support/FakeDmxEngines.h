#pragma once
// Engines and output streams that bind nothing and send nothing, for the
// DMX windows' and the hub's tests: a test emits their signals itself (the
// Art-Net engine is the shared stand-in of FakeArtNet.h). Header-only and
// without their own meta-objects (the interfaces' signals are enough), so
// only the targets that use them link the engine libraries.

#include "ArtNet/I_ArtNetStream.h"
#include "FakeArtNet.h"
#include "sACN/I_sACN.h"
#include "sACN/I_sACNStream.h"

#include <QList>
#include <QUuid>

namespace Ostrel::Test {

// Remembers every universe it was asked to receive.
class FakeSacn : public sACN::I_sACN {
public:
    void sACNJoinUniverse(quint16 universe) override { joined << universe; }
    sACN::I_sACNStream* addsACNStream(QHostAddress, quint16, quint16, uchar*) override { return nullptr; }
    void removeStream(sACN::I_sACNStream*) override { }
    void sacn_receive_packet(const QNetworkDatagram&) override { }
    void sendDataPacket(const Ostrel::sACN::I_sACNStream&) override { }
    void sendStreamTerminated(const sACN::I_sACNStream&, quint8, const QHostAddress&, quint16) override { }

    QList<quint16> joined;
};

// An output stream that only holds its universe and levels; the test emits
// `send` for each packet that would leave.
class FakeArtNetStream : public ArtNet::I_ArtNetStream {
public:
    FakeArtNetStream(quint16 universe, const QByteArray& levels) : m_universe(universe), m_levels(levels) { }
    void startStream() override { }
    void stopStream() override { }
    void setIP(QHostAddress) override { }
    void setUni(quint16 universe) override { m_universe = universe; }
    void setPort(quint16) override { }
    void setSendRate(quint16) override { }
    QHostAddress getIP() const override { return QHostAddress(); }
    quint16 getPort() const override { return 6454; }
    quint16 getUni() const override { return m_universe; }
    quint16 getSendRate() const override { return 33; }
    const QByteArray& getDmxData() const override { return m_levels; }
    void updateDmxData(const QByteArray& data) override { m_levels = data; }
    void timerSlot() override { }

private:
    quint16 m_universe;
    QByteArray m_levels;
};

class FakeSacnStream : public sACN::I_sACNStream {
public:
    FakeSacnStream(quint16 universe, const QByteArray& levels)
        : m_universe(universe), m_levels(levels), m_cid(QUuid::createUuid()) { }
    QHostAddress getIP() const override { return QHostAddress(); }
    quint16 getPort() override { return 5568; }
    quint16 getUni() const override { return m_universe; }
    quint16 getSendRate() override { return 33; }
    void setIP(QHostAddress) override { }
    void setPort(quint16) override { }
    void setUni(quint16 universe) override { m_universe = universe; }
    void setSendRate(quint16) override { }
    void stopStream() override { }
    void startStream() override { }
    const QByteArray& getDmxData() const override { return m_levels; }
    void UpdateDMXData(const QByteArray& data) override { m_levels = data; }
    void streamSend() override { emit send(*this); }
    const QUuid& CID() const override { return m_cid; }
    quint8 Sequence() const override { return 0; }

private:
    quint16 m_universe;
    QByteArray m_levels;
    QUuid m_cid;
};

} // namespace Ostrel::Test
