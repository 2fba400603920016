// The compiled-in list scripts on the real script host and the real list
// widgets, created and started the way the hub and the main window do it.
// No engine runs here; nodes arrive in the whole-road test.

#include "../UI/PortView/FakeHub.h"
#include "Log/Log.h"
#include "ArtNet/ArtNet.h"
#include "Corvane/Corvane.h"
#include "Lua/ChunkCache.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/Lua.h"
#include "Lua/LuaScript.h"
#include "Manager.h"
#include "MessageBoxCloser.h"
#include "NoticeBoxes.h"
#include "ProgramHost.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/PortView/DMXPort.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QtTest>
#include <lua.hpp>

#include <memory>

using namespace Ostrel;

namespace {

// The keys of m_lists as well. initTestCase builds one list per name and registers it under that
// name, and the tests look lists up by the same literals. QMap::value returns null for an unknown
// key, so a name changed here must change in the tests too.
const char* const kListNames[] = { "corvaneModularList", "corvaneModularListSidePanel", "artnetDeviceList",
    "corvaneErrorPanel", "rdmConfigPanel" };

// Handed to Manager by address. The Engines it returns is value-initialised, so this test supplies
// no engine to the hub.
Manager::Engines noEngines()
{
    return {};
}

// Evaluates a Lua expression in the script's own state and returns the result as text. A compile
// or run error comes back as "ERROR: " plus Lua's message, so a failed QCOMPARE shows the cause.
// Both paths leave the Lua stack as they found it.
QString evalIn(Lua::I_LuaScript* script, const char* expression)
{
    lua_State* L = script->getLuaState();
    const QByteArray code = QByteArray("return ") + expression;
    // luaL_loadstring leaves either the chunk or an error message on the stack, and lua_pcall
    // replaces the chunk with one result or one message. Whichever call fails, exactly one value
    // is there to pop.
    if (luaL_loadstring(L, code.constData()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        const QString message = QString::fromUtf8(lua_tostring(L, -1));
        lua_pop(L, 1);
        return QStringLiteral("ERROR: ") + message;
    }
    // luaL_tolstring pushes the text on top of the original value, hence the pop of two below. It
    // also turns nil and booleans into words, which is why tests can compare with "nil" and
    // "true". The QString is copied out before the pop.
    const QString result = QString::fromUtf8(luaL_tolstring(L, -1, nullptr));
    lua_pop(L, 2);
    return result;
}

// Joins title and text of the boxes caught so far, as the failure message for the checks that no
// box appeared.
QStringList boxTexts(const Test::MessageBoxCloser& closer)
{
    QStringList texts;
    for (const auto& box : closer.boxes())
        texts << box.title + QStringLiteral(": ") + box.text;
    return texts;
}

} // namespace

// The tests share one hub, one set of scripts and one set of lists, all built once in
// initTestCase. init empties the box record before each test and cleanup fails the test if a box
// came up during it, so a script error shown as a box is caught even where the test body checks
// something else.
class tst_ScriptsOnHost : public QObject {
    Q_OBJECT

private:
    Test::FakeHub m_hub;
    std::unique_ptr<Test::MessageBoxCloser> m_closer;
    Lua::Lua* m_lua = nullptr;
    std::unique_ptr<Manager> m_manager;
    // The test owns these lists and frees them in cleanupTestCase.
    QMap<QString, UI::UIModularList*> m_lists;
    Lua::I_LuaScript* m_deviceList = nullptr;
    // Texts compiled while the Manager was being constructed, kept for
    // hubStartCompilesNoScriptText.
    quint64 m_textsCompiledByHub = 0;

