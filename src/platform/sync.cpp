#include "platform/sync.h"

#include "platform/thread_starter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

// Each waitable object has a lock of its own, and each thread a wake-up of
// its own: setting an event takes only that event's lock and pokes the
// threads waiting on it. SDL's real-time audio callback sets notification
// events; it must never queue behind the idle-priority main thread, which
// posts messages and asks for thread identifiers several times a frame and
// would hold a shared lock at the moment the scheduler puts it aside.
//
// Lock order (outer first): the thread registry; a thread's queue or a wait
// point; a waiter. No lock is held while a thread sleeps but its waiter's own.

namespace {

// One per thread: where its waits sleep and what wakes them.
struct Waiter {
    std::mutex mutex;
    std::condition_variable wake;
    bool poked = false;

    void Poke()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            poked = true;
        }
        wake.notify_one();
    }
};

// What a wait can sleep on: an event, or the end of a thread.
struct WaitPoint {
    std::mutex mutex;
    bool signaled = false;
    bool manualReset = true;
    std::vector<Waiter*> waiters;

    // Sets the point and wakes every thread that waits on it.
    void Signal()
    {
        std::lock_guard<std::mutex> lock(mutex);
        signaled = true;
        for (Waiter* waiter : waiters) {
            waiter->Poke();
        }
    }
};

struct ThreadControl {
    std::thread thread;
    DWORD id = 0;
    ThreadProc proc = nullptr;
    void* argument = nullptr;
    std::mutex startMutex;
    std::condition_variable started;
    bool suspended = false;
    std::atomic<bool> finished{false};
    DWORD exitCode = 0;
    WaitPoint end;  // signalled when the thread function has returned
};

enum class ObjectKind { Event, Thread };

} // namespace

struct SyncObject {
    ObjectKind kind = ObjectKind::Event;
    WaitPoint event;                         // events only
    std::shared_ptr<ThreadControl> control;  // threads only

    WaitPoint& Point() { return kind == ObjectKind::Thread ? control->end : event; }
};

namespace {

struct ThreadState {
    DWORD id = 0;
    Waiter waiter;

    // The posted-message queue.
    std::mutex queueMutex;
    bool hasQueue = false;
    bool watchingQueue = false;  // a wait of this thread wakes on a post
    std::deque<ThreadMessage> queue;
};

// The threads by identifier, for posts. Never destroyed: threads may still
// end after static destruction began.
struct Registry {
    std::mutex mutex;
    std::unordered_map<DWORD, ThreadState*> threads;
};

Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

std::atomic<DWORD> nextThreadId{1};
thread_local DWORD currentThreadId = 0;

DWORD CurrentId()
{
    if (currentThreadId == 0) {
        currentThreadId = nextThreadId.fetch_add(1);
    }
    return currentThreadId;
}

// Removes the thread's record when the thread ends.
struct StateHolder {
    std::unique_ptr<ThreadState> state;
    ~StateHolder()
    {
        if (state) {
            Registry& r = registry();
            std::lock_guard<std::mutex> lock(r.mutex);
            r.threads.erase(state->id);
        }
    }
};
thread_local StateHolder holder;

// The calling thread's record, made on first use.
ThreadState& CurrentState()
{
    if (!holder.state) {
        auto state = std::make_unique<ThreadState>();
        state->id = CurrentId();
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.threads[state->id] = state.get();
        holder.state = std::move(state);
    }
    return *holder.state;
}

using Clock = std::chrono::steady_clock;

// Takes the object's signal when it is set (an auto-reset event is reset by
// the take); adds `waiter` to its list when it is not and a waiter is given.
bool TakeOrWatch(SyncObject* object, Waiter* waiter)
{
    WaitPoint& point = object->Point();
    std::lock_guard<std::mutex> lock(point.mutex);
    if (point.signaled) {
        if (!point.manualReset) {
            point.signaled = false;
        }
        return true;
    }
    if (waiter != nullptr) {
        point.waiters.push_back(waiter);
    }
    return false;
}

void Unwatch(SyncObject* object, Waiter* waiter)
{
    WaitPoint& point = object->Point();
    std::lock_guard<std::mutex> lock(point.mutex);
    auto found = std::find(point.waiters.begin(), point.waiters.end(), waiter);
    if (found != point.waiters.end()) {
        point.waiters.erase(found);
    }
}

void ThreadMain(std::shared_ptr<ThreadControl> control)
{
    currentThreadId = control->id;
    {
        std::unique_lock<std::mutex> lock(control->startMutex);
        control->started.wait(lock, [&] { return !control->suspended; });
    }
    const DWORD code = control->proc(control->argument);
    // The queue ends before the handle is signalled: a thread that has been
    // seen to end accepts no more posts.
    if (holder.state) {
        std::lock_guard<std::mutex> lock(holder.state->queueMutex);
        holder.state->hasQueue = false;
    }
    control->exitCode = code;
    control->finished = true;
    control->end.Signal();
}

} // namespace

HANDLE CreateEvent(bool manualReset, bool initialState)
{
    auto* event = new SyncObject;
    event->kind = ObjectKind::Event;
    event->event.manualReset = manualReset;
    event->event.signaled = initialState;
    return event;
}

BOOL SetEvent(HANDLE event)
{
    if (event == nullptr || event->kind != ObjectKind::Event) {
        return FALSE;
    }
    event->event.Signal();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    if (event == nullptr || event->kind != ObjectKind::Event) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(event->event.mutex);
    event->event.signaled = false;
    return TRUE;
}

