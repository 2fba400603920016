#include "USB/USBWorker.h"

#include "ArtNet/Device/I_ArtNetDevice.h"
#include "ArtNet/I_ArtNet.h"
#include "ArtNet/ResponderLock.h"
#include "Log/Log.h"
#include "USB/USBDevice.h"

namespace Ostrel::USB {

USBWorker::USBWorker(USBDevice* device)
    : m_device(device)
{
    if (m_device)
        connect(m_device, &USBDevice::ForceUSBDiscovery, this, &USBWorker::StartDiscovery);
}

void USBWorker::SetUSBArtNet(ArtNet::I_ArtNetDevice* artDevice)
{
    m_artDevice = artDevice;
    if (!artDevice || !artDevice->engine)
        return;
    connect(artDevice->engine, &ArtNet::I_ArtNet::SET_SIGNAL, this, &USBWorker::SET_RDM, Qt::UniqueConnection);
    connect(artDevice->engine, &ArtNet::I_ArtNet::GET_SIGNAL, this, &USBWorker::GET_RDM, Qt::UniqueConnection);
}

void USBWorker::GET_RDM(ArtNet::ArtRdmDevice* rdmDevice, QByteArray destUID, quint16 paramID, QByteArray data,
    quint16 transID, int sendID)
{
    queueRequest(rdmDevice, destUID, paramID, data, transID, sendID, false);
}

void USBWorker::SET_RDM(ArtNet::ArtRdmDevice* rdmDevice, QByteArray destUID, quint16 paramID, QByteArray data,
    quint16 transID, int sendID)
{
    queueRequest(rdmDevice, destUID, paramID, data, transID, sendID, true);
}

void USBWorker::queueRequest(ArtNet::ArtRdmDevice* rdmDevice, const QByteArray& destUID, quint16 paramID,
    const QByteArray& data, quint16 transID, int sendID, bool isSet)
{
    if (!m_artDevice)
        return;
    {
        ArtNet::ResponderLocker lock;
        if (!m_artDevice->responders.contains(rdmDevice))
            return;
    }
    m_queue.append({ destUID, paramID, data, static_cast<quint8>(transID & 0xFF), sendID, isSet });
}

void USBWorker::CancelPacket(int sendID)
{
    for (int i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i).sendID == sendID) {
            m_queue.removeAt(i);
            return;
        }
    }
}

void USBWorker::StartWorker()
{
    if (!m_artDevice)
        return;
    ArtNet::ResponderLocker lock;
    m_artDevice->address = QHostAddress(QHostAddress::LocalHost);
}

void USBWorker::StartDiscovery()
{
    LOG_DEBUG("USB", "RDM discovery requested");
}

} // namespace Ostrel::USB
