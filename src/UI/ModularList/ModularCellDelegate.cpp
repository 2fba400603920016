/*
 * Measures, paints and edits list cells according to the variant map each cell holds under
 * Qt::UserRole. sizeHint answers from a cache kept per row, and paint lets the base class draw
 * first, then redraws cells that bring their own colours. An editor made by createEditor is tagged
 * and recorded, filled once by setEditorData, and read out in destroyEditor, which emits a signal
 * and then sends an EndEdit event to the two list scripts. While a ReleaseGuard exists, editors go
 * without any such report.
 */
#include "UI/ModularList/ModularCellDelegate.h"

#include "Config/GlobalConfig.h"
#include "Log/Log.h"
#include "UI/ModularList/ScriptEvents.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QPainter>
#include <QRegExpValidator>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>

namespace Ostrel::UI {

const char* const ModularCellDelegate::kEditorFont = "Droid Sans Mono";

namespace {

// Marks the editors this delegate made, as opposed to the push buttons,
// pictures and port views the list puts into cells, which Qt also hands back
// through destroyEditor.
const char* const kOwnEditorProperty = "ostrel_cell_editor";

// Set on an editor once it holds its cell's value.
const char* const kFilledProperty = "ostrel_editor_filled";

// Four decimal numbers from 0 to 255 joined by points.
const char* const kOctet = "(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])";

// Takes a QColor or a string QColor can parse, such as "#ff0000". Anything else gives an invalid
// colour rather than an error.
QColor colourOf(const QVariant& value)
{
    if (value.canConvert<QColor>()) {
        const QColor colour = value.value<QColor>();
        if (colour.isValid())
            return colour;
    }
    if (value.type() == QVariant::String)
        return QColor(value.toString());
    return QColor();
}

// Goes through text so that the number 12 and the string "12" both give 12. Empty, missing,
// overflowing or non-integer values such as "12.5" give 0.
int integerOf(const QVariant& value)
{
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    return ok ? number : 0;
}

// A cell without btn_state counts as enabled.
bool isDisabled(const QVariantMap& map)
{
    return map.value(QStringLiteral("btn_state")) == QVariant(QStringLiteral("disabled"));
}

} // namespace

// A counter instead of a flag lets guards nest: reporting resumes when the last one is gone. A
// null delegate makes the guard do nothing; any other must outlive it.
ModularCellDelegate::ReleaseGuard::ReleaseGuard(const ModularCellDelegate* delegate)
    : m_delegate(delegate)
{
    if (m_delegate)
        ++m_delegate->m_releasing;
}

ModularCellDelegate::ReleaseGuard::~ReleaseGuard()
{
    if (m_delegate)
        --m_delegate->m_releasing;
}

ModularCellDelegate::ModularCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// A cached answer ignores the option, so the cache has to be dropped when the font or style
// changes, and the row forgotten when its data does.
QSize ModularCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row (its tree item) is what the tree reports changes of.
    const void* row = index.internalPointer();
    QSize size;
    if (row && m_sizes.find(row, index.column(), &size))
        return size;
    ++m_cellsMeasured;
    size = QStyledItemDelegate::sizeHint(option, index);
    // The size hint set on column 0 is a minimum height for the other columns: with a hint of 30,
    // a cell measured at 18 becomes 30 and one measured at 40 stays 40. This is why a change in
    // column 0 makes the sizes of the entire row stale.
    if (index.column() != 0) {
        const QVariant rowHint = index.sibling(index.row(), 0).data(Qt::SizeHintRole);
        if (rowHint.isValid())
            size.setHeight(qMax(size.height(), rowHint.toSize().height()));
    }
    // Indexes without an internal pointer are not stored, as they would all share the one null
    // key.
    if (row)
        m_sizes.store(row, index.column(), size);
    return size;
}

void ModularCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A copy, so the border colour inserted further down does not reach the model.
    QVariantMap map = index.data(Qt::UserRole).toMap();

    // No focus frame and no selection colour, ever.
    QStyleOptionViewItem opt(option);
    opt.state &= ~QStyle::State_HasFocus;
    opt.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, opt, index);

    if (map.isEmpty() || map.value(QStringLiteral("edit_field")).toString() == QLatin1String("button"))
        return;

    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    QColor borderColour;
    Qt::Alignment alignment = opt.displayAlignment;

    // Cells marked as "list" take their border from dynamic properties of the view's parent
    // widget; a property that is not set counts as 0. The top border is drawn just for rows with
    // children, which are asked for at column 0, where tree models keep them.
    if (map.contains(QStringLiteral("twi")) && index.isValid()
        && map.value(QStringLiteral("twi")).toString() == QLatin1String("list")) {
        const QWidget* view = opt.widget;
        const QObject* list = view ? view->parent() : nullptr;
        if (list) {
            const bool hasChildren = index.model() && index.model()->hasChildren(index.sibling(index.row(), 0));
            top = hasChildren ? list->property("item_border_width_top").toInt() : 0;
            bottom = list->property("item_border_width_bottom").toInt();
            left = list->property("item_border_width_left").toInt();
            right = list->property("item_border_width_right").toInt();
            map.insert(QStringLiteral("borderC"), list->property("item_border_color"));
        }
    }

    if (map.contains(QStringLiteral("text_alignment")))
        alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());

    // The cell's own widths replace the list's when all four are given together with a colour,
    // which may be the one inserted above. An incomplete set is ignored.
    if (map.contains(QStringLiteral("borderT")) && map.contains(QStringLiteral("borderB"))
        && map.contains(QStringLiteral("borderL")) && map.contains(QStringLiteral("borderR"))
        && map.contains(QStringLiteral("borderC"))) {
        top = map.value(QStringLiteral("borderT")).toInt();
        bottom = map.value(QStringLiteral("borderB")).toInt();
        left = map.value(QStringLiteral("borderL")).toInt();
        right = map.value(QStringLiteral("borderR")).toInt();
    }
    if (map.contains(QStringLiteral("borderC")))
        borderColour = colourOf(map.value(QStringLiteral("borderC")));

    // The border values worked out above are used just for enabled cells with customColor; others
    // keep what the base class drew. The key's presence counts, not its value.
    if (!map.contains(QStringLiteral("customColor")) || isDisabled(map))
        return;

    painter->save();
    // The border is what remains visible of this fill once the inner area is painted over it: a
    // 100 by 20 cell with 2 left and right and 1 top and bottom keeps an inner area of 96 by 18.
    painter->fillRect(opt.rect, borderColour);
    const QRect inner = opt.rect.adjusted(left, top, -right, -bottom);
    // bgC2 wins over bgC when both are present.
    const QColor background = map.contains(QStringLiteral("bgC2")) ? colourOf(map.value(QStringLiteral("bgC2")))
                                                                    : colourOf(map.value(QStringLiteral("bgC")));
    painter->fillRect(inner, background);

    const QVariant foreground = index.data(Qt::ForegroundRole);
    QColor textColour;
    if (foreground.canConvert<QBrush>())
        textColour = foreground.value<QBrush>().color();
    else if (foreground.canConvert<QColor>())
        textColour = foreground.value<QColor>();
    painter->setPen(textColour);
    painter->setFont(index.data(Qt::FontRole).value<QFont>());

    // The fills have covered the text the base class drew, so it is drawn again, in the rectangle
    // the style itself reserves for item text.
    QStyleOptionViewItem textOption(opt);
    initStyleOption(&textOption, index);
    const QRect textRect = QApplication::style()->subElementRect(QStyle::SE_ItemViewItemText, &textOption, nullptr);
    painter->drawText(textRect, int(alignment), textOption.text);
    painter->restore();
}