BOOL CloseHandle(HANDLE object)
{
    if (object == nullptr) {
        return FALSE;
    }
    if (object->kind == ObjectKind::Thread) {
        std::shared_ptr<ThreadControl> control = object->control;
        if (control->finished) {
            control->thread.join();
        } else {
            {
                // A thread closed while still held would never run to its end.
                std::lock_guard<std::mutex> lock(control->startMutex);
                control->suspended = false;
            }
            control->started.notify_all();
            control->thread.detach();
        }
    }
    delete object;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs)
{
    return object == nullptr ? WAIT_FAILED : MsgWaitForMultipleObjects(1, &object, false, timeoutMs, 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs, DWORD wakeMask)
{
    // Waiting for all handles at once is not offered: nothing here needs it.
    if (waitAll || count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
        return WAIT_FAILED;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (handles[i] == nullptr) {
            return WAIT_FAILED;
        }
    }
    ThreadState& self = CurrentState();
    const bool onMessage = (wakeMask & QS_POSTMESSAGE) != 0;
    const bool forever = timeoutMs == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(self.waiter.mutex);
            self.waiter.poked = false;
        }
        // Look at every handle in order, watching the ones not yet set, so
        // that a signal after the look still wakes this wait.
        DWORD watched = 0;
        DWORD result = WAIT_TIMEOUT;
        bool done = false;
        for (; watched < count; ++watched) {
            if (TakeOrWatch(handles[watched], &self.waiter)) {
                result = WAIT_OBJECT_0 + watched;
                done = true;
                break;
            }
        }
        if (!done && onMessage) {
            std::lock_guard<std::mutex> lock(self.queueMutex);
            self.hasQueue = true;
            if (!self.queue.empty()) {
                result = WAIT_OBJECT_0 + count;
                done = true;
            } else {
                self.watchingQueue = true;
            }
        }
        bool timedOut = false;
        if (!done) {
            std::unique_lock<std::mutex> lock(self.waiter.mutex);
            if (forever) {
                self.waiter.wake.wait(lock, [&] { return self.waiter.poked; });
            } else {
                timedOut = !self.waiter.wake.wait_until(lock, deadline, [&] { return self.waiter.poked; });
            }
        }
        for (DWORD i = 0; i < watched; ++i) {
            Unwatch(handles[i], &self.waiter);
        }
        if (onMessage) {
            std::lock_guard<std::mutex> lock(self.queueMutex);
            self.watchingQueue = false;
        }
        if (done || timedOut) {
            return result;
        }
        // Woken: look again (another waiter may have taken an auto-reset signal).
    }
}

HANDLE BeginThread(ThreadProc proc, void* argument, bool suspended, DWORD* threadIdOut)
{
    if (proc == nullptr) {
        return nullptr;
    }
    auto control = std::make_shared<ThreadControl>();
    control->id = nextThreadId.fetch_add(1);
    control->proc = proc;
    control->argument = argument;
    control->suspended = suspended;
    try {
        control->thread = platform::StartThreadAtNormalPriority([control] { ThreadMain(control); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    auto* handle = new SyncObject;
    handle->kind = ObjectKind::Thread;
    handle->control = control;
    if (threadIdOut != nullptr) {
        *threadIdOut = control->id;
    }
    return handle;
}

DWORD ResumeThread(HANDLE thread)
{
    if (thread == nullptr || thread->kind != ObjectKind::Thread) {
        return 0xFFFFFFFFu;
    }
    DWORD previous = 0;
    {
        std::lock_guard<std::mutex> lock(thread->control->startMutex);
        previous = thread->control->suspended ? 1 : 0;
        thread->control->suspended = false;
    }
    thread->control->started.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    if (thread == nullptr || thread->kind != ObjectKind::Thread || exitCode == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(thread->control->end.mutex);
    // STILL_ACTIVE (259) while it runs, as Windows reports it; the end
    // point is set after the exit code, under its lock.
    *exitCode = thread->control->end.signaled ? thread->control->exitCode : 259;
    return TRUE;
}

DWORD GetCurrentThreadId() { return CurrentId(); }

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.threads.find(threadId);
    if (found == r.threads.end()) {
        return FALSE;
    }
    ThreadState& target = *found->second;
    std::lock_guard<std::mutex> queueLock(target.queueMutex);
    if (!target.hasQueue) {
        return FALSE;
    }
    target.queue.push_back(ThreadMessage{message, wParam, lParam});
    if (target.watchingQueue) {
        target.waiter.Poke();
    }
    return TRUE;
}

BOOL PeekThreadMessage(ThreadMessage* message, bool remove)
{
    ThreadState& self = CurrentState();
    std::lock_guard<std::mutex> lock(self.queueMutex);
    self.hasQueue = true;
    if (self.queue.empty()) {
        return FALSE;
    }
    if (message != nullptr) {
        *message = self.queue.front();
    }
    if (remove) {
        self.queue.pop_front();
    }
    return TRUE;
}

void EnsureThreadMessageQueue()
{
    ThreadState& self = CurrentState();
    std::lock_guard<std::mutex> lock(self.queueMutex);
    self.hasQueue = true;
}

std::vector<ThreadMessage> CloseThreadMessageQueue()
{
    ThreadState& self = CurrentState();
    std::vector<ThreadMessage> left;
    {
        std::lock_guard<std::mutex> lock(self.queueMutex);
        self.hasQueue = false;
        left.assign(self.queue.begin(), self.queue.end());
        self.queue.clear();
    }
    return left;
}
