// The state the window service's parts share: window classes, windows and
// their bookkeeping, the message queue, and the helpers each part calls in
// another (window.cpp: classes, windows, properties, painting, the cursor;
// window_messages.cpp: the queue and the message loop; window_input.cpp:
// SDL's events as window messages; x11/window_x11.cpp: children of
// foreign X11 windows on a connection of our own). Not for use outside platform/.
#pragma once

#include "platform/window.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct PlatformBrush {
    COLORREF color = 0;
    bool stock = false;
};

struct PlatformPaintTarget {
    HWND window = nullptr;
    SDL_Surface* surface = nullptr;
};

struct WindowDetail {
    std::string className;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HBRUSH brush = nullptr;
    std::vector<std::pair<std::string, void*>> props;
    std::vector<HWND> children;
    bool alive = true;
    bool foreign = false;   // an X11 window of another program; never destroyed by us
    bool ownXChild = false; // an X11 child window we created on our own connection
    bool xGone = false;     // the X server has destroyed it already
    bool adopted = false;   // drawn into directly: a foreign X11 window behind an SDL window of its own
    bool hosted = false;    // its surfaces belong to a display host of our own (HostEvents)
    bool openGl = false;
    bool needsPaint = false;
    bool erase = false;
    std::uint64_t xid = 0;
    // Client position relative to the parent (the screen for top-level windows) and size.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

namespace window_system {

struct ClassRecord {
    std::string name;
    WNDCLASSA cls{};
};

// A display connection of our own beside SDL's (the Wayland layer host):
// the loop pumps its events into window messages, its descriptor ends the
// loop's waits, and it tells the monitors of the windows it backs.
struct HostEvents {
    std::function<void()> pump;
    int fd = -1;
    std::function<std::vector<RECT>()> monitors;
};

struct WindowSystem {
    std::vector<ClassRecord> classes;
    std::vector<std::unique_ptr<PlatformWindow>> windows; // every handle ever made, dead ones too
    std::vector<std::unique_ptr<WindowDetail>> details;
    std::mutex queueLock;
    std::deque<MSG> queue; // posted and translated messages, oldest first
    bool quitPosted = false;
    int quitCode = 0;
    HWND active = nullptr;
    int cursorCount = 0;
    POINT cursor{0, 0};
    Display* x = nullptr; // our own X11 connection, for foreign parents and their children
    bool xTried = false;
    int xError = 0;
    std::thread::id mainThread = std::this_thread::get_id();
    Uint32 wakeEvent = 0; // an SDL event type that only ends a wait
    int wakePipe[2] = {-1, -1}; // ends a wait without SDL (the preview's loop)
    HostEvents host;
};

// A copy of the registered class of that name; false when there is none.
bool FindClassRecord(LPCSTR name, WNDCLASSA* out);
// The one window system of the process; it lives to the end of the process.
WindowSystem& System();
bool VideoRunning();
// Shows or hides the cursor as the ShowCursor count says.
void ApplyCursor();
// The window's bookkeeping while it is alive, else null.
WindowDetail* Live(HWND window);
HWND NewHandle();
HWND WindowOfSdlId(Uint32 id);
// Calls the window's procedure at once (0 for a dead window).
LRESULT Call(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a message for the main thread's loop.
void Enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Hands the activation over, sending (at once) or queueing the messages.
void SetActive(HWND window, bool send);
// Destroys the window and its children, as DestroyWindow does.
void DestroyTree(HWND window);
// Sends a window made outside CreateWindowExA (a host's, a foreign X11
// window's) the creation messages, then its size and place; null when it
// took them, else why it is gone.
const char* AnnounceNewWindow(HWND window, LPVOID param, HINSTANCE instance);

// A post from another thread ends the main thread's wait at once.
void WakeMainThread();
// Drops the queued messages of a window.
void PurgeQueue(HWND window);

// One SDL event as the window messages Windows would queue for it.
void TranslateSdlEvent(const SDL_Event& event);

} // namespace window_system
