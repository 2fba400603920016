// The device host functions, called from a script of the real host with
// nodes and responders placed in the engines' own lists: configuration
// tables, field writes and the configuration they send, handles that are no
// device, the interface test and the counter. The engines bind their ports,
// so this runs in the test namespace and never beside another protocol test.

#include "ArtNet/ArtNet.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "Config/GlobalConfig.h"
#include "Corvane/Corvane.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "Network/InterfaceController.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"
#include "StubCorvane.h"

#include <QSignalSpy>
#include <QTest>
#include <lua.hpp>

using namespace Ostrel;
using Ostrel::Test::LogCapture;

namespace {

// A node-family engine that counts what would go to a node.
class SendCounter : public Test::StubCorvane {
public:
    // Both configuration routes, the whole-device call and the raw packet, feed the same counter,
    // so a test sees a send whichever way the engine was asked to do it.
    void sendCorvaneConfig(Corvane::I_CorvaneDevice*) override { ++sends; }
    void sendIdentifyPacket(QByteArray) override { ++identifies; }
    void sendConfigPacket(QByteArray, quint16, quint16) override { ++sends; }
    int sends = 0;
    int identifies = 0;
};

// A record's fields as text: name, type and bytes of each, in order.
QStringList fieldsOf(Config::I_DynamicConfig* config)
{
    // Names and types go in beside the bytes, so comparing two of these lists shows an added field
    // or a changed type as well as a changed value.
    QStringList out;
    for (const Config::DynamicConfigField& field : config->getAllFields())
        out << QStringLiteral("%1:%2:%3").arg(field.getName()).arg(field.getType()).arg(QString(field.getValue().toHex()));
    return out;
}

} // namespace

// Tests use either the process's own engine, filled through addNode(), or an engine on the stack
// that they install and swap out again. One Lua state serves them all, so script globals outlive a
// test and each test sets the handles it reads.
class tst_DeviceFunctions : public QObject {
    Q_OBJECT

private:
    // Created once in initTestCase() and shared by all tests; the global __result that call()
    // reads lives in its Lua state.
    Lua::I_LuaScript* m_script = nullptr;
    // Nodes that addNode() put into the process's engine. The test owns them: cleanup() takes them
    // out of the engine's list and deletes them.
    QList<Corvane::CorvaneDevice*> m_nodes;

    // A failed QVERIFY2 records the failure and returns from this helper alone; the calling test
    // carries on with its next line.
    void run(const QString& code) { QVERIFY2(m_script->loadString(code), qPrintable(code)); }

