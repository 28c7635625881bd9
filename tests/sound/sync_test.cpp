// Events, waits, threads and thread-message queues of platform/sync.h, on
// which the sound thread's loop and its start and stop rest.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(SyncTest, AutoResetWakesOnceManualResetStaysSet)
{
    // The first argument chooses manual reset and the second the starting state, so both events
    // begin signalled and no other thread is needed to show how they differ.
    HANDLE automatic = CreateEvent(false, true);
    HANDLE manual = CreateEvent(true, true);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT) << "the wait reset it";
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    CloseHandle(automatic);
    CloseHandle(manual);
}

TEST(SyncTest, MultipleWaitReportsLowestSignalledThenMessages)
{
    // All three are auto-reset, so each successful wait below uses up the event it reports and
    // uncovers the next one.
    HANDLE events[3] = {CreateEvent(false, false), CreateEvent(false, false), CreateEvent(false, false)};
    // The queue has to exist before the post on the next lines, because posting to a thread
    // without one fails.
    EnsureThreadMessageQueue();
    DWORD self = GetCurrentThreadId();
    ASSERT_TRUE(PostThreadMessage(self, 0x500, 7, 8));
    SetEvent(events[2]);
    SetEvent(events[1]);
    // The message was posted first and event 2 was set before event 1, yet the answers are 1, 2
    // and then 3. Index order decides, not time, and the result equal to the handle count stands
    // for a waiting message.
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, false, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, false, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, false, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 3) << "the message";
    // The wait above reported the message without taking it out, so it is still queued here and
    // only the empty mask hides it.
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, false, 0, 0), WAIT_TIMEOUT) << "messages ignored without the mask";
    ThreadMessage m;
    ASSERT_TRUE(PeekThreadMessage(&m, true));
    EXPECT_EQ(m.message, 0x500u);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, 8);
    EXPECT_FALSE(PeekThreadMessage(&m, true));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 5, QS_POSTMESSAGE), WAIT_TIMEOUT);
    // Every slot holds a valid, unsignalled handle, so the failure can come only from the count.
    // The limit itself is already one too many.
    HANDLE tooMany[MAXIMUM_WAIT_OBJECTS] = {};
    for (HANDLE& h : tooMany) {
        h = events[0];
    }
    EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, tooMany, false, 0, 0), WAIT_FAILED);
    // With all three set, a wait for all could be met at once, so a failure must come from the
    // flag. Event 0 still being signalled afterwards shows that the refused call consumed nothing
    // from it.
    SetEvent(events[0]);
    SetEvent(events[1]);
    SetEvent(events[2]);
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, true, 0, 0), WAIT_FAILED) << "a wait for all is not offered";
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, false, 0, 0), WAIT_OBJECT_0) << "and took no signal";
    for (HANDLE e : events) {
        CloseHandle(e);
    }
}

// Shared by the test and its thread without a lock. The thread alone writes `received`, and the
// test reads it after the thread's handle is signalled.
struct QueueProbe {
    HANDLE ready = CreateEvent(true, false);
    std::vector<UINT> received;
};

// Creates the queue before setting `ready`, so whoever has seen `ready` can post without failing.
// Message 0 ends the loop, but it is recorded first and therefore counts in `received`.
unsigned DrainUntilQuit(void* argument)
{
    auto* probe = static_cast<QueueProbe*>(argument);
    EnsureThreadMessageQueue();
    SetEvent(probe->ready);
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, false, INFINITE, QS_POSTMESSAGE);
        ThreadMessage m;
        // One wake may stand for several posts, so the queue is emptied before waiting again.
        while (PeekThreadMessage(&m, true)) {
            probe->received.push_back(m.message);
            if (m.message == 0) {
                return 42;
            }
        }
    }
}

TEST(SyncTest, ThreadMessagesArriveInPostingOrderAndPostsFailWithoutAQueue)
{
    QueueProbe probe;
    DWORD id = 0;
    // Started suspended, which holds the thread before it can create its queue and makes the
    // failing post below certain rather than a race.
    HANDLE thread = BeginThread(&DrainUntilQuit, &probe, true, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_FALSE(PostThreadMessage(id, 1, 0, 0)) << "no queue before the thread has run";
    EXPECT_EQ(WaitForSingleObject(probe.ready, 20), WAIT_TIMEOUT) << "held while suspended";
    // The result is the suspend count before the call, so 1 means that this call set the thread
    // running.
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(probe.ready, 5000), WAIT_OBJECT_0);
    for (UINT m = 1; m <= 200; ++m) {
        ASSERT_TRUE(PostThreadMessage(id, m, 0, 0));
    }
    ASSERT_TRUE(PostThreadMessage(id, 0, 0, 0));
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // The 200 numbered messages plus the closing 0.
    ASSERT_EQ(probe.received.size(), 201u);
    for (UINT m = 1; m <= 200; ++m) {
        ASSERT_EQ(probe.received[m - 1], m);
    }
    EXPECT_FALSE(PostThreadMessage(id, 1, 0, 0)) << "an ended thread takes no posts";
    CloseHandle(thread);
    CloseHandle(probe.ready);
}

// The event is auto-reset, so one signal releases one thread. The counter is atomic because both
// threads may add to it while the test polls it.
struct TwoWaiters {
    HANDLE event = CreateEvent(false, false);
    std::atomic<int> woken{0};
};

unsigned WaitOnce(void* argument)
{
    auto* waiters = static_cast<TwoWaiters*>(argument);
    if (WaitForSingleObject(waiters->event, INFINITE) == WAIT_OBJECT_0) {
        waiters->woken.fetch_add(1);
    }
    return 0;
}

TEST(SyncTest, AnAutoResetSignalWakesOneSleepingWaiterAndATimedWaitEnds)
{
    TwoWaiters waiters;
    HANDLE threads[2] = {BeginThread(&WaitOnce, &waiters, false, nullptr),
                         BeginThread(&WaitOnce, &waiters, false, nullptr)};
    ASSERT_NE(threads[0], nullptr);
    ASSERT_NE(threads[1], nullptr);
    // It does not matter whether a thread is already waiting: the event stays set until a wait
    // takes it.
    SetEvent(waiters.event);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waiters.woken.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(waiters.woken.load(), 1);
    // A signal that woke both would show here on any ordinary schedule.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(waiters.woken.load(), 1) << "one signal, one waiter";
    EXPECT_EQ(WaitForSingleObject(waiters.event, 0), WAIT_TIMEOUT) << "the woken wait took the signal";
    // The second signal frees the remaining thread. Both thread handles are waited for before the
    // count is read, so neither increment can still be pending.
    SetEvent(waiters.event);
    HANDLE first[1] = {threads[0]};
    EXPECT_EQ(MsgWaitForMultipleObjects(1, first, false, 10000, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(threads[1], 10000), WAIT_OBJECT_0);
    EXPECT_EQ(waiters.woken.load(), 2);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(waiters.event, 30), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30)) << "ended before its time";
    for (HANDLE thread : threads) {
        EXPECT_TRUE(CloseHandle(thread));
    }
    CloseHandle(waiters.event);
}

} // namespace
