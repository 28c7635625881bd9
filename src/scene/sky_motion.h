// The small motions of the sky and the foliage: the stars' twinkle, the
// clouds' drift, the branches' sway and the sound fade.
#pragma once

#include "scene/scene_catalogue.h"

#include <array>

namespace scene {

// Twinkle phase of the star field; the speed draws one random number per step.
struct Twinkle {
    double phase = 0.0;

    // Adds frameMs * 5 / (rand() % 10 + 1) to the phase.
    void Advance(double frameMs);
    // The four corners' grey levels (145 to 255), each as a colour g * 0x010101.
    std::array<unsigned, 4> CornerColours() const;
};

// Horizontal offset of the cloud texture. Kept reduced modulo 1: wrap
// addressing shows the same picture, and a float that grows for days loses
// the precision its small per-frame step needs.
struct CloudDrift {
    float u = 0.0f;

    void Advance(float speed, double frameMs);
};

// The sway angle of a foliage sprite at clock `timeMs`, in radians.
float SwayAngle(const SwayingSprite& sprite, double timeMs);

struct LayerPoint {
    float x;
    float y;
};

// The sprite rectangle's corners in strip order (left-bottom, left-top,
// right-bottom, right-top), turned about the pivot by minus `angle`.
std::array<LayerPoint, 4> SwayedCorners(const LayerRect& rect, float pivotX, float pivotY, float angle);

// Volume of the fade-in after `elapsedMs` of fade time: linear over 3000 ms.
float FadeVolume(double elapsedMs);
// The most fade time one frame adds, however long it took: enough that a
// run at four frames a second (a loaded machine without a GPU) still fades
// in over three seconds, little enough that a cold start's shader compiling
// does not skip most of the fade.
constexpr double kFadeStepLimitMs = 250.0;

} // namespace scene
