#include "QML/WindowModel.h"

namespace Ostrel {

WindowModel::WindowModel(QObject* parent)
    : QObject(parent)
{
    // The title signal carries the model; listeners may be queued.
    qRegisterMetaType<const Ostrel::WindowModel*>();
}

WindowModel::~WindowModel() = default;

void WindowModel::setWindowTitle(const QString& title)
{
    if (title == m_windowTitle)
        return;
    m_windowTitle = title;
    emit WindowTitleChanged(this);
}

void WindowModel::Delete()
{
    QObject* root = window.data();
    window = nullptr;
    delete root;
}

} // namespace Ostrel
