/*
 * Registers the QML singletons and turns QML documents into root objects on one shared engine.
 * RegisterControllers() needs no engine, but setEngine() must come before CreateWindowComponent(),
 * which otherwise logs and returns null. Both the theme registration and the window path go
 * through documentUrl().
 */
#include "QML/ViewFactory.h"

#include "Log/Log.h"
#include "QML/UniverseViewController.h"
#include "Resource/ResourceManager.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace Ostrel {

namespace {
// Becomes null by itself when the engine is destroyed, so later calls find no engine instead of a
// dangling pointer.
QPointer<QQmlEngine> s_engine;
}

QUrl ViewFactory::documentUrl(const QString& resourcePath)
{
    if (resourcePath.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + resourcePath);
    if (resourcePath.startsWith(QLatin1String("qrc:")))
        return QUrl(resourcePath);
    return QUrl::fromLocalFile(resourcePath);
}

void ViewFactory::RegisterControllers()
{
    RegisterControllers(*Resource::ResourceManager::getInstance());
}

void ViewFactory::RegisterControllers(Resource::I_ResourceManager& resources)
{
    qmlRegisterSingletonType<UniverseViewController>("Ostrel.UniverseViewController", 1, 0, "UniverseViewController",
        &UniverseViewController::provide);
    Resource::I_ResourceManager* rm = &resources;
    qmlRegisterSingletonType(documentUrl(rm->fullPath(QStringLiteral(":/QML/Colors.qml"))), "Ostrel.Theme", 1, 0, "Colors");
}

void ViewFactory::setEngine(QQmlEngine* engine)
{
    s_engine = engine;
}

QQmlEngine* ViewFactory::engine()
{
    return s_engine.data();
}

QObject* ViewFactory::CreateWindowComponent(const QString& path)
{
    QQmlEngine* qml = s_engine.data();
    if (!qml) {
        CORE_LOG_WARN("COMPONENT WAS NOT READY");
        CORE_LOG_ERROR("no QML engine to load {0}", path.toStdString());
        return nullptr;
    }
    QQmlComponent component(qml, documentUrl(path));
    // A component still loading is not ready either; it has no error yet, so only the warning is
    // logged.
    if (!component.isReady()) {
        CORE_LOG_WARN("COMPONENT WAS NOT READY");
        if (component.isError())
            CORE_LOG_ERROR("{0}", component.errorString().toStdString());
        return nullptr;
    }
    QObject* root = component.create(qml->rootContext());
    if (!root && component.isError())
        CORE_LOG_ERROR("{0}", component.errorString().toStdString());
    // The root has no parent here, so its C++ holder must delete it, as WindowModel::Delete()
    // does; QML's garbage collector must not.
    if (root)
        QQmlEngine::setObjectOwnership(root, QQmlEngine::CppOwnership);
    return root;
}

} // namespace Ostrel
