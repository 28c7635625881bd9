// Checks on the X11 display itself: whether one opens, its root window, and
// whether a window id names a window that can be drawn into. They share one
// connection, opened by the first of them and kept until
// ReleaseDisplayChecks, so that a server with no other client does not
// reset between them and SDL's own connection.
#pragma once

#include <cstdint>
#include <string>

// Whether the X11 display named by DISPLAY opens.
bool X11DisplayOpens();

// The root window of the X11 display's default screen; 0 without one.
std::uint64_t DefaultRootWindowId();

// Closes the checks' connection; called once SDL's video is up.
void ReleaseDisplayChecks();

// Whether the X11 display has a window of this id that can be drawn into.
// False with the problem in words otherwise.
bool CheckX11Window(std::uint64_t id, std::string* problem);
