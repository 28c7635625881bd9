/*
 * Both the counter and the tick count come from one monotonic clock, so changes to the wall clock
 * don't move them.
 */
#include "platform/clock.h"

#include <ctime>
#include <thread>

namespace {
std::int64_t MonotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, so the product is computed in 64 bits.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

std::int64_t QueryPerformanceFrequency() { return 1000000000; }

std::int64_t QueryPerformanceCounter() { return MonotonicNanoseconds(); }

DWORD GetTickCount()
{
    // CLOCK_MONOTONIC counts from boot on Linux, like the Windows tick count.
    return static_cast<DWORD>(static_cast<std::uint64_t>(MonotonicNanoseconds() / 1000000));
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
