#pragma once

#include <QPair>
#include <QPointer>
#include <QSet>
#include <QTreeWidget>
#include <QVector>

namespace Ostrel::UI {
class ModularCellDelegate;
class UIModularList;
}

namespace Ostrel::UI::Private {

// The tree inside a modular list ("content"). It tells its list which rows
// it holds at every moment, and it disposes of the editors and cell widgets
// of rows that are going away without the delegate taking that for an edit.
// It tells the delegate which rows changed, so that a layout measures only
// those, and it lays its rows out once for any number of rows inserted
// between two turns of the event loop.
class ModularTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit ModularTree(UIModularList* list);

    using QTreeWidget::itemFromIndex;

    // Full layouts of the rows so far (each measures every row it has not
    // measured yet and places every cell widget again).
    int layoutPasses() const { return m_layoutPasses; }
    // Layouts that repainted the whole view because what it shows changed.
    int viewRepaints() const { return m_viewRepaints; }
    void doItemsLayout() override;
    // The row came in since the last layout: its cell widgets have no place
    // yet (the list keeps them hidden until the layout places them).
    bool awaitsLayout(const QTreeWidgetItem* row) const { return m_unplaced.contains(row); }
    // A widget went into a cell: the widgets in view are placed again at
    // the next layout even when the rows in view stay the same.
    void cellWidgetPlaced() { m_cellWidgetsChanged = true; }

public slots:
    void reset() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

protected slots:
    void updateGeometries() override;
    void updateEditorGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles) override;

private:
    // What the view shows: its scroll offsets, its columns and, top to
    // bottom, each row in view with its top.
    struct RowsInView {
        int vertical = -1;
        int horizontal = -1;
        QVector<QPair<const void*, int>> rows;
        QVector<int> columns; // left edge and width of each column
        bool operator==(const RowsInView& other) const
        {
            return vertical == other.vertical && horizontal == other.horizontal && rows == other.rows
                && columns == other.columns;
        }
        bool operator!=(const RowsInView& other) const { return !(*this == other); }
    };
    RowsInView rowsInView() const;
    void placeRowsInView(const RowsInView& shown);
    void placeWidget(QWidget* widget, const QModelIndex& index);
    void enterRows(QTreeWidgetItem* row);
    void leaveRows(QTreeWidgetItem* row);

    QTreeWidgetItem* rowAt(const QModelIndex& parent, int row) const;
    ModularCellDelegate* cellDelegate() const;

    UIModularList* m_list;
    bool m_geometriesStale = false;
    int m_layoutPasses = 0;
    int m_viewRepaints = 0;
    RowsInView m_shown;
    // A row in view changed since the last layout (Qt does not repaint cells
    // while a layout is pending).
    bool m_shownChanged = true;
    QSet<const void*> m_unplaced;
    // The cell widgets placed in view at the last placing.
    struct PlacedWidget {
        QPointer<QWidget> widget;
        QTreeWidgetItem* row = nullptr;
        int column = 0;
    };
    QVector<PlacedWidget> m_placed;
    // The rows in view when the widgets were last placed.
    RowsInView m_placedFor;
    bool m_placedFresh = false;
    bool m_cellWidgetsChanged = true;
};

} // namespace Ostrel::UI::Private
