#pragma once

#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/Device/I_ArtNetDevice.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QObject>

namespace Ostrel::USB {
class USBDevice;
}

namespace Ostrel::ArtNet {

class I_ArtNetStream;

// The Art-Net engine as the rest of the system sees it: nodes, responders,
// DMX, output streams and the RDM transport. Every signal is emitted on the
// GUI thread, except those a USB worker emits on the engine object from its
// own thread (responder signals, RDM_REQUEST_REPLY, SentPacket).
//
// PIDs cross in two forms: RDM_REQUEST_REPLY and RDM_GET_ACK_TIMER_REPLY
// carry the reply's two PID bytes read low byte first (DEVICE_INFO 0x0060
// arrives as 0x6000; the receiver swaps them back), while RDM_GET, RDM_SET,
// GET_SIGNAL and SET_SIGNAL carry the PID as a number in host order.
class I_ArtNet : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~I_ArtNet() override = default;

    virtual void CancelPacket(int sendID) = 0;
    // Every responder ever listed; never shrinks. Read and append only while
    // holding the responder lock.
    virtual QList<ArtRdmDevice*>& GetRDMDevices() = 0;
    virtual QList<I_ArtNetDevice*>& getDevices() = 0;
    virtual void removeStream(I_ArtNetStream* stream) = 0;
    virtual quint8 RDM_GET(ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 transactionNumber) = 0;
    virtual quint8 RDM_SET(ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 transactionNumber) = 0;
    virtual void ArtToDControl() = 0;
    virtual I_ArtNetStream* addArtNetStream(QHostAddress ip, quint16 port, quint16 universe, quint16 sendRate, quint8* data) = 0;
    virtual I_ArtNetDevice* CreateUSBArtDevice(USB::USBDevice* device) = 0;

public slots:
    virtual void ArtOfflineSlot(Ostrel::ArtNet::I_ArtNetDevice* artDevice) = 0;
    virtual void ArtSendSlot(Ostrel::ArtNet::I_ArtNetStream* stream) = 0;

protected slots:
    // The receive path; connected to PacketNotifier::ReceivedPacket.
    virtual void art_receive_packet(const QNetworkDatagram& datagram) = 0;

protected:
    // The engine's inner steps, each driven by the receive path or a timer.
    virtual bool PrePacketCheck(const QByteArray& packet) = 0;
    virtual bool ReceiveProcessor(QByteArray& packet) = 0;
    virtual void DMXProcessor(QByteArray& packet, const QHostAddress& sender) = 0;
    virtual void RDMProcessor(QByteArray& packet, I_ArtNetDevice* artDevice) = 0;
    virtual void TODProcessor(QByteArray& packet, I_ArtNetDevice* artDevice) = 0;
    virtual void POLLProcessor(QByteArray& packet) = 0;
    virtual void ArtToDRequest() = 0;
    virtual quint8 ArtRDMCreator(QHostAddress address, quint16 portAddress, const QByteArray& uid, quint8 commandClass,
        quint16 pid, const QByteArray& data, quint16 transactionNumber, int& sendID)
        = 0;
    virtual void ArtPollSend() = 0;
    virtual void timerFunc() = 0;
    virtual void sendFunc() = 0;
    virtual void RDMDeviceTimeout() = 0;

signals:
    void ArtRDMDeviceAdded(Ostrel::ArtNet::ArtRdmDevice* device, Ostrel::ArtNet::I_ArtNetDevice* artDevice);
    void ArtRDMDeviceOnline(Ostrel::ArtNet::ArtRdmDevice* device, Ostrel::ArtNet::I_ArtNetDevice* artDevice);
    void ArtRDMDeviceOffline(Ostrel::ArtNet::ArtRdmDevice* device, Ostrel::ArtNet::I_ArtNetDevice* artDevice);
    void ArtDeviceAdded(Ostrel::ArtNet::I_ArtNetDevice* artDevice);
    void ArtDeviceOnline(Ostrel::ArtNet::I_ArtNetDevice* artDevice);
    void ArtDeviceOffline(Ostrel::ArtNet::I_ArtNetDevice* artDevice);
    void ArtDmxData(QByteArray dmxData, quint16 universe, QHostAddress artNetIPAddr, quint8 sequence);
    void RDM_REQUEST_REPLY(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, quint16 PID, QByteArray data, bool ack, quint8 transID, bool isGet);
    void RDM_GET_ACK_TIMER_REPLY(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, quint16 PID, quint8 transID);
    void GET_SIGNAL(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, QByteArray UID, quint16 PID, QByteArray DATA, quint16 transID, int sendID);
    void SET_SIGNAL(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, QByteArray UID, quint16 PID, QByteArray DATA, quint16 transID, int sendID);
    void SentPacket(int sendID);
};

} // namespace Ostrel::ArtNet
