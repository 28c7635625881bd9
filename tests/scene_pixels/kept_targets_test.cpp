// The reflection, the moon's phase mask and the background scaled to the
// back buffer kept from frame to frame: a run that redraws only what
// changed in them shows, frame for frame, what a run that redraws them
// whole shows, while the glitter column moves and after every surface was
// lost and given back.
#include "scene/headless_run.h"

#include "gfx/gl/gl_backend.h"
#include "scene/moon_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kInstallDir = VELMORA_BINARY_DIR;

struct Pictures {
    gfxgl::Image reflection;
    gfxgl::Image mask;
    gfxgl::Image frame;
};

// Fills a picture with one colour, as a reload after the loss would put
// something back: a target that missed the loss then shows blank columns.
void Refill(CRizeScene& app, const char* name, DWORD colour)
{
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = colour;
    IDirectDrawSurface4* surface = app.Textures().FindSurface(name);
    ASSERT_NE(surface, nullptr) << name;
    ASSERT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), 0) << name;
}

void LoseEverySurface(CRizeScene& app)
{
    ASSERT_EQ(gfxgl::LoseSurfaces(app.directDraw4), 0);
    // What the run's loop does after a failed frame.
    app.RestoreSurfaces();
    // The background picture is read again by the scene itself.
    EXPECT_EQ(app.Textures().FindSurface("bg"), nullptr) << "a blank background picture was kept";
    Refill(app, "water_reflection_bg", 0xFF304860u);
    char name[32];
    for (int phase = 1; phase <= 15; ++phase) {
        std::snprintf(name, sizeof(name), "moon_phase%02d", phase);
        Refill(app, name, 0x80000000u | static_cast<DWORD>(phase * 0x0F0F0F));
    }
}

// Frames `step` ms apart from the moon's place at `fraction` of its
// crossing; every surface is lost before frame `lossAt` (none for -1).
std::vector<Pictures> RunFrames(int sceneNumber, bool kept, double fraction, double step, int frames, int lossAt,
                                int width = 1024, int height = 768)
{
    HeadlessRunOptions options;
    options.width = width;
    options.height = height;
    options.scene = sceneNumber;
    options.startMs = fraction * scene::kMoonCrossingMs;
    options.seed = 5;
    HeadlessSceneRun run;
    std::string error;
    std::vector<Pictures> shown;
    if (!run.Start(kInstallDir, options, &error)) {
        ADD_FAILURE() << "scene " << sceneNumber << ": " << error;
        return shown;
    }
    CRizeScene& app = run.Scene();
    app.SetKeptTargets(kept);
    for (int i = 0; i < frames; ++i) {
        if (i == lossAt) {
            LoseEverySurface(app);
        }
        if (FAILED(run.DrawFrame(step))) {
            ADD_FAILURE() << "scene " << sceneNumber << ": frame " << i << " failed";
            return shown;
        }
        // The background is drawn from its fitted copy alone: the picture
        // is let go once that is made, after a loss too.
        EXPECT_EQ(app.Textures().FindSurface("bg") == nullptr, kept) << "scene " << sceneNumber << ": frame " << i;
        Pictures p;
        if (FAILED(gfxgl::ReadSurface(app.Textures().FindSurface("water_reflection"), &p.reflection)) ||
            FAILED(gfxgl::ReadSurface(app.Textures().FindSurface("moon_alpha"), &p.mask)) ||
            FAILED(run.ReadFrame(&p.frame))) {
            ADD_FAILURE() << "scene " << sceneNumber << ": frame " << i << " could not be read";
            return shown;
        }
        shown.push_back(std::move(p));
    }
    return shown;
}

// Channels apart (the alpha of the reflection and of the back buffer is
// not shown, and not compared) and the largest difference.
struct Apart {
    int channels = 0;
    int largest = 0;
};

Apart Compare(const gfxgl::Image& a, const gfxgl::Image& b, bool withAlpha)
{
    Apart apart;
    if (a.width != b.width || a.height != b.height) {
        apart.channels = -1;
        return apart;
    }
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        if (!withAlpha && (i & 3) == 3) {
            continue;
        }
        const int d = std::abs(a.rgba[i] - b.rgba[i]);
        apart.channels += d != 0 ? 1 : 0;
        apart.largest = std::max(apart.largest, d);
    }
    return apart;
}

void ExpectSamePictures(const std::vector<Pictures>& kept, const std::vector<Pictures>& whole, const std::string& what)
{
    ASSERT_EQ(kept.size(), whole.size()) << what;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const struct {
            const char* name;
            Apart apart;
        } checks[] = {
            {"reflection", Compare(kept[i].reflection, whole[i].reflection, false)},
            {"phase mask", Compare(kept[i].mask, whole[i].mask, true)},
            {"frame", Compare(kept[i].frame, whole[i].frame, false)},
        };
        for (const auto& c : checks) {
            EXPECT_EQ(c.apart.channels, 0) << what << ", frame " << i << ": the " << c.name << " has "
                                           << c.apart.channels << " channels apart, largest " << c.apart.largest;
        }
    }
}

TEST(KeptTargets, MatchAWholeRedrawWhileTheGlitterColumnMoves)
{
    // Two seconds a frame move the column by about six texels of the
    // reflection and change the phase mask's weight; from 0.48 of the
    // crossing the moon passes the sky's middle, where the mask turns mirrored.
    for (int sceneNumber : {1, 2, 3}) {
        const std::vector<Pictures> kept = RunFrames(sceneNumber, true, 0.48, 2000.0, 6, -1);
        const std::vector<Pictures> whole = RunFrames(sceneNumber, false, 0.48, 2000.0, 6, -1);
        ExpectSamePictures(kept, whole, "scene " + std::to_string(sceneNumber));
    }
}

TEST(KeptTargets, MatchAWholeRedrawAfterEverySurfaceWasLost)
{
    // A still frame (0 ms) right after the loss: the kept inputs are the
    // same, only the loss tells that the targets are blank now.
    // At 800x600, the back buffer of a software renderer on a 1024x768
    // screen, the background is scaled to fit.
    for (double step : {0.0, 2000.0}) {
        const std::vector<Pictures> kept = RunFrames(1, true, 0.3, step, 5, 3, 800, 600);
        const std::vector<Pictures> whole = RunFrames(1, false, 0.3, step, 5, 3, 800, 600);
        ExpectSamePictures(kept, whole, "steps of " + std::to_string(step) + " ms");
    }
}

} // namespace
