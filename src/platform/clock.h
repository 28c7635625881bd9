// The system clocks: a monotonic high-resolution counter and a millisecond
// tick count, as QueryPerformanceCounter and GetTickCount provide them.
#pragma once

#include "platform/win_types.h"

#include <cstdint>

// Counts per second of QueryPerformanceCounter; never 0 on Linux.
std::int64_t QueryPerformanceFrequency();
// Monotonic counter reading in counts (nanoseconds on Linux).
std::int64_t QueryPerformanceCounter();
// Milliseconds since the system started, wrapping at 2^32 as on Windows.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
