/*
 * Drives the real engines, lists and device-list scripts from a test: UI events go in through the
 * script's EventHandler, and what reaches the fake nodes is read back. The other members lean on
 * the script, clock and lists that startRoad sets up, so it has to succeed first. Waiting is done
 * by serving the nodes in short slices and looking at the result after each one. stopRoad frees
 * what the test owns; the singletons behind getInstance are not torn down here.
 */
#include "DeviceListHarness.h"

#include "../Corvane/CorvaneFixtures.h"

#include "Corvane/Corvane.h"
#include "Log/Log.h"
#include "ArtNet/ArtNet.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/Lua.h"
#include "Manager.h"
#include "Network/InterfaceController.h"
#include "NoticeBoxes.h"
#include "ProgramHost.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"

#include <QtTest>
#include <lua.hpp>

using namespace Ostrel;

namespace {

// These names are also the keys of m_lists; nodeTree() and panelTree() look up the first two, so a
// renamed entry must be renamed there as well.
const char* const kListNames[] = { "corvaneModularList", "corvaneModularListSidePanel", "artnetDeviceList",
    "corvaneErrorPanel", "rdmConfigPanel" };

} // namespace

QByteArray DeviceListHarness::block416(const QByteArray& name)
{
    QByteArray block = CorvaneFixtures::blockOf(CorvaneFixtures::layout416(), 684);
    // The zero padding brings the field to exactly 32 bytes, so the replace keeps the block's
    // length and the offsets below still hold: a 5-byte name gets 27 zeros. The name must not be
    // longer than 32 bytes.
    block.replace(4, 32, name + QByteArray(32 - name.size(), '\0')); // Node_Name
    block.replace(76, 1, QByteArray(1, '\0')); // DMX_Source: Art-Net
    // The text is 11 bytes, so 21 zeros fill the 32-byte field; below, 3 bytes take 29. Changing a
    // text means changing its padding too.
    block.replace(524, 32, QByteArray("Corvane 416") + QByteArray(21, '\0')); // Default_Name
    block.replace(556, 32, QByteArray("416") + QByteArray(29, '\0')); // DEVICE_TYPE
    return block;
}

void DeviceListHarness::startRoad()
{
    Log::init(false);
    Ostrel::Test::showNoticesAsBoxes();
    Resource::registerBundle();
    m_clock.start();
    // The bed first: it moves this test into a namespace of its own before
    // any socket is opened.
    m_bed = std::make_unique<Test::NetworkNamespace>();
    QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
    Network::InterfaceController::Init();
    QCOMPARE(Network::InterfaceController::EnabledInterfaceCount(), 1);
    m_closer = std::make_unique<Test::MessageBoxCloser>();

    // Start-up as the program does it: the hub creates the scripts and the
    // engines; the main window registers its lists and runs init.
    Resource::I_ResourceManager* rm = Resource::ResourceManager::getInstance();
    Lua::Lua* lua = Lua::Lua::getInstance(rm);
    Ostrel::HostFunctions::install({ Ostrel::Corvane::Corvane::getInstance(), Ostrel::ArtNet::ArtNet::getInstance() });
    Manager::getInstance(rm, lua);
    m_script = lua->getScriptByName(QStringLiteral("main_deviceList"));
    QVERIFY(m_script);
    for (const char* name : kListNames) {
        auto* list = new UI::UIModularList;
        Ostrel::Test::useProgramHost(list);
        list->resize(1400, 700);
        m_lists.insert(QString::fromLatin1(name), list);
        lua->setModularList(QString::fromLatin1(name), list);
    }
    // init runs once the loop above has registered the whole set of lists, so the scripts can find
    // them by name.
    for (const char* name : { "main_deviceList", "main_deviceListSidePanel", "main_artnetDeviceList" })
        lua->getScriptByName(QString::fromLatin1(name))->executeFunction(QStringLiteral("init"), nullptr, 0);
}

void DeviceListHarness::stopRoad()
{
    // The process engine keeps its nodes until the process ends; the test
    // frees them itself so the leak check sees only real leaks.
    auto& nodes = Corvane::Corvane::getInstance()->getDevices();
    // nodes is a reference to the engine's own container, so the clear that follows also takes the
    // deleted pointers away from the engine.
    qDeleteAll(nodes);
    nodes.clear();
    qDeleteAll(m_lists);
    m_lists.clear();
    m_closer.reset();
    m_bed.reset();
}

void DeviceListHarness::verifyNoMessageBoxes()
{
    QStringList boxes;
    for (const auto& box : m_closer->boxes())
        boxes << box.text;
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
}

bool DeviceListHarness::hasDeviceHostFunctions() const
{
    lua_State* L = m_script->getLuaState();
    lua_getglobal(L, "_cv_getDeviceCount");
    lua_call(L, 0, 1);
    const bool present = lua_isinteger(L, -1);
    lua_pop(L, 1);
    return present;
}

// The event name is pushed before the extra arguments, which makes it EventHandler's first
// parameter. No results are asked for.
void DeviceListHarness::send(const char* event, std::function<void()> more)
{
    m_script->executeFunction(QStringLiteral("EventHandler"), [&] {
        m_script->push(event);
        if (more)
            more();
    },
        0);
}

void DeviceListHarness::editCell(QTreeWidgetItem* row, int column, const QString& text)
{
    send("StartEdit", [&] {
        m_script->push(static_cast<void*>(row));
        m_script->push(column);
    });
    // EndEdit carries the text alone; the cell is named only by the StartEdit before it, so the
    // two must stay in this order.
    send("EndEdit", [&] { m_script->push(text); });
}

void DeviceListHarness::portMouse(const char* event, void* view, int x)
{
    send(event, [&] {
        m_script->push(view);
        m_script->push(x);
        m_script->push(40);
        m_script->push(1);
    });
}

// The nodes are served in slices of 50 ms, with the condition tested after each. The last test
// covers a window of zero, where nothing is served but a condition that already holds still
// counts.
bool DeviceListHarness::serveUntil(const std::function<bool()>& done, int windowMs)
{
    const qint64 end = m_clock.elapsed() + windowMs;
    while (m_clock.elapsed() < end) {
        serveNodes(50);
        if (done())
            return true;
    }
    return done();
}

// A write is known by its size, 28 + 512 = 540 bytes; opcode and address are checked only when a
// mac is given. The first match returns at once, and packets behind it in the same batch are not
// kept for the next call.
std::optional<QByteArray> DeviceListHarness::nextWrite(const QByteArray& mac, int windowMs)
{
    const qint64 end = m_clock.elapsed() + windowMs;
    while (m_clock.elapsed() < end) {
        for (const auto& r : serveNodes(50)) {
            if (r.data.size() != kWriteSize)
                continue;
            if (mac.isEmpty() || (r.opcode() == 0x3001 && r.data.mid(18, 6) == mac))
                return r.data;
        }
    }
    return std::nullopt;
}
