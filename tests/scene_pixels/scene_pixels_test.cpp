// Pixel checks on headless frames of the three scenes with the default
// resources of the build: where the moon stands, what hides the stars,
// where the glitter falls and what the foreground covers.
#include "scene/headless_run.h"

#include "archive/vfs_archive.h"
#include "gfx/gl/gl_backend.h"
#include "scene/moon_path.h"
#include "textures/image_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kInstallDir = VELMORA_BINARY_DIR;

struct Frame {
    gfxgl::Image image;
    bool ok = false;
};

Frame Render(int sceneNumber, double timeMs, int frames, unsigned seed, bool fastWater = true)
{
    HeadlessRunOptions options;
    options.scene = sceneNumber;
    options.startMs = timeMs;
    options.seed = seed;
    options.waterFastPath = fastWater;
    HeadlessSceneRun run;
    std::string error;
    Frame frame;
    if (!run.Start(kInstallDir, options, &error)) {
        ADD_FAILURE() << "scene " << sceneNumber << ": " << error;
        return frame;
    }
    for (int i = 0; i < frames; ++i) {
        if (FAILED(run.DrawFrame(16.67))) {
            ADD_FAILURE() << "frame " << i << " failed";
            return frame;
        }
    }
    frame.ok = SUCCEEDED(run.ReadFrame(&frame.image));
    return frame;
}

double Luminance(const gfxgl::Image& image, int x, int y)
{
    const std::uint8_t* p = image.at(x, y);
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

double MeanLuminance(const gfxgl::Image& image, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            sum += Luminance(image, x, y);
            ++n;
        }
    }
    return sum / n;
}

int BrightPixels(const gfxgl::Image& image, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x) {
            n += Luminance(image, x, y) > 120.0 ? 1 : 0;
        }
    }
    return n;
}

TEST(ScenePixels, MoonStandsWhereItsPathPutsIt)
{
    // f = 0.5 puts the moon at (512, 100), f = 0.25 at (153.6, 150), in
    // scene 3 (moon side 100) where no branch hangs there; the frame is
    // 1024 x 768, so layer units are pixels. Even a crescent lights a good
    // part of its square; the sky beside it has only stars.
    for (double fraction : {0.5, 0.25}) {
        const double timeMs = fraction * scene::kMoonCrossingMs;
        const auto at = scene::MoonPositionAt(timeMs);
        const Frame frame = Render(3, timeMs, 1, 1);
        ASSERT_TRUE(frame.ok);
        const int cx = static_cast<int>(std::lround(at.x));
        const int cy = static_cast<int>(std::lround(at.y));
        const int inside = BrightPixels(frame.image, cx - 50, cy - 50, cx + 50, cy + 50);
        const int below = BrightPixels(frame.image, cx - 50, cy + 60, cx + 50, cy + 160);
        EXPECT_GT(inside, 1200) << "f = " << fraction << ": expected the lit moon around (" << cx << ", " << cy << ")";
        EXPECT_LT(below, inside / 10) << "f = " << fraction << ": the sky below the moon should be dark";
    }
}

