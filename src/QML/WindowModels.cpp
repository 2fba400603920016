/*
 * Serves a list of WindowModel pointers to QML views, with rowCount() and data() reading the
 * vector that models() exposes.
 */
#include "QML/WindowModels.h"

#include "QML/WindowModel.h"

namespace Ostrel {

WindowModels::WindowModels(QObject* parent)
    : QAbstractListModel(parent)
{
}

int WindowModels::rowCount(const QModelIndex&) const
{
    return m_models.size();
}

QVariant WindowModels::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_models.size())
        return QVariant();
    const WindowModel* model = m_models.at(index.row());
    // A null entry keeps its row but yields an empty value.
    if (!model)
        return QVariant();
    if (role == WindowComponentRole)
        return QVariant::fromValue(model->windowObject());
    // Every role but WindowComponentRole gets the title, Qt::DisplayRole included.
    return model->windowTitle();
}

QHash<int, QByteArray> WindowModels::roleNames() const
{
    return { { WindowTitleRole, "windowTitle" }, { WindowComponentRole, "windowComponent" } };
}

} // namespace Ostrel
