#include "platform/thread_priority.h"

#include "platform/thread_starter.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// Windows' pseudo handle of the current thread is (HANDLE)-2.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

struct Level {
    int priority;
    int nice;
};
constexpr Level kLevels[] = {
    {THREAD_PRIORITY_IDLE, 19},   {THREAD_PRIORITY_LOWEST, 10}, {THREAD_PRIORITY_BELOW_NORMAL, 5},
    {THREAD_PRIORITY_NORMAL, 0},  {THREAD_PRIORITY_ABOVE_NORMAL, -5}, {THREAD_PRIORITY_HIGHEST, -10},
    {THREAD_PRIORITY_TIME_CRITICAL, -20},
};

id_t CurrentThreadId() { return static_cast<id_t>(syscall(SYS_gettid)); }

} // namespace

HANDLE GetCurrentThread() { return kCurrentThread; }

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    if (thread != kCurrentThread) {
        return FALSE;
    }
    for (const Level& level : kLevels) {
        if (level.priority == priority) {
            if (level.nice > getpriority(PRIO_PROCESS, CurrentThreadId())) {
                // Before the first way down: threads begun later still start
                // at the normal level, as on Windows.
                platform::PrepareNormalPriorityStarter();
            }
            // PRIO_PROCESS with a thread id sets that one thread on Linux.
            return setpriority(PRIO_PROCESS, CurrentThreadId(), level.nice) == 0 ? TRUE : FALSE;
        }
    }
    return FALSE;
}

int GetThreadPriority(HANDLE thread)
{
    if (thread != kCurrentThread) {
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, CurrentThreadId());
    if (nice == -1 && errno != 0) {
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    int best = THREAD_PRIORITY_NORMAL;
    int bestDistance = 1000;
    for (const Level& level : kLevels) {
        const int distance = level.nice > nice ? level.nice - nice : nice - level.nice;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = level.priority;
        }
    }
    return best;
}
