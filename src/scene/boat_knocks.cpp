#include "scene/boat_knocks.h"

namespace scene {

double BoatKnocks::Uniform()
{
    state_ = state_ * 214013u + 2531011u;
    return static_cast<double>((state_ >> 16) & 0x7FFF) / 32768.0;
}

BoatKnocks::Knock BoatKnocks::Next()
{
    // Never the same take twice running; a rebound is the softer bump.
    int take = static_cast<int>(Uniform() * kTakes);
    if (take == lastTake_) {
        take = (take + 1 + static_cast<int>(Uniform() * (kTakes - 1))) % kTakes;
    }
    lastTake_ = take;
    const double db = rebound_ ? -11.0 + 5.0 * Uniform() : -7.0 + 7.0 * Uniform();
    // A voice's volume v plays at 50 (sqrt(v) - 1) dB.
    const double root = 1.0 + db / 50.0;
    return {take, static_cast<float>(root * root)};
}

double BoatKnocks::DelayToNextMs()
{
    // One knock in five is followed by the boat swinging back against the
    // post within a second; otherwise the water leaves it be for 4 to 24
    // seconds, most often for about ten.
    rebound_ = !rebound_ && Uniform() < 0.2;
    if (rebound_) {
        return 350.0 + 700.0 * Uniform();
    }
    const double u = Uniform();
    return 4000.0 + 20000.0 * u * u * (1.5 - 0.5 * u);
}

} // namespace scene
