// The moon's crossing of the sky: where it stands at a given clock reading,
// which phase pictures its mask blends, and where its glitter column lies.
#pragma once

namespace scene {

constexpr double kMoonCrossingMs = 240000.0;

struct MoonPosition {
    float x;
    float y;
};

// Half the width of the 1024 x 768 frame: the arc's scale at 4:3.
constexpr float kFrameHalfWidth = 512.0f;

// Position in layer space for the frame clock `timeMs`. The arc is centred
// on the frame and spans `skyWidth` units of layer space the way it spans
// the frame's 1024 at 4:3: it rises beyond the left edge of the view and
// sets beyond the right one.
MoonPosition MoonPositionAt(double timeMs, float skyWidth = 2.0f * kFrameHalfWidth);

// Where the moon stands on its arc, as the x it would have at 4:3: the phase
// and the glitter's width follow the place on the arc, whatever the width.
float FrameMoonX(float moonX, float skyHalfWidth);

struct PhaseMask {
    int stage0Phase;          // phase picture number (1..15) on stage 0
    int stage1Phase;          // phase picture number on stage 1
    unsigned factorAlpha;     // texture-factor alpha byte: the weight of stage 0
    bool mirrored;            // right half of the sky: pictures reversed left to right

    bool operator==(const PhaseMask&) const = default;
};

PhaseMask PhaseMaskFor(float moonX, float skyHalfWidth = kFrameHalfWidth);

// The real moon's age in its month at a moment given as seconds since 1970
// (UTC): 0 at new moon, 0.5 at full, towards 1 as it wanes; the mean
// synodic month counted from a known new moon, good to within a day.
double MoonAgeAt(double unixSeconds);

// The mask of the real moon at `age` (see MoonAgeAt), as the crossing's
// masks draw it: waxing lit on the right, waning (mirrored) on the left,
// full at 0.5; the thinnest crescent stands for the days around new moon.
PhaseMask PhaseMaskForAge(double age);

struct GlitterColumn {
    float centreX;
    float halfWidth;
};

// `baseHalfWidth` is the scene's glitter base half-width.
GlitterColumn GlitterColumnFor(float moonX, float baseHalfWidth, float skyHalfWidth = kFrameHalfWidth);

} // namespace scene
