#pragma once
// An Art-Net engine that binds nothing and sends nothing: the USB worker
// emits the engine's signals on it and reads its list of all responders.

#include "ArtNet/I_ArtNet.h"

namespace Ostrel::Test {

class StubArtNetEngine : public ArtNet::I_ArtNet {
    Q_OBJECT
public:
    ~StubArtNetEngine() override;
    void CancelPacket(int) override { }
    QList<ArtNet::ArtRdmDevice*>& GetRDMDevices() override { return m_responders; }
    QList<ArtNet::I_ArtNetDevice*>& getDevices() override { return m_nodes; }
    void removeStream(ArtNet::I_ArtNetStream*) override { }
    // As the real engine does for a responder behind a USB node: a new send
    // ID and GET_SIGNAL / SET_SIGNAL, which the node passes to its worker.
    quint8 RDM_GET(ArtNet::ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 tn) override
    {
        return handOver(true, device, pid, data, sendID, tn);
    }
    quint8 RDM_SET(ArtNet::ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 tn) override
    {
        return handOver(false, device, pid, data, sendID, tn);
    }
    void ArtToDControl() override { }
    ArtNet::I_ArtNetStream* addArtNetStream(QHostAddress, quint16, quint16, quint16, quint8*) override { return nullptr; }
    // A USB node as the real engine makes it.
    ArtNet::I_ArtNetDevice* CreateUSBArtDevice(USB::USBDevice* device) override;

public slots:
    void ArtOfflineSlot(Ostrel::ArtNet::I_ArtNetDevice*) override { }
    void ArtSendSlot(Ostrel::ArtNet::I_ArtNetStream*) override { }

protected slots:
    void art_receive_packet(const QNetworkDatagram&) override { }

protected:
    bool PrePacketCheck(const QByteArray&) override { return false; }
    bool ReceiveProcessor(QByteArray&) override { return false; }
    void DMXProcessor(QByteArray&, const QHostAddress&) override { }
    void RDMProcessor(QByteArray&, ArtNet::I_ArtNetDevice*) override { }
    void TODProcessor(QByteArray&, ArtNet::I_ArtNetDevice*) override { }
    void POLLProcessor(QByteArray&) override { }
    void ArtToDRequest() override { }
    quint8 ArtRDMCreator(QHostAddress, quint16, const QByteArray&, quint8, quint16, const QByteArray&, quint16, int&) override
    {
        return 0;
    }
    void ArtPollSend() override { }
    void timerFunc() override { }
    void sendFunc() override { }
    void RDMDeviceTimeout() override { }

private:
    quint8 handOver(bool isGet, ArtNet::ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 tn);

    QList<ArtNet::ArtRdmDevice*> m_responders; // owned
    int m_nextSendID = 0;
    QList<ArtNet::I_ArtNetDevice*> m_nodes;
};

} // namespace Ostrel::Test
