/*
 * Loads JPEGs made in memory into a CPicture, draws them into a hidden window's device context and
 * reads single pixels back from the SDL surface behind it. The checks cover the reported size,
 * what a failed load leaves behind, and the two ways of drawing: scales of 0 stretch to the given
 * rectangle, scales of 1 use the natural size. A test must see that the rig got a device context
 * before it draws or reads.
 */
#include "textures/picture.h"

#include "textures/image_fixtures.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

using fixtures::Bytes;
using fixtures::MakeJpeg;
using Rgb = std::array<int, 3>;

// Four quadrants: red top left, green top right, blue bottom left, white
// bottom right, so a stretched drawing shows whether it is upright and whole.
Bytes QuadrantJpeg(int w, int h)
{
    Bytes rgba = fixtures::Solid(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                             static_cast<std::size_t>(x)) * 4;
            // Integer halves: at width 400, column 200 is the first on the right.
            const bool right = x >= w / 2;
            const bool bottom = y >= h / 2;
            // Bottom right gets 255 in all three channels and so is white. Alpha keeps the 255
            // from Solid.
            p[0] = static_cast<std::uint8_t>(!bottom && !right ? 255 : (bottom && right ? 255 : 0));
            p[1] = static_cast<std::uint8_t>(!bottom && right ? 255 : (bottom && right ? 255 : 0));
            p[2] = static_cast<std::uint8_t>(bottom ? 255 : 0);
        }
    }
    return MakeJpeg(w, h, rgba);
}

// Compares three channels, each within an inclusive tolerance, and reports both colours on
// failure.
testing::AssertionResult Near(const Rgb& got, const Rgb& expected, int tolerance)
{
    for (int c = 0; c < 3; ++c) {
        if (std::abs(got[c] - expected[c]) > tolerance) {
            return testing::AssertionFailure() << "expected (" << expected[0] << ", " << expected[1] << ", "
                                               << expected[2] << ") got (" << got[0] << ", " << got[1] << ", "
                                               << got[2] << ")";
        }
    }
    return testing::AssertionSuccess();
}

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A hidden window of the offscreen video driver whose paint device context
// the picture draws into; the background brush is black.
class PaintRig {
public:
    PaintRig(int width, int height)
    {
        // A class name can be registered only once in a process, so the static runs this for the
        // first rig and later rigs reuse the result. Video is set up before that.
        static const bool registered = [] {
            EnsureVideo();
            WNDCLASSA wc{};
            wc.lpfnWndProc = PlainProc;
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            wc.lpszClassName = "PictureTestWindow";
            return RegisterClassA(&wc) != 0;
        }();
        // A constructor cannot use the fatal ASSERT, so it carries on. If no window is made, dc_
        // stays null and the tests stop at their own check of Dc().
        EXPECT_TRUE(registered);
        window_ = CreateWindowExA(0, "PictureTestWindow", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                  nullptr, nullptr);
        if (window_ != nullptr) {
            dc_ = BeginPaint(window_, &paint_);
        }
    }
    ~PaintRig()
    {
        // Painting ends before the window goes, as EndPaint needs the window and the same paint_
        // that BeginPaint filled.
        if (dc_ != nullptr) {
            EndPaint(window_, &paint_);
        }
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
    }
    HDC Dc() const { return dc_; }
    // Needs a device context and a point inside the window; neither is checked.
    Rgb At(int x, int y) const
    {
        SDL_Surface* s = SurfaceOfDC(dc_);
        // pitch is the row length in bytes and may include padding, so the width cannot stand in
        // for it.
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        Uint32 pixel = 0;
        // Copies just the bytes of one pixel into a zeroed value, which works for narrower formats
        // and needs no alignment.
        std::memcpy(&pixel, row + x * s->format->BytesPerPixel, static_cast<std::size_t>(s->format->BytesPerPixel));
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(pixel, s->format, &r, &g, &b);
        return {r, g, b};
    }

private:
    HWND window_ = nullptr;
    PAINTSTRUCT paint_{};
    HDC dc_ = nullptr;
};

TEST(Picture, SizeIsReportedInPixelsAtNinetySixDpi)
{
    const Bytes jpeg = MakeJpeg(400, 300, fixtures::Solid(400, 300, 50, 60, 70), 75);
    CPicture picture;
    EXPECT_EQ(picture.Width(), 0);
    ASSERT_TRUE(picture.Load(jpeg.data(), jpeg.size()));
    EXPECT_EQ(picture.Width(), 400);
    EXPECT_EQ(picture.Height(), 300);
    // Sizes pass through whole HIMETRIC units and must come back unchanged. With 2540 units and 96
    // pixels to the inch, 7 pixels become 185 units, and 185 * 96 / 2540 = 6.99 rounds back to 7.
    for (int side : {1, 7, 152, 1023, 4095}) {
        EXPECT_EQ(MulDivRound(MulDivRound(side, kHimetricPerInch, kPictureDpi), kPictureDpi, kHimetricPerInch), side)
            << "side " << side << " does not survive HIMETRIC";
    }
}

