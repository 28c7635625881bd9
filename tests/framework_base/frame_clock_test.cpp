// The frame clock of CDx6App against a clock the test drives.
#include "test_app.h"

#include <gtest/gtest.h>

namespace {

// Feeds the application's frame clock with chosen readings and checks the time and the frame
// length it derives. Each test sets the source's frequency, hands the source over with
// SetFrameClock and then calls UpdateClock once per reading. With a frequency of 0 the clock falls
// back to the 32-bit tick count. The steps of a table run on one application object, so each row
// depends on the reading the previous one left, and clearing clockValid breaks that link.
struct ClockStep {
    const char* what;
    std::int64_t counter; // high-resolution reading (frequency 1000: milliseconds)
    bool invalidate;      // clockValid cleared before this frame
    double timeMs;
    double frameMs;
};

TEST(FrameClock, HighResolutionCounterRules)
{
    const ClockStep steps[] = {
        {"first frame takes 0 ms", 5000, false, 5000, 0},
        {"normal frame", 5016, false, 5016, 16},
        {"long frame", 5116, false, 5116, 100},
        {"after a restore, a pause or a deactivation", 9000, true, 9000, 0},
        {"counter below the previous reading counts its reading", 300, false, 300, 300},
        {"and goes on from there", 310, false, 310, 10},
    };
    framework_test::TestApp app;
    // The frequency has to be set before SetFrameClock, which takes it over into counterFrequency.
    app.clock.frequency = 1000;
    app.SetFrameClock(app.clock);
    ASSERT_EQ(app.counterFrequency, 1000);
    for (const ClockStep& step : steps) {
        SCOPED_TRACE(step.what);
        app.clock.counter = step.counter;
        if (step.invalidate) {
            // Without a valid previous reading the frame takes 0 ms: the jump from 5116 to 9000
            // must not count as a frame of 3884 ms.
            app.clockValid = false;
        }
        app.UpdateClock();
        EXPECT_DOUBLE_EQ(app.timeMs, step.timeMs);
        EXPECT_DOUBLE_EQ(app.frameMs, step.frameMs);
        EXPECT_TRUE(app.clockValid);
        EXPECT_EQ(app.lastCounter, step.counter);
    }
}

TEST(FrameClock, CounterFrequencyScalesToMilliseconds)
{
    framework_test::TestApp app;
    app.clock.frequency = 1000000000; // nanoseconds, as on Linux
    app.SetFrameClock(app.clock);
    // 3,000,000,000,000 / 1,000,000,000 s is 3,000,000 ms. The next reading adds 16,666,667
    // counts, or 16.666667 ms, so the fraction must survive beside a large total.
    app.clock.counter = 3'000'000'000'000LL; // 50 minutes after boot
    app.UpdateClock();
    app.clock.counter += 16'666'667;
    app.UpdateClock();
    EXPECT_NEAR(app.frameMs, 16.666667, 1e-6);
    EXPECT_NEAR(app.timeMs, 3'000'016.666667, 1e-6);
}

// One reading of the tick count with the results expected from it. The time is the raw tick value,
// so it falls back at the wrap while the frame length stays right.
struct TickStep {
    const char* what;
    DWORD ticks;
    double timeMs;
    double frameMs;
};

TEST(FrameClock, TickCountWithoutAHighResolutionCounter)
{
    const TickStep steps[] = {
        {"first frame takes 0 ms", 0xFFFFFFC0u, 4294967232.0, 0},
        {"normal frame", 0xFFFFFFE0u, 4294967264.0, 32},
        // The tick count wraps after 49.7 days: the frame still took 48 ms.
        {"wrap of the tick count", 0x00000010u, 16.0, 48},
        {"after the wrap", 0x00000030u, 48.0, 32},
    };
    framework_test::TestApp app;
    app.clock.frequency = 0;
    app.SetFrameClock(app.clock);
    ASSERT_EQ(app.counterFrequency, 0);
    for (const TickStep& step : steps) {
        SCOPED_TRACE(step.what);
        // The difference has to be taken in unsigned 32 bits: 0x00000010 - 0xFFFFFFE0 wraps to
        // 0x30, which is 48.
        app.clock.ticks = step.ticks;
        app.UpdateClock();
        EXPECT_DOUBLE_EQ(app.timeMs, step.timeMs);
        EXPECT_DOUBLE_EQ(app.frameMs, step.frameMs);
        EXPECT_EQ(app.lastTick, step.ticks);
    }
}

TEST(FrameClock, RestoreSurfacesAndDeactivationClearTheClock)
{
    framework_test::TestApp app;
    app.OpenDirectDraw();
    app.clockValid = true;
    // Even with a failing hook the clock must be cleared, and DirectDraw's own surfaces are still
    // restored once.
    app.restoreResult = E_FAIL;
    EXPECT_EQ(app.RestoreSurfaces(), E_FAIL) << "the hook's status";
    EXPECT_FALSE(app.clockValid);
    EXPECT_EQ(app.driver.Count("RestoreAllSurfaces"), 1u);

    // Set again because the restore above cleared it; otherwise the check after the deactivation
    // would prove nothing.
    app.clockValid = true;
    app.active = true;
    EXPECT_EQ(app.OnMessage(nullptr, WM_ACTIVATEAPP, FALSE, 0), 0);
    EXPECT_FALSE(app.active);
    EXPECT_FALSE(app.clockValid);
    EXPECT_EQ(app.OnMessage(nullptr, WM_ACTIVATEAPP, TRUE, 0), 0);
    EXPECT_TRUE(app.active);
    EXPECT_FALSE(app.clockValid) << "activation itself does not make the old reading usable";
    app.CloseDirectDraw();
}

} // namespace
