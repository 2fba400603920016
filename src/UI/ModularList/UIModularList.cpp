/*
 * Builds a tree with a hidden header whose rows and cells are filled from outside through bare row
 * pointers, and keeps the sets that tell which pointers still name a row or port view. A cell's
 * named values live in a map under Qt::UserRole, so a setter copies the map, changes it and writes
 * it back. Text and fonts go to the row, or to the cell's push button once the map holds
 * is_button. Rows join and leave the live set through rowsEntered, rowsLeaving and allRowsLeaving.
 * The destructor empties both sets before it deletes the tree.
 */
#include "UI/ModularList/UIModularList.h"

#include "Lua/Lua.h"
#include "Resource/I_ResourceManager.h"
#include "UI/ModularList/MCDProcessor.h"
#include "UI/ModularList/ModularCellDelegate.h"
#include "UI/ModularList/ModularTree.h"
#include "UI/ModularList/NodeContextMenu.h"
#include "UI/PortView/DMXPortView.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace Ostrel::UI {

namespace {

// Holds the lists between their constructor and destructor. The function-local static is built at
// first use, so no static initialisation order matters.
QList<UIModularList*>& lists()
{
    static QList<UIModularList*> all;
    return all;
}

} // namespace

// Gives a copy: a change to it reaches the cell only through setData. A cell without data gives an
// empty map. The row must not be null.
QVariantMap UIModularList::cellMap(const QTreeWidgetItem* row, int column)
{
    return row->data(column, Qt::UserRole).toMap();
}

