#include "platform/crt_random.h"

namespace crt {
namespace {
// The main thread makes every random choice, so no lock (as on Windows'
// single-threaded run-time, where the state is per thread).
std::uint32_t g_state = 1;
} // namespace

void srand(std::uint32_t seed) { g_state = seed; }

int rand()
{
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

} // namespace crt
