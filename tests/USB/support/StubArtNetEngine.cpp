/*
 * Stands in for the engine between a caller and the USB nodes: a GET or SET becomes a signal
 * carrying the responder record that a registered node holds for the same UID. Records are looked
 * up under the responder lock, and the signals go out after it is released. The engine also frees
 * the responders in its own list.
 */
#include "StubArtNetEngine.h"

#include "USB/USBArtNetDevice.h"
#include "ArtNet/ResponderLock.h"

namespace Ostrel::Test {

StubArtNetEngine::~StubArtNetEngine()
{
    QList<ArtNet::ArtRdmDevice*> records;
    {
        ArtNet::ResponderLocker lock;
        records.swap(m_responders);
    }
    qDeleteAll(records);
}

quint8 StubArtNetEngine::handOver(
    bool isGet, ArtNet::ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 tn)
{
    if (!device)
        return 0;
    ArtNet::ArtRdmDevice* record = nullptr;
    QByteArray uid;
    {
        ArtNet::ResponderLocker lock;
        uid = device->UID;
        for (ArtNet::I_ArtNetDevice* node : qAsConst(m_nodes)) {
            for (ArtNet::ArtRdmDevice* candidate : qAsConst(node->responders)) {
                if (!record && candidate->UID == uid)
                    record = candidate;
            }
        }
    }
    if (!record)
        return 0;
    // Set before the signal, so a directly connected slot already finds the caller's sendID filled
    // in.
    sendID = m_nextSendID++;
    if (isGet)
        emit GET_SIGNAL(record, uid, pid, data, tn, sendID);
    else
        emit SET_SIGNAL(record, uid, pid, data, tn, sendID);
    return tn;
}

ArtNet::I_ArtNetDevice* StubArtNetEngine::CreateUSBArtDevice(USB::USBDevice* device)
{
    auto* node = new USB::USBArtNetDevice(device, this);
    m_nodes.append(node);
    return node;
}

} // namespace Ostrel::Test
