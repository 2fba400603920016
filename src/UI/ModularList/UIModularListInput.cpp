// What the user does in a list: clicks and hovering, handed to the list
// scripts, and the context menus of node and responder rows.
#include "UI/ModularList/UIModularList.h"

#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "Lua/Lua.h"
#include "UI/CustomRDM/CustomPID.h"
#include "UI/ModularList/ModularTree.h"
#include "UI/ModularList/NodeContextMenu.h"
#include "UI/ModularList/ScriptEvents.h"
#include "UI/RDMList/RDMList.h"

#include <QDebug>
#include <QMenu>

namespace Ostrel::UI {

namespace {

// Worker threads of USB interfaces write responder records too.
bool responderHasLabel(ArtNet::ArtRdmDevice* responder)
{
    // Held until the function returns, so it covers both the null test and the look-up that relies
    // on it.
    ArtNet::ResponderLocker lock;
    return responder->properties && responder->properties->fieldExists(QStringLiteral("Device Label"));
}

} // namespace

// ---------------------------------------------------------------------------
// Clicks

void UIModularList::itemDoubleClicked(QTreeWidgetItem*, int)
{
}

// Works in a fixed order: open the cell's editor, emit listItemPressed, send StartEdit, then send
// either IdentifyPress or ItemPress.
void UIModularList::itemClicked(QTreeWidgetItem* item, int column)
{
    m_content->editItem(item, column);
    emit listItemPressed(item, column);

    // The scripts may delete the row while handling an event; it is not
    // touched again once it has gone.
    if (!isLiveRow(item))
        return;
    // A cell without btn_state gives an invalid value, which differs from "disabled", so ordinary
    // cells send StartEdit too. A disabled cell skips only this event, not the press event below.
    if (cellMap(item, column).value(QStringLiteral("btn_state")) != QVariant(QStringLiteral("disabled"))) {
        qDebug() << "edit this thing" << item << column;
        // Each script is looked up separately, so a missing one doesn't keep the event from the
        // other.
        for (const char* script : { Private::kDeviceListScript, Private::kArtNetListScript }) {
            Private::sendScriptEvent(m_scriptHost, script, [&](Lua::I_LuaScript* s) {
                s->push("StartEdit");
                s->push(item);
                s->push(column);
            });
        }
    }

    if (!isLiveRow(item))
        return;
    // The map is read afresh, as StartEdit may have changed it. Only the key's presence counts,
    // whatever its value.
    if (cellMap(item, column).contains(QStringLiteral("identify_button"))) {
        Private::sendScriptEvent(m_scriptHost, Private::kDeviceListScript, [&](Lua::I_LuaScript* s) {
            s->push("IdentifyPress");
            s->push(item);
        });
    } else {
        Private::sendScriptEvent(m_scriptHost, Private::kArtNetListScript, [&](Lua::I_LuaScript* s) {
            s->push("ItemPress");
            s->push(item);
        });
    }
}

void UIModularList::itemEntered(QTreeWidgetItem* item, int)
{
    Private::sendScriptEvent(m_scriptHost, Private::kArtNetListScript, [&](Lua::I_LuaScript* s) {
        s->push("ItemDrag");
        s->push(item);
    });
}

// ---------------------------------------------------------------------------
// Context menu

void UIModularList::contextOpen(const QPoint& pos)
{
    // Kept after this call returns, because the menu's actions run later and read it. The position
    // is in viewport coordinates, which is why the menus map it through the viewport.
    m_contextRow = m_content->itemAt(pos);
    if (!m_contextRow)
        return;
    // Column 0 describes the whole row, whichever column was clicked. The node key is tested
    // first, so a row with both keys gets the node menu.
    const QVariantMap map = cellMap(m_contextRow, 0);

    QMenu* menu = nullptr;
    if (map.contains(QStringLiteral("corvane_device"))) {
        OpenCorvaneDeviceContext(pos);
        return;
    }
    if (map.contains(QStringLiteral("rdm_device"))) {
        ArtNet::ArtRdmDevice* responder = RDMList::GetRDMDeviceFromWidget(m_contextRow);
        if (!responder || !responderHasLabel(responder))
            return;
        menu = new QMenu(m_content);
        QAction* customPid = menu->addAction(QStringLiteral("Custom PID"));
        connect(customPid, &QAction::triggered, this, &UIModularList::RDMContext_OpenCustomPID);
    }
    if (!menu)
        return;
    // popup returns at once, so the menu must outlive this function; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_content->viewport()->mapToGlobal(pos));
}

void UIModularList::OpenCorvaneDeviceContext(const QPoint& pos)
{
    m_nodeMenu->popup(m_content->viewport()->mapToGlobal(pos));
}

void UIModularList::setNodeEngine(Corvane::I_Corvane* engine)
{
    m_nodeMenu->setEngine(engine);
}

// Text is read as a decimal number: "4096" gives 4096, and text that isn't a number gives 0, the
// same as no node.
quintptr UIModularList::contextNodeAddress() const
{
    if (!isLiveRow(m_contextRow))
        return 0;
    const QVariant stored = cellMap(m_contextRow, 0).value(QStringLiteral("corvane_device"));
    if (!stored.isValid())
        return 0;
    return quintptr(stored.toULongLong());
}

// Choosing the menu entry emits openInBrowserChosen, which runs this slot, which calls back into
// the menu for the work. The three slots below pair up in the same way.
void UIModularList::Corvanecontext_OpenInBrowser()
{
    m_nodeMenu->openInBrowser();
}

void UIModularList::Corvanecontext_SaveConfig()
{
    m_nodeMenu->saveConfig();
}

void UIModularList::Corvanecontext_LoadConfig() const
{
    m_nodeMenu->loadConfig();
}

void UIModularList::resetConfig()
{
    m_nodeMenu->resetConfig();
}

void UIModularList::RDMContext_OpenCustomPID()
{
    // The row may have gone while the menu was open, so it is checked and its responder looked up
    // again instead of being carried over from contextOpen.
    if (!isLiveRow(m_contextRow))
        return;
    ArtNet::ArtRdmDevice* responder = RDMList::GetRDMDeviceFromWidget(m_contextRow);
    if (!responder)
        return;
    // Without a parent the dialog is a window of its own and isn't deleted with the list.
    auto* dialog = new CustomPID(responder, nullptr);
    dialog->show();
}

} // namespace Ostrel::UI
