#include "USB/DmxOutput.h"

namespace Ostrel::USB {

QByteArray g_dmx;
std::mutex g_dmxMutex;

void setDmxLevels(const QByteArray& levels)
{
    const QByteArray full = levels.leftJustified(kDmxSlots, '\0', true);
    std::lock_guard<std::mutex> lock(g_dmxMutex);
    g_dmx = full;
}

QByteArray dmxLevelsForOutput()
{
    QByteArray copy;
    {
        std::lock_guard<std::mutex> lock(g_dmxMutex);
        copy = g_dmx;
    }
    // Deep copy outside the lock: the implicitly shared buffer is only
    // read here, and the generator always assigns a fresh one.
    return copy.leftJustified(kDmxSlots, '\0', true);
}

} // namespace Ostrel::USB
