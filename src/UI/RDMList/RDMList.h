#pragma once

#include "RDM/RDMDeviceConfigModel.h"
#include "RDM/RDMProcessor.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

class QTreeWidgetItem;

namespace Ostrel::ArtNet {
class ArtRdmDevice;
class I_ArtNet;
}

namespace Ostrel::UI {

class UIModularList;

// One responder row of the RDM device list.
struct RDMListRow {
    QTreeWidgetItem* item = nullptr;        // owned by the device list
    ArtNet::ArtRdmDevice* device = nullptr; // owned by the Art-Net engine
    bool selected = false;
    bool identify = false;
    // What the row's indicator shows: the engine repeats its online and
    // offline news, and only a change is worth a repaint.
    bool online = true;
    // The personality number of each Mode combo item, in item order.
    QVector<int> personalityNumbers;
    // What the list last wrote into the editable cells (Label, Mode,
    // Address), so an edit that is not sent can be taken back.
    QMap<int, QString> shownText;
};

// The configuration panel's rows of one group.
struct RDMConfigRow {
    const RDMDeviceConfigModel* model = nullptr;
    QTreeWidgetItem* groupItem = nullptr;
    QVector<QTreeWidgetItem*> rows;
};

// The RDM controller of the program: it fills the RDM device list (one row
// per responder, with label, manufacturer, model, personality, address and
// footprint, identify) and the configuration panel of the selected
// responder, and turns the user's edits into SETs. It draws nothing itself;
// it drives the two script-driven lists through their item operations.
//
// It owns the RDM machinery of the process: its constructor builds the
// parameter catalogue and creates the one request processor into RDM, where
// the raw RDM dialogs find it. Everything runs on the GUI thread; responder
// records are read under the responder lock.
class RDMList : public QObject {
    Q_OBJECT
public:
    // Columns of the device list.
    enum Column {
        ColumnSelect = 0,
        ColumnIdentify = 1,
        ColumnLamp = 2,
        ColumnUID = 3,
        ColumnLabel = 4,
        ColumnManufacturer = 5,
        ColumnModel = 6,
        ColumnMode = 7,
        ColumnAddress = 8,
        ColumnFootprint = 9,
        ColumnEnd = 10,
        ColumnCount = 11,
    };

    // `engine` is the Art-Net engine the processor talks to (the composition
    // root hands it down; with none the list stays empty). `timings` only
    // matter to tests.
    RDMList(UIModularList* deviceList, UIModularList* configPanel, QObject* parent = nullptr,
        ArtNet::I_ArtNet* engine = nullptr, const RDM::RDMProcessorTimings& timings = RDM::RDMProcessorTimings());
    ~RDMList() override;

    // The request processor; made by the constructor, never released.
    static RDM::RDMProcessor* RDM;
    // One record per responder row, in the order the responders were
    // announced; rows are never removed, only hidden. Rows are added through
    // appendRow, which keeps the look-ups by UID and by item.
    static QVector<RDMListRow> rdmDeviceRows;
    static void appendRow(const RDMListRow& row);
    // The panel's groups and their rows, in group order.
    static QVector<RDMConfigRow> rdmConfigRows;
    static QVector<RDMDeviceConfigModel> rdmConfigModels;

    // Builds the panel's three groups from the catalogue (which must be
    // built), replacing what rdmConfigModels held.
    static void CreateRDMConfigModels();
    // The responder whose row is `item`; null for any other value. Compares
    // addresses only.
    static ArtNet::ArtRdmDevice* GetRDMDeviceFromWidget(const QTreeWidgetItem* item);
    static RDM::RDMProcessor* GetRDMProcessor();

    // Fills the panel rows bound to `pid` for the selected responder.
    void UpdateSelectedDeviceConfig(ArtNet::ArtRdmDevice* device, const RDM::RDMProcessor::RDMDeviceModel& deviceModel, int pid);
    // A panel editor closed.
    void DeviceConfigEdit(const QString& text, int selectionIndex, int row, int column, void* internalPointer);
    // Selects the responder row `item` (online rows only) and asks for the
    // panel's values.
    void SelectRow(QTreeWidgetItem* item);
    // A spin editor for a value cell holding a number of `width` bytes.
    void SetIntSpin(int width, QTreeWidgetItem* item);
    // A device-list editor closed.
    void DeviceListEdit(const QString& text, int selectionIndex, int row, int column, void* internalPointer);
    // The identify lamps' blink, every 150 ms.
    void IdentifyAnimation();
    // One plain text cell of a responder row.
    void CreateListRow(QTreeWidgetItem* item, int column);

