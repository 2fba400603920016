#pragma once

#include <QUrl>

namespace Ostrel::Resource {
class I_ResourceManager;
}

namespace Ostrel {

// Registers the QML types the universe view uses; loads no document.
class ViewFactory {
public:
    // "Ostrel.UniverseViewController" 1.0 with the singleton
    // UniverseViewController, and ":/QML/Colors.qml" as the singleton
    // "Colors" of "Ostrel.Theme" 1.0, its path taken through `resources`.
    // Called once at start-up, which hands down its resource manager.
    static void RegisterControllers(Resource::I_ResourceManager& resources);
    // The same through the process's resource manager.
    static void RegisterControllers();

    // The address QML loads a compiled-in document from: ":/QML/x.qml"
    // becomes "qrc:/QML/x.qml" (QML refuses relative addresses).
    static QUrl documentUrl(const QString& resourcePath);
};

} // namespace Ostrel
