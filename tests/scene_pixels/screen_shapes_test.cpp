// Frames at the shapes of today's screens: the picture fills every one
// (no black columns or rows), nothing is stretched (the full moon's lit
// disc is round and keeps its size against the 768 units of layer space),
// and the boat keeps its place against the shore at 4:3 and 16:9.
#include "scene/headless_run.h"

#include "framework/screen_shape.h"
#include "gfx/gl/gl_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kInstallDir = VELMORA_BINARY_DIR;
// Half-way through a crossing: the full moon at (512, 100) of layer space.
constexpr double kFullMoonMs = 120000.0;

bool Render(int width, int height, gfxgl::Image* image)
{
    HeadlessRunOptions options;
    options.scene = 1;
    options.startMs = kFullMoonMs;
    options.width = width;
    options.height = height;
    options.seed = 3;
    HeadlessSceneRun run;
    std::string error;
    if (!run.Start(kInstallDir, options, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (FAILED(run.DrawFrame(16.67)) || (i < 2 && FAILED(run.Present()))) {
            return false;
        }
    }
    return SUCCEEDED(run.ReadFrame(image));
}

int Sum(const gfxgl::Image& image, int x, int y)
{
    const std::uint8_t* p = image.at(x, y);
    return p[0] + p[1] + p[2];
}

TEST(ScreenShapes, EveryShapeIsFilledAndTheMoonStaysRound)
{
    const std::pair<int, int> sizes[] = {{1024, 768}, {1280, 720}, {1920, 1080},
                                         {2560, 1080}, {1280, 1024}, {1080, 1920}};
    double frameDisc = 0.0; // the disc's height in layer units at 4:3
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        gfxgl::Image image;
        ASSERT_TRUE(Render(width, height, &image));
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);

        int blackColumns = 0;
        for (int x = 0; x < width; ++x) {
            int lit = 0;
            for (int y = 0; y < height && lit == 0; ++y) {
                lit += Sum(image, x, y) > 0 ? 1 : 0;
            }
            blackColumns += lit == 0 ? 1 : 0;
        }
        int blackRows = 0;
        for (int y = 0; y < height; ++y) {
            int lit = 0;
            for (int x = 0; x < width && lit == 0; ++x) {
                lit += Sum(image, x, y) > 0 ? 1 : 0;
            }
            blackRows += lit == 0 ? 1 : 0;
        }
        EXPECT_EQ(blackColumns, 0);
        EXPECT_EQ(blackRows, 0);

        // The moon's lit disc: the bright pixels around where layer space
        // puts (512, 100) on this target.
        const screen::LayerView view = screen::LayerViewFor(width, height);
        const double pixels = width / static_cast<double>(view.Width()); // per layer unit, both ways
        const int cx = static_cast<int>((512.0 - view.left) * pixels);
        const int cy = static_cast<int>((100.0 - view.top) * pixels);
        const int reach = static_cast<int>(80 * pixels);
        // Rows and columns with several bright pixels: the disc, not the
        // single stars around it.
        const int x0 = std::max(0, cx - reach), x1 = std::min(width, cx + reach);
        const int y0 = std::max(0, cy - reach), y1 = std::min(height, cy + reach);
        std::vector<int> rowCount(static_cast<std::size_t>(height), 0);
        std::vector<int> columnCount(static_cast<std::size_t>(width), 0);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (Sum(image, x, y) > 3 * 180) {
                    ++rowCount[static_cast<std::size_t>(y)];
                    ++columnCount[static_cast<std::size_t>(x)];
                }
            }
        }
        const int solid = std::max(3, static_cast<int>(8 * pixels));
        int left = width, right = -1, top = height, bottom = -1;
        for (int x = x0; x < x1; ++x) {
            if (columnCount[static_cast<std::size_t>(x)] >= solid) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        for (int y = y0; y < y1; ++y) {
            if (rowCount[static_cast<std::size_t>(y)] >= solid) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        ASSERT_GE(right, left) << "no moon near (" << cx << ", " << cy << ")";
        ASSERT_GE(bottom, top) << "no moon near (" << cx << ", " << cy << ")";
        const double discWidth = right - left + 1;
        const double discHeight = bottom - top + 1;
        EXPECT_NEAR(discWidth / discHeight, 1.0, 0.02) << discWidth << " x " << discHeight;
        // The same size in layer units at every shape: against the screen's
        // height where layer space keeps its 768 units (4:3 and wider),
        // against its width where it keeps its 1024.
        const double units = discHeight / pixels;
        if (frameDisc == 0.0) {
            frameDisc = units; // the first size is 4:3
        }
        EXPECT_NEAR(units, frameDisc, frameDisc * 0.03) << discHeight << " pixels";
    }
}

// The lantern of the boat: its warm lit pixels' centre, in layer units.
bool LanternAt(const gfxgl::Image& image, double* x, double* y)
{
    const screen::LayerView view = screen::LayerViewFor(image.width, image.height);
    const double pixels = image.width / static_cast<double>(view.Width());
    double sx = 0, sy = 0;
    int n = 0;
    for (int py = image.height / 2; py < image.height; ++py) {
        for (int px = image.width / 2; px < image.width; ++px) {
            const std::uint8_t* p = image.at(px, py);
            if (p[0] > 150 && p[1] + 20 <= p[0] && p[2] + 25 <= p[1]) {
                sx += px;
                sy += py;
                ++n;
            }
        }
    }
    if (n < 2) {
        return false;
    }
    *x = view.left + sx / n / pixels;
    *y = view.top + sy / n / pixels;
    return true;
}

TEST(ScreenShapes, BoatKeepsItsPlaceAgainstTheShore)
{
    gfxgl::Image frame43;
    gfxgl::Image frame169;
    ASSERT_TRUE(Render(1024, 768, &frame43));
    ASSERT_TRUE(Render(1920, 1080, &frame169));
    double x43 = 0, y43 = 0, x169 = 0, y169 = 0;
    ASSERT_TRUE(LanternAt(frame43, &x43, &y43)) << "no lantern at 4:3";
    ASSERT_TRUE(LanternAt(frame169, &x169, &y169)) << "no lantern at 16:9";
    EXPECT_NEAR(x169, x43, 3.0);
    EXPECT_NEAR(y169, y43, 3.0);
}

} // namespace
