#include "USB/USBArtNetDevice.h"

#include "ArtNet/ArtNet.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "USB/USBDevice.h"
#include "USB/USBWorker.h"

#include <QMetaObject>

namespace Ostrel::USB {

using ArtNet::ArtRdmDevice;
using ArtNet::ResponderLocker;

void USBArtNetDevice::installNodeFactory()
{
    ArtNet::ArtNet::setUSBNodeFactory([](USBDevice* device, ArtNet::I_ArtNet* engine) -> ArtNet::I_ArtNetDevice* {
        return new USBArtNetDevice(device, engine);
    });
}

const QHostAddress USBArtNetDevice::kPlaceholderAddress(QStringLiteral("1.2.3.4"));

USBArtNetDevice::USBArtNetDevice(USBDevice* device, ArtNet::I_ArtNet* engine)
    : I_ArtNetDevice(DeviceType::USB, engine)
    , m_usbDevice(device)
{
    {
        ResponderLocker lock;
        address = kPlaceholderAddress;
    }
    if (m_usbDevice && m_usbDevice->worker)
        m_usbDevice->worker->SetUSBArtNet(this);
}

USBArtNetDevice::~USBArtNetDevice()
{
    ResponderLocker lock;
    for (ArtRdmDevice* responder : qAsConst(responders))
        responder->owner = nullptr;
}

void USBArtNetDevice::ForceDiscovery()
{
    if (m_usbDevice)
        emit m_usbDevice->ForceUSBDiscovery();
}

void USBArtNetDevice::CancelPacket(int sendID)
{
    if (!m_usbDevice || !m_usbDevice->worker)
        return;
    // The worker's queue belongs to its thread: the removal runs there.
    USBWorker* worker = m_usbDevice->worker;
    QMetaObject::invokeMethod(worker, [worker, sendID] { worker->CancelPacket(sendID); });
}

} // namespace Ostrel::USB
