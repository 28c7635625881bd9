// The moon's crossing of the sky: where it stands at a given clock reading,
// which phase pictures its mask blends, and where its glitter column lies.
#pragma once

namespace scene {

constexpr double kMoonCrossingMs = 240000.0;

struct MoonPosition {
    float x;
    float y;
};

// Position in layer space for the frame clock `timeMs`.
MoonPosition MoonPositionAt(double timeMs);

struct PhaseMask {
    int stage0Phase;          // phase picture number (1..15) on stage 0
    int stage1Phase;          // phase picture number on stage 1
    unsigned factorAlpha;     // texture-factor alpha byte: the weight of stage 0
    bool mirrored;            // right half of the sky: pictures reversed left to right
};

PhaseMask PhaseMaskFor(float moonX);

struct GlitterColumn {
    float centreX;
    float halfWidth;
};

// `baseHalfWidth` is the scene's glitter base half-width.
GlitterColumn GlitterColumnFor(float moonX, float baseHalfWidth);

} // namespace scene
