#pragma once
// The DMX levels every USB interface in a DMX work type sends. The DMX
// generator replaces them while holding the mutex; a worker copies them
// while holding it, so one frame never mixes two generator steps. Workers
// never write them.

#include <QByteArray>
#include <mutex>

namespace Ostrel::USB {

constexpr int kDmxSlots = 512;

// Slot 1 first; empty until the generator first writes it.
extern QByteArray g_dmx;
extern std::mutex g_dmxMutex;

// The generator's write: the levels cut or padded to 512.
void setDmxLevels(const QByteArray& levels);
// A worker's copy: 512 levels, zeros while nothing was written.
QByteArray dmxLevelsForOutput();

} // namespace Ostrel::USB