    // The values `expression` returns, each as Lua's tostring writes it
    // (tables flattened as {k=v,...} with sorted keys), joined by ",".
    QString call(const QString& expression)
    {
        // A float gets a "float:" prefix, so 255.0 and 255 differ. select('#', ...) counts
        // trailing nils, which keeps a call that returns nil ("nil") apart from one that returns
        // nothing (""). The extra brackets around select cut its result to a single value.
        run(QStringLiteral(R"(
            local function show(v)
              if type(v) ~= 'table' then return math.type(v) == 'float' and ('float:' .. tostring(v)) or tostring(v) end
              local keys = {}
              for k in pairs(v) do keys[#keys + 1] = k end
              table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
              local parts = {}
              for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. show(v[k]) end
              return '{' .. table.concat(parts, ',') .. '}'
            end
            function __probe(...)
              local out = {}
              for i = 1, select('#', ...) do out[i] = show((select(i, ...))) end
              __result = table.concat(out, ',')
            end
            __probe(EXPR))").replace(QStringLiteral("EXPR"), expression));
        lua_State* L = m_script->getLuaState();
        lua_getglobal(L, "__result");
        // The text is copied into a QString before the pop, because the pointer from lua_tostring
        // is only good while Lua still holds the string.
        const QString result = QString::fromUtf8(lua_tostring(L, -1));
        lua_pop(L, 1);
        return result;
    }

    Corvane::CorvaneDevice* addNode(const QString& name)
    {
        auto* node = new Corvane::CorvaneDevice(Corvane::CorvaneDeviceType::Corvane416, 4, false);
        node->setMACAddress(QByteArray::fromHex("001a2b3c4d5e"));
        Config::I_DynamicConfig* config = node->getRawConfig();
        // Emptying the record first leaves just the fields a test adds, which is why the expected
        // tables can be as short as {Node_Name=n2}. getField() then creates the field it is asked
        // for.
        config->getAllFields().clear();
        config->getField(QStringLiteral("Node_Name"))->setData(name);
        // Ties the node to the engine whose deviceConfigChanged signal updateField() watches.
        node->setEngine(Corvane::Corvane::getInstance());
        Corvane::Corvane::getInstance()->getDevices().append(node);
        m_nodes << node;
        return node;
    }

    void setHandle(const char* global, void* address)
    {
        lua_State* L = m_script->getLuaState();
        // Light userdata is a bare address: Lua neither owns nor collects it, and the global keeps
        // its value after the object is gone. A test can therefore pass any address as a handle.
        lua_pushlightuserdata(L, address);
        lua_setglobal(L, global);
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        // The process's engines are the normal state between tests; a test that installs others
        // puts this same pair back before it compares.
        Ostrel::HostFunctions::install({ Ostrel::Corvane::Corvane::getInstance(), Ostrel::ArtNet::ArtNet::getInstance() });
        Resource::registerBundle();
        Lua::Lua* host = Lua::Lua::getInstance(Resource::ResourceManager::getInstance());
        m_script = host->createScript(QStringLiteral("deviceFunctionTest"));
        QVERIFY(m_script);
        // The host's timer sends every script its events.
        QVERIFY(m_script->loadString(QStringLiteral("function EventHandler() end")));
    }

    void cleanup()
    {
        // Runs after each test and each data row, also after a failed one. The nodes leave the
        // engine's list before they are deleted, so the list holds no dangling pointer at any
        // point.
        for (Corvane::CorvaneDevice* node : qAsConst(m_nodes))
            Corvane::Corvane::getInstance()->getDevices().removeAll(node);
        qDeleteAll(m_nodes);
        m_nodes.clear();
    }

    // The device functions read the engines the start-up code hands to
    // install(), not the process's own; without one a family finds nothing.
    void devicesComeFromTheInstalledEngines()
    {
        // One node here against two in the other engine, so the counts 1 and 2 tell which engine
        // answered.
        addNode(QStringLiteral("process"));
        Test::StubCorvane other;
        Corvane::CorvaneDevice* elsewhere = other.addNode(Corvane::CorvaneDeviceType::Corvane416, QHostAddress("10.0.0.7"));
        other.addNode(Corvane::CorvaneDeviceType::Corvane416, QHostAddress("10.0.0.8"));
        setHandle("__other", elsewhere);
        setHandle("__process", m_nodes.first());

        // All answers are collected before the first QCOMPARE. A failing comparison returns at
        // once, and by then the process's engines must be back, as `other` dies with this
        // function.
        Ostrel::HostFunctions::install({ &other, nullptr });
        const QString count = call(QStringLiteral("_cv_getDeviceCount()"));
        const QString found = call(QStringLiteral("_cv_getDeviceByPointer(__other) ~= nil, _cv_getDeviceByPointer(__process) == nil"));
        // The Art-Net engine was installed as null, and the count must come out as 0 rather than
        // raise an error.
        const QString artNetCount = call(QStringLiteral("_an_getDeviceCount()"));
        // With neither engine installed, even a handle of a node that does exist in the process's
        // engine finds nothing.
        Ostrel::HostFunctions::install({});
        const QString noEngine = call(QStringLiteral("_cv_getDeviceCount(), _cv_getDeviceByPointer(__process) == nil"));
        Ostrel::HostFunctions::install({ Corvane::Corvane::getInstance(), ArtNet::ArtNet::getInstance() });

        QCOMPARE(count, QStringLiteral("2"));
        QCOMPARE(found, QStringLiteral("true,true"));
        QCOMPARE(artNetCount, QStringLiteral("0"));
        QCOMPARE(noEngine, QStringLiteral("0,true"));
        // The node added at the start is found again once the process's engine is back, so the
        // swaps did not touch its list.
        QCOMPARE(call(QStringLiteral("_cv_getDeviceCount()")), QStringLiteral("1"));
    }

    void deviceByPosition_data()
    {
        QTest::addColumn<int>("nodes");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty list") << 0 << "0" << "nil";
        QTest::newRow("third of three") << 3 << "2" << "{Node_Name=n2}";
        QTest::newRow("past the end") << 3 << "3" << "nil";
        // A fraction is cut, not rounded: 1.9 gives position 1, the node named n1.
        QTest::newRow("1.9 is the second") << 3 << "1.9" << "{Node_Name=n1}";
        QTest::newRow("numeric string") << 3 << "'1'" << "{Node_Name=n1}";
        QTest::newRow("not a number counts as 0") << 3 << "'x'" << "{Node_Name=n0}";
        // With the arguments 0 and 2 the function takes the 2 and returns n2.
        QTest::newRow("the last argument counts") << 3 << "0, 2" << "{Node_Name=n2}";
        QTest::newRow("negative") << 3 << "-1" << "nil";
        QTest::newRow("huge") << 3 << "1e300" << "nil";
        // In Lua 0/0 is a float NaN. It finds no node, unlike the text 'x', which is read as
        // position 0 and finds n0.
        QTest::newRow("not a number at all") << 3 << "0/0" << "nil";
    }

    void deviceByPosition()
    {
        QFETCH(int, nodes);
        QFETCH(QString, argument);
        QFETCH(QString, result);
        // Each name carries its position, so the returned table shows which node was picked.
        for (int i = 0; i < nodes; ++i)
            addNode(QStringLiteral("n%1").arg(i));
        // The exact count relies on the engine's list being empty beforehand, which cleanup() sees
        // to between rows.
        QCOMPARE(call(QStringLiteral("_cv_getDeviceCount()")), QString::number(nodes));
        QCOMPARE(call(QStringLiteral("_cv_getDeviceByID(%1)").arg(argument)), result);
    }

    void configTable()
    {
        Corvane::CorvaneDevice* node = addNode(QStringLiteral("Stage"));
        Config::I_DynamicConfig* config = node->getRawConfig();
        config->getField(QStringLiteral("Text_With_Nul"))->setData(QStringLiteral("ab"));
        config->getField(QStringLiteral("Empty_Bytes"))->setData(QByteArray());
        // The length is given because the bytes are not text. 0xFF must arrive in Lua as 255, not
        // -1, and the table counts from 1: {1=255,2=1}.
        config->getField(QStringLiteral("Bytes"))->setData(QByteArray("\xFF\x01", 2));
        // An integer field, in contrast to the bytes above, keeps its sign on the way to Lua.
        config->getField(QStringLiteral("Minus"))->setData(-5);
        setHandle("node", node);
        QCOMPARE(call(QStringLiteral("_cv_getDeviceByPointer(node)")),
            QStringLiteral("{Bytes={1=255,2=1},Empty_Bytes={},Minus=-5,Node_Name=Stage,Text_With_Nul=ab}"));
        QCOMPARE(call(QStringLiteral("_cv_getDeviceByPointer_prop(node, 'Bytes')")), QStringLiteral("{1=255,2=1}"));
        QCOMPARE(call(QStringLiteral("_cv_getDeviceByPointer_prop(node, 'Missing')")), QStringLiteral("nil"));
        // getField() adds a field that is missing, so reading an unknown property must not go
        // through it unchecked. fieldExists() looks without adding one.
        QVERIFY(!config->fieldExists(QStringLiteral("Missing")));
    }

    void handlesThatAreNoNode_data()
    {
        // In the results "nil" is one returned nil, while an empty text means the function
        // returned no value at all, as the writing functions do.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("result");
        QTest::newRow("by pointer, nil") << "_cv_getDeviceByPointer(nil)" << "nil";
        // A plain number is not light userdata, so it is refused as a handle whatever its value.
        QTest::newRow("by pointer, number") << "_cv_getDeviceByPointer(12345)" << "nil";
        QTest::newRow("by pointer, unknown address") << "_cv_getDeviceByPointer(stranger)" << "nil";
        QTest::newRow("prop, unknown address") << "_cv_getDeviceByPointer_prop(stranger, 'Node_Name')" << "nil";
        QTest::newRow("Art-Net node, unknown address") << "_an_getDeviceByPointer(stranger)" << "nil";
        QTest::newRow("responder, unknown address") << "_rdm_getDeviceByPointer(stranger)" << "nil";
        QTest::newRow("responder, nil") << "_rdm_getDeviceByPointer(nil)" << "nil";
        QTest::newRow("set ports, unknown address") << "_cv_setPorts(stranger, 4)" << "";
        QTest::newRow("identify, unknown address") << "_cv_sendIdentify(stranger)" << "";
        QTest::newRow("update, unknown address") << "_cv_getUpdateField(stranger, 'Node_Name', 'x')" << "";
    }

    void handlesThatAreNoNode()
    {
        QFETCH(QString, expression);
        QFETCH(QString, result);
        // The address of a local int is a well-formed handle that is in no engine's list. Checking
        // afterwards that it is still 0 shows that nothing was written through the handle.
        int notANode = 0;
        setHandle("stranger", &notANode);
        // Catches a configuration announced for a handle that should have been turned down.
        QSignalSpy sent(Corvane::Corvane::getInstance(), &Corvane::I_Corvane::deviceConfigChanged);
        QCOMPARE(call(expression), result);
        QCOMPARE(notANode, 0);
        QCOMPARE(sent.count(), 0);
    }

    void setPorts()
    {
        Corvane::CorvaneDevice* node = addNode(QStringLiteral("x"));
        setHandle("node", node);
        // The float 4.0 has an exact integer value, so the field must be stored as Integer 4 and
        // not as the text "4.0", which is what _cv_getUpdateField makes of a float.
        run(QStringLiteral("_cv_setPorts(node, 4.0)"));
        Config::DynamicConfigField* field = node->getRawConfig()->getField(QStringLiteral("PORT_COUNT"));
        QCOMPARE(field->getType(), int(Config::DynamicConfigField::Integer));
        QCOMPARE(field->getValueInt(), 4);
    }

    void updateField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sends");
        // Copied into ints because the "type" column is declared as int, and QTest demands that
        // the streamed value has exactly the column's type.
        const int text = Config::DynamicConfigField::Text;
        const int integer = Config::DynamicConfigField::Integer;
        const int bytes = Config::DynamicConfigField::Bytes;
        // Text is stored with its closing zero byte: ten characters plus one make 11. The explicit
        // length keeps that byte in the expected value.
        QTest::newRow("text") << "Node_Name" << "'Stage Left'" << text << QByteArray("Stage Left\0", 11) << true;
        QTest::newRow("table to bytes") << "Port_State" << "{1, 0, 1, 1}" << bytes << QByteArray::fromHex("01000101") << true;
        // 256 is 0x100 and leaves 00, -1 leaves ff, 2.0 becomes 02, and 'x', which is no number,
        // becomes 00.
        QTest::newRow("table elements cut to 8 bits") << "Port_State" << "{256, -1, 2.0, 'x'}" << bytes << QByteArray::fromHex("00ff0200") << true;
        QTest::newRow("integer") << "Port_Count" << "7" << integer << QByteArray::fromHex("07000000") << true;
        // 0x100000002 loses its upper half and leaves 2, stored with the lowest byte first as 02
        // 00 00 00.
        QTest::newRow("integer low 32 bits") << "Port_Count" << "0x100000002" << integer << QByteArray::fromHex("02000000") << true;
        // The Lua type of the value decides the field's type: a float turns the field into text,
        // "5.0" plus the zero byte, even though its name suggests a number.
        QTest::newRow("float as text") << "Port_Count" << "5.0" << text << QByteArray("5.0\0", 4) << true;
        // The two effects are separate: a boolean leaves the record alone, yet the configuration
        // still goes out once.
        QTest::newRow("boolean writes nothing but sends") << "Node_Name" << "true" << text << QByteArray("old\0", 4) << true;
        QTest::newRow("empty field name does nothing") << "" << "'x'" << text << QByteArray("old\0", 4) << false;
    }

    void updateField()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, sends);
        Corvane::CorvaneDevice* node = addNode(QStringLiteral("old"));
        node->getRawConfig()->getField(QStringLiteral("VIRTUAL"))->setData(1); // announces instead of sending
        setHandle("node", node);
        QSignalSpy sent(Corvane::Corvane::getInstance(), &Corvane::I_Corvane::deviceConfigChanged);
        run(QStringLiteral("_cv_getUpdateField(node, '%1', %2)").arg(name, value));
        // The row with the empty name has no field of its own to look at, so Node_Name is checked
        // for its old value instead.
        const QString field = name.isEmpty() ? QStringLiteral("Node_Name") : name;
        QCOMPARE(node->getRawConfig()->getField(field)->getType(), type);
        QCOMPARE(node->getRawConfig()->getField(field)->getValue(), bytes);
        QCOMPARE(sent.count(), sends ? 1 : 0);
    }

    // Read-only mode: every write of a node through the scripts (the Lua
    // console's too) is refused with a log line; the record stays as it was
    // and nothing goes to the node. The same calls with read-only mode off
    // show that each would have written and sent.
    void readOnlyRefusesNodeWrites_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("field");
        // Writing and sending have a column each because they do not go together: a boolean value
        // sends without writing, and _cv_setPorts writes without sending.
        QTest::addColumn<bool>("writesWhenWritable");
        QTest::addColumn<int>("sendsWhenWritable");
        QTest::newRow("rename") << "_cv_getUpdateField(node, 'Node_Name', 'Hijacked')" << "_cv_getUpdateField" << "Node_Name" << true << 1;
        QTest::newRow("port directions") << "_cv_getUpdateField(node, 'Port_State', {1, 1, 1, 1})" << "_cv_getUpdateField" << "Port_State" << true << 1;
        QTest::newRow("port universes") << "_cv_getUpdateField(node, 'Port_Universe', {9, 0, 10, 0})" << "_cv_getUpdateField" << "Port_Universe" << true << 1;
        QTest::newRow("integer field") << "_cv_getUpdateField(node, 'IP_Mode', 1)" << "_cv_getUpdateField" << "IP_Mode" << true << 1;
        QTest::newRow("float as text") << "_cv_getUpdateField(node, 'sACN_Priority', 5.0)" << "_cv_getUpdateField" << "sACN_Priority" << true << 1;
        QTest::newRow("send only (boolean value)") << "_cv_getUpdateField(node, 'Node_Location', true)" << "_cv_getUpdateField" << "Node_Location" << false << 1;
        QTest::newRow("new field") << "_cv_getUpdateField(node, 'Brand_New', 'x')" << "_cv_getUpdateField" << "Brand_New" << true << 1;
        QTest::newRow("port count changed") << "_cv_setPorts(node, 8)" << "_cv_setPorts" << "PORT_COUNT" << true << 0;
    }

    void readOnlyRefusesNodeWrites()
    {
        // This local variable hides the member function call() for the rest of the test, so the
        // script code goes through run().
        QFETCH(QString, call);
        QFETCH(QString, function);
        QFETCH(QString, field);
        QFETCH(bool, writesWhenWritable);
        QFETCH(int, sendsWhenWritable);
        SendCounter engine;
        Corvane::CorvaneDevice* node = engine.addNode(Corvane::CorvaneDeviceType::Corvane416, QHostAddress("10.0.0.9"));
        Config::I_DynamicConfig* config = node->getRawConfig();
        // The starting values differ from what the rows write, for example port count 4 against 8
        // and directions 00000000 against 01010101. Otherwise an accepted write could not be told
        // from a refused one.
        config->getField(QStringLiteral("Node_Name"))->setData(QStringLiteral("Stage Left"));
        config->getField(QStringLiteral("Port_State"))->setData(QByteArray::fromHex("00000000"));
        config->getField(QStringLiteral("PORT_COUNT"))->setData(4);
        const QStringList before = fieldsOf(config);
        setHandle("node", node);
        Ostrel::HostFunctions::install({ &engine, nullptr });
        LogCapture log;
        log.attach(Log::getLogger("LUA"));

        // Nothing between setting and clearing the flag can leave this function early, since a
        // failure inside run() returns from run() alone. The flag is process-wide and would
        // otherwise carry over into later tests.
        GlobalConfig::READ_ONLY = true;
        run(call);
        GlobalConfig::READ_ONLY = false;
        const QStringList readOnly = fieldsOf(config);
        const int readOnlySends = engine.sends;
        // The second run starts from the untouched record, so its effect can be compared with the
        // same `before` list.
        run(call);
        Ostrel::HostFunctions::install({ Corvane::Corvane::getInstance(), ArtNet::ArtNet::getInstance() });

        QCOMPARE(readOnly, before);
        QCOMPARE(readOnlySends, 0);
        // The whole list is compared: the refused call logs exactly one line, and the accepted
        // second call adds none to this logger.
        QCOMPARE(log.texts("LUA"),
            QStringList { QStringLiteral("Read-only mode: %1 of \"%2\" refused, nothing is written or sent to the node").arg(function, field) });
        // Writable, the same call changes the record and sends.
        QCOMPARE(fieldsOf(config) != before, writesWhenWritable);
        // The count was 0 after the refused run, so this total belongs to the second run alone.
        QCOMPARE(engine.sends, sendsWhenWritable);
    }

    // What read-only mode leaves alone: reads, identify (it changes nothing
    // the node holds), and the port count the list notes when it builds a
    // node's row (never sent; the Art-Net engine asks the node's ports for
    // their RDM responders by it).
    void readOnlyLeavesReadsIdentifyAndThePortNote()
    {
        SendCounter engine;
        Corvane::CorvaneDevice* node = engine.addNode(Corvane::CorvaneDeviceType::Corvane416, QHostAddress("10.0.0.9"));
        node->getRawConfig()->getField(QStringLiteral("Node_Name"))->setData(QStringLiteral("Stage Left"));
        setHandle("node", node);
        Ostrel::HostFunctions::install({ &engine, nullptr });
        LogCapture log;
        log.attach(Log::getLogger("LUA"));

        GlobalConfig::READ_ONLY = true;
        const QString name = call(QStringLiteral("_cv_getDeviceByPointer_prop(node, 'Node_Name')"));
        run(QStringLiteral("_cv_sendIdentify(node)"));
        // Noting 4 passes without a log line even in read-only mode, whereas
        // readOnlyRefusesNodeWrites() has a change from 4 to 8 refused.
        run(QStringLiteral("_cv_setPorts(node, 4)"));
        run(QStringLiteral("_cv_setPorts(node, 4)")); // the same count again: no change
        GlobalConfig::READ_ONLY = false;
        Ostrel::HostFunctions::install({ Corvane::Corvane::getInstance(), ArtNet::ArtNet::getInstance() });

        QCOMPARE(name, QStringLiteral("Stage Left"));
        QCOMPARE(engine.identifies, 1);
        QCOMPARE(engine.sends, 0);
        QCOMPARE(node->getRawConfig()->getField(QStringLiteral("PORT_COUNT"))->getValueInt(), 4);
        QVERIFY(log.texts("LUA").isEmpty());
    }

    void artNetDevices()
    {
        ArtNet::I_ArtNet* engine = ArtNet::ArtNet::getInstance();
        auto* responder = new ArtNet::ArtRdmDevice(QByteArray::fromHex("7a70ffffff00"));
        {
            // One lock covers both steps, so the responder is listed with its label already set.
            // The block ends before the script runs, which releases the lock.
            ArtNet::ResponderLocker lock;
            responder->properties->getField(QStringLiteral("Device Label"))->setData("Wash 1");
            engine->GetRDMDevices().append(responder);
        }
        setHandle("responder", responder);
        const QString table = call(QStringLiteral("_rdm_getDeviceByPointer(responder)"));
        QVERIFY2(table.contains(QStringLiteral("Device Label=Wash 1")), qPrintable(table));
        // The Art-Net count follows getDevices(), the list of nodes; the responder added above
        // sits in GetRDMDevices() and is not part of it.
        QCOMPARE(call(QStringLiteral("_an_getDeviceCount()")), QString::number(engine->getDevices().size()));
        // The responder stays listed: the engine's list never shrinks.
    }

    void rdmEntryPoints_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("result");
        QTest::newRow("get hands back the last argument") << "_rdm_get(h, 0x60, {}, 1, 'done')" << "done";
        QTest::newRow("set hands back the last argument") << "_rdm_set(h, 0x60, {1}, 1, 7)" << "7";
        // Without a handle there is no result at all, not even the last argument; the same goes
        // for data that is not a table.
        QTest::newRow("no handle") << "_rdm_get(nil, 0x60, {}, 1, 'done')" << "";
        QTest::newRow("data not a table") << "_rdm_set(h, 0x60, 'x', 1, 'done')" << "";
        QTest::newRow("clear queue") << "_rdm_clear_queue()" << "";
    }

    void rdmEntryPoints()
    {
        QFETCH(QString, expression);
        QFETCH(QString, result);
        // The handle is just some address and no listed responder. The calls still hand back their
        // last argument, so a result says nothing about a device having been found.
        int something = 0;
        setHandle("h", &something);
        QCOMPARE(call(expression), result);
    }

    void interfaceUp()
    {
        // "lo" is the loopback name on Linux; where no interface has that name the test stops at
        // the next line.
        const QNetworkInterface loopback = QNetworkInterface::interfaceFromName(QStringLiteral("lo"));
        QVERIFY(loopback.isValid());
        auto& entries = Network::InterfaceController::interfaces;
        // A copy by value, because `entries` refers to the controller's own shared list, which the
        // test empties and fills with a single entry.
        const auto saved = entries;
        entries.clear();
        entries.append({ loopback, false });
        const QString name = loopback.humanReadableName();
        QCOMPARE(call(QStringLiteral("_net_isInterfaceUp('%1')").arg(name)), QStringLiteral("false"));
        // The interface itself stays the same; flipping this flag alone turns the answer from
        // false to true.
        entries.first().enabled = true;
        QCOMPARE(call(QStringLiteral("_net_isInterfaceUp('%1')").arg(name)), QStringLiteral("true"));
        QCOMPARE(call(QStringLiteral("_net_isInterfaceUp('no such interface')")), QStringLiteral("false"));
        QCOMPARE(call(QStringLiteral("_net_isInterfaceUp(nil)")), QStringLiteral("false"));
        entries = saved;
    }

    void counter()
    {
        // Count up to 255 from wherever the counter stands, then once more.
        QString value = call(QStringLiteral("_inc_u16()"));
        // The prefix shows that the counter returns a Lua float, so a script that prints it sees
        // 1.0 and not 1.
        QVERIFY(value.startsWith(QStringLiteral("float:")));
        // From any start between 1 and 255 at most 254 further calls reach 255, so 256 rounds are
        // enough and a counter that misses it cannot loop for ever. Zero must not appear on the
        // way.
        for (int i = 0; i < 256 && value != QStringLiteral("float:255.0"); ++i) {
            value = call(QStringLiteral("_inc_u16()"));
            QVERIFY(value != QStringLiteral("float:0.0"));
        }
        QCOMPARE(value, QStringLiteral("float:255.0"));
        // After 255 comes 1: the counter skips 0 when it wraps.
        QCOMPARE(call(QStringLiteral("_inc_u16()")), QStringLiteral("float:1.0"));
        QCOMPARE(call(QStringLiteral("_inc_u16()")), QStringLiteral("float:2.0"));
    }
};

QTEST_MAIN(tst_DeviceFunctions)
#include "tst_DeviceFunctions.moc"
