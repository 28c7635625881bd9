#include "framework/timer_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Records every firing; an optional reaction runs inside OnTimer so tests
// can re-arm or add entries during the walk.
class RecordingTimers : public CTimerList {
public:
    std::vector<std::pair<int, int>> fired;
    std::function<void(RecordingTimers&, int, int)> reaction;

    void OnTimer(std::int32_t id, std::int32_t param) override
    {
        fired.emplace_back(id, param);
        if (reaction) {
            reaction(*this, id, param);
        }
    }
};

TEST(TimerList, SetWithTheSameIdOverwritesInPlace)
{
    RecordingTimers timers;
    timers.Set(1, 100.0, 10, false);
    timers.Set(2, 200.0, 20, false);
    timers.Set(1, 300.0, 30, true);
    ASSERT_EQ(timers.TimerEntries().size(), 2u);
    const auto& first = timers.TimerEntries()[0];
    EXPECT_EQ(first.id, 1);
    EXPECT_TRUE(first.skipNext);
    EXPECT_DOUBLE_EQ(first.remainingMs, 300.0);
    EXPECT_DOUBLE_EQ(first.delayMs, 300.0);
    EXPECT_EQ(first.param, 30);
    EXPECT_EQ(timers.TimerEntries()[1].id, 2);
}

TEST(TimerList, ZeroDelayDoesNotFireOnTheZeroLengthFirstFrame)
{
    RecordingTimers timers;
    timers.Set(7, 0.0, 3, false);
    timers.Advance(0.0); // the first frame after a start has frameMs 0
    EXPECT_TRUE(timers.fired.empty());
    timers.Advance(0.01);
    ASSERT_EQ(timers.fired.size(), 1u);
    EXPECT_EQ(timers.fired[0], std::make_pair(7, 3));
    EXPECT_TRUE(timers.TimerEntries().empty());
}

TEST(TimerList, FiresOnTheFrameThatPassesTheDelay)
{
    // 16 ms frames: 312 frames make 4992 ms, 313 make 5008 ms.
    RecordingTimers timers;
    timers.Set(1, 5000.0, 0, false);
    int frames = 0;
    while (timers.fired.empty() && frames < 1000) {
        timers.Advance(16.0);
        ++frames;
    }
    EXPECT_EQ(frames, 313); // 8 ms left after 312 frames, due at the next since 8 < 16
}

TEST(TimerList, RemainingEqualToElapsedFiresOneFrameLater)
{
    RecordingTimers timers;
    timers.Set(1, 20.0, 0, false);
    timers.Advance(20.0);
    EXPECT_TRUE(timers.fired.empty());
    ASSERT_EQ(timers.TimerEntries().size(), 1u);
    EXPECT_DOUBLE_EQ(timers.TimerEntries()[0].remainingMs, 0.0);
    timers.Advance(1.0);
    EXPECT_EQ(timers.fired.size(), 1u);
}

TEST(TimerList, SkipNextSparesOneAdvanceOnly)
{
    RecordingTimers timers;
    timers.Set(1, 10.0, 0, true);
    timers.Advance(50.0);
    EXPECT_TRUE(timers.fired.empty());
    EXPECT_DOUBLE_EQ(timers.TimerEntries()[0].remainingMs, 10.0);
    EXPECT_FALSE(timers.TimerEntries()[0].skipNext);
    timers.Advance(50.0);
    EXPECT_EQ(timers.fired.size(), 1u);
}

TEST(TimerList, DueEntriesAreRemovedWithoutSkippingTheirNeighbours)
{
    // Two due entries in a row and one that is not: removing the first must
    // not make the walk jump over the second.
    RecordingTimers timers;
    timers.Set(1, 1.0, 0, false);
    timers.Set(2, 2.0, 0, false);
    timers.Set(3, 100.0, 0, false);
    timers.Set(4, 3.0, 0, false);
    timers.Advance(10.0);
    EXPECT_EQ(timers.fired, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {4, 0}}));
    ASSERT_EQ(timers.TimerEntries().size(), 1u);
    EXPECT_EQ(timers.TimerEntries()[0].id, 3);
    EXPECT_DOUBLE_EQ(timers.TimerEntries()[0].remainingMs, 90.0);
}

TEST(TimerList, RearmingFromOnTimerWithSkipKeepsTheFullDelay)
{
    // A repeating event re-arms itself with skipNext: the appended entry is
    // visited in the same walk but loses none of this frame's time.
    RecordingTimers timers;
    timers.reaction = [](RecordingTimers& self, int id, int param) {
        self.Set(id, 100.0, param + 1, true);
    };
    timers.Set(5, 10.0, 0, false);
    timers.Advance(20.0);
    ASSERT_EQ(timers.fired.size(), 1u);
    ASSERT_EQ(timers.TimerEntries().size(), 1u);
    EXPECT_DOUBLE_EQ(timers.TimerEntries()[0].remainingMs, 100.0);
    EXPECT_FALSE(timers.TimerEntries()[0].skipNext);
    EXPECT_EQ(timers.TimerEntries()[0].param, 1);
}

TEST(TimerList, EntryAddedDuringTheWalkIsVisitedInThatWalk)
{
    RecordingTimers timers;
    timers.reaction = [](RecordingTimers& self, int id, int) {
        if (id == 1) {
            self.Set(2, 0.0, 9, false);
        }
    };
    timers.Set(1, 0.0, 0, false);
    timers.Advance(1.0);
    EXPECT_EQ(timers.fired, (std::vector<std::pair<int, int>>{{1, 0}, {2, 9}}));
    EXPECT_TRUE(timers.TimerEntries().empty());
}

} // namespace
