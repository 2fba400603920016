#pragma once

#include <QTreeWidget>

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
    void doItemsLayout() override;

public slots:
    void reset() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

protected slots:
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles) override;

private:
    QTreeWidgetItem* rowAt(const QModelIndex& parent, int row) const;
    ModularCellDelegate* cellDelegate() const;

    UIModularList* m_list;
    bool m_geometriesStale = false;
    int m_layoutPasses = 0;
};

} // namespace Ostrel::UI::Private
