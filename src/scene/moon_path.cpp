#include "scene/moon_path.h"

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

PhaseMask PhaseMaskFor(float moonX, float skyHalfWidth)
{
    float x = FrameMoonX(moonX, skyHalfWidth);
    bool mirrored = false;
    if (x > 512.0f) {
        x = 1024.0f - x;
        mirrored = true;
    }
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

GlitterColumn GlitterColumnFor(float moonX, float baseHalfWidth, float skyHalfWidth)
{
    const float centre = 512.0f - (512.0f - moonX) * 1.1f;
    const float x = FrameMoonX(moonX, skyHalfWidth);
    const float d = x <= 512.0f ? x : 1024.0f - x;
    return {centre, baseHalfWidth * (d / 512.0f + 0.4f)};
}

} // namespace scene
