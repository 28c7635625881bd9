#include "scene/flock.h"

#include "platform/crt_random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using scene::FlightPath;
using scene::Flock;

TEST(Flock, StartingPointsLieAroundTheCentreAndPathsHaveAdvanced)
{
    crt::srand(42);
    Flock flock;
    ASSERT_EQ(flock.count, 4);
    for (int i = 0; i < 4; ++i) {
        const auto& path = *flock.paths[i];
        EXPECT_GE(path.t, 0.0f);
        EXPECT_LT(path.t, 1.0f);
        // After two advances P0 and P1 are random starting points, P2 and P3 new ones.
        for (int k = 0; k < 2; ++k) {
            const auto& p = path.controlPoints[k];
            EXPECT_LE(std::fabs(p.x - 0.0f), 50.0f);
            EXPECT_LE(std::fabs(p.z - 30.0f), 50.0f);
            EXPECT_GE(p.y, 0.0f);
            EXPECT_LT(p.y, 25.0f);
        }
    }
}

TEST(Flock, NewControlPointsFollowTheHeightRules)
{
    crt::srand(9);
    D3DVECTOR centre{0, 0, 30};
    FlightPath path(&centre);
    path.controlPoints = {D3DVECTOR{0, 10, 0}, D3DVECTOR{5, 10, 0}, D3DVECTOR{10, 10, 0}, D3DVECTOR{15, 10, 0}};
    int dives = 0;
    int mid = 0;
    for (int i = 0; i < 4000; ++i) {
        path.Advance();
        const D3DVECTOR& a = path.controlPoints[2];
        const D3DVECTOR& b = path.controlPoints[3];
        const float y = b.y;
        // Never below 5 unless it is a dive; never above 40.
        ASSERT_TRUE(y == 0.7f || (y >= 5.0f && y <= 40.0f)) << "height " << y;
        // Five units on horizontally from the previous point.
        ASSERT_NEAR(std::hypot(b.x - a.x, b.z - a.z), 5.0f, 1e-3);
        if (y == 0.7f) {
            ++dives;
        } else if (y > 5.0f && y < 15.0f) {
            ++mid;
        }
    }
    // A point between 5 and 15 dives one time in five.
    ASSERT_GT(dives + mid, 200);
    const double share = static_cast<double>(dives) / (dives + mid);
    EXPECT_NEAR(share, 0.2, 0.06);
}

TEST(Flock, PathsTurnBackTowardsTheCentre)
{
    crt::srand(17);
    Flock flock;
    auto& path = *flock.paths[0];
    float farthest = 0;
    for (int i = 0; i < 2000; ++i) {
        path.Advance();
        const auto& p = path.controlPoints[3];
        farthest = std::max(farthest, std::hypot(p.x - 0.0f, p.z - 30.0f));
    }
    EXPECT_LT(farthest, 120.0f) << "the flock should stay near its centre";
}

TEST(Flock, EvaluateGivesAnOrthonormalFrameAlongTheFlight)
{
    crt::srand(23);
    Flock flock;
    auto& path = *flock.paths[1];
    float previousT = path.t;
    for (int frame = 0; frame < 600; ++frame) {
        const D3DMATRIX m = path.Evaluate(16.67 * 2.5);
        const float lx = std::sqrt(m._11 * m._11 + m._12 * m._12 + m._13 * m._13);
        const float ly = std::sqrt(m._21 * m._21 + m._22 * m._22 + m._23 * m._23);
        const float lz = std::sqrt(m._31 * m._31 + m._32 * m._32 + m._33 * m._33);
        ASSERT_NEAR(lx, 1.0f, 1e-3);
        ASSERT_NEAR(ly, 1.0f, 1e-3);
        ASSERT_NEAR(lz, 1.0f, 1e-3);
        // The side axis is horizontal and the up axis points upwards.
        ASSERT_NEAR(m._32, 0.0f, 1e-4);
        ASSERT_GE(m._22, 0.0f);
        ASSERT_EQ(m._44, 1.0f);
        // t restarts at 0, not at the excess, when it passes 1.
        if (path.t < previousT) {
            ASSERT_EQ(path.t, 0.0f);
        }
        previousT = path.t;
    }
}

} // namespace
