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

ArtNet::I_ArtNetDevice* StubArtNetEngine::CreateUSBArtDevice(USB::USBDevice* device)
{
    auto* node = new USB::USBArtNetDevice(device, this);
    m_nodes.append(node);
    return node;
}

} // namespace Ostrel::Test
