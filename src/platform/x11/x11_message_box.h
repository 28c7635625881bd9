// The message box drawn by the program itself on the X display: its own
// window, its own lettering (platform/box_font.h), in this process. No font
// of the server is needed, and nothing of the box outlives the process: no
// child holds a descriptor of ours, and the window goes with the connection.
#pragma once

#include <string>

// Shows the box and waits until the user closes it (the OK button, Return,
// space, Escape, the window manager's close) or termination is requested
// (platform/termination.h). False, at once, when there is no X display.
bool ShowX11MessageBox(const std::string& caption, const std::string& text);

// Draws the text into a window of another program (a screensaver host's),
// centred, light on dark, again whenever the window is exposed or resized,
// until the window is destroyed or termination is requested. False, at
// once, when there is no X display or no such window.
bool ShowX11MessageInWindow(unsigned long window, const std::string& text);
