/*
 * Checks the numbers behind water drawn in kWaterPasses passes, each with its own alpha reference
 * and its own shift of one shared vertex strip. The strip is built once and then shifted in place,
 * pass 0 first, so the coordinates of a pass include the shifts of those before it. The drifting
 * ripple offsets and the cells of the lake plane are checked on their own.
 */
#include "scene/water_passes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace scene;

TEST(WaterPasses, AlphaReferencesOfTheTwentyFourPasses)
{
    // Each value is (p + 1) * 255 / 24 rounded down: pass 0 gives 10.625, so 10, and pass 23
    // reaches 255 exactly.
    const unsigned expected[kWaterPasses] = {10,  21,  31,  42,  53,  63,  74,  85,  95,  106, 116, 127,
                                             138, 148, 159, 170, 180, 191, 201, 212, 223, 233, 244, 255};
    for (int p = 0; p < kWaterPasses; ++p) {
        EXPECT_EQ(PassAlphaReference(p), expected[p]) << "pass " << p;
    }
}

TEST(WaterPasses, StripLiesOverTheWaterArea)
{
    const auto strip = BuildWaterStrip(0, 445, 1024, 323);
    // Odd vertices form the top row, even the bottom row, 21 columns across.
    EXPECT_FLOAT_EQ(strip[0].y, 768.0f);
    EXPECT_FLOAT_EQ(strip[1].y, 445.0f);
    EXPECT_FLOAT_EQ(strip[41].x, 1024.0f);
    EXPECT_FLOAT_EQ(strip[41].u0, 1.0f);
    EXPECT_FLOAT_EQ(strip[0].v0, 1.0f);
    EXPECT_FLOAT_EQ(strip[1].v0, 0.0f);
    // The second texture set samples the screen-space pattern where the vertex lies.
    EXPECT_NEAR(strip[40].u1, 1024.0f / 1024.0f, 1e-6);
    // The second set is divided by the whole 1024 x 768 frame, not by the water's own height, so
    // the top row gets 445 / 768, about 0.58, where v0 is 0.
    EXPECT_NEAR(strip[40].v1, 768.0f / 768.0f, 1e-6);
    EXPECT_NEAR(strip[1].v1, 445.0f / 768.0f, 1e-6);
}

TEST(WaterPasses, BottomRowShiftsAccumulateAndTopRowStaysPut)
{
    const float strength = 0.002f;
    auto strip = BuildWaterStrip(0, 445, 1024, 323);
    const auto original = strip;
    for (int p = 0; p < kWaterPasses; ++p) {
        ShiftWaterStripForPass(strip, p, strength);
        // Pass p lowers v0 by strength * 20 * p / 24, so the sum grows with p * (p + 1) / 2: after
        // pass 23 v0 is 1 - 0.46 = 0.54.
        const double expectedV = 1.0 - strength * 20.0 * p * (p + 1) / (2.0 * kWaterPasses);
        // Odd passes add p units to u0 and even ones take p away, a unit being strength * 10 / 24.
        // The sum runs 0, 1, -1, 2, -2 and ends at 12 units, or 0.01.
        const double expectedDu = (p % 2 == 1) ? strength * 10.0 / kWaterPasses * (p + 1) / 2.0
                                               : -strength * 10.0 / kWaterPasses * p / 2.0;
        EXPECT_NEAR(strip[0].v0, expectedV, 1e-5) << "pass " << p;
        EXPECT_NEAR(strip[0].u0 - original[0].u0, expectedDu, 1e-5) << "pass " << p;
        for (int k = 1; k < kWaterStripVertices; k += 2) {
            ASSERT_EQ(strip[k].u0, original[k].u0) << "top vertex " << k << " moved in pass " << p;
            ASSERT_EQ(strip[k].v0, original[k].v0) << "top vertex " << k << " moved in pass " << p;
        }
    }
}

TEST(WaterPasses, RippleOffsetsStayReducedButDriftAtTheirRates)
{
    RippleOffsets offsets;
    // A week at 60 frames per second, in one-hour slices of equal frames:
    // the offsets must stay in [0, 1) and keep moving by the same step.
    const double frame = 1000.0 / 60.0;
    for (int i = 0; i < 60 * 60 * 60; ++i) {
        offsets.Advance(frame);
    }
    const double a0 = offsets.a;
    const double c0 = offsets.c;
    offsets.Advance(frame);
    EXPECT_GE(offsets.a, 0.0);
    EXPECT_LT(offsets.a, 1.0);
    EXPECT_NEAR(std::fmod(offsets.a - a0 + 1.0, 1.0), frame * 1.25e-5, 1e-12);
    // c falls while a rises, hence the swapped difference; adding 1 before fmod keeps a step
    // across 0 positive.
    EXPECT_NEAR(std::fmod(c0 - offsets.c + 1.0, 1.0), frame * 5e-5, 1e-12);
}

TEST(WaterPasses, LakePlaneCellsSpanTheLake)
{
    const auto first = LakePlaneCell(0, 0, 200, 4);
    EXPECT_FLOAT_EQ(first.x0, -20.0f);
    EXPECT_FLOAT_EQ(first.y0, 200.0f);
    EXPECT_FLOAT_EQ(first.u0, 0.0f);
    // Cells (0, 0) and (4, 5) are opposite corners of the plane: x runs from -20 to 20 and y from
    // 200 down to 0.
    const auto last = LakePlaneCell(4, 5, 200, 4);
    EXPECT_FLOAT_EQ(last.x1, 20.0f);
    EXPECT_NEAR(last.y1, 0.0f, 1e-4);
    EXPECT_FLOAT_EQ(last.u1, 4.0f);
    EXPECT_NEAR(last.v1, 20.0f, 1e-5);
}

} // namespace
