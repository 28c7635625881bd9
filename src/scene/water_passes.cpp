/*
 * Computes the numbers behind the water drawing without touching the device. A strip is built
 * once, then shifted in place pass after pass, so the passes must run in ascending order from 0 on
 * the same strip. The ripple offsets are the only state carried between frames.
 */
#include "scene/water_passes.h"

#include <cmath>

namespace scene {
namespace {
// Rounds towards minus infinity, so the falling offsets wrap too: -0.25 gives 0.75.
double Fraction(double v) { return v - std::floor(v); }
} // namespace

void RippleOffsets::Advance(double frameMs)
{
    // This pair takes 80,000 ms per repeat, the opposite pair 20,000 ms.
    a = Fraction(a + frameMs * 1.25e-5);
    b = Fraction(b + frameMs * 1.25e-5);
    c = Fraction(c - frameMs * 5e-5);
    d = Fraction(d - frameMs * 5e-5);
}

unsigned PassAlphaReference(int pass, int passCount)
{
    // Of 24 passes, pass 0 gives 10 (from 10.625), pass 11 gives 127 and pass 23 gives 255.
    return static_cast<unsigned>(static_cast<float>(pass + 1) / static_cast<float>(passCount) * 255.0f);
}

std::array<StripVertex, kWaterStripVertices> BuildWaterStrip(float x, float y, float w, float h,
                                                             const WaterSampling& sampling)
{
    const float uSpan = sampling.u1 - sampling.u0;
    const float toPatternX = 1.0f / sampling.viewWidth;
    const float toPatternY = 1.0f / sampling.viewHeight;
    std::array<StripVertex, kWaterStripVertices> strip{};
    for (int k = 0; k < kWaterStripVertices; ++k) {
        // Vertices come in bottom, top pairs: 21 columns spaced w / 20 apart, the last at x + w.
        const int column = k / 2;
        const bool top = (k % 2) == 1;
        StripVertex& v = strip[static_cast<std::size_t>(k)];
        v.x = x + static_cast<float>(column) * w * 0.05f;
        v.y = top ? y : y + h;
        v.z = 0.0f;
        v.u0 = sampling.u0 + static_cast<float>(column) * 0.05f * uSpan;
        v.v0 = top ? 0.0f : sampling.vBottom;
        v.u1 = (v.x - sampling.viewLeft) * toPatternX;
        v.v1 = (v.y - sampling.viewTop) * toPatternY;
    }
    return strip;
}

void ShiftWaterStripForPass(std::array<StripVertex, kWaterStripVertices>& strip, int pass, float strength,
                            int passCount, float uScale)
{
    const float sigma = (pass % 2) == 1 ? 1.0f : -1.0f;
    const float step = static_cast<float>(pass) / static_cast<float>(passCount);
    for (int k = 0; k < kWaterStripVertices; k += 2) {
        StripVertex& v = strip[static_cast<std::size_t>(k)];
        // At strength and uScale 1, pass 1 adds 10/24 and pass 2 takes away 20/24, leaving u0 at
        // -10/24 from its start.
        v.u0 += sigma * strength * 10.0f * step * uScale;
        v.v0 -= strength * 20.0f * step;
    }
}

PlaneCell LakePlaneCell(int column, int row, float depth, float repeatAcross)
{
    PlaneCell cell{};
    // Columns 0 to 4 span x from -20 to 20. Neighbours compute their shared edge with the same
    // expression, so no seam opens.
    cell.x0 = 8.0f * static_cast<float>(column) - 20.0f;
    cell.x1 = 8.0f * static_cast<float>(column + 1) - 20.0f;
    cell.y0 = depth - static_cast<float>(row) * depth / 6.0f;
    cell.y1 = depth - static_cast<float>(row + 1) * depth / 6.0f;
    cell.u0 = static_cast<float>(column) * repeatAcross / 5.0f;
    cell.u1 = static_cast<float>(column + 1) * repeatAcross / 5.0f;
    cell.v0 = static_cast<float>(row) * 20.0f / 6.0f;
    cell.v1 = static_cast<float>(row + 1) * 20.0f / 6.0f;
    return cell;
}

} // namespace scene
