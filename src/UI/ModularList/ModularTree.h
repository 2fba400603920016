#pragma once

#include <QTreeWidget>

namespace Ostrel::UI {
class UIModularList;
}

namespace Ostrel::UI::Private {

// The tree inside a modular list ("content"). It tells its list which rows
// it holds at every moment, and it disposes of the editors and cell widgets
// of rows that are going away without the delegate taking that for an edit.
class ModularTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit ModularTree(UIModularList* list);

    using QTreeWidget::itemFromIndex;

public slots:
    void reset() override;

protected:
    void showEvent(QShowEvent* event) override;

protected slots:
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    QTreeWidgetItem* rowAt(const QModelIndex& parent, int row) const;

    UIModularList* m_list;
    bool m_geometriesStale = false;
};

} // namespace Ostrel::UI::Private