    // Calls the device list script's EventHandler directly, with the name pushed as its argument
    // inside the callback.
    void event(const char* name)
    {
        m_deviceList->executeFunction(QStringLiteral("EventHandler"), [this, name] { m_deviceList->push(name); }, 0);
    }
    // Same call with a handle pushed after the name, so the script gets it as second argument. A
    // literal nullptr as second argument selects this overload.
    void event(const char* name, void* handle)
    {
        m_deviceList->executeFunction(QStringLiteral("EventHandler"), [this, name, handle] {
            m_deviceList->push(name);
            m_deviceList->push(handle);
        },
            0);
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        Ostrel::HostFunctions::install({ Ostrel::Corvane::Corvane::getInstance(), Ostrel::ArtNet::ArtNet::getInstance() });
        Ostrel::Test::showNoticesAsBoxes();
        Resource::registerBundle();
        UI::DMXPort::setHub(&m_hub);
        // Must exist before the scripts start, so that boxes raised while they load and run init
        // count in the check at the end.
        m_closer = std::make_unique<Test::MessageBoxCloser>();
        Resource::I_ResourceManager* rm = Resource::ResourceManager::getInstance();
        m_lua = Lua::Lua::getInstance(rm);
        // Events reach the scripts only when a test sends them.
        m_lua->scriptTimer()->stop();

        // What start-up does: the hub creates and loads the four scripts and
        // runs main; the main window registers its lists and runs init.
        const quint64 compiledBefore = Lua::textsCompiled();
        // The two counter readings enclose just this construction. Text compiled before it, or
        // later by init, stays out of the difference.
        m_manager = std::make_unique<Manager>(rm, m_lua, &noEngines);
        m_textsCompiledByHub = Lua::textsCompiled() - compiledBefore;
        m_deviceList = m_lua->getScriptByName(QStringLiteral("main_deviceList"));
        QVERIFY(m_deviceList);
        for (const char* name : kListNames) {
            auto* list = new UI::UIModularList;
            Ostrel::Test::useProgramHost(list);
            // Wide enough for the node list's columns, whose widths add up to 1080.
            list->resize(1200, 600);
            m_lists.insert(QString::fromLatin1(name), list);
            m_lua->setModularList(QString::fromLatin1(name), list);
        }
        // Runs after the loop above, so each script's init finds all five lists registered.
        for (const char* name : { "main_deviceList", "main_deviceListSidePanel", "main_artnetDeviceList" })
            m_lua->getScriptByName(QString::fromLatin1(name))->executeFunction(QStringLiteral("init"), nullptr, 0);
        QVERIFY2(m_closer->count() == 0, qPrintable(boxTexts(*m_closer).join('\n')));
    }

    void cleanupTestCase()
    {
        qDeleteAll(m_lists);
        m_closer.reset();
    }

    void init() { m_closer->clear(); }

    void cleanup() { QVERIFY2(m_closer->count() == 0, qPrintable(boxTexts(*m_closer).join('\n'))); }

    // Every script text the hub's four states load (the core module and its
    // includes, the list scripts, the device profiles) came compiled from the
    // build: starting compiled none of them.
    void hubStartCompilesNoScriptText()
    {
        // The cast gives QCOMPARE two operands of one type.
        QCOMPARE(m_textsCompiledByHub, quint64(0));
    }

    void profilesLoadedInBothScripts()
    {
        for (const char* name : { "main_deviceList", "main_deviceListSidePanel" }) {
            Lua::I_LuaScript* script = m_lua->getScriptByName(QString::fromLatin1(name));
            QCOMPARE(evalIn(script, "count_keys(DevProfiles.dmx_nodes)"), QStringLiteral("10"));
            QCOMPARE(evalIn(script, "DevProfiles.__loaded.dmx_nodes"), QStringLiteral("true"));
            // Indexing a missing key yields nil instead of an error, so this shows that the LED
            // profiles were not marked as loaded.
            QCOMPARE(evalIn(script, "DevProfiles.__loaded.led_nodes"), QStringLiteral("nil"));
        }
        // The Art-Net list's script carries the core module only.
        QCOMPARE(evalIn(m_lua->getScriptByName("main_artnetDeviceList"), "type(ModularList)"), QStringLiteral("table"));
    }

