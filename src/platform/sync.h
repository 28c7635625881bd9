// Events, waits, threads and per-thread posted-message queues: the stand-in
// for CreateEventA, SetEvent, WaitForSingleObject, MsgWaitForMultipleObjects,
// _beginthreadex, PostThreadMessage and PeekMessage on thread messages.
//
// Every object here is a HANDLE; CloseHandle frees it. Semantics follow
// Win32 where callers depend on them: an auto-reset event wakes exactly one
// waiter and is reset by that wait; a thread handle is signalled when the
// thread function has returned; a thread's message queue exists from its
// first call of a queue or wait function until it ends, and posting to a
// thread without a queue fails.
//
// These queues carry thread messages only. Window messages and the main
// thread's window loop live in platform/window.h and never pass through here.
#pragma once

#include "platform/win_types.h"

#include <vector>

struct SyncObject;
using HANDLE = SyncObject*;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
// Largest handle count of one multiple-object wait.
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// Wake mask of MsgWaitForMultipleObjects: a posted message is in the queue.
constexpr DWORD QS_POSTMESSAGE = 0x0008;

// A new unnamed event, or null when out of resources.
HANDLE CreateEvent(bool manualReset, bool initialState);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Frees an event or a thread handle. Closing the handle of a thread that
// still runs lets it run on to its end; closing one that has ended joins it.
BOOL CloseHandle(HANDLE object);

// WAIT_OBJECT_0 when signalled (an auto-reset event is reset by the wait),
// WAIT_TIMEOUT after timeoutMs (INFINITE waits for ever), WAIT_FAILED for a
// null handle.
DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs);
// Waits for any one of count handles, or for a posted message in the calling
// thread's queue when wakeMask has QS_POSTMESSAGE. WAIT_OBJECT_0 + i for the
// lowest signalled index i, WAIT_OBJECT_0 + count for a message, WAIT_TIMEOUT,
// or WAIT_FAILED for a bad argument (more than MAXIMUM_WAIT_OBJECTS - 1
// handles, a null handle, or waitAll: only a wait for any one is offered).
// Creates the calling thread's queue.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs, DWORD wakeMask);

// Threads. The thread function's result is kept for GetExitCodeThread.
using ThreadProc = unsigned (*)(void* argument);
// Starts a thread (held before its first instruction when suspended, until
// ResumeThread). Returns its handle and stores its identifier, or null.
HANDLE BeginThread(ThreadProc proc, void* argument, bool suspended, DWORD* threadIdOut);
// Releases a suspended thread; 1 when it was suspended, 0 otherwise,
// 0xFFFFFFFF for a handle that is not a thread.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// The calling thread's identifier: never 0, never reused within a process.
DWORD GetCurrentThreadId();

// One posted thread message.
struct ThreadMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Appends a message to the queue of the thread with this identifier. FALSE
// when that thread has no queue (not created yet, or the thread has ended);
// the caller then still owns whatever the parameters point to.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Takes (remove) or copies the oldest message of the calling thread's queue.
// FALSE when it is empty. Creates the calling thread's queue.
BOOL PeekThreadMessage(ThreadMessage* message, bool remove);
// Creates the calling thread's queue if it has none.
void EnsureThreadMessageQueue();
// Ends the calling thread's queue: later posts to it fail. Returns the
// messages that were still queued, oldest first, so that the caller can
// free what they carry.
std::vector<ThreadMessage> CloseThreadMessageQueue();
