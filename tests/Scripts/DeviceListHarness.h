#pragma once
// The device-list road as the program starts it, for tests that drive it
// over real sockets: the test bed, the hub with its engines and scripts,
// the lists the main window registers, and the fake nodes' side of the wire.
// A test class derives from QObject and this, starts the road in
// initTestCase and stops it in cleanupTestCase; it serves its own nodes
// through serveNodes().

#include "../Corvane/FakeCorvaneNode.h"
#include "NetworkNamespace.h"

#include "Lua/I_LuaScript.h"
#include "MessageBoxCloser.h"
#include "UI/ModularList/UIModularList.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>

class DeviceListHarness {
public:
    virtual ~DeviceListHarness() = default;

protected:
    // A configuration write: the 28-byte header, then the first 512 bytes of
    // the block.
    static constexpr int kWriteSize = 28 + 512;
    static constexpr int kBlock = 28;

    // Serves the test's nodes for the window: what the controller sent them.
    virtual QVector<FakeCorvaneNode::Received> serveNodes(int windowMs) = 0;

    // The 684-byte configuration block of a 416 that takes Art-Net, named
    // `name`.
    static QByteArray block416(const QByteArray& name);

    // The bed first, then the hub, the lists and the scripts' init, as the
    // program does it. Fails the running test function on a fault; the
    // caller checks QTest::currentTestFailed().
    void startRoad();
    // Frees what startRoad made and the nodes the engine kept. The test's
    // own nodes must be gone first: their sockets live in the bed.
    void stopRoad();
    // Fails the running test function when a message box was shown.
    void verifyNoMessageBoxes();
    // Whether the device-list script's state has the node family's host
    // functions (a test of the whole road skips without them).
    bool hasDeviceHostFunctions() const;

    QTreeWidget* nodeTree() const { return m_lists.value("corvaneModularList")->getContent(); }
    // The first node's header row in the node list, or null.
    QTreeWidgetItem* header() const { return nodeTree()->topLevelItemCount() ? nodeTree()->topLevelItem(0) : nullptr; }
    QTreeWidget* panelTree() const { return m_lists.value("corvaneModularListSidePanel")->getContent(); }

    // One event into the device-list script; `more` pushes its arguments.
    void send(const char* event, std::function<void()> more = {});
    // An edit of a cell through the script: StartEdit on the row and
    // column, then EndEdit with the text typed.
    void editCell(QTreeWidgetItem* row, int column, const QString& text);
    // A mouse event on a port view at x, in the middle of its height, left
    // button.
    void portMouse(const char* event, void* view, int x);
    // Serves the nodes until `done` holds or the window closes.
    bool serveUntil(const std::function<bool()>& done, int windowMs);
    // The next configuration write within the window; when `mac` is given,
    // only one addressed to that node.
    std::optional<QByteArray> nextWrite(const QByteArray& mac = {}, int windowMs = 1500);

    std::unique_ptr<Ostrel::Test::NetworkNamespace> m_bed;
    std::unique_ptr<Ostrel::Test::MessageBoxCloser> m_closer;
    QElapsedTimer m_clock;
    QMap<QString, Ostrel::UI::UIModularList*> m_lists;
    Ostrel::Lua::I_LuaScript* m_script = nullptr;
};
