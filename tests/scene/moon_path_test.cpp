/*
 * Checks the moon's path across a picture 1024 units wide, the phase mask laid over it, and the
 * glitter column below it. Elapsed time gives a position, and the moon's x then decides both the
 * mask and the column. The real moon takes another route: a Unix time becomes an age, a share of
 * the month from 0 to just below 1, and the age picks the mask. Both routes end in the same
 * PhaseMask, two neighbouring pictures with a blend factor and a mirror flag.
 */
#include "scene/moon_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using scene::GlitterColumnFor;
using scene::kMoonCrossingMs;
using scene::MoonPositionAt;
using scene::MoonAgeAt;
using scene::PhaseMask;
using scene::PhaseMaskFor;
using scene::PhaseMaskForAge;

struct PositionCase {
    const char* name;
    double fraction;
    float x;
    float y;
};

TEST(MoonPath, PositionAlongTheCrossing)
{
    // x runs evenly from -204.8 to 1228.8, so a quarter of the way is -204.8 + 0.25 * 1433.6 =
    // 153.6. y is a parabola, lowest in value at the middle: 100 + 200 * (2 * 0.25 - 1)^2 = 150 at
    // the quarter.
    const PositionCase cases[] = {
        {"start", 0.0, -204.8f, 300.0f},
        {"quarter", 0.25, 153.6f, 150.0f},
        {"middle", 0.5, 512.0f, 100.0f},
        {"three quarters", 0.75, 870.4f, 150.0f},
        {"just before the end", 0.999999, 1228.8f, 300.0f},
    };
    for (const auto& c : cases) {
        // A later crossing gives the same place: only the fraction counts.
        for (double crossing : {0.0, 7.0}) {
            const auto p = MoonPositionAt((crossing + c.fraction) * kMoonCrossingMs);
            EXPECT_NEAR(p.x, c.x, 0.01f) << c.name << " crossing " << crossing;
            EXPECT_NEAR(p.y, c.y, 0.01f) << c.name << " crossing " << crossing;
        }
    }
}

struct MaskCase {
    const char* name;
    float moonX;
    int stage0;
    int stage1;
    unsigned factor;
    bool mirrored;
};

TEST(MoonPath, PhaseMaskBlendsNeighbouringPictures)
{
    // From the left edge to the middle the picture number climbs from 1 to 15, as 1 + 14 * x /
    // 512. At x = 512 / 28 that is 1.5: pictures 1 and 2 with half of 255. At 256 it is exactly 8,
    // so stage 1 shows it alone with factor 0. The right half uses the mirrored distance, so 513
    // counts as 511.
    const MaskCase cases[] = {
        {"beyond the left edge", -100.0f, 2, 1, 0, false},
        {"left edge", 0.0f, 2, 1, 0, false},
        {"half a step in", 512.0f / 28.0f, 2, 1, 127, false},
        {"quarter", 256.0f, 9, 8, 0, false},
        {"middle holds the last picture", 512.0f, 15, 14, 255, false},
        {"just right of the middle mirrors", 513.0f, 15, 14, 247, true},
        {"right edge", 1024.0f, 2, 1, 0, true},
        {"beyond the right edge", 1228.8f, 2, 1, 0, true},
    };
    for (const auto& c : cases) {
        const auto m = PhaseMaskFor(c.moonX);
        EXPECT_EQ(m.stage0Phase, c.stage0) << c.name;
        EXPECT_EQ(m.stage1Phase, c.stage1) << c.name;
        EXPECT_NEAR(static_cast<int>(m.factorAlpha), static_cast<int>(c.factor), 1) << c.name;
        EXPECT_EQ(m.mirrored, c.mirrored) << c.name;
        // The middle lands exactly on 15, where the usual next picture would be 16; the pair stays
        // at 15 and 14 with full weight on 15.
        EXPECT_LE(m.stage0Phase, 15) << c.name;
    }
}

