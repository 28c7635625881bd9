/*
 * Checks the sky's motion as plain arithmetic, without drawing: frame times go in, and levels,
 * offsets, corners and angles come out. The twinkle draws from the shared crt::rand stream, so its
 * tests seed that stream first; the cloud, sway and fade tests need no seed. Many expected values
 * repeat the rates as literals, so changing a rate means changing its test too.
 */
#include "scene/sky_motion.h"

#include "platform/crt_random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace scene;

TEST(SkyMotion, TwinkleLevelsStayInTheirRangeAndVary)
{
    crt::srand(7);
    Twinkle twinkle;
    unsigned lowest = 255;
    unsigned highest = 0;
    for (int frame = 0; frame < 5000; ++frame) {
        twinkle.Advance(16.67);
        for (unsigned colour : twinkle.CornerColours()) {
            // The low byte must be repeated in the next two: a level of 145 (0x91) comes back as
            // 0x919191, with the top byte zero.
            const unsigned g = colour & 0xFF;
            ASSERT_EQ(colour, g * 0x010101u) << "a grey with no alpha";
            lowest = std::min(lowest, g);
            highest = std::max(highest, g);
        }
    }
    EXPECT_GE(lowest, 145u);
    EXPECT_LE(highest, 255u);
    EXPECT_GT(highest - lowest, 60u) << "the stars should visibly twinkle";
}

TEST(SkyMotion, TwinkleSpeedDrawsOneRandomNumberPerFrame)
{
    crt::srand(3);
    // Peeks at the number Advance is about to draw, then reseeds so that it draws the same one.
    // The divisor runs from 1 to 10, so a 100 ms frame moves the phase by 50 to 500.
    const int r = crt::rand();
    crt::srand(3);
    Twinkle twinkle;
    twinkle.Advance(100.0);
    EXPECT_DOUBLE_EQ(twinkle.phase, 100.0 * 5.0 / (r % 10 + 1));
}

TEST(SkyMotion, CloudsDriftLeftOneWidthIn333SecondsAndStayReduced)
{
    CloudDrift drift;
    for (int i = 0; i < 1000; ++i) {
        drift.Advance(1.0f, 100.0);
    }
    EXPECT_NEAR(drift.u, 0.3f, 1e-4);
    // After days of running the step per frame is still the same.
    for (int i = 0; i < 200000; ++i) {
        // These 2e8 ms are 600 widths. A float near 600 moves in steps of about 6e-5, coarser than
        // one frame's 5e-5, so an unreduced u would fail the last check.
        drift.Advance(1.0f, 1000.0);
    }
    const float before = drift.u;
    drift.Advance(1.0f, 16.67);
    EXPECT_GE(drift.u, 0.0f);
    EXPECT_LT(drift.u, 1.0f);
    // Adding 1 before fmod keeps the step positive when u wraps from just below 1 to just above 0.
    EXPECT_NEAR(std::fmod(drift.u - before + 1.0f, 1.0f), 16.67f * 3e-6f, 1e-7);
}

TEST(SkyMotion, SwayTurnsAboutThePivot)
{
    const LayerRect rect{32, 322, 274, 424};
    const float pivotX = 274, pivotY = 424; // a corner of the rectangle
    const auto still = SwayedCorners(rect, pivotX, pivotY, 0.0f);
    EXPECT_FLOAT_EQ(still[0].x, 32.0f);
    EXPECT_FLOAT_EQ(still[0].y, 424.0f);
    EXPECT_FLOAT_EQ(still[3].x, 274.0f);
    EXPECT_FLOAT_EQ(still[3].y, 322.0f);
    const auto turned = SwayedCorners(rect, pivotX, pivotY, 0.02f);
    // The pivot corner (right-bottom) stays; the others keep their distance to it.
    EXPECT_NEAR(turned[2].x, pivotX, 1e-3);
    EXPECT_NEAR(turned[2].y, pivotY, 1e-3);
    for (int i = 0; i < 4; ++i) {
        const float d0 = std::hypot(still[i].x - pivotX, still[i].y - pivotY);
        const float d1 = std::hypot(turned[i].x - pivotX, turned[i].y - pivotY);
        EXPECT_NEAR(d0, d1, 1e-2) << "corner " << i;
    }
    // A positive angle turns by minus the angle; with y pointing down the
    // far left corner, left of the pivot, moves down by about 242 * 0.02.
    EXPECT_NEAR(turned[0].y - still[0].y, 242.0f * std::sin(0.02f), 1e-2);
}

TEST(SkyMotion, SwayAngleFollowsTheClock)
{
    // Amplitude 0.01, 0.003 radians per ms and a head start of 200 ms: at time 0 the angle is 0.01
    // * sin(0.6), about 0.0056.
    const SwayingSprite sprite{TextureId::Leaves02, {238, 559, 346, 694}, 286, 688, 0.01, 0.003f, 200};
    EXPECT_NEAR(SwayAngle(sprite, 0.0), 0.01 * std::sin(static_cast<double>(0.003f) * 200.0), 1e-7);
    EXPECT_LE(std::fabs(SwayAngle(sprite, 123456.0)), 0.01f + 1e-7f);
}

TEST(SkyMotion, FadeRisesOverThreeSeconds)
{
    EXPECT_FLOAT_EQ(FadeVolume(0.0), 0.0f);
    EXPECT_FLOAT_EQ(FadeVolume(750.0), 0.25f);
    EXPECT_FLOAT_EQ(FadeVolume(2999.0), 2999.0f / 3000.0f);
    EXPECT_FLOAT_EQ(FadeVolume(3000.0), 1.0f);
    EXPECT_FLOAT_EQ(FadeVolume(1e9), 1.0f);
}

} // namespace
