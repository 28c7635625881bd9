// How long SetEvent takes on a real-time thread (as SDL's audio callback
// sets notification events) while an idle-priority thread (the saver's main
// thread) posts, peeks and asks for its identifier as fast as it can, beside
// the same with the idle thread quiet. Prints `key: value` lines.
#include "platform/sync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

using Clock = std::chrono::steady_clock;

// Times are in microseconds; they stay zero when no sample was taken.
struct Figures {
    double meanUs = 0;
    double p99Us = 0;
    double worstUs = 0;
};

// Takes the array of two events: the first one merely wakes the thread, which then waits again,
// and the second one ends it.
unsigned WaitForEvents(void* argument)
{
    HANDLE* events = static_cast<HANDLE*>(argument);
    for (;;) {
        if (MsgWaitForMultipleObjects(2, events, false, INFINITE, 0) == WAIT_OBJECT_0 + 1) {
            return 0;
        }
    }
}

unsigned DrainMessages(void* argument)
{
    auto* stop = static_cast<std::atomic<bool>*>(argument);
    EnsureThreadMessageQueue();
    while (!*stop) {
        // The timeout of 5 ms bounds how long a raised stop flag can go unnoticed when no message
        // arrives.
        MsgWaitForMultipleObjects(0, nullptr, false, 5, QS_POSTMESSAGE);
        ThreadMessage m;
        // One wake-up may stand for several posted messages, so the queue is emptied before the
        // next wait.
        while (PeekThreadMessage(&m, true)) {
        }
    }
    return 0;
}

// SetEvent timings over `seconds`, one every 200 us, with the busy idle
// thread running when `busy`.
Figures Measure(double seconds, bool busy)
{
    HANDLE events[2] = {CreateEvent(false, false), CreateEvent(true, false)};
    // Both threads are handed pointers to locals of this function, so it must not return before
    // the two waits below have seen them end.
    HANDLE waiter = BeginThread(&WaitForEvents, events, false, nullptr);
    std::atomic<bool> stop{false};
    DWORD drainId = 0;
    HANDLE drain = BeginThread(&DrainMessages, &stop, false, &drainId);
    std::thread idle;
    if (busy) {
        idle = std::thread([&] {
            sched_param none{};
            // Process 0 means the calling thread on Linux, so the measuring thread keeps its own
            // scheduling. SCHED_IDLE requires the priority of zero.
            sched_setscheduler(0, SCHED_IDLE, &none);
            while (!stop) {
                PostThreadMessage(drainId, 0x400, 0, 0);
                GetCurrentThreadId();
                ThreadMessage m;
                PeekThreadMessage(&m, true);
            }
        });
    }
    std::vector<double> times;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        const Clock::time_point before = Clock::now();
        SetEvent(events[0]);
        // The clock is read before push_back runs, so a reallocation of the vector is not part of
        // the sample.
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
        // With this pause a run of 2 seconds yields at most about 10000 samples.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The posting thread is joined while the drain thread's handle is still open, and the waiter
    // gets its own signal since it does not look at the flag. Handles are closed last, after
    // nobody waits on them.
    stop = true;
    if (idle.joinable()) {
        idle.join();
    }
    SetEvent(events[1]);
    WaitForSingleObject(waiter, INFINITE);
    WaitForSingleObject(drain, INFINITE);
    CloseHandle(waiter);
    CloseHandle(drain);
    CloseHandle(events[0]);
    CloseHandle(events[1]);

    Figures f;
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) {
        sum += t;
    }
    f.meanUs = times.empty() ? 0 : sum / static_cast<double>(times.size());
    // Relies on the sort above. With 10000 samples this is index 9900, and with a single one index
    // 0, so it stays inside the vector.
    f.p99Us = times.empty() ? 0 : times[times.size() * 99 / 100];
    f.worstUs = times.empty() ? 0 : times.back();
    return f;
}

} // namespace

int main()
{
    const Figures quiet = Measure(2.0, false);
    const Figures busy = Measure(2.0, true);
    std::printf("set_event_mean_us_quiet: %.2f\n", quiet.meanUs);
    std::printf("set_event_p99_us_quiet: %.2f\n", quiet.p99Us);
    std::printf("set_event_worst_us_quiet: %.1f\n", quiet.worstUs);
    std::printf("set_event_mean_us_busy_idle_thread: %.2f\n", busy.meanUs);
    std::printf("set_event_p99_us_busy_idle_thread: %.2f\n", busy.p99Us);
    std::printf("set_event_worst_us_busy_idle_thread: %.1f\n", busy.worstUs);
    return 0;
}
