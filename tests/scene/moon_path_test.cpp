#include "scene/moon_path.h"

#include <gtest/gtest.h>

namespace {

using scene::GlitterColumnFor;
using scene::kMoonCrossingMs;
using scene::MoonPositionAt;
using scene::PhaseMaskFor;

struct PositionCase {
    const char* name;
    double fraction;
    float x;
    float y;
};

TEST(MoonPath, PositionAlongTheCrossing)
{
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
        EXPECT_LE(m.stage0Phase, 15) << c.name;
    }
}

TEST(MoonPath, GlitterColumnFollowsTheMoon)
{
    const float base = 80.0f;
    auto middle = GlitterColumnFor(512.0f, base);
    EXPECT_FLOAT_EQ(middle.centreX, 512.0f);
    EXPECT_FLOAT_EQ(middle.halfWidth, 1.4f * base);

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
