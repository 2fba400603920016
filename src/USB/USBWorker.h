#pragma once

#include "ArtNet/Device/ArtRdmDevice.h"

#include <QByteArray>
#include <QObject>
#include <QVector>

namespace Ostrel::ArtNet {
class I_ArtNetDevice;
}

namespace Ostrel::USB {

class USBDevice;

// Drives one USB-serial interface on its own thread. The Art-Net engine
// hands it the RDM requests for responders behind its node as queued
// GET_SIGNAL / SET_SIGNAL calls; every worker hears every request and keeps
// only those for responders of its own node.
class USBWorker : public QObject {
    Q_OBJECT
public:
    // One request waiting for the serial line.
    struct SerialRequest {
        QByteArray destUID;
        quint16 paramID = 0; // host order
        QByteArray data;
        quint8 transactionNumber = 0;
        int sendID = -1;
        bool isSet = false;
    };

    explicit USBWorker(USBDevice* device);

    // Binds the worker to its node and connects the engine's GET_SIGNAL and
    // SET_SIGNAL to it (unique, automatic connections: queued on the
    // worker's thread). Called by the node's constructor.
    void SetUSBArtNet(ArtNet::I_ArtNetDevice* artDevice);
    ArtNet::I_ArtNetDevice* artNetDevice() const { return m_artDevice; }

    // The requests waiting, oldest first. Belongs to the worker's thread.
    const QVector<SerialRequest>& pendingRequests() const { return m_queue; }

public slots:
    void GET_RDM(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, QByteArray destUID, quint16 paramID, QByteArray data,
        quint16 transID, int sendID);
    void SET_RDM(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, QByteArray destUID, quint16 paramID, QByteArray data,
        quint16 transID, int sendID);
    // Drops the first waiting request with this send ID, if any.
    void CancelPacket(int sendID);
    // Runs when the thread starts: the node's address becomes the local host.
    void StartWorker();
    // Starts RDM discovery on the line again.
    void StartDiscovery();

private:
    void queueRequest(ArtNet::ArtRdmDevice* rdmDevice, const QByteArray& destUID, quint16 paramID, const QByteArray& data,
        quint16 transID, int sendID, bool isSet);

    USBDevice* m_device;
    ArtNet::I_ArtNetDevice* m_artDevice = nullptr;
    QVector<SerialRequest> m_queue;
};

} // namespace Ostrel::USB
