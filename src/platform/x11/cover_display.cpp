#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

bool CoverWholeDisplay(HWND window)
{
    SDL_Window* sdl = SdlWindowOf(window);
    if (sdl == nullptr) {
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(sdl);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) {
        return false;
    }
    // SDL believes the window is full screen already and ignores size
    // changes, so the request goes to the X server itself. A window manager
    // that did its job leaves nothing to change here.
    ::Display* x = info.info.x11.display;
    const ::Window w = info.info.x11.window;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x, w, &attributes) == 0) {
        return false;
    }
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    XTranslateCoordinates(x, w, attributes.root, 0, 0, &rootX, &rootY, &child);
    if (rootX == bounds.x && rootY == bounds.y && attributes.width == bounds.w && attributes.height == bounds.h) {
        return true;
    }
    XMoveResizeWindow(x, w, bounds.x, bounds.y, static_cast<unsigned>(bounds.w), static_cast<unsigned>(bounds.h));
    XRaiseWindow(x, w);
    XSync(x, False);
    // Without a window manager the server has carried it out by now; with
    // one, the manager may take a moment, and the caller binds its GL
    // context to the window next, which sizes the window's buffers.
    for (int attempt = 0; attempt < 25; ++attempt) {
        if (XGetWindowAttributes(x, w, &attributes) == 0) {
            return false;
        }
        if (attributes.width == bounds.w && attributes.height == bounds.h) {
            return true;
        }
        SDL_Delay(10);
    }
    return false;
}
