#include "UI/RDMList/RDMList.h"

namespace Ostrel::UI {

QVector<RDMListRow> RDMList::rdmDeviceRows;

ArtNet::ArtRdmDevice* RDMList::GetRDMDeviceFromWidget(const QTreeWidgetItem* row)
{
    for (const RDMListRow& entry : rdmDeviceRows) {
        if (entry.item == row)
            return entry.device;
    }
    return nullptr;
}

} // namespace Ostrel::UI
