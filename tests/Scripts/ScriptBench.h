#pragma once
// A Lua state set up the way the script host sets up every script, with
// stand-in host functions: a fake node-family engine, fake list widgets and
// fake port views that record what the scripts do to them. The scripts
// under test are the compiled-in ones (":/scripts/...").

#include <QColor>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

struct lua_State;

namespace Ostrel::Test {

// One node of the fake engine: its configuration fields by name. A value is
// a QString (text field), an int (integer field) or a QByteArray (byte list).
struct FakeNode {
    QMap<QString, QVariant> config;
    bool online = true;
};

struct FakeCell {
    QString text;
    QVariantMap data;
    QString icon;
    QString image;
    QColor imageTint;
    QColor textColor;
    int style = 0;
    int alignment = 0;
};

struct FakeList;
struct FakePortView;

struct FakeRow {
    FakeList* list = nullptr;
    FakeRow* parent = nullptr;
    QList<FakeRow*> children;
    QMap<int, FakeCell> cells;
    FakeNode* node = nullptr;
    FakePortView* portView = nullptr;
    bool hidden = false;
    bool expanded = false;
    int height = -1;
    bool alive = false;
};

struct FakeList {
    QString name;
    int columnCount = 1;
    QMap<int, int> columnSizes;
    QList<FakeRow*> topLevel;
};

struct FakePort {
    QColor colour;
    QString universe;
    int devCount = -1;
    bool rdm = false;
    bool input = false;
    bool highlight = false;
    int address = -1;
};

struct FakePortView {
    FakeRow* row = nullptr;
    int code = 0;
    int width = 0;
    int height = 0;
    QVector<FakePort> ports;
    bool alive = false;
};

struct HostCall {
    QString function;
    QVariantList args;
};

// A value pushed as a script-function argument.
struct LuaArg {
    enum Kind { Nil, Integer, Text, Handle };
    LuaArg(std::nullptr_t) { }
    LuaArg(int v) : kind(Integer), integer(v) { }
    LuaArg(const char* v) : kind(Text), text(QString::fromUtf8(v)) { }
    LuaArg(const QString& v) : kind(Text), text(v) { }
    LuaArg(const void* v) : kind(Handle), handle(const_cast<void*>(v)) { }
    Kind kind = Nil;
    qint64 integer = 0;
    QString text;
    void* handle = nullptr;
};

class ScriptBench {
public:
    // A state as the host makes it for `scriptName` ("main_deviceList"),
    // with the core module already included.
    explicit ScriptBench(const QString& scriptName);
    ~ScriptBench();
    ScriptBench(const ScriptBench&) = delete;
    ScriptBench& operator=(const ScriptBench&) = delete;

    lua_State* state() const { return m_L; }

    // Runs a script file of ":/scripts/" in the state; false on failure (a
    // box is recorded).
    bool loadScript(const QString& relativePath);
    // Calls a global function with zero results, as the host does.
    bool call(const char* function, std::initializer_list<LuaArg> args = {});
    bool event(std::initializer_list<LuaArg> args) { return call("EventHandler", args); }

    // Runs `return <expression>` in the state and gives the result as text
    // (tostring); a failure gives "ERROR: " and the message.
    QString eval(const QString& expression);
    // Runs a chunk; a failure gives the message, success an empty string.
    QString run(const QString& code);

    // The device-list script as start-up leaves it: loaded, main with the
    // profile selection, the five lists registered, init.
    bool startDeviceList();

    FakeNode* addNode(const QMap<QString, QVariant>& config);
    FakeList* list(const QString& name);
    void registerList(const QString& name);

    // Rows of a list in tree order (depth first), and lookups.
    QList<FakeRow*> rowsOf(const QString& listName) const;
    FakeRow* headerRowOf(FakeNode* node) const;
    // The child of `row` whose column-1 text is `text`.
    static FakeRow* childWithText(FakeRow* row, const QString& text);
    FakeRow* configRow(FakeNode* node, int row) const;
    FakePortView* portViewOf(FakeNode* node) const;

    QList<HostCall> calls(const QString& function) const;
    void clearCalls() { m_calls.clear(); }

    QStringList printed;
    QStringList errors;
    QStringList boxes;
    QSet<QString> upInterfaces;

    // Every write the fake engine took: the node's configuration after it.
    int configWrites = 0;

private:
    friend struct HostStubs;
    FakeRow* newRow(FakeList* list, FakeRow* parent);
    void freeRow(FakeRow* row);
    FakePortView* newPortView(FakeRow* row, int code);
    bool pcallReport(int nargs, const QString& what);

    lua_State* m_L = nullptr;
    QString m_scriptName;
    QList<HostCall> m_calls;
    std::vector<std::unique_ptr<FakeNode>> m_nodes;
    std::vector<std::unique_ptr<FakeList>> m_lists;
    // Freed rows and views are reused last-freed first, so a new row gets
    // the address of a deleted one, as a real allocator often does.
    std::vector<std::unique_ptr<FakeRow>> m_rows;
    std::vector<FakeRow*> m_freeRows;
    std::vector<std::unique_ptr<FakePortView>> m_views;
    std::vector<FakePortView*> m_freeViews;
    int m_counter = 0;
};

} // namespace Ostrel::Test
