// The moored boat of the wooded lake bumping against its post: when the
// next knock comes, which of the takes it is and how hard. The times are
// irregular (now and then a quick second bump as the boat swings back), so
// that an hour of them shows no rhythm. It draws from a generator of its
// own, not the run's, so that the flock's paths stay as they are.
#pragma once

#include <cstdint>

namespace scene {

class BoatKnocks {
public:
    static constexpr int kTakes = 3;

    explicit BoatKnocks(std::uint32_t seed) : state_(seed) {}

    struct Knock {
        int take;      // 0 .. kTakes - 1
        float volume;  // a voice's volume: 0 to -7 dB, a rebound -6 to -11 dB
    };
    // The knock that sounds now, then the wait until the next one.
    Knock Next();
    double DelayToNextMs();

private:
    // 0 .. 1, from a generator of the same kind as the run's.
    double Uniform();

    std::uint32_t state_;
    int lastTake_ = -1;
    bool rebound_ = false;
};

} // namespace scene
