/*
 * Computes levels from nothing but the settings, the phase and the levels passed in. The caller
 * keeps the phase and advances it by phaseStep, while fill runs level over all 512 slots.
 */
#include "UI/DMXGenerator/GeneratorEffect.h"

#include <cmath>

namespace Ostrel::UI {

namespace {
// Degrees to radians as the effects have always formed it, in single
// precision, so waves match what earlier releases put on the wire.
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr int kSlots = 512;
}

float GeneratorEffect::phaseStep() const
{
    switch (effect) {
    case Sine:
        return float(sineSpeed) / 100.0f;
    case Chase:
        return float(chaseSpeed) / 100.0f;
    default:
        return 0.0f;
    }
}

quint8 GeneratorEffect::level(int n, float phase, quint8 previous) const
{
    // A start above the end makes this true for each channel, so all go to 0 and the division by l
    // below is never reached with l at 0 or less.
    if (n < startChannel || n > endChannel)
        return 0;
    const int h = n - startChannel;
    const int l = endChannel - startChannel + 1;
    // For channels 1 to 512 neighbours lie about 0.7 degrees apart. Subtracting the phase moves
    // the wave towards higher channels as the phase grows.
    const float a = float(h) * (360.0f / float(l)) - phase;
    switch (effect) {
    case Manual:
        return manualValue;
    case Sine: {
        const float x = float(sineWidth) / 100.0f * a * kRadiansPerDegree;
        // Maps -1..1 onto 0..255, cutting the fraction: a sine of 0 gives 127.
        return quint8(int(std::sin(double(x)) * 127.5 + 127.5));
    }
    case Chase:
        if (chaseFill) {
            const float x = float(chaseWidth) / 100.0f * a * kRadiansPerDegree;
            // The sine exceeds 0.5 between 30 and 150 degrees, so a third of each wave is lit.
            return std::sin(x) > 0.5f ? 255 : 0;
        }
        // With 20 channels and a phase of 250, 25 % 20 lights the channel 5 above the start.
        return h == int(phase / 10.0f) % l ? 255 : 0;
    default:
        return previous;
    }
}

void GeneratorEffect::fill(float phase, QByteArray& levels) const
{
    if (levels.size() < kSlots)
        levels.resize(kSlots);
    char* out = levels.data();
    for (int n = 1; n <= kSlots; ++n)
        out[n - 1] = char(level(n, phase, quint8(out[n - 1])));
}

} // namespace Ostrel::UI
