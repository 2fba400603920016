#include "UI/ModularList/MCDProcessor.h"

#include "UI/ModularList/ScriptEvents.h"
#include "UI/ModularList/UIModularList.h"

#include <QDebug>
#include <QVariant>

namespace Ostrel::UI::Private {

MCDProcessor* MCDProcessor::getInstance()
{
    static MCDProcessor instance;
    return &instance;
}

void MCDProcessor::buttonFieldPress() const
{
    const QObject* button = sender();
    if (!button)
        return;
    const QString data = button->property("button_data").toString();
    qDebug() << "PRESS BTN - data:" << data;
    // The scripts that hear the press are those of the list the button sits
    // in: its host was handed to the list, not to this shared object.
    const UIModularList* list = nullptr;
    for (QObject* up = button->parent(); up && !list; up = up->parent())
        list = qobject_cast<const UIModularList*>(up);
    Lua::I_Lua* host = list ? list->scriptHost() : nullptr;
    for (const char* script : { kArtNetListScript, kDeviceListScript }) {
        sendScriptEvent(host, script, [&](Lua::I_LuaScript* s) {
            s->push("ButtonPress");
            s->push(data);
        });
    }
}

} // namespace Ostrel::UI::Private
