// The monitors a window's display is made of, so that a full-screen run can
// show one whole picture on each instead of one across the seam.
#pragma once

#include "platform/win_types.h"

#include <vector>

// The monitors as the X server's RandR monitors report them (virtual ones
// included; a monitor that holds another whole is the output they are cut
// from and is left out), else SDL's displays; in desktop coordinates, the
// top-left one first. Empty without a display.
std::vector<RECT> DisplayMonitors(HWND window);

// Keeps the monitors that do not hold another one whole, ordered from the
// top left; duplicates are kept once.
std::vector<RECT> DistinctMonitors(const std::vector<RECT>& monitors);
