#include "UI/ModularList/ModularTree.h"

#include "UI/ModularList/ModularCellDelegate.h"
#include "UI/ModularList/UIModularList.h"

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

void ModularTree::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QTreeWidget::rowsInserted(parent, start, end);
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
