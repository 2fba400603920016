#pragma once

#include <QObject>
#include <QStringList>

class QJSEngine;
class QQmlEngine;

namespace Ostrel {

class WindowModel;

// The controller behind the prototype universe view, reachable from QML as
// the singleton "UniverseViewController" of "Ostrel.UniverseViewController":
// the tab labels of all 64000 universes, the tiles per tab and the universe
// whose details are shown.
class UniverseViewController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList universeTabList READ universeTabList CONSTANT)
    Q_PROPERTY(quint8 universesPerTab READ universesPerTab CONSTANT)
    Q_PROPERTY(int selectedUniverse READ selectedUniverse WRITE setSelectedUniverse NOTIFY SelectedUniverseChanged)
public:
    static constexpr int kUniversesPerTab = 64;
    static constexpr int kTabCount = 1000;

    explicit UniverseViewController(QObject* parent = nullptr);
    ~UniverseViewController() override;

    QStringList universeTabList() const { return m_tabs; }
    quint8 universesPerTab() const { return kUniversesPerTab; }
    int selectedUniverse() const { return m_selectedUniverse; }
    void setSelectedUniverse(int universe);

    // The QML singleton provider: the one process-wide controller, made on
    // first use and kept by this side (an engine that ends leaves it).
    static QObject* provide(QQmlEngine* engine, QJSEngine* scriptEngine);
    static UniverseViewController* instance();

    // A universe view window is open.
    static bool IsOpen();
    // Loads the view into s_WindowModel; callers check IsOpen() first.
    static void CreateUniverseViewWindow();

    // The open universe view, for the whole process.
    static WindowModel s_WindowModel;

signals:
    // The window's closing handler asks for its deletion; it happens from
    // the event loop, after the handler has returned.
    void deleteWindow();
    void SelectedUniverseChanged();

private:
    QStringList m_tabs;
    int m_selectedUniverse = 0;
};

} // namespace Ostrel