    // The rows of the responders with this UID (one, unless two records
    // carry the same UID), by index in rdmDeviceRows; found without a scan.
    static QVector<int> rowsOfUid(const QByteArray& uid);

    // The selected row's index in rdmDeviceRows, or -1.
    int selectedRowIndex() const { return selectedRow; }
    QTreeWidgetItem* deviceHeader() const { return deviceHeaderItem; }
    QTreeWidgetItem* configHeader() const { return configHeaderItem; }
    // The text of a row's identify button data.
    static QString identifyButtonData(const RDMListRow& row);

signals:
    void RowSelected(Ostrel::ArtNet::ArtRdmDevice* device, const QVector<Ostrel::UI::RDMDeviceConfigModel>& configModels);
    void SetRDMConfigInt(Ostrel::ArtNet::ArtRdmDevice* device, quint16 PID, int value);
    void SetRDMConfigString(Ostrel::ArtNet::ArtRdmDevice* device, quint16 PID, const QString& text);
    void RDMIdentifyDevice(Ostrel::ArtNet::ArtRdmDevice* device, bool toggle);

public slots:
    void AddNewRDMDevice(Ostrel::ArtNet::ArtRdmDevice* rdmDevice);
    void UpdateRDMDevice(Ostrel::ArtNet::ArtRdmDevice* device, const Ostrel::RDM::RDMProcessor::RDMDeviceModel& deviceModel, int pid);
    void RDMDeviceOffline(Ostrel::ArtNet::ArtRdmDevice* dev);
    void RDMDeviceOnline(Ostrel::ArtNet::ArtRdmDevice* dev);
    void ListItemPressed(QTreeWidgetItem* item, int column);
    void ClearConfigPanel(int panelIndex);
    void ButtonPressed(const QString& buttonData);
    void ClearOfflineDevices();
    // The responder refused a SET an edit or identify made: the cell it was
    // made in says why in its tool tip, until that cell is changed again.
    void ShowRefusedSet(Ostrel::ArtNet::ArtRdmDevice* device, quint16 pid, const QByteArray& reason);

private:
    static int rowOfDevice(const ArtNet::ArtRdmDevice* device);
    static int rowOfItem(const void* item);
    // Indexes of rdmDeviceRows by UID and by row item: a table of a thousand
    // responders must not make every announcement a walk through the rows.
    static QMultiHash<QByteArray, int> rowIndexByUid;
    static QHash<const void*, int> rowIndexByItem;
    static int indexedRows; // how many rows the indexes hold
    static void indexRows();
    static void indexRowsIfStale();
    void showStartAddress(RDMListRow& row);
    void showPersonalities(RDMListRow& row, const RDM::RDMProcessor::RDMDeviceModel& deviceModel);
    void setShownText(RDMListRow& row, int column, const QString& text);
    void restoreCell(const RDMListRow& row, int column);
    void buildConfigPanel();
    // A field row of the panel as it is before any value: its label, an
    // empty, disabled value cell.
    void resetConfigRow(QTreeWidgetItem* row, const QString& label);
    void fillConfigValue(QTreeWidgetItem* cell, const RDMDeviceConfigModelField& field, ArtNet::ArtRdmDevice* device,
        const RDM::RDMProcessor::RDMDeviceModel& deviceModel);
    void refreshGroups(const QVector<int>& groups);
    // The device-list column whose edits set `pid`, or -1.
    static int columnOfSetPid(quint16 pid);
    // The panel's value cells of `pid` for the selected responder say why a
    // SET was refused (an empty text: nothing was).
    void showRefusedConfig(ArtNet::ArtRdmDevice* device, quint16 pid, const QString& text);
    // A cell's tool tip, on its push button too where it has one.
    static void setCellToolTip(UIModularList* list, QTreeWidgetItem* item, int column, const QString& text);

    QTimer identifyTimer;
    UIModularList* deviceList = nullptr;
    UIModularList* configPanel = nullptr;
    QTreeWidgetItem* deviceHeaderItem = nullptr;
    QTreeWidgetItem* configHeaderItem = nullptr;
    int selectedRow = -1; // index into rdmDeviceRows; rows never move
    // The row whose UID the panel's label row names, or -1. It outlives the
    // selection while that responder is offline, so the panel takes the
    // responder up again when it comes back.
    int panelRow = -1;
};

} // namespace Ostrel::UI
