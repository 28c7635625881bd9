// Checks on the X11 display itself, each on a short connection of its own:
// whether one opens, its root window, and whether a window id names a window
// that can be drawn into.
#pragma once

#include <cstdint>
#include <string>

// Whether the X11 display named by DISPLAY opens.
bool X11DisplayOpens();

// The root window of the X11 display's default screen; 0 without one.
std::uint64_t DefaultRootWindowId();

// Whether the X11 display has a window of this id that can be drawn into.
// False with the problem in words otherwise.
bool CheckX11Window(std::uint64_t id, std::string* problem);
