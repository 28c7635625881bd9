// Full screen without a window manager: the graphics layer asks for a
// full-screen window, but on an X server without a window manager nobody
// carries that out and the window keeps the size of the flip chain.
#pragma once

#include "platform/win_types.h"

// Moves and sizes an X11 window to the whole display it is on, when it does
// not already cover it. True when the window covers its display afterwards
// (or is not an X11 window, where the request is left to the system).
bool CoverDisplay(HWND window);
