// Where Flip puts the flip chain on the window: scaled to fit, aspect kept,
// centred (the rest of the window is black).
#pragma once

#include <algorithm>

namespace gfxgl {

struct PresentRect {
    int x, y, width, height;
};

inline PresentRect FitWithAspect(int sourceWidth, int sourceHeight, int windowWidth, int windowHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return {0, 0, 0, 0};
    const double scale = std::min(static_cast<double>(windowWidth) / sourceWidth,
                                  static_cast<double>(windowHeight) / sourceHeight);
    const int w = std::min(windowWidth, static_cast<int>(sourceWidth * scale + 0.5));
    const int h = std::min(windowHeight, static_cast<int>(sourceHeight * scale + 0.5));
    return {(windowWidth - w) / 2, (windowHeight - h) / 2, w, h};
}

} // namespace gfxgl
