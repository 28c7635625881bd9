// The frame rate drawn on the picture (--fps), in the bottom-left corner as
// XScreenSaver's GL hacks draw theirs: white letters of the built-in box
// font on a black box, so that a host's screen shows it and no log needs
// reading.
#pragma once

#include "gfx/d3d.h"

#include <string>

// "20.0 fps  876x547": frames a second over the last second, and the size
// the renderer draws at.
std::string FrameRateText(double framesPerSecond, unsigned width, unsigned height);

// Draws `text` into the current render target of width x height pixels,
// between BeginScene and EndScene of its own; each state it sets is captured
// by the caller's device proxy and put back by the caller.
HRESULT DrawFrameRateText(IDirect3DDevice3* device, const std::string& text, unsigned width, unsigned height);
