#pragma once
// A stand-in for the Art-Net engine as the RDM processor sees it: it opens no
// socket and sends nothing. It records every RDM request and cancellation,
// hands out send IDs from its own counter (or none, for the responders no
// node holds), and the caller emits the engine's signals on it to play the
// transport: SentPacket, RDM_REQUEST_REPLY, RDM_GET_ACK_TIMER_REPLY and the
// responder announcements. Header-only, so benchmarks can use it too (they
// link ostrel_artnet).

#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/I_ArtNet.h"

#include <QList>
#include <QSet>
#include <QVector>

#include <memory>
#include <vector>

namespace Ostrel::Test {

class FakeArtNet : public ArtNet::I_ArtNet {
public:
    struct Request {
        ArtNet::ArtRdmDevice* device = nullptr;
        quint16 pid = 0;
        QByteArray data;
        quint8 transactionNumber = 0;
        bool isGet = true;
        int sendID = -1; // as handed back; -1 when refused
    };

    // Every request handed over, in order; cleared by the caller at will.
    QVector<Request> requests;
    QVector<int> cancelled;
    int nextSendID = 0;
    // Responders no node holds: their requests leave the send ID untouched.
    QSet<ArtNet::ArtRdmDevice*> unheld;

    // A responder record owned by the stand-in.
    ArtNet::ArtRdmDevice* makeResponder(const QByteArray& uid)
    {
        m_responders.push_back(std::make_unique<ArtNet::ArtRdmDevice>(uid));
        m_all.append(m_responders.back().get());
        return m_responders.back().get();
    }
    // Announces it as the engine does when a node lists it first.
    ArtNet::ArtRdmDevice* announce(const QByteArray& uid)
    {
        ArtNet::ArtRdmDevice* device = makeResponder(uid);
        emit ArtRDMDeviceAdded(device, nullptr);
        return device;
    }
    // The requests for one responder, or of one PID.
    QVector<Request> requestsFor(ArtNet::ArtRdmDevice* device) const
    {
        QVector<Request> out;
        for (const Request& r : requests) {
            if (r.device == device)
                out.append(r);
        }
        return out;
    }
    const Request& last() const { return requests.last(); }

    // The reply signal as a transport emits it: PID bytes exchanged.
    void reply(ArtNet::ArtRdmDevice* device, quint16 pid, const QByteArray& data, quint8 transactionNumber, bool ack = true,
        bool isGet = true)
    {
        emit RDM_REQUEST_REPLY(device, quint16((pid << 8) | (pid >> 8)), data, ack, transactionNumber, isGet);
    }
    // The answer to a request that was handed over.
    void answer(const Request& request, const QByteArray& data, bool ack = true)
    {
        reply(request.device, request.pid, data, request.transactionNumber, ack, request.isGet);
    }
    void ackTimer(ArtNet::ArtRdmDevice* device, quint16 pid, quint8 transactionNumber)
    {
        emit RDM_GET_ACK_TIMER_REPLY(device, quint16((pid << 8) | (pid >> 8)), transactionNumber);
    }
    void sent(int sendID) { emit SentPacket(sendID); }

    void CancelPacket(int sendID) override { cancelled.append(sendID); }
    QList<ArtNet::ArtRdmDevice*>& GetRDMDevices() override { return m_all; }
    QList<ArtNet::I_ArtNetDevice*>& getDevices() override { return m_nodes; }
    void removeStream(ArtNet::I_ArtNetStream*) override { }
    quint8 RDM_GET(ArtNet::ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 tn) override
    {
        return take(device, pid, data, sendID, tn, true);
    }
    quint8 RDM_SET(ArtNet::ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 tn) override
    {
        return take(device, pid, data, sendID, tn, false);
    }
    void ArtToDControl() override { }
    ArtNet::I_ArtNetStream* addArtNetStream(QHostAddress, quint16, quint16, quint16, quint8*) override { return nullptr; }
    ArtNet::I_ArtNetDevice* CreateUSBArtDevice(USB::USBDevice*) override { return nullptr; }
    void ArtOfflineSlot(ArtNet::I_ArtNetDevice*) override { }
    void ArtSendSlot(ArtNet::I_ArtNetStream*) override { }

protected:
    void art_receive_packet(const QNetworkDatagram&) override { }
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
    quint8 take(ArtNet::ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 tn, bool isGet)
    {
        if (!unheld.contains(device))
            sendID = nextSendID++;
        requests.append({ device, pid, data, tn, isGet, unheld.contains(device) ? -1 : sendID });
        return tn;
    }

    std::vector<std::unique_ptr<ArtNet::ArtRdmDevice>> m_responders;
    QList<ArtNet::ArtRdmDevice*> m_all;
    QList<ArtNet::I_ArtNetDevice*> m_nodes;
};

} // namespace Ostrel::Test