TEST(Picture, BytesThatAreNoPictureLeaveItEmpty)
{
    const Bytes jpeg = MakeJpeg(8, 8, fixtures::Solid(8, 8, 1, 2, 3));
    CPicture picture;
    // Loaded first, so that the zero sizes below show the failed load cleared it.
    ASSERT_TRUE(picture.Load(jpeg.data(), jpeg.size()));
    const Bytes garbage{'n', 'o', 'p', 'e'};
    EXPECT_FALSE(picture.Load(garbage.data(), garbage.size()));
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    Bytes cut = jpeg;
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(picture.Load(cut.data(), cut.size()));
    EXPECT_FALSE(picture.Load(nullptr, 0));
}

TEST(Picture, RenderWithoutPictureOrDeviceContextDrawsNothing)
{
    PaintRig rig(16, 16);
    ASSERT_NE(rig.Dc(), nullptr);
    CPicture empty;
    EXPECT_FALSE(empty.Render(rig.Dc(), 0, 0, 16, 16, 0, 0));
    // Still the black of the background brush.
    EXPECT_EQ(rig.At(8, 8), (Rgb{0, 0, 0}));
    const Bytes jpeg = MakeJpeg(8, 8, fixtures::Solid(8, 8, 200, 200, 200));
    CPicture picture;
    ASSERT_TRUE(picture.Load(jpeg.data(), jpeg.size()));
    EXPECT_FALSE(picture.Render(nullptr, 0, 0, 16, 16, 0, 0));
}

TEST(Picture, ScalesZeroStretchTheWholePictureUprightOverTheRectangle)
{
    // 152 x 112 is not quite the 4:3 of the picture, so filling all four corners takes a stretch,
    // not a fit that keeps the proportions.
    PaintRig rig(152, 112);
    ASSERT_NE(rig.Dc(), nullptr);
    const Bytes jpeg = QuadrantJpeg(400, 300);
    CPicture picture;
    ASSERT_TRUE(picture.Load(jpeg.data(), jpeg.size()));
    ASSERT_TRUE(picture.Render(rig.Dc(), 0, 0, 152, 112, 0, 0));
    const int tolerance = 12;
    EXPECT_TRUE(Near(rig.At(0, 0), {255, 0, 0}, tolerance));
    EXPECT_TRUE(Near(rig.At(151, 0), {0, 255, 0}, tolerance));
    EXPECT_TRUE(Near(rig.At(0, 111), {0, 0, 255}, tolerance));
    EXPECT_TRUE(Near(rig.At(151, 111), {255, 255, 255}, tolerance));
    // The centre is (76, 56). This point and the next lie six pixels to either side of it, clear
    // of the blending where the quadrants meet.
    EXPECT_TRUE(Near(rig.At(70, 50), {255, 0, 0}, tolerance)) << "the quadrants meet at the centre";
    EXPECT_TRUE(Near(rig.At(82, 62), {255, 255, 255}, tolerance));
}

TEST(Picture, ScalesOneDrawTheNaturalSizeAndLeaveTheRestAlone)
{
    PaintRig rig(64, 48);
    ASSERT_NE(rig.Dc(), nullptr);
    const Bytes jpeg = QuadrantJpeg(32, 24);
    CPicture picture;
    ASSERT_TRUE(picture.Load(jpeg.data(), jpeg.size()));
    // Width and height are 0 and play no part here. From (8, 4) the 32 x 24 picture covers columns
    // 8 to 39 and rows 4 to 27.
    ASSERT_TRUE(picture.Render(rig.Dc(), 8, 4, 0, 0, 1, 1));
    EXPECT_EQ(rig.At(7, 4), (Rgb{0, 0, 0})) << "left of the picture";
    EXPECT_TRUE(Near(rig.At(8, 4), {255, 0, 0}, 12));
    EXPECT_TRUE(Near(rig.At(39, 27), {255, 255, 255}, 12)) << "last pixel of the picture";
    EXPECT_EQ(rig.At(40, 28), (Rgb{0, 0, 0})) << "beyond the natural size";
    // Partly outside the surface: clipped, not a failure.
    EXPECT_TRUE(picture.Render(rig.Dc(), -10, 40, 0, 0, 1, 1));
}

} // namespace
