#pragma once
// A script host for widget tests that only remembers the events the scripts
// were sent (uiEvent) and holds no script. Header-only; the test links
// ostrel_lua.

#include "Lua/I_Lua.h"

#include <QStringList>

namespace Ostrel::Test {

class LuaEventRecorder : public Lua::I_Lua {
public:
    Lua::I_LuaScript* createScript(const QString&) override { return nullptr; }
    QList<Lua::I_LuaScript*>* getScripts() override { return &m_scripts; }
    Lua::I_LuaScript* getScriptByName(const QString&) override { return nullptr; }
    void setModularList(QString, UI::UIModularList*) override { }
    void uiEvent(const QString& event) override { events << event; }

    QStringList events;

private:
    QList<Lua::I_LuaScript*> m_scripts;
};

} // namespace Ostrel::Test