UIModularList::UIModularList(QWidget* parent)
    : QWidget(parent)
{
    m_delegate = new ModularCellDelegate(this);
    lists().append(this);

    if (objectName().isEmpty())
        setObjectName(QStringLiteral("UIModularList"));
    resize(805, 386);
    setAutoFillBackground(false);
    setStyleSheet(QString());

    m_layout = new QGridLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setObjectName(QStringLiteral("gridLayout"));

    m_content = new Private::ModularTree(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setFrameShape(QFrame::Box);
    m_content->setProperty("showDropIndicator", QVariant(false));
    m_content->setAlternatingRowColors(true);
    m_content->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_content->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_content->setAnimated(false);
    m_content->setHeaderHidden(true);
    m_layout->addWidget(m_content, 1, 0, 1, 1);

    setWindowTitle(QStringLiteral("UIModularList"));
    // The header stays hidden; six labels also give the tree its six columns until setColumnCount
    // changes that.
    m_content->setHeaderLabels({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
        QStringLiteral("E"), QStringLiteral("F") });

    // Closing the window deletes the list, so a pointer kept elsewhere has to pass isLiveList
    // before use.
    setAttribute(Qt::WA_DeleteOnClose);
    m_content->setContextMenuPolicy(Qt::CustomContextMenu);
    m_content->setItemDelegate(m_delegate);

    // Fixed stops the user from dragging the column edges; setColumnSize can still resize a
    // section from code.
    m_content->header()->setSectionResizeMode(QHeaderView::Fixed);
    m_content->header()->setSelectionMode(QAbstractItemView::NoSelection);
    m_content->setSelectionMode(QAbstractItemView::NoSelection);
    m_content->header()->setFocusPolicy(Qt::NoFocus);
    m_content->setFocusPolicy(Qt::NoFocus);

    connect(m_content, &QTreeWidget::itemDoubleClicked, this, &UIModularList::itemDoubleClicked);
    connect(m_content, &QTreeWidget::itemClicked, this, &UIModularList::itemClicked);
    connect(m_content, &QTreeWidget::itemEntered, this, &UIModularList::itemEntered);
    connect(m_content, &QWidget::customContextMenuRequested, this, &UIModularList::contextOpen);
    // Signal to signal: what the delegate reports goes out unchanged as this list's own EditEvent.
    connect(m_delegate, &ModularCellDelegate::destroyEditorEvent, this, &UIModularList::EditEvent);

    // The menu gets a function instead of an address, so each request reads the context row as it
    // is at that moment.
    m_nodeMenu = new NodeContextMenu([this] { return contextNodeAddress(); }, this, m_content);
    connect(m_nodeMenu, &NodeContextMenu::openInBrowserChosen, this, &UIModularList::Corvanecontext_OpenInBrowser);
    connect(m_nodeMenu, &NodeContextMenu::saveConfigChosen, this, &UIModularList::Corvanecontext_SaveConfig);
    connect(m_nodeMenu, &NodeContextMenu::loadConfigChosen, this, &UIModularList::Corvanecontext_LoadConfig);
    connect(m_nodeMenu, &NodeContextMenu::resetConfigChosen, this, &UIModularList::resetConfig);
}

UIModularList::~UIModularList()
{
    // Leaves the registry first, so isLiveList already denies this address while the rest is taken
    // apart.
    lists().removeAll(this);
    // The rows go with the tree; from here on no handle reaches them.
    m_liveRows.clear();
    m_livePortViews.clear();
    // An editor still open goes with the tree. That is no edit, and its
    // closing must not reach this list, which is no longer whole.
    {
        ModularCellDelegate::ReleaseGuard guard(m_delegate);
        disconnect(m_delegate, nullptr, this, nullptr);
        // Deleted here because the QWidget base destructor would delete the tree only after this
        // class's members, the live sets among them, are gone.
        delete m_content;
        m_content = nullptr;
    }
    // The cache owns its icons. Rows hold QIcon copies, which share their data by reference count
    // and don't depend on these objects.
    qDeleteAll(m_iconCache);
}

// ---------------------------------------------------------------------------
// Which rows and views exist

bool UIModularList::isLiveRow(const void* row) const
{
    // Compares addresses only. A match says that some row lives there now, not that it is the row
    // the handle was first made for.
    return row && m_liveRows.contains(row);
}

bool UIModularList::isLivePortView(const void* view) const
{
    return view && m_livePortViews.contains(view);
}

bool UIModularList::isLiveList(const void* list)
{
    if (!list)
        return false;
    for (const UIModularList* candidate : lists()) {
        if (candidate == list)
            return true;
    }
    return false;
}

// Returns a copy, so a caller may loop over it while lists are created or closed. The pointers in
// that copy aren't updated, so check them with isLiveList if the loop can close a list.
QList<UIModularList*> UIModularList::liveLists()
{
    return lists();
}

// A row can be inserted with its children already attached, so the whole subtree is entered.
// Entering a row twice changes nothing, as the set keeps one entry.
void UIModularList::rowsEntered(QTreeWidgetItem* row)
{
    m_liveRows.insert(row);
    for (int i = 0; i < row->childCount(); ++i)
        rowsEntered(row->child(i));
}

// Must run while the row is still in the tree: itemWidget and removeItemWidget find the cell
// through the row's model index. Children go first, then the row's own cells.
void UIModularList::rowsLeaving(QTreeWidgetItem* row)
{
    for (int i = 0; i < row->childCount(); ++i)
        rowsLeaving(row->child(i));
    // Qt lets go of the widgets of rows below a removed row only at its next
    // layout, an open editor among them through the delegate as if the user
    // had finished. Take them out now: no edit, and no handle reaches them.
    for (int column = 0; column < m_content->columnCount(); ++column) {
        if (QWidget* widget = m_content->itemWidget(row, column)) {
            // For a label or button this does nothing, since the set holds port views only.
            m_livePortViews.remove(widget);
            m_content->removeItemWidget(row, column);
        }
    }
    m_liveRows.remove(row);
    // Its address may come back as another row.
    m_delegate->forgetRow(row);
    // A context menu may still be open for this row; with null here its actions find no row.
    if (m_contextRow == row)
        m_contextRow = nullptr;
}

void UIModularList::allRowsLeaving()
{
    m_liveRows.clear();
    m_contextRow = nullptr;
}

// ---------------------------------------------------------------------------
// Item operations

void UIModularList::enableSort()
{
    // Sorts at once by the header's current sort column and keeps sorting from then on, so a later
    // change to a cell in that column can move its row.
    m_content->setSortingEnabled(true);
}

void UIModularList::setColumnCount(int count)
{
    // Fewer columns release the cell widgets of the dropped columns through
    // the delegate; that is no edit.
    ModularCellDelegate::ReleaseGuard guard(m_delegate);
    m_content->setColumnCount(count);
}

int UIModularList::getColumnCount() const
{
    return m_content->columnCount();
}

void UIModularList::setColumnSize(int column, int width)
{
    m_content->header()->resizeSection(column, width);
}

// Counts direct children only, not the rows below them.
int UIModularList::getItemCount(QTreeWidgetItem* row) const
{
    if (!row)
        return m_content->topLevelItemCount();
    return row->childCount();
}

void UIModularList::setItemHeight(QTreeWidgetItem* row, int height)
{
    if (!row)
        return;
    // A negative height clears the hint, and the row falls back to its natural height. The tree
    // takes the tallest hint of a row's cells, so column 0 can raise the row but not shrink it
    // below another cell's hint.
    if (height < 0)
        row->setData(0, Qt::SizeHintRole, QVariant());
    else
        row->setSizeHint(0, QSize(0, height));
}

QTreeWidgetItem* UIModularList::createItem(QTreeWidgetItem* parent)
{
    QTreeWidgetItem* row = nullptr;
    if (!parent) {
        // Passing the parent to the constructor appends the row at once. A child takes its
        // parent's flags plus editing, while a top-level row starts with Qt's default flags, which
        // don't include editing.
        row = new QTreeWidgetItem(m_content);
    } else {
        row = new QTreeWidgetItem(parent);
        row->setFlags(parent->flags() | Qt::ItemIsEditable);
    }
    return row;
}

// Deletes the rows below as well, so handles to them end with it. Only null is caught here; a
// handle that may be stale has to pass isLiveRow first.
bool UIModularList::deleteItem(QTreeWidgetItem* row)
{
    if (!row)
        return false;
    // The tree tells the list which rows leave with it.
    delete row;
    return true;
}

void UIModularList::setItemColumnText(QTreeWidgetItem* row, int column, const QString& text)
{
    if (!row)
        return;
    // A button cell's label lives in the widget alone. The row's own text stays as it was, and
    // that is what getItemColumnText returns.
    if (cellMap(row, column).value(QStringLiteral("is_button")) == QVariant(true)) {
        if (auto* button = qobject_cast<QPushButton*>(m_content->itemWidget(row, column)))
            button->setText(text);
        return;
    }
    row->setText(column, text);
}

QString UIModularList::getItemColumnText(QTreeWidgetItem* row, int column) const
{
    if (!row)
        return QString();
    // A number stored through DisplayRole_long comes back as its decimal digits.
    return row->data(column, Qt::DisplayRole).toString();
}

void UIModularList::setItemColumnTextColor(QTreeWidgetItem* row, int column, const QColor& colour)
{
    if (!row)
        return;
    row->setForeground(column, QBrush(colour));
}

void UIModularList::setItemColumnTextStyle(QTreeWidgetItem* row, int column, int style)
{
    if (!row)
        return;
    // Bit 0 of the style is bold, bit 1 italic, and the bits from 8 up are the point size. For
    // example 0x0C03 gives bold, italic, 12 points; 0x0001 gives bold and keeps the current size.
    // Weight and slant are set on each call, so a bit left out clears them.
    const QVariant current = row->data(column, Qt::FontRole);
    QFont font = current.isValid() ? current.value<QFont>() : QApplication::font();
    font.setWeight((style & 0x01) ? QFont::Bold : QFont::Normal);
    font.setItalic((style & 0x02) != 0);
    const int pointSize = style >> 8;
    if (pointSize > 0)
        font.setPointSize(pointSize);

    // The button's font isn't stored in the row, so the next call starts again from the row's or
    // the application's font, not from the button's.
    if (cellMap(row, column).value(QStringLiteral("is_button")) == QVariant(true)) {
        if (QWidget* button = m_content->itemWidget(row, column))
            button->setFont(font);
        return;
    }
    row->setFont(column, font);
}

void UIModularList::setItemIcon(QTreeWidgetItem* row, int column, const QString& name)
{
    if (!row)
        return;
    // Each name is loaded once per list. The name "null" gives an empty icon, which removes the
    // cell's picture; "lamp" would read ":/img/theme/lamp.png".
    QIcon* icon = m_iconCache.value(name, nullptr);
    if (!icon) {
        icon = name == QLatin1String("null")
            ? new QIcon()
            : new QIcon(QStringLiteral(":/img/theme/") + name + QStringLiteral(".png"));
        m_iconCache.insert(name, icon);
    }
    row->setIcon(column, *icon);
}

void UIModularList::setItemIconSize(QTreeWidgetItem* row, int column, int width, int height)
{
    if (!row)
        return;
    // Sets the size hint of the cell, not a scale for the icon. In column 0 it shares its role
    // with setItemHeight, so the later call wins.
    row->setSizeHint(column, QSize(width, height));
}

void UIModularList::setItemData(QTreeWidgetItem* row, int column, const QString& key, const QString& value)
{
    if (!row)
        return;
    // Stored as a number so that sorting goes by value: 9 comes before 10, while as text "10"
    // comes before "9". Text that isn't a whole number, such as "12a", becomes 0. The key and its
    // text also go into the map below.
    if (key == QLatin1String("DisplayRole_long")) {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok, 10);
        row->setData(column, Qt::DisplayRole, ok ? number : qlonglong(0));
    }
    if (key == QLatin1String("DisplayRole_string"))
        row->setData(column, Qt::DisplayRole, value);

    QVariantMap map = cellMap(row, column);
    if (key != QLatin1String("edit_field")) {
        map.insert(key, value);
        row->setData(column, Qt::UserRole, map);
        return;
    }
    // Any value but "button" makes an editable field with a grey frame on a dark ground. These
    // entries overwrite borders and colours set before, so a cell's own colours have to be set
    // after edit_field.
    if (value != QLatin1String("button")) {
        map.insert(QStringLiteral("borderT"), 1);
        map.insert(QStringLiteral("borderB"), 1);
        map.insert(QStringLiteral("borderL"), 1);
        map.insert(QStringLiteral("borderR"), 1);
        map.insert(QStringLiteral("borderC"), QColor(110, 110, 110));
        map.insert(QStringLiteral("bgC"), QColor(45, 45, 45));
        map.insert(QStringLiteral("customColor"), true);
        map.insert(QStringLiteral("canEdit"), true);
        map.insert(QStringLiteral("edit_field"), value);
        row->setData(column, Qt::UserRole, map);
        return;
    }

    // A real push button; its data is copied once, now.
    auto* button = new QPushButton(m_content);
    button->setText(QString());
    // So button_data has to be set before edit_field. Set later, it changes the map, but
    // ButtonPress still sends the old text.
    button->setProperty("button_data", map.value(QStringLiteral("button_data")).toString());
    connect(button, &QPushButton::pressed, Private::MCDProcessor::getInstance(), &Private::MCDProcessor::buttonFieldPress);
    connect(button, &QPushButton::pressed, this, &UIModularList::ButtonPress);
    placeCellWidget(row, column, button);
    map.insert(QStringLiteral("is_button"), true);
    row->setData(column, Qt::UserRole, map);
}

