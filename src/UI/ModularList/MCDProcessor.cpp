#include "UI/ModularList/MCDProcessor.h"

#include "UI/ModularList/ScriptEvents.h"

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
    for (const char* script : { kArtNetListScript, kDeviceListScript }) {
        sendScriptEvent(script, [&](Lua::I_LuaScript* s) {
            s->push("ButtonPress");
            s->push(data);
        });
    }
}

} // namespace Ostrel::UI::Private
