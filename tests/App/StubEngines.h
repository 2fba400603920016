/*
 * Empty implementations of the two engine interfaces, so a test can build objects that own every
 * engine signal without a socket or a timer behind them. The overrides ignore their arguments, and
 * those that return something give null, zero, false or a reference to a member list that starts
 * out empty. A test drives the code it checks by emitting the inherited signals on a stub, and no
 * state changes here between two emissions.
 */
#pragma once
// Engines that bind nothing and send nothing: the hub only listens to their
// signals, which a test emits itself.

#include "ArtNet/I_ArtNet.h"
#include "Corvane/I_Corvane.h"

namespace Ostrel::Test {

class StubCorvane : public Corvane::I_Corvane {
    Q_OBJECT
public:
    // The caller gets the stub's own list by reference, so the reference lasts only as long as the
    // stub; nothing in the class adds to it.
    QList<Corvane::I_CorvaneDevice*>& getDevices() override { return m_devices; }
    void setPollInterval(int) override { }
    void sendCorvaneConfig(Corvane::I_CorvaneDevice*) override { }
    void sendIdentifyPacket(QByteArray) override { }
    void sendConfigPacket(QByteArray, quint16, quint16) override { }
    Corvane::I_CorvaneDevice* GetDeviceByIP(const QHostAddress&) override { return nullptr; }
    void NewVirtualDeviceAdded(Corvane::I_CorvaneDevice*) override { }

public slots:
    void cv_receive_packet(const QNetworkDatagram&) override { }
    void cvmcast_receive_packet(const QNetworkDatagram&) override { }
    void corvaneDevice_deviceOffline(Ostrel::Corvane::I_CorvaneDevice*) override { }
    void sendPollPacket() override { }

private:
    QList<Corvane::I_CorvaneDevice*> m_devices;
};

class StubArtNet : public ArtNet::I_ArtNet {
    Q_OBJECT
public:
    void CancelPacket(int) override { }
    QList<ArtNet::ArtRdmDevice*>& GetRDMDevices() override { return m_responders; }
    QList<ArtNet::I_ArtNetDevice*>& getDevices() override { return m_nodes; }
    void removeStream(ArtNet::I_ArtNetStream*) override { }
    // The result is 0 and the `int&` argument is left as it was, so a caller that reads it
    // afterwards sees its own starting value.
    quint8 RDM_GET(ArtNet::ArtRdmDevice*, quint16, const QByteArray&, int&, quint8) override { return 0; }
    quint8 RDM_SET(ArtNet::ArtRdmDevice*, quint16, const QByteArray&, int&, quint8) override { return 0; }
    void ArtToDControl() override { }
    // Null for every request, so code that is run against this stub has to cope with getting no
    // stream.
    ArtNet::I_ArtNetStream* addArtNetStream(QHostAddress, quint16, quint16, quint16, quint8*) override { return nullptr; }
    ArtNet::I_ArtNetDevice* CreateUSBArtDevice(USB::USBDevice*) override { return nullptr; }

public slots:
    void ArtOfflineSlot(Ostrel::ArtNet::I_ArtNetDevice*) override { }
    void ArtSendSlot(Ostrel::ArtNet::I_ArtNetStream*) override { }

protected slots:
    void art_receive_packet(const QNetworkDatagram&) override { }

protected:
    // Neither check looks at the bytes, and the processors after them have empty bodies, so a
    // packet handed in leaves no trace.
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

} // namespace Ostrel::Test
