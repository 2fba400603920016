#include "QML/UniverseViewController.h"

namespace Ostrel {

UniverseViewController::UniverseViewController(QObject* parent)
    : QObject(parent)
{
}

UniverseViewController::~UniverseViewController() = default;

QObject* UniverseViewController::provide(QQmlEngine*, QJSEngine*)
{
    // The QML engine takes ownership of what a provider returns.
    return new UniverseViewController;
}

} // namespace Ostrel
