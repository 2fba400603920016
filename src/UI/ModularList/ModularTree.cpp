#include "UI/ModularList/ModularTree.h"

#include "UI/ModularList/ModularCellDelegate.h"
#include "UI/ModularList/UIModularList.h"

#include <QEvent>

namespace Ostrel::UI::Private {

ModularTree::ModularTree(UIModularList* list)
    : QTreeWidget(list)
    , m_list(list)
{
}

QTreeWidgetItem* ModularTree::rowAt(const QModelIndex& parent, int row) const
{
    if (!parent.isValid())
        return topLevelItem(row);
    QTreeWidgetItem* parentRow = itemFromIndex(parent);
    return parentRow ? parentRow->child(row) : nullptr;
}

ModularCellDelegate* ModularTree::cellDelegate() const
{
    return qobject_cast<ModularCellDelegate*>(itemDelegate());
}

void ModularTree::doItemsLayout()
{
    ++m_layoutPasses;
    QTreeWidget::doItemsLayout();
}

void ModularTree::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // Qt's own handling places every cell widget again at once, and placing
    // them needs the layout that the insertion has just made stale: a tree
    // on screen with buttons, pictures or port views in its cells is laid out
    // in full for every single row inserted, each layout measuring all rows.
    // A table of a thousand responders, or a rig of a few hundred nodes, then
    // costs minutes. One layout at the next turn of the event loop serves
    // every row inserted until then, and it places the cell widgets too.
    scheduleDelayedItemsLayout();
    for (int row = start; row <= end; ++row) {
        if (QTreeWidgetItem* item = rowAt(parent, row))
            m_list->rowsEntered(item);
    }
}

void ModularTree::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    for (int row = start; row <= end; ++row) {
        if (QTreeWidgetItem* item = rowAt(parent, row))
            m_list->rowsLeaving(item);
    }
    ModularCellDelegate::ReleaseGuard guard(qobject_cast<ModularCellDelegate*>(itemDelegate()));
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

void ModularTree::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles)
{
    // Any change may change a cell's size (text, font, icon, size hint), and
    // column 0's size hint is the height of the whole row.
    if (ModularCellDelegate* delegate = cellDelegate()) {
        if (topLeft.isValid() && bottomRight.isValid()) {
            for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                delegate->forgetRow(topLeft.sibling(row, 0).internalPointer());
        }
    }
    QTreeWidget::dataChanged(topLeft, bottomRight, roles);
}

void ModularTree::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        if (ModularCellDelegate* delegate = cellDelegate())
            delegate->forgetSizes();
    }
    QTreeWidget::changeEvent(event);
}

void ModularTree::updateGeometries()
{
    // Scroll range, header and cell widget places are worked out from the
    // height of every row. A list off screen shows none of them, and while
    // the main window is built and themed it is asked for them again at each
    // font and style change, each time in vain: they wait for its showing.
    if (!isVisible()) {
        m_geometriesStale = true;
        return;
    }
    m_geometriesStale = false;
    QTreeWidget::updateGeometries();
}

void ModularTree::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    if (m_geometriesStale)
        updateGeometries();
}

void ModularTree::reset()
{
    // Called by the base constructor too, before the list has its tree.
    if (m_list)
        m_list->allRowsLeaving();
    if (ModularCellDelegate* delegate = cellDelegate())
        delegate->forgetSizes();
    {
        ModularCellDelegate::ReleaseGuard guard(qobject_cast<ModularCellDelegate*>(itemDelegate()));
        QTreeWidget::reset();
    }
    if (m_list) {
        for (int row = 0; row < topLevelItemCount(); ++row)
            m_list->rowsEntered(topLevelItem(row));
    }
}

} // namespace Ostrel::UI::Private
