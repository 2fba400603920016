#pragma once

#include <QObject>
#include <QVector>

class QTreeWidgetItem;

namespace Ostrel::ArtNet {
class ArtRdmDevice;
}

namespace Ostrel::UI {

// One responder row of the RDM device list.
struct RDMListRow {
    QTreeWidgetItem* item = nullptr;       // owned by the device list
    ArtNet::ArtRdmDevice* device = nullptr; // owned by the Art-Net engine
    bool selected = false;
    bool identify = false;
};

// The RDM device list controller. So far only what the modular lists
// rely on: the process-wide table of responder rows and the look-up of a
// row's responder.
class RDMList : public QObject {
    Q_OBJECT
public:
    // The responder whose row is `row`; null when `row` is none of them.
    // Compares addresses only, so any value is safe to ask about.
    static ArtNet::ArtRdmDevice* GetRDMDeviceFromWidget(const QTreeWidgetItem* row);

    // One record per responder row, in the order the responders were
    // announced; rows are never removed, only hidden.
    static QVector<RDMListRow> rdmDeviceRows;
};

} // namespace Ostrel::UI
