#include "scene/moon_path.h"

#include <algorithm>
#include <cmath>

namespace scene {

MoonPosition MoonPositionAt(double timeMs, float skyWidth)
{
    const double turns = timeMs * 4.166666666666667e-06;
    const double f = turns - static_cast<double>(static_cast<long long>(turns));
    const double width = skyWidth;
    const double x = 512.0 + 1.4 * (width * f - width / 2.0);
    const double y = 100.0 + 800.0 * (f - 0.5) * (f - 0.5);
    return {static_cast<float>(x), static_cast<float>(y)};
}

float FrameMoonX(float moonX, float skyHalfWidth)
{
    // In double, so that at 4:3 the value comes back unchanged.
    const double scale = static_cast<double>(kFrameHalfWidth) / static_cast<double>(skyHalfWidth);
    return static_cast<float>(512.0 + (static_cast<double>(moonX) - 512.0) * scale);
}

namespace {

// The mask at a place on the left half of the 4:3 arc (0 .. 512).
PhaseMask MaskAtHalfArc(float x, bool mirrored)
{
    if (x < 0.0f) {
        x = 0.0f;
    }
    const float p = x / 512.0f * 14.0f;
    int k = static_cast<int>(p);
    float w = p - static_cast<float>(k);
    if (k > 13) {
        k = 13;
        w = 1.0f;
    }
    return {k + 2, k + 1, static_cast<unsigned>(w * 255.0f), mirrored};
}

} // namespace

PhaseMask PhaseMaskFor(float moonX, float skyHalfWidth)
{
    float x = FrameMoonX(moonX, skyHalfWidth);
    bool mirrored = false;
    if (x > 512.0f) {
        x = 1024.0f - x;
        mirrored = true;
    }
    return MaskAtHalfArc(x, mirrored);
}

double MoonAgeAt(double unixSeconds)
{
    // The new moon of 6 January 2000, 18:14 UTC, and the mean synodic month.
    constexpr double kKnownNewMoon = 947182440.0;
    constexpr double kSynodicMonthSeconds = 29.530588853 * 86400.0;
    const double months = (unixSeconds - kKnownNewMoon) / kSynodicMonthSeconds;
    const double age = months - std::floor(months);
    return age >= 1.0 ? 0.0 : age;
}

PhaseMask PhaseMaskForAge(double age)
{
    if (!(age >= 0.0 && age < 1.0)) {
        age = 0.0;
    }
    // The share of the way from new to full, and back as it wanes.
    const bool waning = age > 0.5;
    const double lit = waning ? 2.0 * (1.0 - age) : 2.0 * age;
    // Picture k of 15 shows the share 0.05 + 0.95 (k - 1) / 14 of that way
    // (see the phase pictures); the arc's place that blends to the same.
    const double x = std::clamp((lit - 0.05) / 0.95, 0.0, 1.0) * 512.0;
    return MaskAtHalfArc(static_cast<float>(x), waning);
}

GlitterColumn GlitterColumnFor(float moonX, float baseHalfWidth, float skyHalfWidth)
{
    const float centre = 512.0f - (512.0f - moonX) * 1.1f;
    const float x = FrameMoonX(moonX, skyHalfWidth);
    const float d = x <= 512.0f ? x : 1024.0f - x;
    return {centre, baseHalfWidth * (d / 512.0f + 0.4f)};
}

} // namespace scene
