// The window service's X11 part: windows of other programs (a settings
// panel's preview box) and our children inside them, on an X11 connection of
// our own. Not for use outside platform/.
#pragma once

#include "platform/window_system.h"

#include <X11/Xlib.h>

#include <functional>

namespace window_system {

// Our own X11 connection, opened on first use; null without an X server.
Display* XConnection();
// Runs the X requests of `body` and reports whether the server accepted them.
bool XChecked(Display* display, const std::function<void()>& body);
// Handles the pending events of our X connection.
void PumpX();
bool CreateXChild(HWND window, WindowDetail* parent, int x, int y, int width, int height);

} // namespace window_system
