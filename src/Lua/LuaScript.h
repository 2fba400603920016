#pragma once

#include "Lua/I_LuaScript.h"

#include <memory>

namespace Ostrel::Resource {
class I_ResourceManager;
}

namespace Ostrel::Lua {

// A Lua 5.3 state with its name. The host (Lua) opens the libraries, sets
// the host functions and loads the core module; this class only loads text,
// calls functions and reports what fails.
class LuaScript : public I_LuaScript {
public:
    // Called by the destructor with the script itself; the host passes
    // Lua::destroyScript so its registry forgets the script.
    using DestroyCallback = void (*)(I_LuaScript*);

    LuaScript(DestroyCallback destroyCallback, Resource::I_ResourceManager* rm);
    ~LuaScript() override;
    LuaScript(const LuaScript&) = delete;
    LuaScript& operator=(const LuaScript&) = delete;

    const QString& getScriptName() const override;
    bool loadFile(const QString& path) override;
    bool loadString(const QString& code) override;
    bool loadModule(const QString& name) override;
    using I_LuaScript::executeFunction;
    lua_State* executeFunction(const QString& name, const std::function<void()>& pusher, int nresults) override;
    lua_State* executeFunction(const QString& name, const std::function<void(I_LuaScript*)>& pusher, int nresults) override;

    void push(int value) override;
    void push(float value) override;
    void push(double value) override;
    void push(const char* text) override;
    void push(const QString& text) override;
    void push(bool value) override;
    void push(const QByteArray& bytes) override;
    void push(std::nullptr_t) override;
    void push(Ostrel::Corvane::I_CorvaneDevice* device) override;
    void push(QTreeWidgetItem* item) override;
    void push(void* handle) override;

    lua_State* getLuaState() override;
    void setScriptName(const QString& name) override;

    // The script that owns a state (host functions get only the state).
    static LuaScript* fromState(lua_State* L);
    // The resources this script's files and modules are read from.
    Resource::I_ResourceManager* resourceManager() const { return m_resourceManager; }

    // Pushes the global `name` read without metamethods: a metatable a script
    // put on _G must not run outside a protected call. Needs two free slots.
    static void pushGlobalRaw(lua_State* L, const QByteArray& name);

    // The value of the state's global __scriptname as text.
    QString scriptNameGlobal() const;

    // Shows a failure in the critical box titled "Ostrel V2" and logs it at
    // critical level on `logger` (nothing is logged when `logger` is null and
    // the box could be shown). While one box of this script is open, further
    // failures are only logged: a failure that repeats on the 66 ms timer
    // would otherwise stack one nested modal loop per tick.
    void reportFailure(const QString& text, const char* logger);

private:
    lua_State* callFunction(const QString& name, const std::function<void()>& pushArguments, int nresults);
    bool runChunk(const QByteArray& code, int& status, QString& message);
    bool reserveSlot();

    lua_State* m_state = nullptr;
    QString m_name;
    DestroyCallback m_destroyCallback = nullptr;
    Resource::I_ResourceManager* m_resourceManager = nullptr;
    // Whether this script's error box stands. Shared so that it outlives a
    // script destroyed from inside the box's event loop.
    std::shared_ptr<bool> m_boxOpen;
};

} // namespace Ostrel::Lua
