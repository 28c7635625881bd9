// What makes frames cheaper leaves the picture as it was: the same clock at
// 20 and at 60 frames a second (every motion follows the frame's time, and
// the random numbers fall to the same motions), and layers drawn only where
// they show against layers drawn whole.
#include "scene/headless_run.h"

#include "gfx/gl/gl_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const std::string kInstallDir = VELMORA_BINARY_DIR;

bool RenderAt(int sceneNumber, double startMs, double spanMs, int framesPerSecond, gfxgl::Image* image,
              bool piecewiseQuads = true)
{
    HeadlessRunOptions options;
    options.piecewiseQuads = piecewiseQuads;
    options.scene = sceneNumber;
    options.startMs = startMs;
    options.width = 320;
    options.height = 240;
    options.seed = 7;
    HeadlessSceneRun run;
    std::string error;
    if (!run.Start(kInstallDir, options, &error)) {
        ADD_FAILURE() << "scene " << sceneNumber << ": " << error;
        return false;
    }
    const double stepMs = 1000.0 / framesPerSecond;
    const int steps = static_cast<int>(spanMs / stepMs + 0.5);
    for (int i = 0; i <= steps; ++i) {
        if (FAILED(run.DrawFrame(stepMs))) {
            ADD_FAILURE() << "scene " << sceneNumber << " at " << framesPerSecond << " fps: frame " << i << " failed";
            return false;
        }
    }
    return SUCCEEDED(run.ReadFrame(image));
}

// Every channel within two levels; the message names the worst pixel.
::testing::AssertionResult SamePicture(const gfxgl::Image& a, const gfxgl::Image& b)
{
    if (a.width != b.width || a.height != b.height) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    int worst = 0;
    int worstX = 0;
    int worstY = 0;
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                const int d = std::abs(a.at(x, y)[k] - b.at(x, y)[k]);
                differing += d > 2 ? 1 : 0;
                if (d > worst) {
                    worst = d;
                    worstX = x;
                    worstY = y;
                }
            }
        }
    }
    if (worst <= 2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected the same picture within two levels, got a difference of "
                                         << worst << " at (" << worstX << ", " << worstY << ") and " << differing
                                         << " channel values more than two apart";
}

TEST(FrameRatePixels, TwentyAndSixtyFramesASecondShowTheSamePicture)
{
    struct Case {
        int scene;
        double startMs;
        double spanMs;
    };
    // Long enough for shooting stars to be born and the flock to turn; scene
    // 3's owls beat their wings only while they climb.
    const Case cases[] = {{1, 60000.0, 1000.0}, {3, 30000.0, 1000.0}};
    for (const Case& c : cases) {
        gfxgl::Image at20;
        gfxgl::Image at60;
        ASSERT_TRUE(RenderAt(c.scene, c.startMs, c.spanMs, 20, &at20));
        ASSERT_TRUE(RenderAt(c.scene, c.startMs, c.spanMs, 60, &at60));
        EXPECT_TRUE(SamePicture(at20, at60)) << "scene " << c.scene << " at 20 against 60 frames a second";
    }
}

TEST(FrameRatePixels, LayersDrawnWhereTheyShowGiveThePictureOfWholeLayers)
{
    for (int sceneNumber : {1, 2, 3}) {
        gfxgl::Image pieces;
        gfxgl::Image whole;
        ASSERT_TRUE(RenderAt(sceneNumber, 60000.0, 50.0, 60, &pieces, true));
        ASSERT_TRUE(RenderAt(sceneNumber, 60000.0, 50.0, 60, &whole, false));
        EXPECT_TRUE(SamePicture(pieces, whole)) << "scene " << sceneNumber;
    }
}

} // namespace
