// Frame time dealt out in ticks of 1/60 s.
#include "scene/motion_ticks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MotionTicks, FramesOfAnyRateMakeTheSameTicksOverTheSameTime)
{
    struct Case {
        const char* name;
        std::vector<double> frames;
        std::vector<int> ticks;
    };
    const double tick = scene::MotionTicks::kTickMs;
    // At 25 fps a frame is 2.4 ticks, so the running totals are 2.4, 4.8 and 7.2. They come out as
    // 2, 5 and 7, rounded to the nearest rather than cut off, which gives 2, 3, 2. That margin
    // also keeps the jittered frames at one tick each.
    const Case cases[] = {
        {"60 fps: one a frame", {tick, tick, tick, tick}, {1, 1, 1, 1}},
        {"20 fps: three a frame", {3 * tick, 3 * tick}, {3, 3}},
        {"30 fps: two a frame", {2 * tick, 2 * tick, 2 * tick}, {2, 2, 2}},
        {"60 fps with jitter stays one a frame", {tick + 6.0, tick - 6.0, tick + 7.5, tick - 7.5}, {1, 1, 1, 1}},
        {"the first frame has no time", {0.0, tick}, {0, 1}},
        {"25 fps carries the rest", {40.0, 40.0, 40.0}, {2, 3, 2}},
        {"a negative or missing step moves nothing", {-5.0, tick}, {0, 1}},
    };
    for (const Case& c : cases) {
        // A new counter for each case, since the carried time would otherwise leak into the next
        // one.
        scene::MotionTicks ticks;
        std::vector<int> got;
        for (double ms : c.frames) {
            got.push_back(ticks.Take(ms));
        }
        EXPECT_EQ(got, c.ticks) << c.name;
        EXPECT_GE(ticks.CarryMs(), 0.0) << c.name;
        EXPECT_LT(ticks.CarryMs(), tick) << c.name;
    }
}

} // namespace
