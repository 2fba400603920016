#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;
namespace Ostrel::Resource {
class I_ResourceManager;
}

namespace Ostrel {

// Registers the QML types the universe view uses and builds QML windows on
// the application's QML engine.
class ViewFactory {
public:
    // "Ostrel.UniverseViewController" 1.0 with the singleton
    // UniverseViewController, and ":/QML/Colors.qml" as the singleton
    // "Colors" of "Ostrel.Theme" 1.0, its path taken through `resources`.
    // Called once at start-up, which hands down its resource manager.
    static void RegisterControllers(Resource::I_ResourceManager& resources);
    // The same through the process's resource manager.
    static void RegisterControllers();

    // The engine windows are built on (the application's; not owned).
    static void setEngine(QQmlEngine* engine);
    static QQmlEngine* engine();

    // The root object of the QML document at `path` (a resource path such as
    // ":/QML/x.qml" or a file), made in the engine's root context; null, with
    // the reason in the core log, when the document does not load.
    static QObject* CreateWindowComponent(const QString& path);

    // The address QML loads a compiled-in document from: ":/QML/x.qml"
    // becomes "qrc:/QML/x.qml" (QML refuses relative addresses).
    static QUrl documentUrl(const QString& resourcePath);
};

} // namespace Ostrel
