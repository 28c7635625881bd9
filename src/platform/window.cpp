#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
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

namespace {

struct ClassRecord {
    std::string name;
    WNDCLASSA cls{};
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
};

WindowSystem& System()
{
    static WindowSystem* system = new WindowSystem; // lives to the end of the process
    return *system;
}

PlatformBrush g_stockBrushes[5] = {
    {RGB(255, 255, 255), true}, {RGB(192, 192, 192), true}, {RGB(128, 128, 128), true},
    {RGB(64, 64, 64), true},    {RGB(0, 0, 0), true},
};

int (*g_previousXHandler)(Display*, XErrorEvent*) = nullptr;

// Errors on our own connection are expected (a foreign window can vanish at
// any moment) and are recorded for the call that caused them; Xlib's default
// handler would end the program. Errors of other connections (SDL's) go on to
// whoever handled them before.
int OnXError(Display* display, XErrorEvent* error)
{
    if (display == System().x) {
        System().xError = error->error_code;
        return 0;
    }
    return g_previousXHandler != nullptr ? g_previousXHandler(display, error) : 0;
}

Display* XConnection()
{
    WindowSystem& s = System();
    if (s.x == nullptr && !s.xTried) {
        s.xTried = true;
        s.x = XOpenDisplay(nullptr);
        if (s.x != nullptr) {
            g_previousXHandler = XSetErrorHandler(OnXError);
        }
    }
    return s.x;
}

// Runs the X requests of `body` and reports whether the server accepted them.
template <typename Body>
bool XChecked(Display* display, Body body)
{
    XSync(display, False);
    System().xError = 0;
    body();
    XSync(display, False);
    return System().xError == 0;
}

void SetVideoHints()
{
    // SDL inhibits the desktop screensaver for as long as its video runs;
    // here that is asked for explicitly (SystemParametersInfoA) and only
    // for the full-screen run, not for the preview or the settings.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A close of the last window comes as WM_CLOSE already; SDL_QUIT then
    // only stands for a termination signal.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
}

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool VideoIsX11()
{
    const char* driver = VideoRunning() ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

void ApplyCursor()
{
    if (VideoRunning()) {
        SDL_ShowCursor(System().cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
}

WindowDetail* Live(HWND window)
{
    if (window == nullptr) {
        return nullptr;
    }
    for (const auto& w : System().windows) {
        if (w.get() == window) {
            return window->detail->alive ? window->detail : nullptr;
        }
    }
    return nullptr;
}

ClassRecord* FindClass(LPCSTR name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (auto& c : System().classes) {
        if (strcasecmp(c.name.c_str(), name) == 0) {
            return &c;
        }
    }
    return nullptr;
}

HWND NewHandle()
{
    WindowSystem& s = System();
    s.details.push_back(std::make_unique<WindowDetail>());
    s.windows.push_back(std::make_unique<PlatformWindow>());
    HWND window = s.windows.back().get();
    window->detail = s.details.back().get();
    return window;
}

HWND WindowOfSdlId(Uint32 id)
{
    for (const auto& w : System().windows) {
        if (w->detail->alive && w->sdl != nullptr && SDL_GetWindowID(w->sdl) == id) {
            return w.get();
        }
    }
    return nullptr;
}

LRESULT Call(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowDetail* d = Live(window);
    if (d == nullptr || d->proc == nullptr) {
        return 0;
    }
    return d->proc(window, message, wParam, lParam);
}

void Enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowSystem& s = System();
    MSG m{window, message, wParam, lParam, static_cast<DWORD>(SDL_GetTicks()), s.cursor};
    std::lock_guard<std::mutex> lock(s.queueLock);
    s.queue.push_back(m);
}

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
    if (s.wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(s.wakePipe[1], &byte, 1); // full pipe: a wake is pending anyway
    }
}

// The wake pipe, made on the first wait without SDL's video.
int WakeReadEnd()
{
    WindowSystem& s = System();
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

// Activation is handed over as Windows hands it: the window that loses it
// hears WM_ACTIVATE and WM_ACTIVATEAPP with FALSE, the one that gains it the
// same with TRUE. `send` calls the procedures at once (creation, destruction);
// otherwise the messages are queued in order with the input around them.
void SetActive(HWND window, bool send)
{
    WindowSystem& s = System();
    if (s.active == window) {
        return;
    }
    HWND previous = s.active;
    s.active = window;
    auto deliver = [send](HWND w, UINT message, WPARAM wParam) {
        if (send) {
            Call(w, message, wParam, 0);
        } else {
            Enqueue(w, message, wParam, 0);
        }
    };
    if (Live(previous) != nullptr) {
        deliver(previous, WM_ACTIVATE, WA_INACTIVE);
        deliver(previous, WM_ACTIVATEAPP, FALSE);
        deliver(previous, WM_KILLFOCUS, 0);
    }
    if (Live(window) != nullptr) {
        deliver(window, WM_ACTIVATEAPP, TRUE);
        deliver(window, WM_ACTIVATE, WA_ACTIVE);
        deliver(window, WM_SETFOCUS, 0);
    }
}

WPARAM VirtualKeyOf(const SDL_Keysym& key)
{
    const SDL_Keycode code = key.sym;
    if (code >= SDLK_a && code <= SDLK_z) {
        return static_cast<WPARAM>('A' + (code - SDLK_a));
    }
    if (code >= SDLK_0 && code <= SDLK_9) {
        return static_cast<WPARAM>('0' + (code - SDLK_0));
    }
    if (code >= SDLK_F1 && code <= SDLK_F12) {
        return VK_F1 + static_cast<WPARAM>(code - SDLK_F1);
    }
    if (code >= SDLK_F13 && code <= SDLK_F24) {
        return VK_F1 + 12 + static_cast<WPARAM>(code - SDLK_F13);
    }
    const SDL_Scancode scan = key.scancode;
    if (scan >= SDL_SCANCODE_KP_1 && scan <= SDL_SCANCODE_KP_9) {
        return VK_NUMPAD0 + 1 + static_cast<WPARAM>(scan - SDL_SCANCODE_KP_1);
    }
    switch (scan) {
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    default: break;
    }
    switch (code) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return VK_UNKNOWN;
    }
}

bool IsExtendedKey(SDL_Scancode scan)
{
    switch (scan) {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
        return true;
    default:
        return false;
    }
}

WPARAM MouseKeyState(Uint32 buttons)
{
    WPARAM state = 0;
    if ((buttons & SDL_BUTTON_LMASK) != 0) {
        state |= MK_LBUTTON;
    }
    if ((buttons & SDL_BUTTON_RMASK) != 0) {
        state |= MK_RBUTTON;
    }
    if ((buttons & SDL_BUTTON_MMASK) != 0) {
        state |= MK_MBUTTON;
    }
    const SDL_Keymod mods = SDL_GetModState();
    if ((mods & KMOD_SHIFT) != 0) {
        state |= MK_SHIFT;
    }
    if ((mods & KMOD_CTRL) != 0) {
        state |= MK_CONTROL;
    }
    return state;
}

void TrackCursor(HWND window, int clientX, int clientY)
{
    int wx = 0;
    int wy = 0;
    if (window->sdl != nullptr) {
        SDL_GetWindowPosition(window->sdl, &wx, &wy);
    }
    System().cursor = POINT{wx + clientX, wy + clientY};
}

void TranslateKey(const SDL_KeyboardEvent& key)
{
    HWND window = WindowOfSdlId(key.windowID);
    if (window == nullptr) {
        window = Live(System().active) != nullptr ? System().active : nullptr;
    }
    if (window == nullptr) {
        return;
    }
    const bool down = key.type == SDL_KEYDOWN;
    const WPARAM vk = VirtualKeyOf(key.keysym);
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // Windows reports keys pressed with Alt held, and F10, as system keys.
    const bool system = alt || vk == VK_F10;
    UINT message = 0;
    if (down) {
        message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    } else {
        message = system ? WM_SYSKEYUP : WM_KEYUP;
    }
    std::uint32_t bits = 1u; // repeat count
    bits |= (static_cast<std::uint32_t>(key.keysym.scancode) & 0xFFu) << 16;
    if (IsExtendedKey(key.keysym.scancode)) {
        bits |= 1u << 24;
    }
    if (alt) {
        bits |= 1u << 29;
    }
    if (!down || key.repeat != 0) {
        bits |= 1u << 30; // the key was down before this message
    }
    if (!down) {
        bits |= 1u << 31;
    }
    Enqueue(window, message, vk, static_cast<LPARAM>(bits));
}

void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    HWND window = WindowOfSdlId(event.windowID);
    WindowDetail* d = Live(window);
    if (d == nullptr) {
        return;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        d->needsPaint = true;
        break;
    case SDL_WINDOWEVENT_MOVED:
        d->x = event.data1;
        d->y = event.data2;
        Enqueue(window, WM_MOVE, 0, MAKELPARAM(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        d->width = event.data1;
        d->height = event.data2;
        d->needsPaint = true;
        Enqueue(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        Enqueue(window, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        d->needsPaint = true;
        Enqueue(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(d->width, d->height));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SetActive(window, false);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (System().active == window) {
            SetActive(nullptr, false);
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Enqueue(window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void TranslateSdlEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key);
        break;
    case SDL_MOUSEMOTION: {
        HWND window = WindowOfSdlId(event.motion.windowID);
        if (window == nullptr) {
            break;
        }
        TrackCursor(window, event.motion.x, event.motion.y);
        Enqueue(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        Enqueue(window, WM_MOUSEMOVE, MouseKeyState(event.motion.state), MAKELPARAM(event.motion.x, event.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND window = WindowOfSdlId(event.button.windowID);
        if (window == nullptr) {
            break;
        }
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        UINT message = 0;
        WPARAM extra = 0;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        case SDL_BUTTON_X1: message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; extra = 1u << 16; break;
        case SDL_BUTTON_X2: message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; extra = 2u << 16; break;
        default: break;
        }
        if (message == 0) {
            break;
        }
        TrackCursor(window, event.button.x, event.button.y);
        if (down) {
            Enqueue(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, message));
        }
        Enqueue(window, message, MouseKeyState(SDL_GetMouseState(nullptr, nullptr)) | extra,
                MAKELPARAM(event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        HWND window = WindowOfSdlId(event.wheel.windowID);
        if (window == nullptr) {
            break;
        }
        const WPARAM delta = static_cast<WORD>(static_cast<short>(event.wheel.y * 120));
        const POINT at = System().cursor;
        Enqueue(window, WM_MOUSEWHEEL, (delta << 16) | MouseKeyState(SDL_GetMouseState(nullptr, nullptr)),
                MAKELPARAM(at.x, at.y));
        break;
    }
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        break;
    case SDL_QUIT:
        // A termination signal: every top-level window is asked to close, so
        // that the program shuts down the way a user's close would.
        for (const auto& w : System().windows) {
            if (w->detail->alive && !w->detail->foreign && w->detail->parent == nullptr) {
                Enqueue(w.get(), WM_CLOSE, 0, 0);
            }
        }
        break;
    default:
        break;
    }
}

HWND WindowOfXid(std::uint64_t xid)
{
    for (const auto& w : System().windows) {
        if (w->detail->alive && w->detail->xid == xid && (w->detail->ownXChild || w->detail->foreign)) {
            return w.get();
        }
    }
    return nullptr;
}

void DestroyTree(HWND window);

void PumpX()
{
    Display* display = System().x;
    if (display == nullptr) {
        return;
    }
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        HWND window = WindowOfXid(event.xany.window);
        WindowDetail* d = Live(window);
        if (d == nullptr) {
            continue;
        }
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) {
                d->needsPaint = true;
            }
            break;
        case ConfigureNotify:
            if (d->ownXChild && (event.xconfigure.width != d->width || event.xconfigure.height != d->height)) {
                d->width = event.xconfigure.width;
                d->height = event.xconfigure.height;
                d->needsPaint = true;
                Enqueue(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(d->width, d->height));
            }
            break;
        case DestroyNotify:
            // The parent went away (the settings panel closed): the child goes
            // with it, and its procedure hears WM_DESTROY as on Windows.
            if (event.xdestroywindow.window == d->xid) {
                d->xGone = true;
                if (d->ownXChild) {
                    DestroyTree(window);
                } else {
                    d->alive = false; // a foreign window: our handle of it dies
                }
            }
            break;
        default:
            break;
        }
    }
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
    pollfd fds[2];
    nfds_t count = 0;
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
    poll(fds, count, count == 0 || !waitedBefore ? kWaitMs : -1);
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

void PurgeQueue(HWND window)
{
    WindowSystem& s = System();
    std::lock_guard<std::mutex> lock(s.queueLock);
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [window](const MSG& m) { return m.hwnd == window; }),
                  s.queue.end());
}

void DestroyTree(HWND window)
{
    WindowDetail* d = Live(window);
    if (d == nullptr) {
        return;
    }
    if (System().active == window) {
        SetActive(nullptr, true);
    }
    Call(window, WM_DESTROY, 0, 0);
    const std::vector<HWND> children = d->children;
    for (HWND child : children) {
        DestroyTree(child);
    }
    Call(window, WM_NCDESTROY, 0, 0);
    d->alive = false;
    d->props.clear();
    if (window->sdl != nullptr) {
        SDL_DestroyWindow(window->sdl);
        window->sdl = nullptr;
    }
    if (d->ownXChild && !d->xGone && System().x != nullptr) {
        XChecked(System().x, [&] { XDestroyWindow(System().x, static_cast<Window>(d->xid)); });
    }
    if (WindowDetail* parent = Live(d->parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    PurgeQueue(window);
}

std::uint64_t SdlNativeId(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        return static_cast<std::uint64_t>(info.info.x11.window);
    }
    return 0;
}

unsigned long PixelOf(COLORREF color)
{
    // TrueColor 24/32-bit visuals, which every X server of today offers.
    return (static_cast<unsigned long>(color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

bool CreateSdlWindow(HWND window, LPCSTR title, int x, int y, int width, int height)
{
    WindowDetail* d = window->detail;
    if (!EnsureVideo()) {
        return false;
    }
    Uint32 flags = (d->style & WS_VISIBLE) != 0 ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if ((d->style & WS_POPUP) != 0) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if ((d->exStyle & WS_EX_TOPMOST) != 0) {
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    }
    const int px = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
    const int py = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
    const int w = width == CW_USEDEFAULT || width <= 0 ? 640 : width;
    const int h = height == CW_USEDEFAULT || height <= 0 ? 480 : height;
    const char* name = title != nullptr ? title : "";
    // OpenGL-capable, since the graphics layer draws into top-level windows;
    // without a GL library the window still serves its messages.
    window->sdl = SDL_CreateWindow(name, px, py, w, h, flags | SDL_WINDOW_OPENGL);
    d->openGl = window->sdl != nullptr;
    if (window->sdl == nullptr) {
        window->sdl = SDL_CreateWindow(name, px, py, w, h, flags);
    }
    if (window->sdl == nullptr) {
        return false;
    }
    SDL_GetWindowPosition(window->sdl, &d->x, &d->y);
    SDL_GetWindowSize(window->sdl, &d->width, &d->height);
    d->xid = SdlNativeId(window->sdl);
    // The cursor may have been hidden before anyone started SDL's video.
    ApplyCursor();
    return true;
}

bool CreateXChild(HWND window, WindowDetail* parent, int x, int y, int width, int height)
{
    WindowDetail* d = window->detail;
    const std::uint64_t parentId = parent->xid;
    Display* display = XConnection();
    if (display == nullptr || parentId == 0) {
        return false;
    }
    Window child = 0;
    const unsigned long background = PixelOf(ColorOfBrush(d->brush));
    const bool made = XChecked(display, [&] {
        child = XCreateSimpleWindow(display, static_cast<Window>(parentId), x, y,
                                    static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(std::max(height, 1)),
                                    0, 0, background);
        XSelectInput(display, child, ExposureMask | StructureNotifyMask);
    });
    if (!made || child == 0) {
        return false;
    }
    d->ownXChild = true;
    d->xid = child;
    d->x = x;
    d->y = y;
    d->width = std::max(width, 1);
    d->height = std::max(height, 1);
    if ((d->style & WS_VISIBLE) != 0) {
        XMapWindow(display, child);
        XFlush(display);
    }
    return true;
}

} // namespace

bool EnsureVideo()
{
    if (VideoRunning()) {
        return true;
    }
    SetVideoHints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    ApplyCursor();
    if (System().wakeEvent == 0) {
        const Uint32 type = SDL_RegisterEvents(1);
        System().wakeEvent = type != static_cast<Uint32>(-1) ? type : 0;
    }
    return true;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == '\0' ||
        windowClass->lpfnWndProc == nullptr || FindClass(windowClass->lpszClassName) != nullptr) {
        return 0;
    }
    SetVideoHints();
    WindowSystem& s = System();
    s.classes.push_back(ClassRecord{windowClass->lpszClassName, *windowClass});
    s.classes.back().cls.lpszClassName = s.classes.back().name.c_str();
    s.classes.back().cls.lpszMenuName = nullptr;
    // Atoms of registered classes lie in 0xC000..0xFFFF on Windows.
    return static_cast<ATOM>(0xC000 + (s.classes.size() & 0x3FFF));
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    WindowSystem& s = System();
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
        if (strcasecmp(it->name.c_str(), className != nullptr ? className : "") == 0 && it->cls.hInstance == instance) {
            for (const auto& w : s.windows) {
                if (w->detail->alive && strcasecmp(w->detail->className.c_str(), it->name.c_str()) == 0) {
                    return FALSE; // Windows refuses while windows of the class exist
                }
            }
            s.classes.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    ClassRecord* cls = FindClass(className);
    if (cls == nullptr) {
        return nullptr;
    }
    const bool child = (style & WS_CHILD) != 0;
    WindowDetail* parentDetail = Live(parent);
    if (child && parentDetail == nullptr) {
        return nullptr; // Windows fails a child window without a parent
    }
    const WNDCLASSA classCopy = cls->cls;
    const std::string classNameCopy = cls->name;
    HWND window = NewHandle();
    WindowDetail* d = window->detail;
    d->className = classNameCopy;
    d->proc = classCopy.lpfnWndProc;
    d->instance = instance;
    d->style = style;
    d->exStyle = exStyle;
    d->brush = classCopy.hbrBackground;
    bool made = false;
    if (child) {
        d->parent = parent;
        made = CreateXChild(window, parentDetail, x, y, width, height);
        if (made) {
            parentDetail->children.push_back(window);
        }
    } else {
        made = CreateSdlWindow(window, windowName, x, y, width, height);
    }
    if (!made) {
        d->alive = false;
        return nullptr;
    }
    CREATESTRUCTA create{param,    instance,  menu,      parent,         d->height, d->width,
                         d->y,     d->x,      static_cast<LONG>(style), windowName, classNameCopy.c_str(), exStyle};
    if (Call(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == FALSE ||
        Call(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyTree(window);
        return nullptr;
    }
    if (Live(window) == nullptr) {
        return nullptr; // destroyed from within its own WM_CREATE
    }
    Call(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(d->width, d->height));
    Call(window, WM_MOVE, 0, MAKELPARAM(d->x, d->y));
    if ((style & WS_VISIBLE) != 0 && Live(window) != nullptr) {
        Call(window, WM_SHOWWINDOW, TRUE, 0);
        d->needsPaint = true;
        d->erase = true;
        if (!child) {
            SDL_RaiseWindow(window->sdl);
            SetActive(window, true);
        }
    }
    return Live(window) != nullptr ? window : nullptr;
}

BOOL DestroyWindow(HWND window)
{
    if (Live(window) == nullptr || window->detail->foreign) {
        return FALSE;
    }
    DestroyTree(window);
    return TRUE;
}

BOOL IsWindow(HWND window) { return Live(window) != nullptr ? TRUE : FALSE; }

BOOL ShowWindow(HWND window, int command)
{
    WindowDetail* d = Live(window);
    if (d == nullptr || d->foreign) {
        return FALSE;
    }
    const BOOL wasVisible = (d->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
    const bool show = command != SW_HIDE;
    if (show) {
        d->style |= WS_VISIBLE;
        d->needsPaint = true;
    } else {
        d->style &= ~WS_VISIBLE;
    }
    if (window->sdl != nullptr) {
        if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) {
            SDL_MinimizeWindow(window->sdl);
        } else if (command == SW_RESTORE) {
            SDL_RestoreWindow(window->sdl);
        } else if (show) {
            SDL_ShowWindow(window->sdl);
        } else {
            SDL_HideWindow(window->sdl);
        }
    } else if (d->ownXChild && !d->xGone && System().x != nullptr) {
        if (show) {
            XMapWindow(System().x, static_cast<Window>(d->xid));
        } else {
            XUnmapWindow(System().x, static_cast<Window>(d->xid));
        }
        XFlush(System().x);
    }
    if (show && !wasVisible) {
        Call(window, WM_SHOWWINDOW, TRUE, 0);
    }
    return wasVisible;
}

BOOL IsIconic(HWND window)
{
    if (Live(window) == nullptr || window->sdl == nullptr) {
        return FALSE;
    }
    return (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0 ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    WindowDetail* d = Live(window);
    if (d == nullptr || rect == nullptr) {
        return FALSE;
    }
    if (d->foreign) {
        RECT outer{};
        if (GetWindowRect(window, &outer) == FALSE) {
            return FALSE;
        }
        *rect = RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top};
        return TRUE;
    }
    if (window->sdl != nullptr) {
        SDL_GetWindowSize(window->sdl, &d->width, &d->height);
    }
    *rect = RECT{0, 0, d->width, d->height};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    WindowDetail* d = Live(window);
    if (d == nullptr || rect == nullptr) {
        return FALSE;
    }
    if (d->foreign || d->ownXChild) {
        Display* display = System().x;
        if (display == nullptr || d->xGone) {
            return FALSE;
        }
        XWindowAttributes attributes{};
        int rootX = 0;
        int rootY = 0;
        Window ignored = 0;
        const bool ok = XChecked(display, [&] {
            if (XGetWindowAttributes(display, static_cast<Window>(d->xid), &attributes) != 0) {
                XTranslateCoordinates(display, static_cast<Window>(d->xid), attributes.root, 0, 0, &rootX, &rootY,
                                      &ignored);
            }
        });
        if (!ok) {
            return FALSE;
        }
        *rect = RECT{rootX, rootY, rootX + attributes.width, rootY + attributes.height};
        return TRUE;
    }
    if (window->sdl != nullptr) {
        SDL_GetWindowPosition(window->sdl, &d->x, &d->y);
        SDL_GetWindowSize(window->sdl, &d->width, &d->height);
    }
    *rect = RECT{d->x, d->y, d->x + d->width, d->y + d->height};
    return TRUE;
}

HWND GetActiveWindow() { return Live(System().active) != nullptr ? System().active : nullptr; }

BOOL InvalidateRect(HWND window, const RECT* /*rect*/, BOOL erase)
{
    WindowDetail* d = Live(window);
    if (d == nullptr) {
        return FALSE;
    }
    d->needsPaint = true;
    d->erase = d->erase || erase != FALSE;
    return TRUE;
}

HWND ForeignWindow(std::uint64_t x11WindowId)
{
    if (x11WindowId == 0) {
        return nullptr;
    }
    for (const auto& w : System().windows) {
        if (w->detail->alive && w->detail->foreign && w->detail->xid == x11WindowId) {
            return w.get();
        }
    }
    Display* display = XConnection();
    if (display == nullptr) {
        return nullptr;
    }
    XWindowAttributes attributes{};
    Status found = 0;
    const bool ok = XChecked(display, [&] {
        found = XGetWindowAttributes(display, static_cast<Window>(x11WindowId), &attributes);
        // Hear of its end, so that our handle dies with it.
        XSelectInput(display, static_cast<Window>(x11WindowId), StructureNotifyMask);
    });
    if (!ok || found == 0) {
        return nullptr;
    }
    HWND window = NewHandle();
    window->detail->foreign = true;
    window->detail->xid = x11WindowId;
    window->detail->width = attributes.width;
    window->detail->height = attributes.height;
    return window;
}

std::uint64_t NativeWindowIdOf(HWND window)
{
    WindowDetail* d = Live(window);
    return d != nullptr ? d->xid : 0;
}

BOOL SetPropA(HWND window, LPCSTR name, void* data)
{
    WindowDetail* d = Live(window);
    if (d == nullptr || name == nullptr) {
        return FALSE;
    }
    for (auto& prop : d->props) {
        if (prop.first == name) {
            prop.second = data;
            return TRUE;
        }
    }
    d->props.emplace_back(name, data);
    return TRUE;
}

void* GetPropA(HWND window, LPCSTR name)
{
    WindowDetail* d = Live(window);
    if (d == nullptr || name == nullptr) {
        return nullptr;
    }
    for (const auto& prop : d->props) {
        if (prop.first == name) {
            return prop.second;
        }
    }
    return nullptr;
}

void* RemovePropA(HWND window, LPCSTR name)
{
    WindowDetail* d = Live(window);
    if (d == nullptr || name == nullptr) {
        return nullptr;
    }
    for (auto it = d->props.begin(); it != d->props.end(); ++it) {
        if (it->first == name) {
            void* data = it->second;
            d->props.erase(it);
            return data;
        }
    }
    return nullptr;
}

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

BOOL TranslateMessage(const MSG* message)
{
    if (message == nullptr || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) {
        return message != nullptr && (message->message == WM_KEYUP || message->message == WM_SYSKEYUP) ? TRUE : FALSE;
    }
    const WPARAM vk = message->wParam;
    const bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
    WPARAM ch = 0;
    if (vk >= 'A' && vk <= 'Z') {
        ch = shift ? vk : vk - 'A' + 'a';
    } else if (vk >= '0' && vk <= '9' && !shift) {
        ch = vk;
    } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
        ch = vk;
    }
    if (ch != 0) {
        Enqueue(message->hwnd, message->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, message->lParam);
    }
    return TRUE;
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

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        // Validates only: the class brush is the background the window
        // system already shows, and an OpenGL window's pixels are not ours.
        if (WindowDetail* d = Live(window)) {
            d->needsPaint = false;
            d->erase = false;
        }
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & (1 << 29)) != 0) {
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessageA(window, WM_CLOSE, 0, 0);
        }
        return 0;
    default:
        return 0;
    }
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    WindowDetail* d = Live(window);
    if (d == nullptr || paint == nullptr) {
        return nullptr;
    }
    RECT client{};
    GetClientRect(window, &client);
    const int width = std::max<int>(client.right, 1);
    const int height = std::max<int>(client.bottom, 1);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
    if (surface == nullptr) {
        return nullptr;
    }
    const COLORREF color = ColorOfBrush(d->brush);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    auto* dc = new PlatformPaintTarget{window, surface};
    paint->hdc = dc;
    paint->fErase = d->erase ? TRUE : FALSE;
    paint->rcPaint = client;
    d->needsPaint = false;
    d->erase = false;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (paint == nullptr || paint->hdc == nullptr) {
        return FALSE;
    }
    PlatformPaintTarget* dc = paint->hdc;
    SDL_Surface* surface = dc->surface;
    WindowDetail* d = Live(window);
    if (d != nullptr && d->ownXChild && !d->xGone && System().x != nullptr) {
        Display* display = System().x;
        const int screen = DefaultScreen(display);
        const int depth = DefaultDepth(display, screen);
        if (depth == 24 || depth == 32) {
            XImage* image = XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(depth), ZPixmap, 0,
                                         static_cast<char*>(surface->pixels), static_cast<unsigned>(surface->w),
                                         static_cast<unsigned>(surface->h), 32, surface->pitch);
            if (image != nullptr) {
                XChecked(display, [&] {
                    GC gc = XCreateGC(display, static_cast<Window>(d->xid), 0, nullptr);
                    XPutImage(display, static_cast<Window>(d->xid), gc, image, 0, 0, 0, 0,
                              static_cast<unsigned>(surface->w), static_cast<unsigned>(surface->h));
                    XFreeGC(display, gc);
                });
                image->data = nullptr; // the surface owns the pixels
                XDestroyImage(image);
            }
        }
    } else if (d != nullptr && window->sdl != nullptr && !d->openGl) {
        if (SDL_Surface* target = SDL_GetWindowSurface(window->sdl)) {
            SDL_BlitSurface(surface, nullptr, target, nullptr);
            SDL_UpdateWindowSurface(window->sdl);
        }
    }
    SDL_FreeSurface(surface);
    delete dc;
    return TRUE;
}

SDL_Surface* SurfaceOfDC(HDC dc) { return dc != nullptr ? dc->surface : nullptr; }

HBRUSH CreateSolidBrush(COLORREF color) { return new PlatformBrush{color & 0x00FFFFFFu, false}; }

HGDIOBJ GetStockObject(int object)
{
    if (object < WHITE_BRUSH || object > BLACK_BRUSH) {
        return nullptr;
    }
    return &g_stockBrushes[object];
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (object == nullptr || object->stock) {
        return object != nullptr ? TRUE : FALSE;
    }
    delete object;
    return TRUE;
}

COLORREF ColorOfBrush(HBRUSH brush) { return brush != nullptr ? brush->color : RGB(0, 0, 0); }

HCURSOR LoadCursorA(HINSTANCE /*instance*/, LPCSTR name)
{
    // Only the system's own arrow exists; SDL's default cursor is that arrow.
    return reinterpret_cast<HCURSOR>(const_cast<char*>(name)) == IDC_ARROW ? IDC_ARROW : nullptr;
}

int ShowCursor(BOOL show)
{
    WindowSystem& s = System();
    s.cursorCount += show != FALSE ? 1 : -1;
    ApplyCursor();
    return s.cursorCount;
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr) {
        return FALSE;
    }
    if (VideoIsX11()) {
        int x = 0;
        int y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        System().cursor = POINT{x, y};
    }
    *point = System().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    System().cursor = POINT{x, y};
    if (VideoIsX11()) {
        SDL_WarpMouseGlobal(x, y);
    }
    return TRUE;
}
