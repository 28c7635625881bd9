// Windows of other programs (the settings panel's preview box) and our
// children inside them, on an X11 connection of our own, since SDL cannot
// make a child of a foreign window.
#include "platform/window_system.h"

#include <X11/Xutil.h>

#include <algorithm>

using namespace window_system;

namespace {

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

HWND WindowOfXid(std::uint64_t xid)
{
    for (const auto& w : System().windows) {
        if (w->detail->alive && w->detail->xid == xid && (w->detail->ownXChild || w->detail->foreign)) {
            return w.get();
        }
    }
    return nullptr;
}

unsigned long PixelOf(COLORREF color)
{
    // TrueColor 24/32-bit visuals, which every X server of today offers.
    return (static_cast<unsigned long>(color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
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
