// Thread priorities, as SetThreadPriority sets them. Linux keeps a nice value
// per thread; the Win32 levels map onto it (idle is nice 19, the lowest).
// Raising a priority above normal needs privileges and then fails, and so
// does going back up after lowering, as Linux allows only the way down.
// A thread started later with std::thread inherits the nice value of the
// thread that starts it; one begun with BeginThread starts at the process's
// normal level, as on Windows (platform/thread_starter.h).
#pragma once

#include "platform/sync.h"
#include "platform/win_types.h"

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// The pseudo handle of the calling thread; it needs no closing.
HANDLE GetCurrentThread();
// Only the calling thread's pseudo handle is accepted. FALSE for another
// handle, an unknown level or a change the system refuses.
BOOL SetThreadPriority(HANDLE thread, int priority);
// The Win32 level nearest to the calling thread's nice value, or
// THREAD_PRIORITY_ERROR_RETURN for another handle.
int GetThreadPriority(HANDLE thread);
