#pragma once

#include "ArtNet/Device/I_ArtNetDevice.h"

#include <atomic>

namespace Ostrel::USB {

class USBDevice;

// A USB-serial DMX interface presented as a node. Its worker thread finds
// the responders behind it and answers the RDM requests the engine hands it.
class USBArtNetDevice : public ArtNet::I_ArtNetDevice {
    Q_OBJECT
public:
    // Makes the Art-Net engine present USB interfaces with this class
    // (ArtNet::CreateUSBArtDevice). The start-up code calls it once; the
    // engine itself links no USB code.
    static void installNodeFactory();

    // Address until the worker starts and sets the local host.
    static const QHostAddress kPlaceholderAddress; // 1.2.3.4

    USBArtNetDevice(USBDevice* device, ArtNet::I_ArtNet* engine);
    // Its responders stay listed in the engine, without owner.
    ~USBArtNetDevice() override;

    void updateProperties(ArtNet::ArtPollReply*) override { }
    void ForceDiscovery() override;
    void CancelPacket(int sendID) override;

    USBDevice* usbDevice() const { return m_usbDevice; }
    // Whether the interface's worker runs RDM on its line: set by the worker
    // on its thread, read by other interfaces' discovery under the
    // responder lock (which keeps this object alive while they look).
    void setLineRunning(bool running) { m_lineRunning = running; }
    bool lineRunning() const { return m_lineRunning.load(); }

private slots:
    // The engine's GET_SIGNAL and SET_SIGNAL, on the GUI thread: passed to
    // the worker only for a responder listed behind this node.
    void forwardGet(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, QByteArray UID, quint16 PID, QByteArray DATA, quint16 transID,
        int sendID);
    void forwardSet(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, QByteArray UID, quint16 PID, QByteArray DATA, quint16 transID,
        int sendID);

protected slots:
    // A USB node is never reported offline; the watchdog just keeps ticking.
    void deviceOnlineTimerTimeout() override { }

private:
    void forward(int type, ArtNet::ArtRdmDevice* rdmDevice, const QByteArray& uid, quint16 pid, const QByteArray& data,
        quint16 transID, int sendID);

    USBDevice* m_usbDevice; // not owned
    std::atomic<bool> m_lineRunning { false };
};

} // namespace Ostrel::USB
