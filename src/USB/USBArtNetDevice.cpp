/*
 * Bridges the Art-Net engine and one USB interface's worker. Requests signalled by the engine are
 * filtered by the responder list, then handed to USBDevice, which queues them to the worker's
 * thread. That thread also uses the list and the address, so both are touched here only under the
 * responder lock.
 */
#include "USB/USBArtNetDevice.h"

#include "ArtNet/ArtNet.h"
#include "ArtNet/I_ArtNet.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Log/Log.h"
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
    // A direct call, not a queued one, so it has to come before the worker's thread starts.
    if (m_usbDevice && m_usbDevice->worker)
        m_usbDevice->worker->SetUSBArtNet(this);
    if (engine) {
        connect(engine, &ArtNet::I_ArtNet::GET_SIGNAL, this, &USBArtNetDevice::forwardGet);
        connect(engine, &ArtNet::I_ArtNet::SET_SIGNAL, this, &USBArtNetDevice::forwardSet);
    }
}

void USBArtNetDevice::forwardGet(
    ArtRdmDevice* rdmDevice, QByteArray UID, quint16 PID, QByteArray DATA, quint16 transID, int sendID)
{
    forward(USBWorker::Get, rdmDevice, UID, PID, DATA, transID, sendID);
}

void USBArtNetDevice::forwardSet(
    ArtRdmDevice* rdmDevice, QByteArray UID, quint16 PID, QByteArray DATA, quint16 transID, int sendID)
{
    forward(USBWorker::Set, rdmDevice, UID, PID, DATA, transID, sendID);
}

void USBArtNetDevice::forward(int type, ArtRdmDevice* rdmDevice, const QByteArray& uid, quint16 pid,
    const QByteArray& data, quint16 transID, int sendID)
{
    {
        // Held for the lookup only. queueRequest repeats the check on the worker's thread, so a
        // responder unlisted in the meantime is dropped there.
        ResponderLocker lock;
        if (!responders.contains(rdmDevice))
            return; // behind another interface or node
    }
    // Also refused while a stop is pending or when the worker carries no RDM.
    if (!m_usbDevice || !m_usbDevice->ForwardRequest(type, rdmDevice, uid, pid, data, transID, sendID))
        LOG_DEBUG("USB", "RDM request for {0} PID 0x{1:04X} not sent: its interface does not run", uid, pid);
}

USBArtNetDevice::~USBArtNetDevice()
{
    // The responders outlive this node; clearing owner keeps them from pointing at a deleted
    // object.
    ResponderLocker lock;
    for (ArtRdmDevice* responder : qAsConst(responders))
        responder->owner = nullptr;
}

void USBArtNetDevice::ForceDiscovery()
{
    // The worker lives on another thread, so Qt queues this signal and StartDiscovery runs there.
    if (m_usbDevice)
        emit m_usbDevice->ForceUSBDiscovery();
}

void USBArtNetDevice::CancelPacket(int sendID)
{
    // The worker's queue belongs to its thread: the removal runs there, and
    // only while that thread runs.
    if (m_usbDevice)
        m_usbDevice->CancelPacket(sendID);
}

} // namespace Ostrel::USB