// Returning null means that no editor opens. That happens in read-only mode, for disabled cells
// and for cells without the canEdit key, whose value is not looked at.
QWidget* ModularCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (GlobalConfig::READ_ONLY)
        return nullptr;

    qDebug() << "\n"
             << "CREATE EDITOR OK?"
             << "\n"
             << parent << "\n"
             << option << "\n"
             << index;

    const QVariantMap map = index.data(Qt::UserRole).toMap();
    if (!map.contains(QStringLiteral("canEdit")) || isDisabled(map))
        return nullptr;

    // Gives the text as the cell displays it, which the editors below start from.
    QStyleOptionViewItem textOption(option);
    initStyleOption(&textOption, index);
    const QString text = textOption.text;
    const QString kind = map.value(QStringLiteral("edit_field")).toString();

    QWidget* editor = nullptr;
    if (kind == QLatin1String("string")) {
        auto* line = new QLineEdit(text, parent);
        line->setFont(QFont(kEditorFont));
        line->setAlignment(Qt::AlignCenter);
        // Qt cuts a text that is already longer than this limit, so the editor then shows its
        // first 32 characters.
        line->setMaxLength(32);
        editor = line;
    } else if (kind == QLatin1String("int_spin")) {
        auto* spin = new QSpinBox(parent);
        spin->setFont(QFont(kEditorFont));
        spin->setAlignment(Qt::AlignCenter);
        // The range has to be set before the value, because the spin box clamps to its current
        // range, 0 to 99 by default: 250 would become 99 even if the maximum were then raised to
        // 255. A missing bound counts as 0.
        spin->setMinimum(integerOf(map.value(QStringLiteral("edit_field_min"))));
        spin->setMaximum(integerOf(map.value(QStringLiteral("edit_field_max"))));
        spin->setValue(integerOf(text));
        editor = spin;
    } else if (kind == QLatin1String("ip_string")) {
        auto* line = new QLineEdit(text, parent);
        line->setFont(QFont(kEditorFont));
        line->setAlignment(Qt::AlignCenter);
        // The same pattern is used four times, so 255 passes and 256 does not. The validator
        // refuses keys that cannot lead to a match, but an unfinished entry can still stand in the
        // field while typing.
        const QString octet = QString::fromLatin1(kOctet);
        const QRegExp address(QStringLiteral("^") + octet + QStringLiteral("\\.") + octet + QStringLiteral("\\.") + octet
                + QStringLiteral("\\.") + octet + QStringLiteral("$"),
            Qt::CaseSensitive, QRegExp::RegExp);
        // Owned by the editor, so it goes when the editor goes.
        line->setValidator(new QRegExpValidator(address, line));
        editor = line;
    } else if (kind == QLatin1String("combobox")) {
        auto* combo = new QComboBox(parent);
        // Scripts give the options joined by ","; a list of options (the RDM
        // device list's personalities, whose names may hold commas) is taken
        // item by item.
        const QVariant items = map.value(QStringLiteral("combo_items"));
        combo->addItems(items.type() == QVariant::StringList
                ? items.toStringList()
                : items.toString().split(QLatin1Char(','), Qt::KeepEmptyParts));
        // The index is the fallback and the text decides: setCurrentText selects the matching
        // entry, and without a match the combo box stays at combo_index, or at 0 if that is
        // missing.
        combo->setCurrentIndex(integerOf(map.value(QStringLiteral("combo_index"))));
        combo->setCurrentText(text);
        auto* self = const_cast<ModularCellDelegate*>(this);
        // activated fires for a user's choice, even of the same entry, and not for the calls
        // above, so the editor closes as soon as something is picked. The cast is needed because
        // createEditor is const and the signal is not.
        connect(combo, QOverload<int>::of(&QComboBox::activated), self,
            [self, combo](int) { emit self->closeEditor(combo, QAbstractItemDelegate::NoHint); });
        editor = combo;
    } else {
        // An unknown edit_field is logged, and the base class then picks an editor by the value's
        // type; it is tagged and recorded like the others.
        LOG_ERROR("MODULARLIST", "No edit type specified");
        editor = QStyledItemDelegate::createEditor(parent, option, index);
    }
    if (editor) {
        editor->setProperty(kOwnEditorProperty, true);
        // The persistent index keeps pointing at the cell when rows are inserted or moved while
        // the editor is open.
        m_openEditors.insert(editor, QPersistentModelIndex(index));
    }
    return editor;
}

// The value is read and reported before the base class call at the end, which disposes of the
// editor. The record is removed first, so the code run by the signal and the scripts no longer
// finds this editor among the open ones.
void ModularCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    qDebug() << "DESTROY EDITOR";
    m_openEditors.remove(editor);

    // A cell that no longer exists (index invalid) was not edited either.
    if (m_releasing == 0 && index.isValid() && editor && editor->property(kOwnEditorProperty).toBool()) {
        QString value;
        int selectionIndex = -1;
        bool known = true;
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            value = line->text();
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            value = spin->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            value = combo->currentText();
            selectionIndex = combo->currentIndex();
        } else {
            // For an editor of another kind the signal carries an empty value and selection index
            // -1, and the scripts get the event name without a value.
            known = false;
        }
        const bool isCombo = qobject_cast<QComboBox*>(editor) != nullptr;

        emit const_cast<ModularCellDelegate*>(this)->destroyEditorEvent(
            value, selectionIndex, index.row(), index.column(), index.internalPointer());

        // The map is read again for every script: the first one may have
        // changed the cell while handling the event.
        const QPersistentModelIndex cell(index);
        for (const char* script : { Private::kDeviceListScript, Private::kArtNetListScript }) {
            const QVariantMap map = cell.data(Qt::UserRole).toMap();
            QByteArray event("EndEdit");
            // The cell's map picks the event name, not the script it goes to:
            // EndEdit_artnetDeviceList when the key is present, plain EndEdit otherwise.
            if (map.contains(QStringLiteral("artnetDeviceList")))
                event += "_artnetDeviceList";
            if (isCombo)
                qDebug() << "combo launch" << event;
            Private::sendScriptEvent(m_scriptHost, script, [&](Lua::I_LuaScript* s) {
                s->push(event.constData());
                if (known)
                    s->push(value);
            });
        }
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

void ModularCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Qt fills an open editor again whenever anything in its cell changes.
    // The responder and node rows are rewritten by every poll answer, so the
    // user's half-typed address would be put back to the old one under his
    // fingers: an editor is filled once, when it opens.
    if (editor->property(kFilledProperty).toBool())
        return;
    editor->setProperty(kFilledProperty, true);
    editor->setFont(QFont(kEditorFont));
    QStyledItemDelegate::setEditorData(editor, index);
}

void ModularCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Covers the whole cell, where the base class would use just the area the style reserves for
    // the text.
    editor->setGeometry(option.rect);
}

void ModularCellDelegate::fieldTextChanged(const QString&)
{
}

void ModularCellDelegate::fieldComboChanged(int)
{
}

} // namespace Ostrel::UI
