/*
 * Checks the arithmetic that fits a fixed 1024 x 768 layer picture and the back buffer to a screen
 * or window of another shape. The tests pass sizes in pixels and compare the results with tables
 * of worked cases, so no window or graphics device is needed. One group covers the visible part of
 * layer space, two cover the back buffer's size for a whole screen and for a host window, and the
 * last covers the cut to a pixel budget. The functions take their input as arguments and the tests
 * share no state, so their order does not matter.
 */
#include "framework/screen_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using screen::BackBufferSize;
using screen::LayerViewFor;

TEST(ScreenShape, LayerSpaceKeepsItsHeightAndTakesTheAspect)
{
    struct Case {
        int width, height;
        float left, top, right, bottom;
    };
    // A shape narrower than 4:3 keeps the width and grows in height instead. For 1280 x 1024 the
    // height is 1024 * 1024 / 1280 = 819.2, which adds 25.6 above and 25.6 below.
    const Case cases[] = {
        {1024, 768, 0, 0, 1024, 768},
        {800, 600, 0, 0, 1024, 768},
        {1280, 720, -170.6667f, 0, 1194.6667f, 768},
        {1920, 1080, -170.6667f, 0, 1194.6667f, 768},
        {1792, 768, -384, 0, 1408, 768},        // 21:9 in layer units
        {2560, 1080, -398.2222f, 0, 1422.2222f, 768},
        {1280, 1024, 0, -25.6f, 1024, 793.6f}, // 5:4: more above and below
        {1080, 1920, 0, -526.2222f, 1024, 1294.2222f},
        {0, 0, 0, 0, 1024, 768},               // no size yet: the frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const screen::LayerView v = LayerViewFor(c.width, c.height);
        EXPECT_NEAR(v.left, c.left, 1e-3f);
        EXPECT_NEAR(v.top, c.top, 1e-3f);
        EXPECT_NEAR(v.right, c.right, 1e-3f);
        EXPECT_NEAR(v.bottom, c.bottom, 1e-3f);
        // The row without a size has no pixels to divide by, so the scale is compared only for
        // real sizes.
        if (c.width > 0) {
            // Never stretched: layer units per pixel the same both ways.
            EXPECT_NEAR(v.Width() / c.width, v.Height() / c.height, 1e-5f);
        }
    }
    EXPECT_TRUE(LayerViewFor(1024, 768).IsFrame());
    EXPECT_TRUE(LayerViewFor(640, 480).IsFrame());
    // One extra pixel of width is enough to leave the frame: the view becomes 1025 units wide,
    // half a unit more on each side.
    EXPECT_FALSE(LayerViewFor(1025, 768).IsFrame());
}

