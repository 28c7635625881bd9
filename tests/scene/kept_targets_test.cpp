// Which columns of a kept target a moving draw can touch, and when a kept
// picture is trusted.
#include "scene/kept_targets.h"

#include <gtest/gtest.h>

namespace {

using scene::ColumnsTouched;
using scene::Join;
using scene::TargetColumns;

TEST(KeptTargets, ColumnsTouchedAreTheCoveredOnesWithOneToSpareEachSide)
{
    // A 896-texel target over layer x -384 .. 1408: two layer units a column.
    struct Case {
        const char* name;
        float left, right;
        TargetColumns expected;
    } cases[] = {
        {"on column edges", 16.0f, 56.0f, {199, 221}},
        {"between edges", 17.0f, 56.5f, {199, 222}},
        {"narrower than a column", 101.0f, 101.5f, {241, 244}},
        {"over the left edge", -400.0f, -380.0f, {0, 3}},
        {"over the right edge", 1400.0f, 1500.0f, {891, 896}},
        {"wholly left of the target", -600.0f, -390.0f, {0, 0}},
        {"wholly right of the target", 1410.0f, 1500.0f, {0, 0}},
        {"of no width", 300.0f, 300.0f, {0, 0}},
        {"reversed", 310.0f, 300.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        // The layer is 1792 units wide over 896 columns. The run is half-open: 16 to 56 maps to
        // (16 + 384) / 2 = 200 up to 220, and one spare column each side gives 199 up to 221.
        // Edges inside a column round outwards first, so 17 to 56.5 is 200.5 to 220.25, then 200
        // to 221, then 199 to 222. Results are cut to 0 .. 896.
        const TargetColumns got = ColumnsTouched(c.left, c.right, -384.0f, 1408.0f, 896);
        // Any empty run will do here; its position carries no meaning, so only Empty() is
        // compared.
        if (c.expected.Empty()) {
            EXPECT_TRUE(got.Empty()) << c.name << ": got " << got.left << ".." << got.right;
        } else {
            EXPECT_EQ(got, c.expected) << c.name << ": got " << got.left << ".." << got.right;
        }
    }
    EXPECT_TRUE(ColumnsTouched(0.0f, 10.0f, 5.0f, 5.0f, 896).Empty()) << "a picture of no width";
    EXPECT_TRUE(ColumnsTouched(0.0f, 10.0f, 0.0f, 1024.0f, 0).Empty()) << "a target of no width";
}

TEST(KeptTargets, JoinHoldsBothRunsAndIgnoresAnEmptyOne)
{
    const TargetColumns none{};
    EXPECT_EQ(Join({10, 20}, {15, 30}), (TargetColumns{10, 30}));
    EXPECT_EQ(Join({40, 50}, {10, 20}), (TargetColumns{10, 50})) << "apart: the columns between as well";
    EXPECT_EQ(Join(none, {5, 8}), (TargetColumns{5, 8}));
    // An empty run may still have a position. Taking 30 into the join would stretch the result to
    // {5, 30}.
    EXPECT_EQ(Join({5, 8}, TargetColumns{30, 30}), (TargetColumns{5, 8}));
    EXPECT_TRUE(Join(none, none).Empty());
}

TEST(KeptTargets, APictureIsTrustedOnlyUnderTheStampItWasDrawnUnder)
{
    // The two ints only lend distinct addresses to stand for surfaces; their values are not used.
    int surface = 0;
    int other = 0;
    scene::KeptTarget<int> kept;
    // Both halves of the stamp count: the checks below change the address and the number one at a
    // time.
    const scene::TargetStamp drawnUnder{&surface, 3};
    EXPECT_EQ(kept.Drawn(drawnUnder), nullptr) << "never drawn";
    kept.Keep(drawnUnder, 42);
    ASSERT_NE(kept.Drawn(drawnUnder), nullptr);
    EXPECT_EQ(*kept.Drawn(drawnUnder), 42);
    EXPECT_EQ(kept.Drawn({&other, 3}), nullptr) << "another surface";
    EXPECT_EQ(kept.Drawn({&surface, 4}), nullptr) << "a restore or a load since";
    kept.Forget();
    EXPECT_EQ(kept.Drawn(drawnUnder), nullptr) << "forgotten";
}

} // namespace
