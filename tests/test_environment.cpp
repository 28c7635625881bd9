// Every test program renders off screen and plays into SDL's silent output
// unless its environment says otherwise; linked into each one, so that a
// test binary run by hand behaves as it does under ctest.
#include <cstdlib>

namespace {
const bool kEnvironmentSet = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();
} // namespace
