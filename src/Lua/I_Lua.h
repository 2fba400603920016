#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace Ostrel::UI {
class UIModularList;
}

namespace Ostrel::Lua {

class I_LuaScript;

// The script host: owns every script, addressed by its bare name
// ("main_deviceList"), and the list widgets scripts address by name.
class I_Lua : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~I_Lua() override = default;

    // A new script with the core module loaded but no file yet; null when
    // the name is taken.
    virtual I_LuaScript* createScript(const QString& name) = 0;
    // The registry itself, in creation order.
    virtual QList<I_LuaScript*>* getScripts() = 0;
    // The script created as `name` (without ".lua"); null, after telling the
    // user, when there is none.
    virtual I_LuaScript* getScriptByName(const QString& name) = 0;
    virtual void setModularList(QString name, Ostrel::UI::UIModularList* list) = 0;
    // EventHandler(event) in every script except "regex".
    virtual void uiEvent(const QString& event) = 0;
};

} // namespace Ostrel::Lua
