#pragma once
// Engines and output streams for the DMX windows' tests: they bind nothing
// and send nothing; a test emits their DMX signals itself. Header-only and
// without their own meta-objects (the interfaces' signals are enough), so
// only the targets that use them link the engine libraries.

#include "ArtNet/I_ArtNet.h"
#include "ArtNet/I_ArtNetStream.h"
#include "sACN/I_sACN.h"
#include "sACN/I_sACNStream.h"

#include <QList>
#include <QUuid>

namespace Ostrel::Test {

class FakeArtNet : public ArtNet::I_ArtNet {
public:
    void CancelPacket(int) override { }
    QList<ArtNet::ArtRdmDevice*>& GetRDMDevices() override { return m_responders; }
    QList<ArtNet::I_ArtNetDevice*>& getDevices() override { return m_nodes; }
    void removeStream(ArtNet::I_ArtNetStream*) override { }
    quint8 RDM_GET(ArtNet::ArtRdmDevice*, quint16, const QByteArray&, int&, quint8) override { return 0; }
    quint8 RDM_SET(ArtNet::ArtRdmDevice*, quint16, const QByteArray&, int&, quint8) override { return 0; }
    void ArtToDControl() override { }
    ArtNet::I_ArtNetStream* addArtNetStream(QHostAddress, quint16, quint16, quint16, quint8*) override { return nullptr; }
    ArtNet::I_ArtNetDevice* CreateUSBArtDevice(USB::USBDevice*) override { return nullptr; }
    void ArtOfflineSlot(Ostrel::ArtNet::I_ArtNetDevice*) override { }
    void ArtSendSlot(Ostrel::ArtNet::I_ArtNetStream*) override { }

protected:
    void art_receive_packet(const QNetworkDatagram&) override { }
    bool PrePacketCheck(const QByteArray&) override { return false; }
    bool ReceiveProcessor(QByteArray&) override { return false; }
    void DMXProcessor(QByteArray&, const QHostAddress&) override { }
    void RDMProcessor(QByteArray&, ArtNet::I_ArtNetDevice*) override { }
    void TODProcessor(QByteArray&, ArtNet::I_ArtNetDevice*) override { }
    void POLLProcessor(QByteArray&) override { }
    void ArtToDRequest() override { }
    quint8 ArtRDMCreator(QHostAddress, quint16, const QByteArray&, quint8, quint16, const QByteArray&, quint16, int&) override { return 0; }
    void ArtPollSend() override { }
    void timerFunc() override { }
    void sendFunc() override { }
    void RDMDeviceTimeout() override { }

private:
    QList<ArtNet::ArtRdmDevice*> m_responders;
    QList<ArtNet::I_ArtNetDevice*> m_nodes;
};

// Remembers every universe it was asked to receive.
class FakeSacn : public sACN::I_sACN {
public:
    void sACNJoinUniverse(quint16 universe) override { joined << universe; }
    sACN::I_sACNStream* addsACNStream(QHostAddress, quint16, quint16, uchar*) override { return nullptr; }
    void removeStream(sACN::I_sACNStream*) override { }
    void sacn_receive_packet(const QNetworkDatagram&) override { }
    void sendDataPacket(const Ostrel::sACN::I_sACNStream&) override { }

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
