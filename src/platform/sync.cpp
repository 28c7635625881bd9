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

// One lock and one condition for every object: the waits here involve a
// handful of threads, and a single condition makes multiple-object waits and
// the idle queries simple and obviously free of lost wake-ups.

namespace {

struct ThreadControl {
    std::thread thread;
    DWORD id = 0;
    ThreadProc proc = nullptr;
    void* argument = nullptr;
    bool suspended = false;
    bool finished = false;
    DWORD exitCode = 0;
    bool detached = false;
};

enum class ObjectKind { Event, Thread };

} // namespace

struct SyncObject {
    ObjectKind kind = ObjectKind::Event;
    bool manualReset = false;
    bool signaled = false;
    std::shared_ptr<ThreadControl> control; // threads only
};

namespace {

struct ThreadState {
    DWORD id = 0;
    bool hasQueue = false;
    std::deque<ThreadMessage> queue;
    bool waiting = false;
    bool wakeOnMessage = false;
    std::vector<SyncObject*> waitSet;
    // The handle whose signal ended this thread's last wait, until it waits
    // again; lets a clock driver know a notification is still being handled.
    SyncObject* wokenBy = nullptr;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_map<DWORD, ThreadState*> threads;
};

// Never destroyed: threads may still end after static destruction began.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

std::atomic<DWORD> nextThreadId{1};

thread_local DWORD currentThreadId = 0;

// Removes the thread's record when the thread ends.
struct StateHolder {
    std::unique_ptr<ThreadState> state;
    ~StateHolder()
    {
        if (state) {
            Registry& r = registry();
            std::lock_guard<std::mutex> lock(r.mutex);
            r.threads.erase(state->id);
            r.changed.notify_all();
        }
    }
};
thread_local StateHolder holder;

DWORD CurrentIdLocked()
{
    if (currentThreadId == 0) {
        currentThreadId = nextThreadId.fetch_add(1);
    }
    return currentThreadId;
}

// The calling thread's record, created on first use. Caller holds the lock.
ThreadState& CurrentStateLocked()
{
    if (!holder.state) {
        holder.state = std::make_unique<ThreadState>();
        holder.state->id = CurrentIdLocked();
        registry().threads[holder.state->id] = holder.state.get();
    }
    return *holder.state;
}

bool IsSignaledLocked(const SyncObject* object)
{
    if (object->kind == ObjectKind::Thread) {
        return object->control->finished;
    }
    return object->signaled;
}

void ConsumeLocked(SyncObject* object)
{
    if (object->kind == ObjectKind::Event && !object->manualReset) {
        object->signaled = false;
    }
}

using Clock = std::chrono::steady_clock;

// Waits on the registry's condition until ready() holds or the time is up.
// Returns ready()'s final value. Caller holds the lock in `lock`.
template <typename Ready>
bool WaitLocked(std::unique_lock<std::mutex>& lock, DWORD timeoutMs, Ready ready)
{
    Registry& r = registry();
    if (timeoutMs == INFINITE) {
        r.changed.wait(lock, ready);
        return true;
    }
    return r.changed.wait_until(lock, Clock::now() + std::chrono::milliseconds(timeoutMs), ready);
}

void ThreadMain(std::shared_ptr<ThreadControl> control)
{
    Registry& r = registry();
    {
        std::unique_lock<std::mutex> lock(r.mutex);
        currentThreadId = control->id;
        r.changed.wait(lock, [&] { return !control->suspended; });
    }
    DWORD code = control->proc(control->argument);
    // Ending the queue before the handle is signalled: a thread that has
    // been seen to end accepts no more posts.
    std::lock_guard<std::mutex> lock(r.mutex);
    if (holder.state) {
        holder.state->hasQueue = false;
        holder.state->waiting = false;
        holder.state->wokenBy = nullptr;
    }
    control->exitCode = code;
    control->finished = true;
    r.changed.notify_all();
}

} // namespace

HANDLE CreateEvent(bool manualReset, bool initialState)
{
    auto* event = new SyncObject;
    event->kind = ObjectKind::Event;
    event->manualReset = manualReset;
    event->signaled = initialState;
    return event;
}

