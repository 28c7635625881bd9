// The scene shows the same picture at a given clock whatever the frame
// rate: every motion follows the frame's time, and the random numbers fall
// to the same motions whether a second is drawn in 20 frames or in 60.
#include "scene/headless_run.h"

#include "gfx/gl/gl_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const std::string kInstallDir = VELMORA_BINARY_DIR;

bool RenderAt(int sceneNumber, double startMs, double spanMs, int framesPerSecond, gfxgl::Image* image)
{
    HeadlessRunOptions options;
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

TEST(FrameRatePixels, TwentyAndSixtyFramesASecondShowTheSamePicture)
{
    struct Case {
        int scene;
        double startMs;
        double spanMs;
    };
    // Long enough for shooting stars to be born and the flock to turn; scene
    // 3's owls beat their wings only while they climb.
    const Case cases[] = {{1, 60000.0, 1500.0}, {3, 30000.0, 1500.0}};
    for (const Case& c : cases) {
        gfxgl::Image at20;
        gfxgl::Image at60;
        ASSERT_TRUE(RenderAt(c.scene, c.startMs, c.spanMs, 20, &at20));
        ASSERT_TRUE(RenderAt(c.scene, c.startMs, c.spanMs, 60, &at60));
        ASSERT_EQ(at20.rgba.size(), at60.rgba.size());
        int worst = 0;
        int worstX = 0;
        int worstY = 0;
        int differing = 0;
        for (int y = 0; y < at20.height; ++y) {
            for (int x = 0; x < at20.width; ++x) {
                for (int k = 0; k < 3; ++k) {
                    const int d = std::abs(at20.at(x, y)[k] - at60.at(x, y)[k]);
                    differing += d > 2 ? 1 : 0;
                    if (d > worst) {
                        worst = d;
                        worstX = x;
                        worstY = y;
                    }
                }
            }
        }
        EXPECT_LE(worst, 2) << "scene " << c.scene << ": expected the same picture within two levels, got a "
                            << "difference of " << worst << " at (" << worstX << ", " << worstY << ") and "
                            << differing << " channel values more than two apart";
    }
}

} // namespace
