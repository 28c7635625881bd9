// Which video system a visible run uses. SDL falls back on its own to
// drawing off screen when no display answers, which would leave a saver
// running unseen; a run that must be seen chooses its driver here instead.
#pragma once

#include <string>

// The driver named by SDL_VIDEODRIVER when it is set (the tests and the
// snapshot mode name "offscreen"); else X11 when its display opens; else
// Wayland when its socket answers (an inherited WAYLAND_SOCKET, or
// WAYLAND_DISPLAY). With preferWayland, Wayland comes before X11 (a
// session with both is a Wayland session with XWayland). The choice is put
// in SDL_VIDEODRIVER. False, with the problem in words, when neither display
// is reachable.
bool ChooseVisibleVideoDriver(std::string* problem, bool preferWayland = false);
