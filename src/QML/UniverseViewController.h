#pragma once

#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace Ostrel {

// The controller behind the prototype universe view, reachable from QML as
// the singleton "UniverseViewController" of "Ostrel.UniverseViewController".
// So far it only exists; the view's own properties come with the view.
class UniverseViewController : public QObject {
    Q_OBJECT
public:
    explicit UniverseViewController(QObject* parent = nullptr);
    ~UniverseViewController() override;

    // The QML singleton provider: one controller per QML engine, owned by it.
    static QObject* provide(QQmlEngine* engine, QJSEngine* scriptEngine);
};

} // namespace Ostrel
