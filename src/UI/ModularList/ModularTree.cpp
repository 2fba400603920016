#include "UI/ModularList/ModularTree.h"

#include "UI/ModularList/ModularCellDelegate.h"
#include "UI/ModularList/UIModularList.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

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

ModularTree::RowsInView ModularTree::rowsInView() const
{
    RowsInView shown;
    shown.vertical = verticalScrollBar()->value();
    shown.horizontal = horizontalScrollBar()->value();
    for (int column = 0; column < columnCount(); ++column)
        shown.columns << header()->sectionViewportPosition(column) << header()->sectionSize(column);
    const int bottom = viewport()->height();
    for (QTreeWidgetItem* row = itemAt(0, 0); row; row = itemBelow(row)) {
        const int top = visualItemRect(row).top();
        if (top >= bottom)
            break;
        shown.rows.append({ row, top });
    }
    return shown;
}

void ModularTree::doItemsLayout()
{
    ++m_layoutPasses;
    QWidget* port = viewport();
    if (!isVisible()) {
        QTreeWidget::doItemsLayout();
        m_unplaced.clear();
        m_shownChanged = true;
        return;
    }
    // Qt repaints the whole view after every layout. Rows keep coming in one
    // per datagram, mostly out of view, and each repaint of the rows in view
    // costs far more than the layout: the view is repainted only when what it
    // shows has changed.
    const bool blocked = port->testAttribute(Qt::WA_UpdatesDisabled);
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    m_placedFresh = false;
    QTreeWidget::doItemsLayout();
    port->setAttribute(Qt::WA_UpdatesDisabled, blocked);
    m_unplaced.clear();
    // Placing the widgets has just looked at the rows in view.
    const RowsInView shown = m_placedFresh ? m_placedFor : rowsInView();
    if (m_shownChanged || shown.vertical != m_shown.vertical || shown.horizontal != m_shown.horizontal) {
        ++m_viewRepaints;
        port->update();
    } else {
        // Same offsets: the rows down to the first difference look as they
        // did; rows added at the end of the view repaint only their strip.
        int same = 0;
        const int common = qMin(shown.rows.size(), m_shown.rows.size());
        while (same < common && shown.rows.at(same) == m_shown.rows.at(same))
            ++same;
        if (same < shown.rows.size() || same < m_shown.rows.size()) {
            int top = port->height();
            if (same < shown.rows.size())
                top = qMin(top, shown.rows.at(same).second);
            if (same < m_shown.rows.size())
                top = qMin(top, m_shown.rows.at(same).second);
            if (same == 0)
                ++m_viewRepaints;
            port->update(0, top, port->width(), port->height() - top);
        }
    }
    m_shown = shown;
    m_shownChanged = false;
}

void ModularTree::leaveRows(QTreeWidgetItem* row)
{
    m_unplaced.remove(row);
    for (int i = 0; i < row->childCount(); ++i)
        leaveRows(row->child(i));
}

void ModularTree::enterRows(QTreeWidgetItem* row)
{
    m_unplaced.insert(row);
    for (int i = 0; i < row->childCount(); ++i)
        enterRows(row->child(i));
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
        if (QTreeWidgetItem* item = rowAt(parent, row)) {
            enterRows(item);
            m_list->rowsEntered(item);
        }
    }
}

void ModularTree::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // A row that goes may come back at the same address as another.
    m_shownChanged = true;
    m_shown.rows.clear();
    for (int row = start; row <= end; ++row) {
        if (QTreeWidgetItem* item = rowAt(parent, row)) {
            leaveRows(item);
            m_list->rowsLeaving(item);
        }
    }
    ModularCellDelegate::ReleaseGuard guard(qobject_cast<ModularCellDelegate*>(itemDelegate()));
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

void ModularTree::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles)
{
    // Any change may change a cell's size (text, font, icon, size hint), and
    // column 0's size hint is the height of the whole row.
    ModularCellDelegate* delegate = cellDelegate();
    if (topLeft.isValid() && bottomRight.isValid()) {
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            const void* item = topLeft.sibling(row, 0).internalPointer();
            if (delegate)
                delegate->forgetRow(item);
            for (const auto& inView : qAsConst(m_shown.rows)) {
                if (inView.first == item)
                    m_shownChanged = true;
            }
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

void ModularTree::updateEditorGeometries()
{
    // Qt places every cell widget and editor of the tree again, finding the
    // row of each by a walk through the rows: with a button and a lamp in
    // each of a thousand responder rows that is millions of steps for every
    // layout. The widgets of the rows in view are placed; those placed last
    // time and now out of view are moved to their rows (or hidden with
    // them); the others stay where they were put, out of view, or hidden
    // when their row came in out of view, until their row comes into view.
    if (!isVisible()) {
        m_geometriesStale = true;
        return;
    }
    const RowsInView shown = rowsInView();
    const bool same = !m_cellWidgetsChanged && shown == m_placedFor;
    m_placedFor = shown;
    m_placedFresh = true;
    m_cellWidgetsChanged = false;
    if (!same)
        placeRowsInView(shown);

    // The editors the user has open, wherever their cells are.
    if (ModularCellDelegate* delegate = cellDelegate()) {
        const auto editors = delegate->openEditors();
        for (auto it = editors.cbegin(); it != editors.cend(); ++it) {
            if (it.value().isValid())
                placeWidget(it.key(), it.value());
        }
    }
}

void ModularTree::placeWidget(QWidget* widget, const QModelIndex& index)
{
    // As Qt places an editor: on its cell, hidden with a hidden row.
    QStyleOptionViewItem option = viewOptions();
    option.rect = visualRect(index);
    if (!option.rect.isValid()) {
        widget->hide();
        return;
    }
    if (ModularCellDelegate* delegate = cellDelegate())
        delegate->updateEditorGeometry(widget, option, index);
    else
        widget->setGeometry(option.rect);
    widget->show();
}

void ModularTree::placeRowsInView(const RowsInView& shown)
{
    QVector<PlacedWidget> placed;
    QSet<const QWidget*> inView;
    for (const auto& entry : shown.rows) {
        auto* row = static_cast<QTreeWidgetItem*>(const_cast<void*>(entry.first));
        for (int column = 0; column < columnCount(); ++column) {
            QWidget* widget = itemWidget(row, column);
            if (!widget)
                continue;
            placeWidget(widget, indexFromItem(row, column));
            placed.append({ widget, row, column });
            inView.insert(widget);
        }
    }
    for (const PlacedWidget& before : qAsConst(m_placed)) {
        if (!before.widget || inView.contains(before.widget) || !m_list->isLiveRow(before.row))
            continue;
        if (itemWidget(before.row, before.column) == before.widget)
            placeWidget(before.widget, indexFromItem(before.row, before.column));
    }
    m_placed = placed;
}

void ModularTree::scrollContentsBy(int dx, int dy)
{
    QTreeWidget::scrollContentsBy(dx, dy);
    // Rows scrolled into view bring their widgets, which may never have
    // been placed.
    updateEditorGeometries();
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
    m_unplaced.clear();
    m_placed.clear();
    m_cellWidgetsChanged = true;
    m_shown = RowsInView();
    m_shownChanged = true;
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
