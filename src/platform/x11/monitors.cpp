/*
 * Builds a window's monitor rectangles afresh on each call. A hosted window gets its display
 * host's list unchanged, even an empty one. For other windows RandR is asked over SDL's own X11
 * connection, and SDL's display bounds step in when that yields nothing; both lists pass through
 * the same filter and sort.
 */
#include "platform/x11/monitors.h"

#include "platform/window.h"
#include "platform/window_system.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace {

// Shared edges count as inside, so two equal rectangles hold each other.
bool Holds(const RECT& outer, const RECT& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::vector<RECT> RandrMonitors(SDL_Window* sdl)
{
    std::vector<RECT> out;
    SDL_SysWMinfo info;
    // SDL reads this version to check the struct's layout, so it must be set before the call.
    SDL_VERSION(&info.version);
    if (sdl == nullptr || SDL_GetWindowWMInfo(sdl, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return out;
    }
    ::Display* x = info.info.x11.display;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Version 1.4 gives 104 and is refused; 1.5 gives 105 and passes.
    if (!XRRQueryExtension(x, &eventBase, &errorBase) || !XRRQueryVersion(x, &major, &minor) ||
        major * 100 + minor < 105) {
        return out; // monitors came with RandR 1.5
    }
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(x, DefaultRootWindow(x), True, &count);
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (m.width > 0 && m.height > 0) {
            out.push_back(RECT{m.x, m.y, m.x + m.width, m.y + m.height});
        }
    }
    if (monitors != nullptr) {
        XRRFreeMonitors(monitors);
    }
    return out;
}

std::vector<RECT> SdlDisplays()
{
    std::vector<RECT> out;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0 && r.w > 0 && r.h > 0) {
            out.push_back(RECT{r.x, r.y, r.x + r.w, r.y + r.h});
        }
    }
    return out;
}

} // namespace

std::vector<RECT> DistinctMonitors(const std::vector<RECT>& monitors)
{
    std::vector<RECT> out;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        bool holdsAnother = false;
        bool seen = false;
        for (std::size_t j = 0; j < monitors.size(); ++j) {
            if (i == j) {
                continue;
            }
            // Equality is tested first: otherwise two equal monitors would each hold the other and
            // both would be dropped.
            if (Same(monitors[i], monitors[j])) {
                // Only an earlier twin counts, so the first copy stays.
                seen = seen || j < i;
            } else if (Holds(monitors[i], monitors[j])) {
                // With 3840x1080 at 0,0 and two 1920x1080 halves, the wide one is dropped and the
                // halves stay.
                holdsAnother = true;
            }
        }
        if (!holdsAnother && !seen) {
            out.push_back(monitors[i]);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const RECT& a, const RECT& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return out;
}

std::vector<RECT> DisplayMonitors(HWND window)
{
    const WindowDetail* d = window_system::Live(window);
    if (d != nullptr && d->hosted && window_system::System().host.monitors) {
        return window_system::System().host.monitors();
    }
    std::vector<RECT> monitors = DistinctMonitors(RandrMonitors(SdlWindowOf(window)));
    // The filter keeps at least one of a non-empty list, so empty here means RandR gave nothing.
    if (monitors.empty()) {
        monitors = DistinctMonitors(SdlDisplays());
    }
    return monitors;
}