// Has no special keys: "edit_field" or "DisplayRole_long" with an int is just stored in the map,
// as a number rather than text.
void UIModularList::setItemData(QTreeWidgetItem* row, int column, const QString& key, int value)
{
    if (!row)
        return;
    QVariantMap map = cellMap(row, column);
    map.insert(key, value);
    row->setData(column, Qt::UserRole, map);
}

void UIModularList::setItemTextAlignment(QTreeWidgetItem* row, int column, int flags)
{
    if (!row)
        return;
    row->setData(column, Qt::TextAlignmentRole, flags);
    QVariantMap map = cellMap(row, column);
    // Records in the map that this cell's alignment was set explicitly.
    map.insert(QStringLiteral("text_alignment"), true);
    row->setData(column, Qt::UserRole, map);
}

void UIModularList::setColumnImage(QTreeWidgetItem* row, int column, const QString& name)
{
    placeImage(row, column, name, nullptr);
}

void UIModularList::setColumnImage(QTreeWidgetItem* row, int column, const QString& name, const QColor& colour)
{
    placeImage(row, column, name, &colour);
}

void UIModularList::placeImage(QTreeWidgetItem* row, int column, const QString& name, const QColor* tint)
{
    if (!row)
        return;
    auto* label = new QLabel(m_content);
    const QString image = QStringLiteral(":/img/") + name + QStringLiteral(".png");
    const QString path = m_resources ? m_resources->fullPath(image) : image;
    // The tint, alpha included, is part of the key, so one picture in two colours takes two
    // entries. Opaque red adds "#ffff0000" to the path; an untinted picture is kept under the path
    // alone.
    const QString key = tint ? path + QLatin1Char('#') + QString::number(tint->rgba(), 16) : path;
    auto cached = m_imageCache.constFind(key);
    if (cached == m_imageCache.constEnd()) {
        // A picture that can't be read gives a null pixmap. It isn't painted on, but it is cached,
        // so the file isn't tried again for later rows.
        QPixmap pixmap(path);
        if (tint && !pixmap.isNull()) {
            // Recolours the opaque pixels and keeps the transparency.
            QPainter painter(&pixmap);
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.fillRect(pixmap.rect(), *tint);
        }
        cached = m_imageCache.insert(key, pixmap);
    }
    label->setPixmap(cached.value());
    label->setAttribute(Qt::WA_TranslucentBackground);
    placeCellWidget(row, column, label);
}

