#include "QML/ViewFactory.h"

#include "QML/UniverseViewController.h"
#include "Resource/ResourceManager.h"

#include <QQmlEngine>

namespace Ostrel {

QUrl ViewFactory::documentUrl(const QString& resourcePath)
{
    if (resourcePath.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + resourcePath);
    return QUrl(resourcePath);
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

} // namespace Ostrel
