#pragma once

#include "UI/ModularList/CellSizeCache.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

namespace Ostrel::Lua {
class I_Lua;
}

namespace Ostrel::UI {

// Paints and edits the cells of a modular list by each cell's data map
// (Qt::UserRole) and tells the list scripts the edited value when an editor
// closes.
class ModularCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ModularCellDelegate(QObject* parent = nullptr);

    // The script host told of finished edits; its list hands it down.
    void setScriptHost(Lua::I_Lua* host) { m_scriptHost = host; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A row's height lives in the size hint of its column 0. The tree asks
    // only the columns in view when it measures a row, so every column
    // reports that height too: a list laid out again while scrolled sideways
    // (a node going offline, a sort) keeps its rows' heights.
    // Each cell is measured once and the size kept until its row changes
    // (the tree says so through forgetRow and forgetSizes).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void forgetRow(const void* row) { m_sizes.forgetRow(row); }
    void forgetSizes() { m_sizes.clear(); }
    // How many cells have been measured so far (not answered from the kept
    // sizes): what a layout of the tree really costs.
    int cellsMeasured() const { return m_cellsMeasured; }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Qt hands the editors and cell widgets of rows it removes back through
    // destroyEditor. None of those is an edit the user finished, so while a
    // ReleaseGuard lives the delegate disposes of them without telling the
    // scripts; otherwise clearing a list would send one "EndEdit" per button,
    // picture and port view, and an open editor would write its half-typed
    // value into a node whose row is already gone.
    class ReleaseGuard {
    public:
        explicit ReleaseGuard(const ModularCellDelegate* delegate);
        ~ReleaseGuard();
        ReleaseGuard(const ReleaseGuard&) = delete;
        ReleaseGuard& operator=(const ReleaseGuard&) = delete;

    private:
        const ModularCellDelegate* m_delegate;
    };

    // The editors open right now, each with its cell (the tree places them).
    const QHash<QWidget*, QPersistentModelIndex>& openEditors() const { return m_openEditors; }

    // The font every editor uses.
    static const char* const kEditorFont;

signals:
    void destroyEditorEvent(const QString& text, int selectionIndex, int row, int column, void* internalPointer);

private slots:
    void fieldTextChanged(const QString& text);
    void fieldComboChanged(int id);

private:
    mutable int m_releasing = 0;
    mutable Private::CellSizeCache m_sizes;
    mutable QHash<QWidget*, QPersistentModelIndex> m_openEditors;
    mutable int m_cellsMeasured = 0;
    Lua::I_Lua* m_scriptHost = nullptr;
};

} // namespace Ostrel::UI
