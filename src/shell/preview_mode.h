// The preview run (switch p): a child window covering the given X11 window
// (the preview box of a settings panel) that shows "splash_small.jpg" from
// the archive stretched to its size, until that window goes away.
#pragma once

#include "platform/window.h"
#include "protocol/saver_info.h"

#include <string>

// Registers "QUENSAVER", creates the child of info.windowArgument and runs
// the message loop until the child is destroyed. Without a parent, or when
// the child cannot be created (no such window, no picture), it ends at once.
// Always 0.
int RunPreviewMode(SaverInfo& info, const std::string& installPath);

// The child window's procedure.
LRESULT PreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
