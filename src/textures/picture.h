// The preview's still picture: built from encoded image bytes in memory
// (JPEG, or DDS), sized in pixels at 96 dots per inch, and drawn stretched
// into a rectangle of a window's paint device context.
#pragma once

#include "platform/window.h"

#include <cstddef>
#include <memory>

struct PictureImage;

class CPicture {
public:
    CPicture();
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;
    virtual ~CPicture();

    // Decodes the bytes; the picture keeps its own pixels. True when a
    // picture was built; otherwise the picture is empty (0 × 0).
    bool Load(const void* bytes, std::size_t size);

    // Draws the whole picture at (x, y) with width w + natural width × sx
    // and height h + natural height × sy, so scales 0 stretch it to w × h
    // and w = h = 0 with scales 1 draw it at its natural size. False without
    // a device context or a picture; a failed draw also says so in a message
    // box.
    bool Render(HDC dc, int x, int y, int w, int h, int sx, int sy);

    bool HasPicture() const { return picture != nullptr; }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    std::unique_ptr<PictureImage> picture;
    int height = 0;
    [[maybe_unused]] int reserved = 0;   // cleared, not used
    int width = 0;
};

// As Windows' MulDiv: a × b / c rounded half away from zero in 64 bits; -1
// when c is 0 or the result does not fit in 32 bits.
int MulDivRound(int a, int b, int c);

// HIMETRIC units (hundredths of a millimetre) per inch, and the pixel
// density the picture service assumes.
constexpr int kHimetricPerInch = 2540;
constexpr int kPictureDpi = 96;
