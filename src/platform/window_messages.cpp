// The message queue and the loop: posts from any thread, waits that end on
// input or a post, retrieval in Windows' order (posted, quit, paint).
#include "platform/window_system.h"
#include "platform/x11/window_x11.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

using namespace window_system;

namespace {

// The wake pipe, made on the first wait without SDL's video. Made and read
// under the queue lock: another thread's wake-up reads its write end.
int WakeReadEnd()
{
    WindowSystem& s = System();
    std::lock_guard<std::mutex> lock(s.queueLock);
    if (s.wakePipe[0] < 0 && pipe2(s.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        s.wakePipe[0] = s.wakePipe[1] = -1;
    }
    return s.wakePipe[0];
}

bool IsSelfOrDescendant(HWND filter, HWND window)
{
    for (HWND w = window; w != nullptr; w = w->detail->parent) {
        if (w == filter) {
            return true;
        }
    }
    return false;
}

bool Matches(const MSG& m, HWND filter, UINT low, UINT high)
{
    if (filter != nullptr && (m.hwnd == nullptr || !IsSelfOrDescendant(filter, m.hwnd))) {
        return false;
    }
    return (low == 0 && high == 0) || (m.message >= low && m.message <= high);
}

void Pump()
{
    if (VideoRunning()) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            TranslateSdlEvent(event);
        }
    }
    PumpX();
    if (System().host.pump) {
        System().host.pump();
    }
}

void WaitForInput()
{
    // With SDL's video, its wait ends on SDL events and on posts from other
    // threads; the X events of foreign children, on a connection SDL does not
    // watch, then need short waits. Without it (the preview) the wait sleeps
    // on our X connection and the wake pipe until either has something.
    constexpr int kWaitMs = 10;
    constexpr int kLongWaitMs = 250;
    if (VideoRunning()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, System().x != nullptr ? kWaitMs : kLongWaitMs) != 0) {
            TranslateSdlEvent(event);
        }
        return;
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (System().host.fd >= 0) {
        fds[count++] = pollfd{System().host.fd, POLLIN, 0};
    }
    const int wake = WakeReadEnd();
    if (wake >= 0) {
        fds[count++] = pollfd{wake, POLLIN, 0};
    }
    if (System().x != nullptr) {
        fds[count++] = pollfd{ConnectionNumber(System().x), POLLIN, 0};
    }
    // A post that came before the pipe existed is found by the next look at
    // the queue, so the first wait is bounded.
    static bool waitedBefore = false;
    // A host's library may have read its events off the descriptor
    // already, so a wait on it is bounded as well.
    const int endless = System().host.fd >= 0 ? kLongWaitMs : -1;
    poll(fds, count, count == 0 || !waitedBefore ? kWaitMs : endless);
    waitedBefore = true;
    if (wake >= 0) {
        char drain[64];
        while (read(wake, drain, sizeof drain) > 0) {
        }
    }
}

bool Retrieve(MSG* out, HWND filter, UINT low, UINT high, bool remove)
{
    WindowSystem& s = System();
    {
        std::lock_guard<std::mutex> lock(s.queueLock);
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (Matches(*it, filter, low, high)) {
                *out = *it;
                if (remove) {
                    s.queue.erase(it);
                }
                return true;
            }
        }
        if (s.quitPosted) {
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, static_cast<DWORD>(SDL_GetTicks()), s.cursor};
            if (remove) {
                s.quitPosted = false;
            }
            return true;
        }
    }
    if ((low == 0 && high == 0) || (WM_PAINT >= low && WM_PAINT <= high)) {
        for (const auto& w : s.windows) {
            WindowDetail* d = w->detail;
            if (d->alive && !d->foreign && d->needsPaint && (filter == nullptr || IsSelfOrDescendant(filter, w.get()))) {
                *out = MSG{w.get(), WM_PAINT, 0, 0, static_cast<DWORD>(SDL_GetTicks()), s.cursor};
                // Cleared on retrieval rather than on validation, so that a
                // procedure that ignores WM_PAINT does not spin the loop.
                if (remove) {
                    d->needsPaint = false;
                }
                return true;
            }
        }
    }
    return false;
}

} // namespace

namespace window_system {

// A post from another thread ends the main thread's wait at once.
void WakeMainThread()
{
    WindowSystem& s = System();
    if (std::this_thread::get_id() == s.mainThread) {
        return;
    }
    if (VideoRunning() && s.wakeEvent != 0) {
        SDL_Event event{};
        event.type = s.wakeEvent;
        SDL_PushEvent(&event);
    }
    int wakeWrite = -1;
    {
        std::lock_guard<std::mutex> lock(s.queueLock);
        wakeWrite = s.wakePipe[1];
    }
    if (wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1); // full pipe: a wake is pending anyway
    }
}

void PurgeQueue(HWND window)
{
    WindowSystem& s = System();
    std::lock_guard<std::mutex> lock(s.queueLock);
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [window](const MSG& m) { return m.hwnd == window; }),
                  s.queue.end());
}

} // namespace window_system

BOOL PeekMessageA(MSG* message, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (message == nullptr || (hwnd != nullptr && Live(hwnd) == nullptr)) {
        return FALSE;
    }
    Pump();
    return Retrieve(message, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* message, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (message == nullptr) {
        return -1;
    }
    for (;;) {
        if (hwnd != nullptr && Live(hwnd) == nullptr) {
            return -1;
        }
        Pump();
        if (Retrieve(message, hwnd, filterMin, filterMax, true)) {
            return message->message == WM_QUIT ? FALSE : TRUE;
        }
        WaitForInput();
    }
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (message == nullptr || Live(message->hwnd) == nullptr) {
        return 0;
    }
    return Call(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Other threads may post; the handle is then checked by the retrieval
    // side, which drops messages of windows that died meanwhile.
    if (window != nullptr && window->detail != nullptr && !window->detail->alive) {
        return FALSE;
    }
    Enqueue(window, message, wParam, lParam);
    WakeMainThread();
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Call(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    WindowSystem& s = System();
    {
        std::lock_guard<std::mutex> lock(s.queueLock);
        s.quitPosted = true;
        s.quitCode = exitCode;
    }
    WakeMainThread();
}
