// The configuration panel of the RDM device list: its groups and rows, the
// selection of a responder, the values the processor announces for it, the
// refresh buttons and the edits, which go back as SETs.
#include "UI/RDMList/RDMList.h"

#include "ArtNet/Device/ArtRdmDevice.h"
#include "Lua/Lua.h"
#include "RDM/RDMParameterIDs.h"
#include "RDM/RDMProtocol.h"
#include "RDM/RDMRequiredParameters.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/RDMList/RDMConfigFormat.h"
#include "UI/RDMList/RDMListLook.h"
#include "UI/RDMList/ResponderValues.h"
#include "Utils/Format.h"

#include <QTreeWidgetItem>

namespace Ostrel::UI {

namespace {

using namespace RDMListLook;

// Column 0 of a panel row holds its label, column 1 its value; on the header and group rows column
// 1 holds the refresh button instead.
constexpr int kValueColumn = 1;

// Stands in a row's fieldName in place of a response field name. fillConfigValue and
// DeviceConfigEdit test for it to treat the value as an index into the parameter's option list.
const QString kEnumList = QStringLiteral("EnumList");
// The table-backed field that fillConfigValue shows as plain text, without a combo box.
const QString kProductCategory = QStringLiteral("Product Category");

using Formatter = std::function<QString(unsigned int)>;

// One row of the table of panel rows.
struct RowSpec {
    const char* label;
    // Key into RDMProtocol::fields. Several rows may share one key, as the DEVICE_INFO rows do,
    // each picking its own part of the response by fieldName.
    const char* pidKey;
    // Keeps a numeric row from getting a spin box and any row from being marked "Not Supported".
    // It does not by itself hold back a combo box.
    bool readOnly;
    const char* fieldName;
    // Applied to numeric values only; left empty, the number is written in plain decimal.
    Formatter formatter;
};

// A group's position in the table becomes its index in rdmConfigModels and rdmConfigRows and the
// number in its refresh button's data, so reordering groups shifts all three together.
struct GroupSpec {
    const char* name;
    QVector<RowSpec> rows;
};

// The table is built on the first call and then shared, so the returned reference stays valid
// between calls.
const QVector<GroupSpec>& panelLayout()
{
    static const QVector<GroupSpec> layout = {
        { "Device Info",
            {
                { "RDM Version", "DEVICE_INFO", true, "RDM Protocol Version", RDMConfigFormat::twoByteDotted },
                { "Model", "DEVICE_MODEL_DESCRIPTION", true, "Model Description", {} },
                { "Model ID", "DEVICE_INFO", true, "Device Model ID", RDMConfigFormat::twoByteDotted },
                { "Category", "DEVICE_INFO", true, "Product Category", {} },
                { "Software", "SOFTWARE_VERSION_LABEL", false, "Software Version Label", {} },
                { "Software ID", "DEVICE_INFO", true, "Software Version ID", RDMConfigFormat::fourByteDotted },
                { "Device Hours", "DEVICE_HOURS", false, "Device Hours", {} },
                { "Power Cycles", "DEVICE_POWER_CYCLES", false, "Power Cycle Count", {} },
            } },
        { "Lamp",
            {
                { "Lamp State", "LAMP_STATE", false, "Lamp State", {} },
                { "Lamp On Mode", "LAMP_ON_MODE", false, "Lamp On Mode", {} },
                { "Lamp Hours", "LAMP_HOURS", false, "Lamp Hours", {} },
                { "Lamp Strikes", "LAMP_STRIKES", false, "Lamp Strikes", {} },
            } },
        { "Config",
            {
                { "Invert Display", "DISPLAY_INVERT", false, "EnumList", {} },
                { "Display Level", "DISPLAY_LEVEL", false, "Display Level", {} },
                { "Invert Pan", "PAN_INVERT", false, "EnumList", {} },
                { "Invert Tilt", "TILT_INVERT", false, "EnumList", {} },
                { "Swap Pan/Tilt", "PAN_TILT_SWAP", false, "EnumList", {} },
            } },
    };
    return layout;
}

// The option names of a parameter whose one field lists them ("Off,On").
QString optionItems(const RDM::RDMProtocolField& descriptor)
{
    // The list is carried in the name of the first response field, not in a value. A descriptor
    // without fields gives an empty string, hence a row with no options.
    const QVector<RDM::RDMProtocolPacketField>& fields = descriptor.get.response.fields;
    return fields.isEmpty() ? QString() : fields.first().name;
}

} // namespace

// ---------------------------------------------------------------- models, rows

void RDMList::CreateRDMConfigModels()
{
    // Resolves each table row against the parameter catalogue. A key the catalogue lacks leaves
    // protocolField null; the row still appears with its label, but the update, edit and refusal
    // loops skip it.
    QVector<RDMDeviceConfigModel> models;
    for (const GroupSpec& group : panelLayout()) {
        RDMDeviceConfigModel model;
        model.name = QString::fromLatin1(group.name);
        for (const RowSpec& spec : group.rows) {
            RDMDeviceConfigModelField field;
            field.label = QString::fromLatin1(spec.label);
            const auto found = RDM::RDMProtocol::fields.constFind(QString::fromLatin1(spec.pidKey));
            // The catalogue is built first and never changes afterwards, so
            // its entries stay where they are.
            field.protocolField = found == RDM::RDMProtocol::fields.constEnd() ? nullptr : &found.value();
            field.readOnly = spec.readOnly;
            field.fieldName = QString::fromLatin1(spec.fieldName);
            field.formatter = spec.formatter;
            model.fields.append(field);
        }
        models.append(model);
    }
    // Replacing the vector invalidates the model pointers kept in rdmConfigRows, so the rows must
    // be built again after this, as buildConfigPanel does.
    rdmConfigModels = models;
}

// Creates the header row first, then one top-level item per group with its parameter rows as
// children. The models have to exist before the loop, because the row records point into them.
void RDMList::buildConfigPanel()
{
    configPanel->setColumnCount(2);
    configPanel->setColumnSize(0, 200);
    configPanel->setColumnSize(1, 200);

    configHeaderItem = configPanel->createItem(nullptr);
    configPanel->setItemColumnText(configHeaderItem, 0, QStringLiteral("No Selection"));
    configPanel->setItemColumnTextStyle(configHeaderItem, 0, kTitleStyle);
    configPanel->setItemColumnTextColor(configHeaderItem, 0, kPanelHeaderColour);
    configPanel->setItemTextAlignment(configHeaderItem, 1, kCentred);
    configPanel->setItemColumnTextColor(configHeaderItem, 1, kWhite);
    configPanel->setItemData(configHeaderItem, 1, QStringLiteral("button_data"), QStringLiteral("refresh_all"));
    configPanel->setItemData(configHeaderItem, 1, QStringLiteral("edit_field"), QStringLiteral("button"));
    configPanel->setItemColumnText(configHeaderItem, 1, QStringLiteral("Refresh All"));
    configPanel->setItemColumnTextStyle(configHeaderItem, 1, kTitleStyle);
    configHeaderItem->setSizeHint(0, QSize(0, kRowHeight));

    CreateRDMConfigModels();

    // One controller draws the panel: its rows replace any earlier ones.
    rdmConfigRows.clear();
    for (int i = 0; i < rdmConfigModels.size(); ++i) {
        const RDMDeviceConfigModel& model = rdmConfigModels.at(i);
        QTreeWidgetItem* group = configPanel->createItem(nullptr);
        group->setExpanded(true);
        configPanel->setItemTextAlignment(group, 0, kLeft);
        configPanel->setItemColumnTextStyle(group, 0, kTitleStyle);
        configPanel->setItemColumnTextColor(group, 0, kWhite);
        configPanel->setItemColumnText(group, 0, model.name);
        configPanel->setItemTextAlignment(group, 1, kCentred);
        configPanel->setItemColumnTextColor(group, 1, kWhite);
        // The number is the group's index, as refreshGroups and ClearConfigPanel take it: "Lamp",
        // the second group, gets refresh_model_1.
        configPanel->setItemData(group, 1, QStringLiteral("button_data"), QStringLiteral("refresh_model_%1").arg(i));
        configPanel->setItemData(group, 1, QStringLiteral("edit_field"), QStringLiteral("button"));
        configPanel->setItemColumnText(group, 1, QStringLiteral("Refresh"));
        configPanel->setItemColumnTextStyle(group, 1, kTitleStyle);

        RDMConfigRow record;
        // Points into rdmConfigModels, which is read through at() here so that it does not detach
        // and move its elements.
        record.model = &model;
        record.groupItem = group;
        for (const RDMDeviceConfigModelField& field : model.fields) {
            QTreeWidgetItem* row = configPanel->createItem(group);
            resetConfigRow(row, field.label);
            // Rows are appended in field order, so rows[j] belongs to model.fields[j]. Clearing,
            // filling, editing and the refusal tooltips rely on this pairing.
            record.rows.append(row);
        }
        rdmConfigRows.append(record);
    }
}

// ---------------------------------------------------------------- selection

void RDMList::SelectRow(QTreeWidgetItem* item)
{
    // Makes a responder the panel's subject: drops the old selection, puts the new UID in the
    // header, empties the values and announces the choice. An item that is not a device row is
    // ignored.
    const int index = rowOfItem(item);
    if (index < 0)
        return;
    RDMListRow& chosen = rdmDeviceRows[index];
    // An offline responder cannot be chosen, and choosing the current row again returns here,
    // which keeps the values already on display.
    if (!ResponderValues::isOnline(chosen.device) || index == selectedRow)
        return;

    // Goes by each row's own flag instead of selectedRow, so whichever rows are marked lose their
    // mark before the new one is set.
    for (RDMListRow& row : rdmDeviceRows) {
        if (!row.selected)
            continue;
        row.selected = false;
        deviceList->setItemColumnTextColor(row.item, ColumnUID, RDM_DEV_COLOR);
        row.item->setSelected(false);
    }

    configPanel->setItemColumnText(configHeaderItem, 0, Utils::Format::UIDToString(chosen.device->UID));
    configPanel->setItemColumnTextStyle(configHeaderItem, 0, kSelectedStyle);
    configPanel->setItemColumnTextColor(configHeaderItem, 0, kSelectedColour);

    chosen.selected = true;
    deviceList->setItemColumnTextColor(chosen.item, ColumnUID, kSelectedColour);
    deviceList->setItemColumnTextColor(chosen.item, ColumnSelect, kSelectedColour);
    chosen.item->setSelected(true);
    // Set before the signal goes out, because UpdateSelectedDeviceConfig drops values for a device
    // that is not the one at selectedRow.
    selectedRow = index;
    panelRow = index;

    for (int group = 0; group < rdmConfigRows.size(); ++group)
        ClearConfigPanel(group);
    // Emitted last: a directly connected receiver could deliver values during this call, and
    // clearing the groups afterwards would wipe them.
    emit RowSelected(chosen.device, rdmConfigModels);
}

// Returns a group's rows to label and empty value. An index out of range is ignored, which also
// covers a call before the panel is built.
void RDMList::ClearConfigPanel(int panelIndex)
{
    if (panelIndex < 0 || panelIndex >= rdmConfigRows.size())
        return;
    const RDMConfigRow& group = rdmConfigRows.at(panelIndex);
    for (int j = 0; j < group.rows.size(); ++j)
        resetConfigRow(group.rows.at(j), group.model->fields.at(j).label);
}

// Serves both new rows and clearing, so it sets every style again: a cell that showed "Not
// Supported" in red italics must not pass that look on to the next value. The value cell stays
// disabled until fillConfigValue enables it.
void RDMList::resetConfigRow(QTreeWidgetItem* row, const QString& label)
{
    configPanel->setItemTextAlignment(row, 0, kLeft);
    configPanel->setItemColumnTextStyle(row, 0, kTextStyle);
    configPanel->setItemColumnTextColor(row, 0, kWhite);
    configPanel->setItemColumnText(row, 0, label);
    configPanel->setItemTextAlignment(row, kValueColumn, kCentred);
    configPanel->setItemColumnTextStyle(row, kValueColumn, kTextStyle);
    configPanel->setItemColumnTextColor(row, kValueColumn, kWhite);
    configPanel->setItemColumnText(row, kValueColumn, QString());
    configPanel->setItemData(row, kValueColumn, QStringLiteral("btn_state"), QStringLiteral("disabled"));
    // Removes the text that showRefusedConfig may have left for an earlier edit.
    setCellToolTip(configPanel, row, kValueColumn, QString());
    row->setSizeHint(0, QSize(0, kRowHeight));
}

// Empties the given groups and queues their parameters to be read again from the selected
// responder. Without a selection nothing is cleared or queued.
void RDMList::refreshGroups(const QVector<int>& groups)
{
    if (selectedRow < 0)
        return;
    QVector<RDMDeviceConfigModel> models;
    for (int group : groups) {
        ClearConfigPanel(group);
        // Unlike ClearConfigPanel, at() does not tolerate a bad index, so callers must pass
        // existing group numbers.
        models.append(rdmConfigModels.at(group));
    }
    // Queued after the clearing, so old values are gone before new ones can arrive, and in one
    // call for all the groups.
    RDM->QueueDeviceConfigs(rdmDeviceRows.at(selectedRow).device, models);
}

// ---------------------------------------------------------------- values

void RDMList::UpdateSelectedDeviceConfig(
    ArtNet::ArtRdmDevice* device, const RDM::RDMProcessor::RDMDeviceModel& deviceModel, int pid)
{
    // Values announced for other responders are dropped here, since the cells show the selected
    // one.
    if (selectedRow < 0 || rdmDeviceRows.at(selectedRow).device != device)
        return;
    for (const RDMConfigRow& group : qAsConst(rdmConfigRows)) {
        for (int j = 0; j < group.model->fields.size(); ++j) {
            const RDMDeviceConfigModelField& field = group.model->fields.at(j);
            // The search does not stop at a match, because one parameter can feed several rows:
            // DEVICE_INFO fills RDM Version, Model ID, Category and Software ID.
            if (!field.protocolField || field.protocolField->pid != pid)
                continue;
            fillConfigValue(group.rows.at(j), field, device, deviceModel);
        }
    }
}

// Writes one value and chooses its editor. The first matching case wins: unsupported, option list,
// string, named table, then plain number. The caller must have checked that protocolField is not
// null, as it is dereferenced at once.
void RDMList::fillConfigValue(QTreeWidgetItem* cell, const RDMDeviceConfigModelField& field,
    ArtNet::ArtRdmDevice* device, const RDM::RDMProcessor::RDMDeviceModel& deviceModel)
{
    const RDM::RDMProtocolField& descriptor = *field.protocolField;
    configPanel->setItemData(cell, kValueColumn, QStringLiteral("btn_state"), QStringLiteral("enabled"));

    // A read-only row goes on to the cases below even when the parameter is unsupported, and shows
    // whatever is stored for it.
    if (!RDM::RDMRequiredParameters::isSupported(deviceModel, device, descriptor.pid) && !field.readOnly) {
        configPanel->setItemData(cell, kValueColumn, QStringLiteral("btn_state"), QStringLiteral("disabled"));
        configPanel->setItemColumnText(cell, kValueColumn, QStringLiteral("Not Supported"));
        configPanel->setItemColumnTextColor(cell, kValueColumn, kRed);
        configPanel->setItemColumnTextStyle(cell, kValueColumn, kItalicStyle);
        return;
    }

    if (field.fieldName == kEnumList) {
        const QString items = optionItems(descriptor);
        const QStringList options = items.split(QLatin1Char(','), Qt::SkipEmptyParts);
        configPanel->setItemData(cell, kValueColumn, QStringLiteral("btn_state"), QStringLiteral("enabled"));
        configPanel->setItemData(cell, kValueColumn, QStringLiteral("edit_field"), QStringLiteral("combobox"));
        configPanel->setItemData(cell, kValueColumn, QStringLiteral("combo_items"), items);
        // The stored byte is the option's index: with "Off,On", 0 shows "Off" and 1 shows "On". It
        // is looked up by the parameter's own name, as kEnumList names no real field.
        const int value = int(ResponderValues::number(ResponderValues::field(device, descriptor.name), 1));
        // A value the list has no option for shows no option.
        configPanel->setItemColumnText(cell, kValueColumn, value < options.size() ? options.at(value) : QString());
        return;
    }

    const RDM::RDMProtocolPacketField& response = RDM::RDMProtocol::GetResponseField(descriptor, field.fieldName);
    const QByteArray stored = ResponderValues::field(device, field.fieldName);
    // Strings are shown as stored and get no editor type here.
    if (response.kind.isString) {
        configPanel->setItemColumnText(cell, kValueColumn, ResponderValues::text(stored));
        return;
    }
    if (const RDM::RDMProtocolTable* table = response.kind.link.get()) {
        // Table values are read from one or two bytes; with another width the lookup uses 0.
        const quint32 value = response.width == 2 ? ResponderValues::number(stored, 2)
            : response.width == 1                 ? ResponderValues::number(stored, 1)
                                                  : 0;
        QStringList items;
        QString current;
        for (auto it = table->values.cbegin(); it != table->values.cend(); ++it) {
            // DeviceConfigEdit applies the same conversion to find the value behind the chosen
            // name, so both places must change together or edits find no match.
            const QString name = Lua::Lua::englishify(it.key());
            items.append(name);
            if (it.value() == value)
                current = name;
        }
        configPanel->setItemData(cell, kValueColumn, QStringLiteral("btn_state"), QStringLiteral("enabled"));
        if (field.fieldName != kProductCategory) {
            configPanel->setItemData(cell, kValueColumn, QStringLiteral("edit_field"), QStringLiteral("combobox"));
            configPanel->setItemData(cell, kValueColumn, QStringLiteral("combo_items"), items.join(QLatin1Char(',')));
        }
        // Stays empty when no table entry has the stored value.
        configPanel->setItemColumnText(cell, kValueColumn, current);
        return;
    }

    const int width = response.width;
    QString text;
    if (width == 4) {
        const quint32 value = ResponderValues::number(stored, 4);
        text = field.formatter ? field.formatter(value) : QString::number(qint32(value));
    } else if (width == 2 || width == 1) {
        const quint32 value = ResponderValues::number(stored, width);
        // For example, the bytes 0x0203 give "2.3" through twoByteDotted in the Model ID row, but
        // "515" where there is no formatter.
        text = field.formatter ? field.formatter(value) : QString::number(value);
    } else {
        // A field of another width is shown as zero and gets no spin box.
        text = field.formatter ? field.formatter(0) : QStringLiteral("0");
    }
    if ((width == 1 || width == 2 || width == 4) && !field.readOnly)
        SetIntSpin(width, cell);
    configPanel->setItemColumnText(cell, kValueColumn, text);
}

// Gives the cell a spin box whose range fits the field's width; other widths leave the cell's
// editor data untouched.
void RDMList::SetIntSpin(int width, QTreeWidgetItem* item)
{
    int maximum = 0;
    switch (width) {
    case 1: maximum = 255; break;
    case 2: maximum = 65535; break;
    // Largest signed 32-bit number, not the unsigned 4294967295, since DeviceConfigEdit parses the
    // text with toInt and sends an int.
    case 4: maximum = 2147483647; break;
    default: return;
    }
    configPanel->setItemData(item, kValueColumn, QStringLiteral("edit_field"), QStringLiteral("int_spin"));
    configPanel->setItemData(item, kValueColumn, QStringLiteral("edit_field_min"), 0);
    configPanel->setItemData(item, kValueColumn, QStringLiteral("edit_field_max"), maximum);
}

// ---------------------------------------------------------------- edits

void RDMList::DeviceConfigEdit(const QString& text, int selectionIndex, int, int, void* internalPointer)
{
    // The pointer is only compared with the row items to find the edited one and is never
    // dereferenced, so one that matches no row has no effect.
    if (selectedRow < 0 || !internalPointer)
        return;
    ArtNet::ArtRdmDevice* device = rdmDeviceRows.at(selectedRow).device;
    for (const RDMConfigRow& group : qAsConst(rdmConfigRows)) {
        for (int j = 0; j < group.rows.size(); ++j) {
            if (group.rows.at(j) != internalPointer)
                continue;
            const RDMDeviceConfigModelField& field = group.model->fields.at(j);
            if (!field.protocolField)
                continue;
            const quint16 pid = field.protocolField->pid;
            // A new change: an earlier refusal no longer applies.
            setCellToolTip(configPanel, group.rows.at(j), kValueColumn, QString());
            if (field.fieldName == kEnumList) {
                // The index is sent as the value itself: picking "On" in "Off,On" sends 1. A
                // negative index means no option was picked, and nothing is sent.
                if (selectionIndex >= 0)
                    emit SetRDMConfigInt(device, pid, selectionIndex);
                continue;
            }
            const RDM::RDMProtocolPacketField& response
                = RDM::RDMProtocol::GetResponseField(*field.protocolField, field.fieldName);
            if (const RDM::RDMProtocolTable* table = response.kind.link.get()) {
                for (auto it = table->values.cbegin(); it != table->values.cend(); ++it) {
                    // Turns the displayed name back into its table value. The first match is sent,
                    // and a text that matches no name sends nothing.
                    if (Lua::Lua::englishify(it.key()) == text) {
                        emit SetRDMConfigInt(device, pid, int(it.value()));
                        break;
                    }
                }
                continue;
            }
            bool ok = false;
            const int value = text.toInt(&ok, 10);
            // Text that does not parse as a decimal int, such as "abc" or an empty string, is sent
            // as 0.
            emit SetRDMConfigInt(device, pid, ok ? value : 0);
        }
    }
}

// Puts the refusal text as a tooltip on the value cell of each row fed by the parameter, leaving
// the displayed value alone. It stays until the next edit of that cell or until its group is
// cleared.
void RDMList::showRefusedConfig(ArtNet::ArtRdmDevice* device, quint16 pid, const QString& text)
{
    // The panel's cells belong to the selected responder only.
    if (selectedRow < 0 || rdmDeviceRows.at(selectedRow).device != device)
        return;
    for (const RDMConfigRow& group : qAsConst(rdmConfigRows)) {
        for (int j = 0; j < group.model->fields.size(); ++j) {
            const RDMDeviceConfigModelField& field = group.model->fields.at(j);
            if (field.protocolField && field.protocolField->pid == pid)
                setCellToolTip(configPanel, group.rows.at(j), kValueColumn, text);
        }
    }
}

} // namespace Ostrel::UI
