#pragma once

#include <QAbstractListModel>
#include <QVector>

namespace Ostrel {

class WindowModel;

// A list of QML windows for QML list views: the title and the window's
// root object of each.
class WindowModels : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { WindowTitleRole = Qt::UserRole + 1, WindowComponentRole };

    explicit WindowModels(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVector<WindowModel*>& models() { return m_models; }

private:
    QVector<WindowModel*> m_models;
};

} // namespace Ostrel
