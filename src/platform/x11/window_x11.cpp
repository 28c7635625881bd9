// Windows of other programs (the settings panel's preview box) and our
// children inside them, on an X11 connection of our own, since SDL cannot
// make a child of a foreign window.
#include "platform/x11/window_x11.h"

#include <X11/Xutil.h>

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace window_system;

namespace {

int (*g_previousXHandler)(Display*, XErrorEvent*) = nullptr;

// Errors on our own connection are expected (a foreign window can vanish at
// any moment) and are recorded for the call that caused them; Xlib's default
// handler would end the program. So are errors about an adopted window on
// any connection: its host may destroy it between two frames, while SDL and
// the GL driver still draw into it; the window is then gone, and the run
// hears of it as WM_DESTROY. Other errors of other connections (SDL's) go on
// to whoever handled them before.
int OnXError(Display* display, XErrorEvent* error)
{
    bool adopted = false;
    for (const auto& w : System().windows) {
        if (w->detail->adopted && w->detail->xid == error->resourceid) {
            w->detail->xGone = true;
            adopted = true;
        }
    }
    if (display == System().x || adopted) {
        System().xError = error->error_code;
        return 0;
    }
    return g_previousXHandler != nullptr ? g_previousXHandler(display, error) : 0;
}

std::vector<HWND> WindowsOfXid(std::uint64_t xid)
{
    std::vector<HWND> found;
    for (const auto& w : System().windows) {
        const WindowDetail* d = w->detail;
        if (d->alive && d->xid == xid && (d->ownXChild || d->foreign || d->adopted)) {
            found.push_back(w.get());
        }
    }
    return found;
}

unsigned long PixelOf(COLORREF color)
{
    // TrueColor 24/32-bit visuals, which every X server of today offers.
    return (static_cast<unsigned long>(color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

void HandleXEvent(HWND window, const XEvent& event)
{
    WindowDetail* d = Live(window);
    if (d == nullptr) {
        return;
    }
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) {
            d->needsPaint = true;
        }
        break;
    case ConfigureNotify:
        if ((d->ownXChild || d->adopted) &&
            (event.xconfigure.width != d->width || event.xconfigure.height != d->height)) {
            d->width = event.xconfigure.width;
            d->height = event.xconfigure.height;
            d->needsPaint = true;
            Enqueue(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(d->width, d->height));
        }
        break;
    case DestroyNotify:
        // The parent went away (the settings panel closed, the host ended
        // the run): the window goes with it, and its procedure hears
        // WM_DESTROY as on Windows.
        if (event.xdestroywindow.window == d->xid) {
            d->xGone = true;
            if (d->ownXChild || d->adopted) {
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

} // namespace

namespace window_system {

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

bool XChecked(Display* display, const std::function<void()>& body)
{
    XSync(display, False);
    System().xError = 0;
    body();
    XSync(display, False);
    return System().xError == 0;
}

void PumpX()
{
    Display* display = System().x;
    if (display == nullptr) {
        return;
    }
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        for (HWND window : WindowsOfXid(event.xany.window)) {
            HandleXEvent(window, event);
        }
    }
    // A window found gone through an error (its DestroyNotify may still be
    // on its way) ends as the event would end it.
    for (const auto& w : System().windows) {
        if (w->detail->alive && w->detail->adopted && w->detail->xGone) {
            DestroyTree(w.get());
        }
    }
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

} // namespace window_system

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

HWND AdoptForeignWindow(LPCSTR className, std::uint64_t x11WindowId, HINSTANCE instance, LPVOID param,
                        std::string* problem)
{
    auto fail = [problem](const std::string& why) -> HWND {
        if (problem != nullptr) {
            *problem = why;
        }
        return nullptr;
    };
    WNDCLASSA cls{};
    if (!FindClassRecord(className, &cls)) {
        return fail("no window class");
    }
    if (!EnsureVideo()) {
        return fail(std::string("no video: ") + SDL_GetError());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        return fail("a window id needs an X11 display");
    }
    Display* display = XConnection();
    char id[32];
    std::snprintf(id, sizeof(id), "0x%llx", static_cast<unsigned long long>(x11WindowId));
    XWindowAttributes attributes{};
    Status found = 0;
    if (display == nullptr ||
        !XChecked(display, [&] {
            found = XGetWindowAttributes(display, static_cast<Window>(x11WindowId), &attributes);
            // Hear of its resizes and its end.
            XSelectInput(display, static_cast<Window>(x11WindowId), StructureNotifyMask);
        }) ||
        found == 0) {
        return fail(std::string("no X11 window ") + id + " on display " + (display != nullptr ? DisplayString(display) : "(none)"));
    }
    if (attributes.c_class != InputOutput) {
        return fail(std::string("X11 window ") + id + " cannot be drawn into (it is input-only)");
    }
    // SDL makes a foreign window OpenGL-capable only when asked to.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    HWND window = NewHandle();
    WindowDetail* d = window->detail;
    d->adopted = true;
    d->xid = x11WindowId;
    d->className = cls.lpszClassName;
    d->proc = cls.lpfnWndProc;
    d->instance = instance;
    d->style = WS_VISIBLE;
    d->brush = cls.hbrBackground;
    d->width = attributes.width;
    d->height = attributes.height;
    d->x = attributes.x;
    d->y = attributes.y;
    window->sdl = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(x11WindowId)));
    if (window->sdl == nullptr) {
        d->alive = false;
        return fail(std::string("X11 window ") + id + " cannot take OpenGL: " + SDL_GetError());
    }
    d->openGl = true;
    if (const char* why = AnnounceNewWindow(window, param, instance)) {
        return fail(why);
    }
    SetActive(window, true);
    return Live(window) != nullptr ? window : nullptr;
}

void DrawableSizeOf(SDL_Window* sdl, int* width, int* height)
{
    for (const auto& w : System().windows) {
        if (w->sdl == sdl && sdl != nullptr && w->detail->alive && w->detail->adopted) {
            *width = w->detail->width;
            *height = w->detail->height;
            return;
        }
    }
    SDL_GL_GetDrawableSize(sdl, width, height);
}

namespace window_system {

std::uint64_t X11WindowIdOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        return static_cast<std::uint64_t>(info.info.x11.window);
    }
    return 0;
}

namespace {

bool IsLiveXChild(const WindowDetail* d) { return d->ownXChild && !d->xGone && System().x != nullptr; }

} // namespace

void DestroyXChild(WindowDetail* d)
{
    if (IsLiveXChild(d)) {
        XChecked(System().x, [&] { XDestroyWindow(System().x, static_cast<Window>(d->xid)); });
    }
}

void ShowXChild(WindowDetail* d, bool show)
{
    if (!IsLiveXChild(d)) {
        return;
    }
    if (show) {
        XMapWindow(System().x, static_cast<Window>(d->xid));
    } else {
        XUnmapWindow(System().x, static_cast<Window>(d->xid));
    }
    XFlush(System().x);
}

bool PaintXChild(WindowDetail* d, SDL_Surface* surface)
{
    if (!IsLiveXChild(d)) {
        return false;
    }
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
    return true;
}

bool XWindowRect(WindowDetail* d, RECT* rect)
{
    Display* display = System().x;
    if (display == nullptr || d->xGone) {
        return false;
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
        return false;
    }
    *rect = RECT{rootX, rootY, rootX + attributes.width, rootY + attributes.height};
    return true;
}

} // namespace window_system
