#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QPoint;
class QWidget;

namespace Ostrel::Corvane {
class I_Corvane;
class I_CorvaneDevice;
}

namespace Ostrel::UI {

// The context menu of a node's header row in the node list, and its
// actions: open the node's web page, save its configuration to a ".cfg"
// file, load one into it, reset it to its defaults. The file format is the
// node family's own (Corvane::NodeConfigFile); this class only asks the
// user and reports.
class NodeContextMenu : public QObject {
    Q_OBJECT
public:
    // `nodeAddress` gives the address the context row holds for its node,
    // 0 when the row has gone. `list` parents the reset question, `tree`
    // the menu and the load question.
    NodeContextMenu(std::function<quintptr()> nodeAddress, QWidget* list, QWidget* tree);

    // The engine whose nodes the menu acts on, handed down by whoever
    // builds the list. Without one no action finds a node.
    void setEngine(Corvane::I_Corvane* engine);

    // Pops the menu up at a point of the screen. Read-only mode leaves only
    // "Open in Browser".
    void popup(const QPoint& globalPos);

    // The actions, run by the menu's entries (through the list's slots).
    void openInBrowser();
    void saveConfig();
    void loadConfig();
    void resetConfig();

signals:
    // Emitted by the menu's entries; the list runs its slots of the same
    // job on them.
    void openInBrowserChosen();
    void saveConfigChosen();
    void loadConfigChosen();
    void resetConfigChosen();

private:
    // The node of the context row when the engine still lists it. The
    // dialogs run an event loop, so this is asked again after each one.
    Corvane::I_CorvaneDevice* node() const;

    std::function<quintptr()> m_nodeAddress;
    QWidget* m_list;
    QWidget* m_tree;
    QPointer<Corvane::I_Corvane> m_engine;
};

} // namespace Ostrel::UI
