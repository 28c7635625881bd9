// The shape of the picture on any screen. Layer space keeps its height of
// 768 units and takes the render target's aspect, so nothing is stretched:
// the 1024 x 768 frame stays where it is, and wider targets show more on
// each side of it, narrower ones (a 5:4 monitor, a portrait screen) more
// above and below it. The back buffer follows the screen's shape too.
#pragma once

namespace screen {

// The 1024 x 768 frame every picture is placed in.
constexpr float kFrameWidth = 1024.0f;
constexpr float kFrameHeight = 768.0f;

// A rectangle of layer space (x right, y down).
struct LayerView {
    float left;
    float top;
    float right;
    float bottom;

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool IsFrame() const { return left == 0.0f && top == 0.0f && right == kFrameWidth && bottom == kFrameHeight; }
};

constexpr LayerView kFrameView{0.0f, 0.0f, kFrameWidth, kFrameHeight};

// The part of layer space a render target of width x height pixels shows,
// centred on the frame: exactly the frame at 4:3 (and for a size of 0).
LayerView LayerViewFor(int width, int height);

struct PixelSize {
    int width;
    int height;
};

// A display mode of 0 x 0 stands for the screen's own size.
constexpr bool IsScreenSizeMode(int modeWidth, int modeHeight) { return modeWidth == 0 && modeHeight == 0; }

// The back buffer for a display mode shown on a screen (or a given window)
// of screenWidth x screenHeight pixels: the mode's height, never more than
// the screen's, and the screen's aspect; the screen's own size for the
// screen-size mode. An unknown screen (a size of 0) leaves the mode as it is.
PixelSize BackBufferSize(int modeWidth, int modeHeight, int screenWidth, int screenHeight);

// Without a GPU every pixel of every frame is drawn by the processor: the
// back buffer then holds at most 800 x 600's worth of pixels (the flip
// chain of the original product on every screen), and Flip scales it up
// to the screen with linear filtering.
constexpr long long kSoftwarePixelBudget = 800LL * 600LL;

// The size scaled down with its aspect kept to at most `budget` pixels
// (each side at least 1); as it is when within the budget or for a budget
// of 0 or less.
PixelSize WithinPixelBudget(PixelSize size, long long budget);

// The back buffer for a window of windowWidth x windowHeight on a screen of
// screenWidth x screenHeight (a host's window, or a normal one): the mode's
// height with the window's aspect, or the window's own size when it is
// lower than the mode or for the screen-size mode, scaled down to fit the
// screen (a size of 0: unknown).
PixelSize WindowBackBufferSize(int modeWidth, int modeHeight, int windowWidth, int windowHeight, int screenWidth,
                               int screenHeight);

} // namespace screen