// The height is the smaller of the mode's and the screen's, and the width follows from the
// screen's aspect, rounded to the nearest pixel. For 800 x 600 on 1920 x 1080 that is 600 * 1920 /
// 1080 = 1066.67, so 1067.
TEST(ScreenShape, BackBufferTakesTheModesHeightAndTheScreensAspect)
{
    struct Case {
        const char* name;
        int modeWidth, modeHeight, screenWidth, screenHeight;
        int width, height;
    };
    const Case cases[] = {
        {"800x600 on 16:9", 800, 600, 1920, 1080, 1067, 600},
        {"800x600 on 4:3", 800, 600, 1024, 768, 800, 600},
        {"1024x768 on 5:4", 1024, 768, 1280, 1024, 960, 768},
        {"800x600 on a portrait screen", 800, 600, 1080, 1920, 338, 600},
        {"mode taller than the screen", 1920, 1200, 1280, 720, 1280, 720},
        {"the screen's own size", 0, 0, 2560, 1080, 2560, 1080},
        {"a given window", 800, 600, 600, 400, 600, 400},
        {"screen unknown", 800, 600, 0, 0, 800, 600},
        {"the width of the mode plays no part", 4000, 600, 1920, 1080, 1067, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const screen::PixelSize size = BackBufferSize(c.modeWidth, c.modeHeight, c.screenWidth, c.screenHeight);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        // An unknown screen gives no upper bound, and the mode's own size is expected back.
        if (c.screenWidth > 0) {
            EXPECT_LE(size.width, c.screenWidth);
            EXPECT_LE(size.height, c.screenHeight);
        }
    }
}

// Here the aspect comes from the window while the screen only sets a limit. A 3840 x 1080 window
// first asks for 2133 x 600, which is wider than the 1920 screen, so both sides shrink together to
// 1920 x 540.
TEST(ScreenShape, WindowBackBufferTakesTheWindowsAspectWithinTheScreen)
{
    struct Case {
        int modeWidth, modeHeight, windowWidth, windowHeight, screenWidth, screenHeight;
        int width, height;
    };
    const Case cases[] = {
        {800, 600, 1280, 720, 1920, 1080, 1067, 600},  // 16:9 host window: the mode's height
        {800, 600, 800, 800, 1920, 1080, 600, 600},
        // A window lower than the mode: its own pixels, never more.
        {800, 600, 640, 360, 1920, 1080, 640, 360},
        {800, 600, 320, 200, 1920, 1080, 320, 200},
        {800, 600, 400, 400, 1920, 1080, 400, 400},
        {800, 600, 3840, 1080, 1920, 1080, 1920, 540}, // wider than the screen: scaled to fit
        {0, 0, 640, 360, 1920, 1080, 640, 360},        // the screen-size mode: the window's own size
        {0, 0, 640, 360, 0, 0, 640, 360},
        {800, 600, 0, 0, 1920, 1080, 600, 600},        // no size yet: square
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.modeWidth) + "x" + std::to_string(c.modeHeight) + " in " +
                     std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight));
        const screen::PixelSize size = screen::WindowBackBufferSize(c.modeWidth, c.modeHeight, c.windowWidth,
                                                                    c.windowHeight, c.screenWidth, c.screenHeight);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

} // namespace

namespace {

// Without a GPU the back buffer holds at most 800 x 600's pixels, with the
// screen's aspect kept within a pixel.
TEST(ScreenShape, PixelBudgetScalesLargeBackBuffersDownWithTheirAspect)
{
    struct Case {
        const char* name;
        int width, height;
        long long budget;
        int expectedWidth, expectedHeight;
    };
    // Both sides are scaled by the square root of budget over pixels and rounded down, so the
    // product cannot exceed the budget. For 1067 x 600 the factor is about 0.866, giving 923 x
    // 519, or 479037 pixels. The strip shows the lower limit: its height stays at 1 and its width
    // is cut to the budget instead. A budget of 0 means no limit.
    const Case cases[] = {
        {"within: 800x600", 800, 600, screen::kSoftwarePixelBudget, 800, 600},
        {"smaller: a preview", 320, 240, screen::kSoftwarePixelBudget, 320, 240},
        {"1024x768 screen size", 1024, 768, screen::kSoftwarePixelBudget, 800, 600},
        {"800x600 mode on 16:9", 1067, 600, screen::kSoftwarePixelBudget, 923, 519},
        {"1920x1080 screen size", 1920, 1080, screen::kSoftwarePixelBudget, 923, 519},
        {"2560x1080 ultra-wide", 2560, 1080, screen::kSoftwarePixelBudget, 1066, 450},
        {"portrait 1080x1920", 1080, 1920, screen::kSoftwarePixelBudget, 519, 923},
        {"a one-pixel-high strip", 1000000, 1, screen::kSoftwarePixelBudget, 480000, 1},
        {"no budget", 3840, 2160, 0, 3840, 2160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const screen::PixelSize size = screen::WithinPixelBudget({c.width, c.height}, c.budget);
        EXPECT_EQ(size.width, c.expectedWidth);
        EXPECT_EQ(size.height, c.expectedHeight);
        if (c.budget > 0) {
            EXPECT_LE(static_cast<long long>(size.width) * size.height, c.budget);
        }
        // The aspect within one pixel of either side.
        const double aspect = static_cast<double>(c.width) / c.height;
        // Losing up to one row shifts the matching width by the aspect, and rounding the width
        // itself adds up to one more pixel, hence the bound.
        EXPECT_LE(std::abs(size.width - size.height * aspect), aspect + 1.0);
    }
}

} // namespace