TEST(MoonPath, GlitterColumnFollowsTheMoon)
{
    const float base = 80.0f;
    auto middle = GlitterColumnFor(512.0f, base);
    EXPECT_FLOAT_EQ(middle.centreX, 512.0f);
    EXPECT_FLOAT_EQ(middle.halfWidth, 1.4f * base);

    // The column moves 1.1 times as far from the middle as the moon does. Its half width fits base
    // * (1.4 - distance / 512): 112 in the middle, 32 at the edge, and 0 at a distance of 716.8,
    // where the path ends.
    auto edge = GlitterColumnFor(0.0f, base);
    EXPECT_NEAR(edge.centreX, 512.0f - 512.0f * 1.1f, 1e-3);
    EXPECT_NEAR(edge.halfWidth, 0.4f * base, 1e-4);

    // At both ends of the path the column has shrunk to nothing.
    EXPECT_NEAR(GlitterColumnFor(-204.8f, base).halfWidth, 0.0f, 1e-3);
    EXPECT_NEAR(GlitterColumnFor(1228.8f, base).halfWidth, 0.0f, 1e-3);
    // The right half mirrors the left about the middle.
    EXPECT_NEAR(GlitterColumnFor(700.0f, base).centreX - 512.0f, 512.0f - GlitterColumnFor(324.0f, base).centreX, 1e-3);
}

} // namespace

TEST(MoonPath, TonightsMoonHasTheRealPhaseOfKnownDates)
{
    // Published times (UTC) of new, quarter and full moons, before and after
    // the new moon the count starts from; the mean month is good to a day
    // (0.034 of a month).
    struct Known {
        const char* name;
        double unixSeconds;
        double age;
    } known[] = {
        {"full moon, 22 December 1999 17:31", 945883860.0, 0.5},
        {"first quarter, 18 January 2024 03:53", 1705549980.0, 0.25},
        {"full moon, 25 January 2024 17:54", 1706205240.0, 0.5},
        {"last quarter, 2 February 2024 23:18", 1706915880.0, 0.75},
        {"new moon, 8 April 2024 18:21", 1712600460.0, 0.0},
        {"full moon, 14 March 2025 06:55", 1741935300.0, 0.5},
    };
    for (const Known& k : known) {
        const double age = MoonAgeAt(k.unixSeconds);
        EXPECT_GE(age, 0.0) << k.name;
        EXPECT_LT(age, 1.0) << k.name;
        // The age wraps round, so the shorter way counts: 0.99 against a new moon at 0 is off by
        // 0.01, not 0.99.
        const double off = std::fabs(age - k.age);
        EXPECT_LT(std::min(off, 1.0 - off), 0.034) << k.name << ": age " << age;
    }
}

TEST(MoonPath, TonightsMoonMaskShowsItsPhaseOnTheRightSide)
{
    const struct {
        const char* name;
        double age;
        int stage0;
        int stage1;
        unsigned factor;
        bool mirrored;
    } cases[] = {
        {"new moon: the thinnest crescent", 0.0, 2, 1, 0, false},
        {"a day old: still the thinnest", 0.02, 2, 1, 0, false},
        // Lit half of the way: picture 7.63 of 15 (0.05 + 0.95 (k - 1) / 14 = 0.5).
        {"first quarter, lit on the right", 0.25, 8, 7, 161, false},
        {"full", 0.5, 15, 14, 255, false},
        {"last quarter, lit on the left", 0.75, 8, 7, 161, true},
        {"waning towards new", 0.99, 2, 1, 0, true},
        {"not a number: the thinnest", std::nan(""), 2, 1, 0, false},
        {"out of range: the thinnest", 7.0, 2, 1, 0, false},
    };
    for (const auto& c : cases) {
        const PhaseMask m = PhaseMaskForAge(c.age);
        EXPECT_EQ(m.stage0Phase, c.stage0) << c.name;
        EXPECT_EQ(m.stage1Phase, c.stage1) << c.name;
        EXPECT_NEAR(static_cast<int>(m.factorAlpha), static_cast<int>(c.factor), 1) << c.name;
        EXPECT_EQ(m.mirrored, c.mirrored) << c.name;
    }
}
