#pragma once

#include "ArtNet/Device/I_ArtNetDevice.h"

namespace Ostrel::USB {
class USBDevice;
}

namespace Ostrel::ArtNet {

// A USB-serial DMX interface presented as a node. Its worker thread finds
// the responders behind it and answers the RDM requests the engine hands it.
class USBArtNetDevice : public I_ArtNetDevice {
    Q_OBJECT
public:
    // Address until the worker starts and sets the local host.
    static const QHostAddress kPlaceholderAddress; // 1.2.3.4

    USBArtNetDevice(USB::USBDevice* device, I_ArtNet* engine);
    // Its responders stay listed in the engine, without owner.
    ~USBArtNetDevice() override;

    void updateProperties(ArtPollReply*) override { }
    void ForceDiscovery() override;
    void CancelPacket(int sendID) override;

    USB::USBDevice* usbDevice() const { return m_usbDevice; }

protected slots:
    // A USB node is never reported offline; the watchdog just keeps ticking.
    void deviceOnlineTimerTimeout() override { }

private:
    USB::USBDevice* m_usbDevice; // not owned
};

} // namespace Ostrel::ArtNet
