/*
 * Turns pixel sizes into the visible part of layer space and into back buffer sizes. The functions
 * share no state and depend on their arguments alone. Sizes of zero or less take fallback paths
 * instead of reaching a division, and scaling uses one factor for both sides, so the aspect holds
 * up to rounding.
 */
#include "framework/screen_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace screen {

LayerView LayerViewFor(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return kFrameView;
    }
    const std::int64_t w = width;
    const std::int64_t h = height;
    // Cross-multiplied in 64 bits, the 4:3 test is exact and cannot overflow, so such targets get
    // kFrameView itself and IsFrame holds.
    if (w * 3 == h * 4) {
        return kFrameView;
    }
    if (w * 3 > h * 4) {
        // At 1920 x 1080 the layer is 1365.33 units wide, so about 170.67 are added on each side.
        const double layerWidth = static_cast<double>(kFrameHeight) * static_cast<double>(w) / static_cast<double>(h);
        const float extra = static_cast<float>((layerWidth - kFrameWidth) / 2.0);
        return {-extra, 0.0f, kFrameWidth + extra, kFrameHeight};
    }
    const double layerHeight = static_cast<double>(kFrameWidth) * static_cast<double>(h) / static_cast<double>(w);
    const float extra = static_cast<float>((layerHeight - kFrameHeight) / 2.0);
    return {0.0f, -extra, kFrameWidth, kFrameHeight + extra};
}

PixelSize BackBufferSize(int modeWidth, int modeHeight, int screenWidth, int screenHeight)
{
    if (screenWidth <= 0 || screenHeight <= 0) {
        return {modeWidth, modeHeight};
    }
    if (IsScreenSizeMode(modeWidth, modeHeight) || modeHeight <= 0) {
        return {screenWidth, screenHeight};
    }
    const int height = std::min(modeHeight, screenHeight);
    // A 640 x 480 mode on a 1920 x 1080 screen gives 853 x 480; the mode's width plays no part.
    const double width = std::round(static_cast<double>(height) * screenWidth / screenHeight);
    return {std::clamp(static_cast<int>(width), 1, screenWidth), height};
}

PixelSize WindowBackBufferSize(int modeWidth, int modeHeight, int windowWidth, int windowHeight, int screenWidth,
                               int screenHeight)
{
    // A window of no size yet is taken as a square of the mode's height.
    const bool sized = windowWidth > 0 && windowHeight > 0;
    // Keeps the divisions below off zero; sized was taken first because this hides the missing
    // size.
    windowWidth = std::max(windowWidth, 1);
    windowHeight = std::max(windowHeight, 1);
    const double aspect = static_cast<double>(windowWidth) / windowHeight;
    double height = IsScreenSizeMode(modeWidth, modeHeight) ? windowHeight : std::max(modeHeight, 1);
    // More pixels than the window shows would only be thrown away by the
    // present's scaling: a window lower than the mode renders at its size.
    if (sized) {
        height = std::min(height, static_cast<double>(windowHeight));
    }
    double width = height * aspect;
    if (screenWidth > 0 && screenHeight > 0) {
        // The 1.0 keeps a buffer that already fits from being enlarged.
        const double fit = std::min({1.0, screenWidth / width, screenHeight / height});
        width *= fit;
        height *= fit;
    }
    return {std::max(1, static_cast<int>(std::lround(width))), std::max(1, static_cast<int>(std::lround(height)))};
}

PixelSize WithinPixelBudget(PixelSize size, long long budget)
{
    const long long pixels = static_cast<long long>(size.width) * size.height;
    if (budget <= 0 || size.width <= 0 || size.height <= 0 || pixels <= budget) {
        return size;
    }
    const double scale = std::sqrt(static_cast<double>(budget) / static_cast<double>(pixels));
    // Rounding down keeps the product within budget: 1920 x 1080 at 480000 becomes 923 x 519.
    int width = std::max(1, static_cast<int>(std::floor(size.width * scale)));
    int height = std::max(1, static_cast<int>(std::floor(size.height * scale)));
    // A side held at its one pixel may leave too many: the other gives way.
    if (static_cast<long long>(width) * height > budget) {
        // For 10000 x 1 and a budget of 100, scaling gives 1000 x 1, and this cuts the width to
        // 100.
        if (width >= height) {
            width = static_cast<int>(std::max(1LL, budget / height));
        } else {
            height = static_cast<int>(std::max(1LL, budget / width));
        }
    }
    return {width, height};
}

} // namespace screen