TEST(ScenePixels, StarsDoNotShineThroughTheMoon)
{
    // Two seeds twinkle the stars differently on the second frame; the
    // moon, drawn before them with its depth mask, hides them alike.
    const double timeMs = 0.5 * scene::kMoonCrossingMs;
    const Frame a = Render(1, timeMs, 2, 3);
    const Frame b = Render(1, timeMs, 2, 4);
    ASSERT_TRUE(a.ok && b.ok);
    int moonDifferences = 0;
    for (int y = 100 - 30; y < 100 + 30; ++y) {
        for (int x = 512 - 30; x < 512 + 30; ++x) {
            for (int c = 0; c < 3; ++c) {
                moonDifferences += std::abs(a.image.at(x, y)[c] - b.image.at(x, y)[c]) > 1 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(moonDifferences, 0) << "the moon's opaque part changed with the stars' twinkle";
    int skyDifferences = 0;
    for (int y = 20; y < 300; ++y) {
        for (int x = 700; x < 1000; ++x) {
            skyDifferences += std::abs(a.image.at(x, y)[2] - b.image.at(x, y)[2]) > 1 ? 1 : 0;
        }
    }
    EXPECT_GT(skyDifferences, 0) << "the two seeds should twinkle the stars differently";
}

TEST(ScenePixels, GlitterColumnLiesUnderTheMoon)
{
    // With the moon at x = 512 the column is centred at 512 in the water.
    const Frame frame = Render(1, 0.5 * scene::kMoonCrossingMs, 3, 1);
    ASSERT_TRUE(frame.ok);
    const double column = MeanLuminance(frame.image, 500, 500, 524, 600);
    const double beside = MeanLuminance(frame.image, 300, 500, 324, 600);
    EXPECT_GT(column, beside + 25.0) << "expected the glitter column under the moon, got " << column << " against "
                                     << beside;
}

TEST(ScenePixels, ForegroundCoversEverythingWhereItIsOpaque)
{
    // Where "fg" is opaque the frame shows its picture, whatever lies behind.
    VfsArchive archive;
    ASSERT_TRUE(SUCCEEDED(archive.Open((kInstallDir + "/resources").c_str())));
    FileBuffer file;
    ASSERT_TRUE(SUCCEEDED(archive.Read("03/fg.dds", file)));
    DecodedImage fg;
    ASSERT_TRUE(fg.Decode(file.data, file.size)) << fg.Error();
    const Frame frame = Render(3, 0.3 * scene::kMoonCrossingMs, 2, 1);
    ASSERT_TRUE(frame.ok);
    const ImageLevel& level = *fg.Level(0);
    // Scene 3's foreground spans x 180..1024 of the 1024 x 768 frame; a wide
    // file holds that picture in its middle, with more on each side.
    const double scaleY = level.height / 768.0;
    const double scaleX = scaleY;
    const double sideTexels = (level.width - 844.0 * scaleX) / 2.0;
    int checked = 0;
    int matching = 0;
    for (int y = 4; y < 764; y += 8) {
        for (int x = 184; x < 1020; x += 8) {
            const int fx = static_cast<int>(sideTexels + (x - 180 + 0.5) * scaleX);
            const int fy = static_cast<int>((y + 0.5) * scaleY);
            const std::uint8_t* texel = level.rgba.data() + (static_cast<std::size_t>(fy) * level.width + fx) * 4;
            // Opaque texels whose neighbours are opaque too, away from silhouettes
            // and the swaying foliage.
            if (texel[3] != 255 || fx < 1 || fy < 1 || fx + 1 >= level.width || fy + 1 >= level.height) {
                continue;
            }
            if (texel[3 - 4] != 255 || texel[3 + 4] != 255) {
                continue;
            }
            ++checked;
            const std::uint8_t* pixel = frame.image.at(x, y);
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                same = same && std::abs(pixel[c] - texel[c]) <= 6;
            }
            matching += same ? 1 : 0;
        }
    }
    ASSERT_GT(checked, 100) << "the foreground should have opaque parts";
    // The foliage sprites cover some of it; the rest is the foreground itself.
    EXPECT_GT(matching, checked * 8 / 10) << matching << " of " << checked << " opaque foreground texels shown";
}

TEST(ScenePixels, SceneThreeLeavesTheLeftStripToTheLayersBehind)
{
    // Left of x = 180 scene 3 has no foreground: the sky and the water of
    // the layers behind show there, lit like the rest of the open view.
    const Frame frame = Render(3, 0.3 * scene::kMoonCrossingMs, 2, 1);
    ASSERT_TRUE(frame.ok);
    const double strip = MeanLuminance(frame.image, 10, 20, 170, 150);
    const double open = MeanLuminance(frame.image, 200, 20, 360, 150);
    EXPECT_NEAR(strip, open, 25.0) << "the strip should show the same sky as the open view";
}

} // namespace

namespace {

TEST(ScenePixels, SinglePassWaterDrawsTheSamePictureAsTheTwentyFourPasses)
{
    for (int sceneNumber : {1, 2, 3}) {
        const double timeMs = 0.4 * scene::kMoonCrossingMs;
        const Frame passes = Render(sceneNumber, timeMs, 3, 9, false);
        const Frame single = Render(sceneNumber, timeMs, 3, 9, true);
        ASSERT_TRUE(passes.ok && single.ok);
        ASSERT_EQ(passes.image.rgba.size(), single.image.rgba.size());
        std::size_t apart = 0;
        int largest = 0;
        for (std::size_t i = 0; i < passes.image.rgba.size(); ++i) {
            if ((i & 3) == 3) {
                continue; // the back buffer's alpha is not shown
            }
            const int d = std::abs(passes.image.rgba[i] - single.image.rgba[i]);
            apart += d > 1 ? 1 : 0;
            largest = std::max(largest, d);
        }
        const std::size_t channels = passes.image.rgba.size() / 4 * 3;
        // Rounding may differ at the odd texel edge, nowhere more.
        EXPECT_LT(apart, channels / 10000) << "scene " << sceneNumber << ": " << apart << " of " << channels
                                           << " channels more than one level apart, largest " << largest;
    }
}

// The steps a frame reports to its observer, in drawing order: the boat
// only where the scene has one, the distant layer only where it has one.
TEST(SceneFrameSteps, EachSceneReportsItsOwnStepsInOrder)
{
    const std::vector<std::string> common = {"sounds_and_states", "ripple_pattern", "reflection", "moon_phase_mask",
                                             "lake_plane", "background", "moon", "shooting_stars", "stars", "clouds"};
    struct Case {
        int scene;
        std::vector<std::string> rest;
    } cases[] = {
        {1, {"water_layer", "creatures", "boat", "foreground"}},
        {2, {"distant_layer", "water_layer", "creatures", "foreground"}},
        {3, {"distant_layer", "water_layer", "creatures", "foreground"}},
    };
    for (const auto& c : cases) {
        HeadlessRunOptions options;
        options.scene = c.scene;
        HeadlessSceneRun run;
        std::string error;
        ASSERT_TRUE(run.Start(kInstallDir, options, &error)) << error;
        std::vector<std::string> steps;
        run.Scene().SetFrameStepObserver([&steps](const char* step) { steps.emplace_back(step); });
        ASSERT_TRUE(SUCCEEDED(run.DrawFrame(16.67))) << "scene " << c.scene;
        std::vector<std::string> expected = common;
        expected.insert(expected.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(steps, expected) << "scene " << c.scene;
    }
}

} // namespace
