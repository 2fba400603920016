/*
 * Holds the one controller the QML engines share for the universe view, together with the one
 * window model behind it. CreateUniverseViewWindow() has ViewFactory build the root object and
 * puts it in s_WindowModel, which IsOpen() reads. The closing handler emits deleteWindow(), and
 * the connection made in the constructor then has the model delete that window.
 */
#include "QML/UniverseViewController.h"

#include "QML/ViewFactory.h"
#include "QML/WindowModel.h"

#include <QQmlEngine>

namespace Ostrel {

WindowModel UniverseViewController::s_WindowModel;

UniverseViewController::UniverseViewController(QObject* parent)
    : QObject(parent)
{
    m_tabs.reserve(kTabCount);
    // Counting from 0, tab 1 reads "64 - 127" and the last, tab 999, "63936 - 63999".
    for (int i = 0; i < kTabCount; ++i)
        m_tabs << QStringLiteral("%1 - %2").arg(kUniversesPerTab * i).arg(kUniversesPerTab * i + kUniversesPerTab - 1);
    // Queued: the window must outlive its own closing handler.
    connect(this, &UniverseViewController::deleteWindow, &s_WindowModel, &WindowModel::Delete, Qt::QueuedConnection);
}

UniverseViewController::~UniverseViewController() = default;

void UniverseViewController::setSelectedUniverse(int universe)
{
    if (universe == m_selectedUniverse)
        return;
    m_selectedUniverse = universe;
    emit SelectedUniverseChanged();
}

UniverseViewController* UniverseViewController::instance()
{
    static UniverseViewController* controller = [] {
        auto* c = new UniverseViewController;
        // Every engine returns this same object; none of them may delete it.
        QQmlEngine::setObjectOwnership(c, QQmlEngine::CppOwnership);
        return c;
    }();
    return controller;
}

QObject* UniverseViewController::provide(QQmlEngine*, QJSEngine*)
{
    return instance();
}

bool UniverseViewController::IsOpen()
{
    return s_WindowModel.windowObject() != nullptr;
}

void UniverseViewController::CreateUniverseViewWindow()
{
    // A failed load stores null, so IsOpen() then returns false and a later call can try again.
    s_WindowModel.setWindow(ViewFactory::CreateWindowComponent(QStringLiteral(":/QML/UniverseView/UniverseView.qml")));
}

} // namespace Ostrel
