/*
 * Provides a small part of the Win32 window API on top of SDL, with X11 windows for children.
 * CreateWindowExA finds the class, makes a handle and its native window, then runs the creation
 * messages through the window procedure; DestroyTree undoes this from the top down. Handles stay
 * in System()'s list after destruction, so the functions go through Live, which tells a usable
 * window from a dead or unknown one. Call runs a procedure at once, while Enqueue stores a message
 * for later. Of the shared state in System(), only the queue is locked here.
 */
#include "platform/window.h"

#include "platform/window_system.h"
#include "platform/x11/window_x11.h"
#include "platform/x11/x11_display.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

using namespace window_system;

namespace {

// In the order of the stock object numbers, since GetStockObject uses the number as the index. The
// true flag keeps DeleteObject from freeing them.
PlatformBrush g_stockBrushes[5] = {
    {RGB(255, 255, 255), true}, {RGB(192, 192, 192), true}, {RGB(128, 128, 128), true},
    {RGB(64, 64, 64), true},    {RGB(0, 0, 0), true},
};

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

// Tells whether SDL can be asked for the cursor's place on the whole screen and can move it there.
// Elsewhere GetCursorPos and SetCursorPos make do with the stored position.
bool VideoIsX11()
{
    const char* driver = VideoRunning() ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// Class names compare without regard to case, as on Windows. The result points into the class
// list, so it must not be kept across a change to that list.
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

bool CreateSdlWindow(HWND window, LPCSTR title, int x, int y, int width, int height)
{
    WindowDetail* d = window->detail;
    // This also fails when a display host of our own is installed, so no SDL window is made beside
    // it.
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
    // A popup stays fixed in size even with WS_THICKFRAME, since it is made borderless above.
    if ((d->style & WS_THICKFRAME) != 0 && (d->style & WS_POPUP) == 0) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    const int px = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
    const int py = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
    // Each side falls back on its own: a width of 0 with a height of 300 gives 640 by 300.
    const int w = width == CW_USEDEFAULT || width <= 0 ? 640 : width;
    const int h = height == CW_USEDEFAULT || height <= 0 ? 480 : height;
    const char* name = title != nullptr ? title : "";
    // OpenGL-capable, since the graphics layer draws into top-level windows;
    // without a GL library the window still serves its messages.
    window->sdl = SDL_CreateWindow(name, px, py, w, h, flags | SDL_WINDOW_OPENGL);
    // Records which attempt succeeded. EndPaint copies pixels only into a window made without
    // OpenGL, as SDL's window surface cannot be mixed with GL drawing.
    d->openGl = window->sdl != nullptr;
    if (window->sdl == nullptr) {
        window->sdl = SDL_CreateWindow(name, px, py, w, h, flags);
    }
    if (window->sdl == nullptr) {
        return false;
    }
    // Read back because the default position is chosen by the system and the size may differ from
    // the one asked for. The creation messages report these values.
    SDL_GetWindowPosition(window->sdl, &d->x, &d->y);
    SDL_GetWindowSize(window->sdl, &d->width, &d->height);
    d->xid = X11WindowIdOf(window->sdl);
    // The cursor may have been hidden before anyone started SDL's video.
    ApplyCursor();
    return true;
}

} // namespace

namespace window_system {

bool FindClassRecord(LPCSTR name, WNDCLASSA* out)
{
    const ClassRecord* record = FindClass(name);
    if (record == nullptr) {
        return false;
    }
    *out = record->cls;
    return true;
}

WindowSystem& System()
{
    // Never freed, so code that runs while the process exits can still reach it.
    static WindowSystem* system = new WindowSystem; // lives to the end of the process
    return *system;
}

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

void ApplyCursor()
{
    if (VideoRunning()) {
        // A count of zero or more shows the cursor: from 0, one ShowCursor(FALSE) gives -1 and
        // hides it, and one ShowCursor(TRUE) brings it back.
        SDL_ShowCursor(System().cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
}

// Looks the handle up by address before reading through it, so a stray pointer gives null without
// being dereferenced. A destroyed window is still found, but its cleared alive flag makes the
// answer null too.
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

HWND NewHandle()
{
    // Window and detail are separate heap objects, so their addresses hold while the lists grow.
    // Nothing here removes them again, which is why a detail may still be read after its window
    // was destroyed from within a message.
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

// A dead window answers 0, which equals FALSE; a WM_NCCREATE that finds no live window or no
// procedure therefore counts as a refusal.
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
    // Time and cursor are those of the moment of queueing, not of retrieval, so a message handled
    // late still tells where the pointer was.
    MSG m{window, message, wParam, lParam, static_cast<DWORD>(SDL_GetTicks()), s.cursor};
    std::lock_guard<std::mutex> lock(s.queueLock);
    s.queue.push_back(m);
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
    // Set before any message goes out, so a procedure that asks for the active window gets the new
    // one, and a nested call for the same window returns at once.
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
    // Checked only now, because the procedures just called for the previous window may have
    // destroyed this one. A null window ends here, leaving nothing active.
    if (Live(window) != nullptr) {
        deliver(window, WM_ACTIVATEAPP, TRUE);
        deliver(window, WM_ACTIVATE, WA_ACTIVE);
        deliver(window, WM_SETFOCUS, 0);
    }
}

// Runs the creation messages for a window whose detail is already filled in, in the same order as
// CreateWindowExA. Gives null on success, otherwise the reason in words; either failure leaves the
// window dead.
const char* AnnounceNewWindow(HWND window, LPVOID param, HINSTANCE instance)
{
    WindowDetail* d = window->detail;
    CREATESTRUCTA create{param, instance, nullptr, nullptr, d->height, d->width, d->y, d->x,
                         static_cast<LONG>(d->style), "", d->className.c_str(), 0};
    // WM_CREATE is not sent once WM_NCCREATE has answered FALSE. The two refuse differently: the
    // first with FALSE, the second with -1, so a 0 from WM_CREATE means acceptance.
    if (Call(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == FALSE ||
        Call(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyTree(window);
        return "the window refused its creation";
    }
    if (Live(window) == nullptr) {
        return "the window was destroyed while it was made";
    }
    Call(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(d->width, d->height));
    Call(window, WM_MOVE, 0, MAKELPARAM(d->x, d->y));
    return nullptr;
}

void DestroyTree(HWND window)
{
    WindowDetail* d = Live(window);
    if (d == nullptr) {
        return;
    }
    // Done while the window is still alive, as Live would otherwise keep the deactivation messages
    // from it.
    if (System().active == window) {
        SetActive(nullptr, true);
    }
    Call(window, WM_DESTROY, 0, 0);
    // A copy, because each child removes itself from this window's list as it is destroyed. The
    // parent hears WM_DESTROY before its children and WM_NCDESTROY after them.
    const std::vector<HWND> children = d->children;
    for (HWND child : children) {
        DestroyTree(child);
    }
    Call(window, WM_NCDESTROY, 0, 0);
    // Cleared only after the last message, since Call delivers nothing to a dead window. From here
    // on a repeated DestroyTree returns at once.
    d->alive = false;
    d->props.clear();
    if (window->sdl != nullptr) {
        SDL_DestroyWindow(window->sdl);
        window->sdl = nullptr;
    }
    DestroyXChild(d);
    // A child destroyed along with its parent still finds the parent alive, since the parent's
    // flag falls only after its children are done.
    if (WindowDetail* parent = Live(d->parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    PurgeQueue(window);
}

} // namespace window_system

bool EnsureVideo()
{
    // SDL holds the display from here on (the GL back end may have started
    // its video first): the front end's check connection may go.
    if (VideoRunning()) {
        ReleaseDisplayChecks();
        return true;
    }
    // The display belongs to a host of our own, not to SDL's video.
    if (System().host.pump) {
        return false;
    }
    // Has to come before the start below: SDL reads the screensaver hint while its video starts.
    SetVideoHints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    ReleaseDisplayChecks();
    ApplyCursor();
    // The event type is registered once and kept across later starts of the video. SDL answers
    // with the largest Uint32 when it has none left, which is stored as 0, meaning no wake event.
    if (System().wakeEvent == 0) {
        const Uint32 type = SDL_RegisterEvents(1);
        System().wakeEvent = type != static_cast<Uint32>(-1) ? type : 0;
    }
    return true;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    // A name already registered is refused in any spelling of its case, as FindClass ignores case.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == '\0' ||
        windowClass->lpfnWndProc == nullptr || FindClass(windowClass->lpszClassName) != nullptr) {
        return 0;
    }
    // Set this early because other code may start SDL's video itself, and EnsureVideo then returns
    // before it would set them.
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
        // Both the name and the instance must match, so a class registered by another instance is
        // left alone.
        if (strcasecmp(it->name.c_str(), className != nullptr ? className : "") == 0 && it->cls.hInstance == instance) {
            for (const auto& w : s.windows) {
                // Destroyed windows stay in the list, so only live ones may hold the class back.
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
    // Copies, since the window procedure called below may register or remove classes and so
    // invalidate the pointer into the list.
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
        // The parent learns of the child only once its native window exists, so a failed creation
        // leaves nothing to take out of its list.
        if (made) {
            parentDetail->children.push_back(window);
        }
    } else {
        made = CreateSdlWindow(window, windowName, x, y, width, height);
    }
    if (!made) {
        // The handle stays in the list but is marked dead, so that Live refuses it.
        d->alive = false;
        return nullptr;
    }
    // The fields follow Windows' order, with height before width and y before x. The sizes are
    // those the native window really got, not the arguments.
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
    // A procedure may destroy the window in any of these messages. Call checks for that itself,
    // and the detail can still be read.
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
    // Showing and activating ran the procedure again, so the window may be gone by now.
    return Live(window) != nullptr ? window : nullptr;
}

BOOL DestroyWindow(HWND window)
{
    // A foreign window belongs to another program and is not ours to destroy.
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
    // A window of another program is shown or hidden by its owner.
    if (d == nullptr || d->foreign || d->adopted) {
        return FALSE;
    }
    // The result is the visibility before the call, as on Windows, so FALSE does not by itself
    // mean failure.
    const BOOL wasVisible = (d->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
    const bool show = command != SW_HIDE;
    if (show) {
        d->style |= WS_VISIBLE;
        d->needsPaint = true;
    } else {
        d->style &= ~WS_VISIBLE;
    }
    if (window->sdl != nullptr) {
        // Minimizing counts as showing: WS_VISIBLE has been set above, and only SW_HIDE clears it.
        if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) {
            SDL_MinimizeWindow(window->sdl);
        } else if (command == SW_RESTORE) {
            SDL_RestoreWindow(window->sdl);
        } else if (show) {
            SDL_ShowWindow(window->sdl);
        } else {
            SDL_HideWindow(window->sdl);
        }
    } else {
        ShowXChild(d, show);
    }
    // Sent only on the change from hidden to visible; hiding sends no message.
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
        // Nothing is cached for a foreign window, so its size is taken from its outer rectangle
        // and moved to the origin: left 100 and right 740 give a client width of 640.
        RECT outer{};
        if (GetWindowRect(window, &outer) == FALSE) {
            return FALSE;
        }
        *rect = RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top};
        return TRUE;
    }
    // SDL does not follow the size of an adopted window; PumpX does.
    if (window->sdl != nullptr && !d->adopted) {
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
    // The X server knows where these windows are; the stored position may be out of date for them.
    if (d->foreign || d->ownXChild || d->adopted) {
        return XWindowRect(d, rect) ? TRUE : FALSE;
    }
    // Without an SDL window the stored place and size are the answer.
    if (window->sdl != nullptr) {
        SDL_GetWindowPosition(window->sdl, &d->x, &d->y);
        SDL_GetWindowSize(window->sdl, &d->width, &d->height);
    }
    *rect = RECT{d->x, d->y, d->x + d->width, d->y + d->height};
    return TRUE;
}

HWND GetActiveWindow() { return Live(System().active) != nullptr ? System().active : nullptr; }

// The rectangle is ignored, so the whole window is marked for painting.
BOOL InvalidateRect(HWND window, const RECT* /*rect*/, BOOL erase)
{
    WindowDetail* d = Live(window);
    if (d == nullptr) {
        return FALSE;
    }
    d->needsPaint = true;
    // Once asked for, erasing stays asked for until the next paint; a later call with FALSE does
    // not cancel it.
    d->erase = d->erase || erase != FALSE;
    return TRUE;
}

std::uint64_t NativeWindowIdOf(HWND window)
{
    WindowDetail* d = Live(window);
    return d != nullptr ? d->xid : 0;
}

// Setting a name again replaces its value. The data stays the caller's: neither replacing it nor
// destroying the window frees it.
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
            // Taken out first, as erasing destroys the entry that holds it.
            void* data = it->second;
            d->props.erase(it);
            return data;
        }
    }
    return nullptr;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Creation treats FALSE as a refusal, so a procedure that passes this message on must get TRUE
    // back.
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
        // Bit 29 says that Alt was held. Alt+F4 thus becomes SC_CLOSE, then WM_CLOSE, and the
        // window is destroyed only if its procedure passes each of these on to here.
        if (wParam == VK_F4 && (lParam & (1 << 29)) != 0) {
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off: 0xF063
        // still counts as 0xF060, SC_CLOSE.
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
    // At least one pixel each way, so that an empty client area still gets a surface to paint on.
    const int width = std::max<int>(client.right, 1);
    const int height = std::max<int>(client.bottom, 1);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
    if (surface == nullptr) {
        return nullptr;
    }
    const COLORREF color = ColorOfBrush(d->brush);
    // A COLORREF holds red in its lowest byte: 0x00FF8000 is red 0, green 0x80, blue 0xFF.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    // The target and its surface are handed to the caller, and EndPaint frees both, so each
    // successful BeginPaint needs its EndPaint.
    auto* dc = new PlatformPaintTarget{window, surface};
    paint->hdc = dc;
    paint->fErase = d->erase ? TRUE : FALSE;
    paint->rcPaint = client;
    // Cleared only now: a failure above leaves the window still marked for painting, and fErase
    // has taken its value.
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
    // The window may have been destroyed during painting. Nothing is copied then, but the surface
    // and the target are still freed below.
    WindowDetail* d = Live(window);
    if (d != nullptr && PaintXChild(d, surface)) {
        // Drawn into our own X child.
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

// Only the 24 color bits are kept. The brush is the caller's to free with DeleteObject.
HBRUSH CreateSolidBrush(COLORREF color) { return new PlatformBrush{color & 0x00FFFFFFu, false}; }

HGDIOBJ GetStockObject(int object)
{
    // Also guards the array index below, as the stock brushes run from WHITE_BRUSH to BLACK_BRUSH.
    if (object < WHITE_BRUSH || object > BLACK_BRUSH) {
        return nullptr;
    }
    return &g_stockBrushes[object];
}

BOOL DeleteObject(HGDIOBJ object)
{
    // Deleting a stock brush succeeds without doing anything; only null is reported as a failure.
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
    // Under X11 the stored position is refreshed first. Elsewhere the answer is the last one
    // stored, by SetCursorPos or by the input handling.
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
    // Stored even where the pointer cannot be moved, so that GetCursorPos and newly queued
    // messages agree with what was set.
    System().cursor = POINT{x, y};
    if (VideoIsX11()) {
        SDL_WarpMouseGlobal(x, y);
    }
    return TRUE;
}
