// The geometry of the water: the drifting ripple offsets, the lake plane's
// cells and the 42-vertex strip that the 24 water passes shift.
#pragma once

#include <array>

namespace scene {

constexpr int kWaterPasses = 24;
constexpr int kWaterStripVertices = 42;

// Offsets of the two drifting copies of the ripple picture. They are kept
// reduced modulo 1: wrap addressing repeats the picture, so the visible
// pattern is the same, and the sums keep their precision on long runs.
struct RippleOffsets {
    double a = 0.0;
    double b = 0.0;
    double c = static_cast<double>(0.67f);
    double d = static_cast<double>(0.33f);

    void Advance(double frameMs);
};

// Alpha-test reference of pass p: the truncation of (p + 1) / N * 255.
unsigned PassAlphaReference(int pass, int passCount = kWaterPasses);

struct StripVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
};

// Where the strip samples its two textures: the reflection across u0..u1
// from left to right and v 0..vBottom from top to bottom; the screen-space
// pattern at the position within the view (left, top) of size width x height.
struct WaterSampling {
    float u0 = 0.0f;
    float u1 = 1.0f;
    float vBottom = 1.0f;
    float viewLeft = 0.0f;
    float viewTop = 0.0f;
    float viewWidth = 1024.0f;
    float viewHeight = 768.0f;
};

// The strip over the water area before the first pass.
std::array<StripVertex, kWaterStripVertices> BuildWaterStrip(float x, float y, float w, float h,
                                                             const WaterSampling& sampling = {});

// Moves the strip's bottom row for pass `pass` (the shifts accumulate).
// `uScale` is the reflection's u per 1024 layer units, so that a shift moves
// the picture as far on any width of reflection.
void ShiftWaterStripForPass(std::array<StripVertex, kWaterStripVertices>& strip, int pass, float strength,
                            int passCount = kWaterPasses, float uScale = 1.0f);

struct PlaneCell {
    float x0, x1, y0, y1;
    float u0, u1, v0, v1;
};

// Cell (i, j) of the lake plane of depth `depth` with `repeatAcross` texture repeats.
PlaneCell LakePlaneCell(int column, int row, float depth, float repeatAcross);

} // namespace scene
