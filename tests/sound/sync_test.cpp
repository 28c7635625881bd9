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
    HANDLE events[3] = {CreateEvent(false, false), CreateEvent(false, false), CreateEvent(false, false)};
    EnsureThreadMessageQueue();
    DWORD self = GetCurrentThreadId();
    ASSERT_TRUE(PostThreadMessage(self, 0x500, 7, 8));
    SetEvent(events[2]);
    SetEvent(events[1]);
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, false, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, false, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, false, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 3) << "the message";
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, false, 0, 0), WAIT_TIMEOUT) << "messages ignored without the mask";
    ThreadMessage m;
    ASSERT_TRUE(PeekThreadMessage(&m, true));
    EXPECT_EQ(m.message, 0x500u);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, 8);
    EXPECT_FALSE(PeekThreadMessage(&m, true));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 5, QS_POSTMESSAGE), WAIT_TIMEOUT);
    HANDLE tooMany[MAXIMUM_WAIT_OBJECTS] = {};
    for (HANDLE& h : tooMany) {
        h = events[0];
    }
    EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, tooMany, false, 0, 0), WAIT_FAILED);
    for (HANDLE e : events) {
        CloseHandle(e);
    }
}

struct QueueProbe {
    HANDLE ready = CreateEvent(true, false);
    std::vector<UINT> received;
};

unsigned DrainUntilQuit(void* argument)
{
    auto* probe = static_cast<QueueProbe*>(argument);
    EnsureThreadMessageQueue();
    SetEvent(probe->ready);
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, false, INFINITE, QS_POSTMESSAGE);
        ThreadMessage m;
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
    HANDLE thread = BeginThread(&DrainUntilQuit, &probe, true, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_FALSE(PostThreadMessage(id, 1, 0, 0)) << "no queue before the thread has run";
    EXPECT_EQ(WaitForSingleObject(probe.ready, 20), WAIT_TIMEOUT) << "held while suspended";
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
    ASSERT_EQ(probe.received.size(), 201u);
    for (UINT m = 1; m <= 200; ++m) {
        ASSERT_EQ(probe.received[m - 1], m);
    }
    EXPECT_FALSE(PostThreadMessage(id, 1, 0, 0)) << "an ended thread takes no posts";
    CloseHandle(thread);
    CloseHandle(probe.ready);
}

unsigned WaitOnEvent(void* argument)
{
    HANDLE* events = static_cast<HANDLE*>(argument);
    WaitForSingleObject(events[0], INFINITE);
    // Handling the signal takes a while; the idle queries must wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SetEvent(events[2]);
    WaitForSingleObject(events[0], INFINITE);
    return 0;
}

TEST(SyncTest, IdleAndHandledQueriesFollowTheWaitingThread)
{
    HANDLE events[3] = {CreateEvent(false, false), CreateEvent(false, false), CreateEvent(true, false)};
    DWORD id = 0;
    HANDLE thread = BeginThread(&WaitOnEvent, events, false, &id);
    ASSERT_TRUE(WaitUntilThreadIdle(id, 5000));
    SetEvent(events[0]);
    ASSERT_TRUE(WaitUntilHandled(events, 1, 5000));
    EXPECT_EQ(WaitForSingleObject(events[2], 0), WAIT_OBJECT_0) << "handled means the handler ran to its next wait";
    EXPECT_FALSE(WaitUntilThreadIdle(12345678, 10)) << "no such thread";
    SetEvent(events[0]);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
    for (HANDLE e : events) {
        CloseHandle(e);
    }
}

struct CountingHandler {
    HANDLE event = CreateEvent(false, false);
    std::atomic<int> handled{0};
    int rounds = 0;
};

unsigned CountSignals(void* argument)
{
    auto* handler = static_cast<CountingHandler*>(argument);
    for (int i = 0; i < handler->rounds; ++i) {
        WaitForSingleObject(handler->event, INFINITE);
        handler->handled.fetch_add(1);
    }
    return 0;
}

TEST(SyncTest, HandledNeverReportsASignalTakenButNotYetHandled)
{
    // The wait takes an auto-reset signal before it records what woke it; a
    // query looking in between saw a waiting thread and no signal, and a
    // clock driver then mixed on past a refill that had not happened.
    CountingHandler handler;
    handler.rounds = 3000;
    DWORD id = 0;
    HANDLE thread = BeginThread(&CountSignals, &handler, false, &id);
    for (int i = 1; i <= handler.rounds; ++i) {
        ASSERT_TRUE(WaitUntilThreadIdle(id, 5000));
        SetEvent(handler.event);
        ASSERT_TRUE(WaitUntilHandled(&handler.event, 1, 5000));
        ASSERT_EQ(handler.handled.load(), i) << "round " << i;
    }
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(handler.event);
}

struct CloseProbe {
    HANDLE event = CreateEvent(false, false);
    HANDLE closed = CreateEvent(true, false);
    HANDLE finish = CreateEvent(true, false);
};

unsigned WaitThenClose(void* argument)
{
    auto* probe = static_cast<CloseProbe*>(argument);
    WaitForSingleObject(probe->event, INFINITE);
    CloseHandle(probe->event);
    SetEvent(probe->closed);
    // Runs on without waiting for a while, as a main thread does after it
    // waited for a request.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    WaitForSingleObject(probe->finish, INFINITE);
    return 0;
}

TEST(SyncTest, AClosedHandleCountsAsHandled)
{
    CloseProbe probe;
    HANDLE watched = probe.event;
    DWORD id = 0;
    HANDLE thread = BeginThread(&WaitThenClose, &probe, false, &id);
    ASSERT_TRUE(WaitUntilThreadIdle(id, 5000));
    SetEvent(watched);
    ASSERT_EQ(WaitForSingleObject(probe.closed, 5000), WAIT_OBJECT_0);
    // The thread is busy, but what woke it is gone: a clock driver must not
    // wait for it (a new event at the same address would stall it).
    EXPECT_TRUE(WaitUntilHandled(&watched, 1, 100));
    SetEvent(probe.finish);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(probe.closed);
    CloseHandle(probe.finish);
}

} // namespace