BOOL SetEvent(HANDLE event)
{
    if (event == nullptr || event->kind != ObjectKind::Event) {
        return FALSE;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    event->signaled = true;
    r.changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    if (event == nullptr || event->kind != ObjectKind::Event) {
        return FALSE;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    event->signaled = false;
    r.changed.notify_all();
    return TRUE;
}

BOOL CloseHandle(HANDLE object)
{
    if (object == nullptr) {
        return FALSE;
    }
    {
        // A closed handle is handled; its address may come back for a new one.
        std::lock_guard<std::mutex> lock(registry().mutex);
        for (auto& [id, state] : registry().threads) {
            if (state->wokenBy == object) {
                state->wokenBy = nullptr;
            }
        }
        registry().changed.notify_all();
    }
    if (object->kind == ObjectKind::Thread) {
        std::shared_ptr<ThreadControl> control = object->control;
        bool finished = false;
        {
            std::lock_guard<std::mutex> lock(registry().mutex);
            finished = control->finished;
            if (!finished) {
                control->detached = true;
                // A thread closed while still held would never run to its end.
                control->suspended = false;
                registry().changed.notify_all();
            }
        }
        if (finished) {
            control->thread.join();
        } else {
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
    if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
        return WAIT_FAILED;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (handles[i] == nullptr) {
            return WAIT_FAILED;
        }
    }
    Registry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    ThreadState& self = CurrentStateLocked();
    bool onMessage = (wakeMask & QS_POSTMESSAGE) != 0;
    if (onMessage) {
        self.hasQueue = true;
    }
    DWORD result = WAIT_TIMEOUT;
    auto ready = [&] {
        if (waitAll && count > 0) {
            bool all = std::all_of(handles, handles + count, [](HANDLE h) { return IsSignaledLocked(h); });
            if (all) {
                for (DWORD i = 0; i < count; ++i) {
                    ConsumeLocked(handles[i]);
                }
                result = WAIT_OBJECT_0;
                return true;
            }
        } else {
            for (DWORD i = 0; i < count; ++i) {
                if (IsSignaledLocked(handles[i])) {
                    ConsumeLocked(handles[i]);
                    self.wokenBy = handles[i];
                    result = WAIT_OBJECT_0 + i;
                    return true;
                }
            }
        }
        if (onMessage && !self.queue.empty()) {
            result = WAIT_OBJECT_0 + count;
            return true;
        }
        return false;
    };
    self.wokenBy = nullptr;
    self.waitSet.assign(handles, handles + count);
    self.wakeOnMessage = onMessage;
    self.waiting = true;
    r.changed.notify_all(); // an idle query may be waiting for this wait
    WaitLocked(lock, timeoutMs, ready);
    self.waiting = false;
    self.waitSet.clear();
    r.changed.notify_all();
    return result;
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
    handle->manualReset = true;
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
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    DWORD previous = thread->control->suspended ? 1 : 0;
    thread->control->suspended = false;
    r.changed.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    if (thread == nullptr || thread->kind != ObjectKind::Thread || exitCode == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(registry().mutex);
    // STILL_ACTIVE (259) while it runs, as Windows reports it.
    *exitCode = thread->control->finished ? thread->control->exitCode : 259;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    return CurrentIdLocked();
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.threads.find(threadId);
    if (found == r.threads.end() || !found->second->hasQueue) {
        return FALSE;
    }
    found->second->queue.push_back(ThreadMessage{message, wParam, lParam});
    r.changed.notify_all();
    return TRUE;
}

BOOL PeekThreadMessage(ThreadMessage* message, bool remove)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    ThreadState& self = CurrentStateLocked();
    self.hasQueue = true;
    if (self.queue.empty()) {
        return FALSE;
    }
    if (message != nullptr) {
        *message = self.queue.front();
    }
    if (remove) {
        self.queue.pop_front();
        r.changed.notify_all();
    }
    return TRUE;
}

void EnsureThreadMessageQueue()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    CurrentStateLocked().hasQueue = true;
}

std::vector<ThreadMessage> CloseThreadMessageQueue()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    ThreadState& self = CurrentStateLocked();
    self.hasQueue = false;
    std::vector<ThreadMessage> left(self.queue.begin(), self.queue.end());
    self.queue.clear();
    r.changed.notify_all();
    return left;
}

bool WaitUntilThreadIdle(DWORD threadId, DWORD timeoutMs)
{
    Registry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    return WaitLocked(lock, timeoutMs, [&] {
        auto found = r.threads.find(threadId);
        if (found == r.threads.end()) {
            return false;
        }
        const ThreadState& t = *found->second;
        if (!t.waiting) {
            return false;
        }
        if (t.wakeOnMessage && !t.queue.empty()) {
            return false;
        }
        return std::none_of(t.waitSet.begin(), t.waitSet.end(), [](SyncObject* o) { return IsSignaledLocked(o); });
    });
}

bool WaitUntilHandled(const HANDLE* handles, DWORD count, DWORD timeoutMs)
{
    if (count == 0) {
        return true;
    }
    // The given handles are only compared, never read: a handler may close
    // them meanwhile. Handles inside a current wait set are alive.
    std::vector<const SyncObject*> watched(handles, handles + count);
    auto isWatched = [&](const SyncObject* o) {
        return std::find(watched.begin(), watched.end(), o) != watched.end();
    };
    Registry& r = registry();
    DWORD self = 0;
    std::unique_lock<std::mutex> lock(r.mutex);
    self = CurrentIdLocked();
    return WaitLocked(lock, timeoutMs, [&] {
        for (const auto& [id, t] : r.threads) {
            if (id == self) {
                continue;
            }
            if (t->waiting) {
                for (SyncObject* o : t->waitSet) {
                    if (isWatched(o) && IsSignaledLocked(o)) {
                        return false;
                    }
                }
            } else if (t->wokenBy != nullptr && isWatched(t->wokenBy)) {
                return false;
            }
        }
        return true;
    });
}

bool GetThreadWait(DWORD threadId, DWORD* handleCount, bool* wakesOnMessages)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto found = registry().threads.find(threadId);
    if (found == registry().threads.end() || !found->second->waiting) {
        return false;
    }
    if (handleCount != nullptr) {
        *handleCount = static_cast<DWORD>(found->second->waitSet.size());
    }
    if (wakesOnMessages != nullptr) {
        *wakesOnMessages = found->second->wakeOnMessage;
    }
    return true;
}
