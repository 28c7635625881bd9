/*
 * Turns frame time and the clock into the sky's and foliage's small motions. The twinkle and the
 * cloud drift keep state that their Advance methods step forward, while sway and fade are computed
 * afresh from the time passed in, so a skipped frame leaves no error in them.
 */
#include "scene/sky_motion.h"

#include "platform/crt_random.h"

#include <cmath>

namespace scene {

// The divisor is 1 to 10, so a 16 ms frame adds between 8 and 80.
void Twinkle::Advance(double frameMs) { phase += frameMs * 5.0 / static_cast<double>(crt::rand() % 10 + 1); }

std::array<unsigned, 4> Twinkle::CornerColours() const
{
    const double p = phase;
    const double levels[4] = {
        std::sin(0.015 * p) * std::sin(0.021 * p) * 55.0 + 200.0,
        std::sin(0.02 * (p + 100.0)) * std::sin(0.014 * (p + 100.0)) * 55.0 + 200.0,
        std::sin(0.021 * (p + 200.0)) * std::sin(0.015 * (p + 200.0)) * 55.0 + 200.0,
        std::sin(0.019 * (p + 300.0)) * std::sin(0.013 * (p + 300.0)) * 55.0 + 200.0,
    };
    std::array<unsigned, 4> colours{};
    for (int i = 0; i < 4; ++i) {
        // Truncated to at most 255, the level fits one byte, so the multiplication copies it into
        // three bytes without a carry.
        colours[static_cast<std::size_t>(i)] = static_cast<unsigned>(static_cast<int>(levels[i])) * 0x010101u;
    }
    return colours;
}

void CloudDrift::Advance(float speed, double frameMs)
{
    u += speed * static_cast<float>(frameMs) * 3e-6f;
    // Floor also wraps a negative speed's drift: -0.25 becomes 0.75.
    u -= std::floor(u);
}

float SwayAngle(const SwayingSprite& sprite, double timeMs)
{
    const double frequency = static_cast<double>(sprite.frequency);
    return static_cast<float>(sprite.amplitude * std::sin(frequency * (timeMs + sprite.phaseMs)));
}

std::array<LayerPoint, 4> SwayedCorners(const LayerRect& rect, float pivotX, float pivotY, float angle)
{
    const float cx = (rect.left + rect.right) * 0.5f;
    const float cy = (rect.top + rect.bottom) * 0.5f;
    const float hw = (rect.right - rect.left) * 0.5f;
    const float hh = (rect.bottom - rect.top) * 0.5f;
    const LayerPoint corners[4] = {{cx - hw, cy + hh}, {cx - hw, cy - hh}, {cx + hw, cy + hh}, {cx + hw, cy - hh}};
    // With angle at a quarter turn, a corner 10 right of the pivot lands at pivotY - 10.
    const float theta = -angle;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    std::array<LayerPoint, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[i].x - pivotX;
        const float dy = corners[i].y - pivotY;
        out[static_cast<std::size_t>(i)] = {pivotX + dx * c - dy * s, pivotY + dx * s + dy * c};
    }
    return out;
}

float FadeVolume(double elapsedMs) { return elapsedMs < 3000.0 ? static_cast<float>(elapsedMs / 3000.0) : 1.0f; }

} // namespace scene
