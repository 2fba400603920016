#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>

struct lua_State;
class QTreeWidgetItem;

namespace Ostrel::Corvane {
class I_CorvaneDevice;
}

namespace Ostrel::Lua {

// One script: a Lua state of its own with a name. Everything the rest of the
// program does with a script goes through this interface, on the GUI thread.
//
// Calling a script function:
//   script->executeFunction("EventHandler", [&] {
//       script->push("_cv_deviceAdded");
//       script->push(device);
//   }, 0);
// Each push inside the pusher becomes one argument, in push order. On success
// the state is returned with exactly `nresults` values on top of its stack,
// which the caller reads and pops; on failure the user has been told, the
// stack is as it was, and null is returned.
class I_LuaScript {
public:
    virtual const QString& getScriptName() const = 0;
    virtual bool loadFile(const QString& path) = 0;
    virtual bool loadString(const QString& code) = 0;
    virtual bool loadModule(const QString& name) = 0;
    virtual lua_State* executeFunction(const QString& name, const std::function<void()>& pusher, int nresults) = 0;
    virtual lua_State* executeFunction(const QString& name, const std::function<void(I_LuaScript*)>& pusher, int nresults) = 0;
    // A call without arguments: executeFunction("init", nullptr, 0).
    lua_State* executeFunction(const QString& name, std::nullptr_t, int nresults)
    {
        return executeFunction(name, std::function<void()>(), nresults);
    }
    virtual ~I_LuaScript() = default;

    virtual void push(int value) = 0;
    virtual void push(float value) = 0;
    virtual void push(double value) = 0;
    virtual void push(const char* text) = 0;
    virtual void push(const QString& text) = 0;
    virtual void push(bool value) = 0;
    virtual void push(const QByteArray& bytes) = 0;
    virtual void push(std::nullptr_t) = 0;
    virtual void push(Ostrel::Corvane::I_CorvaneDevice* device) = 0;
    virtual void push(QTreeWidgetItem* item) = 0;
    virtual void push(void* handle) = 0;

    virtual lua_State* getLuaState() = 0;
    virtual void setScriptName(const QString& name) = 0;
};

} // namespace Ostrel::Lua
