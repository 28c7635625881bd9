#include "scene/shooting_stars.h"

#include "platform/crt_random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using scene::ShootingStarField;

TEST(ShootingStars, FirstStarIsBornOnTheFirstFrameWithItsRandomNumbersInOrder)
{
    crt::srand(11);
    const int countdown = crt::rand() % 2100 + 2100;
    const int direction = crt::rand() % 100;
    const int x = crt::rand() % 1024;
    crt::srand(11);

    ShootingStarField field;
    field.Update(16.0);
    ASSERT_EQ(field.Stars().size(), 1u);
    const auto& star = field.Stars()[0];
    EXPECT_DOUBLE_EQ(field.SpawnCountdown(), countdown);
    const float dx = (direction - 50) * 0.02f;
    const float len = std::sqrt(dx * dx + 0.09f);
    EXPECT_NEAR(star.direction.x, dx / len, 1e-6);
    EXPECT_NEAR(star.direction.y, 0.3f / len, 1e-6);
    EXPECT_GT(star.direction.y, 0.0f) << "shooting stars never move upwards";
    // The first point became a trail point on this frame and a new head was appended.
    ASSERT_EQ(star.points.size(), 2u);
    EXPECT_FLOAT_EQ(star.points[0].position.x, static_cast<float>(x));
    EXPECT_FLOAT_EQ(star.points[0].position.y, -30.0f);
    EXPECT_DOUBLE_EQ(star.points[0].time, 250.0 - 16.0);
    EXPECT_DOUBLE_EQ(star.points[1].time, 25.0);
    // The head moved on by 600 units per second.
    const float moved = std::hypot(star.points[1].position.x - star.points[0].position.x,
                                   star.points[1].position.y - star.points[0].position.y);
    EXPECT_NEAR(moved, 600.0f * 0.016f, 1e-3);
}

TEST(ShootingStars, TrailGrowsForOneSecondThenFadesAndTheStarIsRemoved)
{
    crt::srand(5);
    ShootingStarField field;
    field.Update(10.0);
    ASSERT_EQ(field.Stars().size(), 1u);
    std::size_t most = 0;
    double elapsed = 10.0;
    bool removed = false;
    while (elapsed < 2000.0) {
        field.Update(10.0);
        elapsed += 10.0;
        if (field.Stars().empty()) {
            removed = true;
            break;
        }
        const auto& star = field.Stars()[0];
        most = std::max(most, star.points.size());
        const auto vertices = field.VerticesOf(0);
        ASSERT_EQ(vertices.size(), star.points.size());
        if (star.life > 0.0) {
            EXPECT_EQ(vertices.back().colour, 0xFFFFFFFFu);
        }
        for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
            EXPECT_EQ(vertices[i].colour & 0x00FFFFFFu, 0x00FFFFFFu);
            EXPECT_LE(vertices[i].colour >> 24, 255u);
        }
    }
    ASSERT_TRUE(removed) << "the star must vanish once its trail has faded";
    // About one point per 25 ms while the trail lives 250 ms: some ten points at once.
    EXPECT_GE(most, 8u);
    EXPECT_LE(most, 14u);
    // It vanished about 250 ms after its growth ended.
    EXPECT_GT(elapsed, 1200.0);
    EXPECT_LT(elapsed, 1300.0);
}

TEST(ShootingStars, NextBirthComesAfterTheCountdown)
{
    crt::srand(2);
    ShootingStarField field;
    field.Update(1.0);
    const double countdown = field.SpawnCountdown();
    EXPECT_GE(countdown, 2100.0);
    EXPECT_LT(countdown, 4200.0);
    // Run to just before the next birth in 100 ms frames: only one star was born.
    double left = countdown;
    while (left - 100.0 >= 0.0) {
        field.Update(100.0);
        left -= 100.0;
        ASSERT_LE(field.Stars().size(), 1u);
    }
    field.Update(100.0);
    EXPECT_EQ(field.Stars().size(), 1u) << "the second star is born once the countdown passes 0";
}

} // namespace