    void nodeListColumns()
    {
        QTreeWidget* tree = m_lists.value("corvaneModularList")->getContent();
        QCOMPARE(tree->columnCount(), 8);
        // Requested widths, each raised to the header's minimum in the comparison. With a minimum
        // of 30, say, the 26 column is expected at 30 while the 45 column stays at 45.
        const QList<int> widths { 45, 250, 250, 175, 150, 50, 26, 134 };
        // The header keeps no section narrower than its minimum.
        for (int c = 0; c < widths.size(); ++c)
            QCOMPARE(tree->header()->sectionSize(c), qMax(widths.at(c), tree->header()->minimumSectionSize()));
        QCOMPARE(m_lists.value("corvaneErrorPanel")->getContent()->columnCount(), 1);
        QCOMPARE(m_lists.value("corvaneErrorPanel")->getContent()->topLevelItemCount(), 0);
    }

    void portPanelBuilt()
    {
        QTreeWidget* tree = m_lists.value("corvaneModularListSidePanel")->getContent();
        QCOMPARE(tree->columnCount(), 2);
        QCOMPARE(tree->header()->sectionSize(0), 250);
        QCOMPARE(tree->header()->sectionSize(1), 145);
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* header = tree->topLevelItem(0);
        QCOMPARE(header->text(0), QStringLiteral("No Selection"));
        QCOMPARE(header->text(1), QString());
        QVERIFY(header->isExpanded());

        const QStringList labels { "Direction", "Universe", "RDM", "Priority", "Mode", "Test Mode" };
        QCOMPARE(header->childCount(), labels.size());
        for (int i = 0; i < labels.size(); ++i) {
            QTreeWidgetItem* row = header->child(i);
            QCOMPARE(row->text(0), labels.at(i));
            // The six rows exist from the start but stay hidden while no port is selected.
            QVERIFY(row->isHidden());
            // Column 1 carries its editor settings as a map under Qt::UserRole, next to the
            // visible text.
            const QVariantMap value = row->data(1, Qt::UserRole).toMap();
            QCOMPARE(value.value("raw_input").toString(), QStringLiteral("yes"));
            QVERIFY(value.contains("canEdit"));
            // Direction, Universe, RDM and Priority (rows 0 to 3) start disabled. Mode and Test
            // Mode have an empty state or none at all: a missing key gives an invalid QVariant,
            // whose toString is empty too.
            QCOMPARE(value.value("btn_state").toString(), i < 4 ? QStringLiteral("disabled") : QString());
        }
        QCOMPARE(header->child(0)->data(1, Qt::UserRole).toMap().value("combo_items").toString(), QStringLiteral("In,Out"));
        QCOMPARE(header->child(1)->data(1, Qt::UserRole).toMap().value("edit_field").toString(), QStringLiteral("string"));
        QCOMPARE(header->child(4)->text(1), QStringLiteral("RGB 1pix"));
    }

    void eventsWithoutNodesChangeNothing()
    {
        // The script timer was stopped in initTestCase, so ticks are sent by hand here.
        for (int i = 0; i < 8; ++i)
            m_lua->uiEvent(QStringLiteral("TIMER_60"));
        m_lua->uiEvent(QStringLiteral("NetworkInterfaceSelectionChanged"));
        for (const char* name : { "CorvaneListRefresh", "ClearPortSelection", "list_clear", "EndEdit" })
            event(name);
        // The mouse events go through the overload with a handle, and null stands for a press or
        // release over no item.
        event("GLMousePress", nullptr);
        event("GLMouseRelease", nullptr);
        QCOMPARE(m_lists.value("corvaneModularList")->getContent()->topLevelItemCount(), 0);
        QCOMPARE(m_lists.value("corvaneModularListSidePanel")->getContent()->topLevelItem(0)->text(0),
            QStringLiteral("No Selection"));
    }
};

QTEST_MAIN(tst_ScriptsOnHost)
#include "tst_ScriptsOnHost.moc"
