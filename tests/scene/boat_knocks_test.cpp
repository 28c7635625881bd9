// The boat's knocks over an hour: irregular times with no period an hour
// reveals, varied takes and levels.
#include "scene/boat_knocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Hour {
    std::vector<double> onsetsMs;
    std::vector<scene::BoatKnocks::Knock> knocks;
};

Hour AnHourOf(std::uint32_t seed)
{
    scene::BoatKnocks boat(seed);
    Hour hour;
    for (double t = boat.DelayToNextMs(); t < 3600000.0; t += boat.DelayToNextMs()) {
        hour.onsetsMs.push_back(t);
        hour.knocks.push_back(boat.Next());
    }
    return hour;
}

// The largest share of onsets that another onset follows after the same
// lag (within 30 ms), over every lag from 0.3 s to 10 minutes. A train that
// repeats every P seconds gives 1 at P.
double MostRepeatedLag(const std::vector<double>& onsets, double* atLagMs)
{
    double best = 0;
    for (double lag = 300.0; lag <= 600000.0; lag += 20.0) {
        int followed = 0, counted = 0;
        for (double t : onsets) {
            if (t + lag > onsets.back()) {
                break;
            }
            ++counted;
            auto it = std::lower_bound(onsets.begin(), onsets.end(), t + lag - 30.0);
            followed += it != onsets.end() && *it <= t + lag + 30.0 ? 1 : 0;
        }
        const double share = counted > 20 ? static_cast<double>(followed) / counted : 0.0;
        if (share > best) {
            best = share;
            *atLagMs = lag;
        }
    }
    return best;
}

TEST(BoatKnocks, AnHourOfKnocksHasNoPeriod)
{
    // The measure itself: knocks that come round with a 26 s loop, as they
    // once did, repeat at its length.
    std::vector<double> looped;
    for (double loop = 0; loop < 3600000.0; loop += 26000.0) {
        for (double at : {3100.0, 9800.0, 15200.0, 21900.0}) {
            looped.push_back(loop + at);
        }
    }
    double lag = 0;
    EXPECT_GT(MostRepeatedLag(looped, &lag), 0.95);
    EXPECT_NEAR(lag, 26000.0, 40.0);

    for (std::uint32_t seed : {1u, 3u, 20261219u}) {
        SCOPED_TRACE(seed);
        const Hour hour = AnHourOf(seed);
        // Now and then, not a constant patter: a few hundred an hour.
        EXPECT_GT(hour.onsetsMs.size(), 150u);
        EXPECT_LT(hour.onsetsMs.size(), 500u);
        const double share = MostRepeatedLag(hour.onsetsMs, &lag);
        EXPECT_LT(share, 0.1) << "a share of " << share << " of the knocks repeat after " << lag / 1000 << " s";
        // The waits themselves vary widely, and two knocks never run together.
        std::vector<double> waits;
        for (std::size_t i = 1; i < hour.onsetsMs.size(); ++i) {
            waits.push_back(hour.onsetsMs[i] - hour.onsetsMs[i - 1]);
        }
        EXPECT_GE(*std::min_element(waits.begin(), waits.end()), 300.0);
        std::sort(waits.begin(), waits.end());
        EXPECT_GT(waits[waits.size() * 9 / 10], 1.6 * waits[waits.size() / 2]) << "the long waits are not much longer";
        EXPECT_LT(waits[waits.size() / 10], 0.5 * waits[waits.size() / 2]) << "the short waits are not much shorter";
    }
}

TEST(BoatKnocks, TakesAndLevelsVary)
{
    const Hour hour = AnHourOf(7);
    ASSERT_GT(hour.knocks.size(), 100u);
    int uses[scene::BoatKnocks::kTakes] = {};
    double quietest = 1, loudest = 0;
    for (std::size_t i = 0; i < hour.knocks.size(); ++i) {
        const auto& k = hour.knocks[i];
        ASSERT_GE(k.take, 0);
        ASSERT_LT(k.take, scene::BoatKnocks::kTakes);
        ++uses[k.take];
        if (i > 0) {
            EXPECT_NE(k.take, hour.knocks[i - 1].take) << "the same take twice running at knock " << i;
        }
        quietest = std::min(quietest, static_cast<double>(k.volume));
        loudest = std::max(loudest, static_cast<double>(k.volume));
    }
    for (int use : uses) {
        EXPECT_GT(use, static_cast<int>(hour.knocks.size()) / 6) << "a take seldom heard";
    }
    EXPECT_LE(loudest, 1.0);
    EXPECT_GT(loudest, 0.9);
    EXPECT_LT(quietest, 0.7) << "the knocks should range in level";
    EXPECT_GT(quietest, 0.4) << "a knock too faint to hear";
}

} // namespace
