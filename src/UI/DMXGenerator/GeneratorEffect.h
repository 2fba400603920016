#pragma once
// The generator's effects: the 512 levels of one step from the channel
// range, the effect's settings and the moving phase.

#include <QByteArray>

namespace Ostrel::UI {

struct GeneratorEffect {
    enum Kind { Manual = 0, Sine = 1, Chase = 2 };

    int effect = Manual;
    quint16 startChannel = 1; // 1-based, inclusive
    quint16 endChannel = 512;
    quint8 manualValue = 0;
    int sineSpeed = 400;
    int sineWidth = 100;
    int chaseSpeed = 400;
    int chaseWidth = 100;
    bool chaseFill = false;

    // The phase's growth per step in degrees: the speed's hundredth.
    float phaseStep() const;
    // The level of channel n (1-512) at this phase. Kinds other than the
    // three leave the level as it was: `previous`.
    quint8 level(int n, float phase, quint8 previous) const;
    // All 512 levels into `levels` (resized to 512 when shorter).
    void fill(float phase, QByteArray& levels) const;
};

} // namespace Ostrel::UI
