// The frame time of the scene's random and stepwise motions (the timers,
// shooting stars, twinkling and flight) is dealt out in ticks of 1/60 s:
// each of them draws its random numbers and drops its trail points per
// tick, so a picture depends on the clock, not on how many frames a second
// drew it. At 60 frames a second a frame is one tick, as the scene was made for.
#pragma once

namespace scene {

class MotionTicks {
public:
    static constexpr double kTickMs = 1000.0 / 60.0;

    // The whole ticks that a frame of frameMs completes; the rest is carried
    // to the next frame. The carry starts at half a tick, so that frames
    // that only jitter about one tick each always make exactly one.
    int Take(double frameMs)
    {
        if (!(frameMs > 0.0)) {
            return 0;
        }
        carryMs_ += frameMs;
        const int ticks = static_cast<int>(carryMs_ / kTickMs);
        carryMs_ -= ticks * kTickMs;
        return ticks;
    }

    double CarryMs() const { return carryMs_; }

private:
    double carryMs_ = kTickMs / 2.0;
};

} // namespace scene
