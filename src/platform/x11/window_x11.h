// The window service's X11 part: windows of other programs (a settings
// panel's preview box) and our children inside them, on an X11 connection of
// our own. Not for use outside platform/.
#pragma once

#include "platform/window_system.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>

namespace window_system {

// Our own X11 connection, opened on first use; null without an X server.
Display* XConnection();
// Runs the X requests of `body` and reports whether the server accepted them.
bool XChecked(Display* display, const std::function<void()>& body);
// Handles the pending events of our X connection.
void PumpX();
bool CreateXChild(HWND window, WindowDetail* parent, int x, int y, int width, int height);

// The X11 window of an SDL window; 0 for one of another video system.
std::uint64_t X11WindowIdOf(SDL_Window* window);
// The parts of the window service on an X child of our own; each does
// nothing (and the ones that answer give false) for another window or one
// the server has already destroyed.
void DestroyXChild(WindowDetail* d);
void ShowXChild(WindowDetail* d, bool show);
// Copies the painted surface into the child; false when `d` is no live
// child of ours, so that the caller draws it the SDL way.
bool PaintXChild(WindowDetail* d, SDL_Surface* surface);
// A window on our X connection (foreign, our child, adopted) in root
// coordinates; false when it is gone or the server refuses.
bool XWindowRect(WindowDetail* d, RECT* rect);

} // namespace window_system
