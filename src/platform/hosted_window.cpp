// Windows whose surfaces a display host of our own provides.
#include "platform/window_system.h"

using namespace window_system;

// Takes the class's procedure and brush, places the window on the host's first monitor, then
// announces and activates it. The class and host checks come before NewHandle, so failing either
// creates no window.
HWND CreateHostedWindow(LPCSTR className, HINSTANCE instance, LPVOID param, std::string* problem)
{
    auto fail = [problem](const char* why) -> HWND {
        if (problem != nullptr) {
            *problem = why;
        }
        return nullptr;
    };
    WNDCLASSA cls{};
    if (!FindClassRecord(className, &cls)) {
        return fail("no window class");
    }
    WindowSystem& s = System();
    if (!s.host.pump) {
        return fail("no display host");
    }
    HWND window = NewHandle();
    WindowDetail* d = window->detail;
    d->hosted = true;
    d->className = cls.lpszClassName;
    d->proc = cls.lpfnWndProc;
    d->instance = instance;
    d->style = WS_POPUP | WS_VISIBLE;
    d->brush = cls.hbrBackground;
    d->openGl = true;
    // With no monitor list, or an empty one, position and size keep the values NewHandle gave. A
    // first monitor spanning 1920 to 3840 gives x 1920 and width 1920.
    const std::vector<RECT> monitors = s.host.monitors ? s.host.monitors() : std::vector<RECT>{};
    if (!monitors.empty()) {
        d->x = monitors.front().left;
        d->y = monitors.front().top;
        d->width = monitors.front().right - monitors.front().left;
        d->height = monitors.front().bottom - monitors.front().top;
    }
    if (const char* why = AnnounceNewWindow(window, param, instance)) {
        return fail(why);
    }
    // The host owns the outputs and their input while the window lives.
    SetActive(window, true);
    // The window may be gone once activated, so it is looked up again; null is then returned with
    // problem left unset.
    return Live(window) != nullptr ? window : nullptr;
}

// The first living hosted window in list order, or null.
HWND HostedWindow()
{
    for (const auto& w : System().windows) {
        if (w->detail->alive && w->detail->hosted) {
            return w.get();
        }
    }
    return nullptr;
}