void UIModularList::placeCellWidget(QTreeWidgetItem* row, int column, QWidget* widget)
{
    // A row that came in this turn has no place in the view yet: Qt would
    // show its widget in the view's corner until the layout moves it, and
    // repaint that corner for every such row. It waits out of sight, hidden
    // until the layout places it.
    const bool unplaced = m_content->awaitsLayout(row);
    if (unplaced)
        widget->move(-0x4000, -0x4000);
    // Qt deletes a widget already in the cell.
    m_content->setItemWidget(row, column, widget);
    // Has to follow setItemWidget, which shows the widget; hidden before that call, it would
    // become visible again.
    if (unplaced)
        widget->hide();
    else
        m_content->cellWidgetPlaced();
}

void UIModularList::setName(const QString& name)
{
    setAccessibleName(name);
    m_content->setAccessibleName(name);
}

void UIModularList::setScript(Lua::I_LuaScript* script)
{
    m_script = script;
}

void UIModularList::setScriptHost(Lua::I_Lua* host, Resource::I_ResourceManager* resources)
{
    // Both pointers are kept without ownership, so the objects must outlive the list or be
    // replaced by another call. The delegate and existing port views are told as well, because
    // they are handed the host separately.
    m_scriptHost = host;
    m_resources = resources;
    m_delegate->setScriptHost(host);
    // Views are only ever made by addGLWidget, so each live one is a DMXPortView.
    for (const void* view : qAsConst(m_livePortViews))
        static_cast<DMXPortView*>(const_cast<void*>(view))->setScriptHost(host);
}

QTreeWidget* UIModularList::getContent() const
{
    return m_content;
}

void UIModularList::ButtonPress()
{
    // The sender is set only when a signal runs this slot; a direct call finds none and emits
    // nothing.
    const QObject* button = sender();
    if (!button)
        return;
    emit ButtonPressed(button->property("button_data").toString());
}

} // namespace Ostrel::UI
