// The scene's own rules against a recording device: which draws a frame
// step makes, with which states, and the timers and switches.
#include "scene/rize_scene.h"

#include "framework/frame_rate.h"
#include "platform/crt_random.h"
#include "scene/flock.h"
#include "settings/settings_file.h"
#include "support/recording_device.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using testing_support::RecordingDevice;

class SceneUnderTest : public CRizeScene {
public:
    SceneUnderTest() { realDevice = &recorder; }
    ~SceneUnderTest() override { realDevice = nullptr; }

    using CRizeScene::DrawBoat;
    using CRizeScene::DrawCreatures;
    using CRizeScene::DrawWaterPasses;
    using CRizeScene::SetDefaultStates;

    // The world matrix in force at each change of alpha blending: the scene
    // turns blending off for a creature and on for its reflection (the
    // model's own transforms in between are the tree's).
    void WatchBlendChanges()
    {
        recorder.observer = [this](const testing_support::DeviceCall& call) {
            if (call.position == RecordingDevice::kSetRenderState && call.args[0] == D3DRENDERSTATE_ALPHABLENDENABLE) {
                (call.args[1] != 0 ? reflections : creatures).push_back(recorder.State().world);
            }
        };
    }

    RecordingDevice recorder;
    std::vector<D3DMATRIX> creatures;
    std::vector<D3DMATRIX> reflections;
};

TEST(RizeScene, OwlTimerIsArmedAtStartAndCallsEveryFiveToTenSeconds)
{
    for (int sceneNumber : {1, 2, 3}) {
        SceneUnderTest app;
        app.ChooseScene(sceneNumber);
        ASSERT_EQ(app.OnInit(), 0);
        const auto& armed = app.TimerEntries();
        if (sceneNumber == 1) {
            // No owls; the only timer is the boat's knock.
            ASSERT_EQ(armed.size(), 1u);
            EXPECT_EQ(armed[0].id, 254);
            continue;
        }
        ASSERT_EQ(armed.size(), 1u) << "scene " << sceneNumber;
        EXPECT_EQ(armed[0].id, 255);
        EXPECT_EQ(armed[0].param, 1);
        EXPECT_EQ(armed[0].remainingMs, 0.0);

        // The first firing plays nothing and arms the first call; each call re-arms.
        app.Advance(16.0);
        for (int call = 0; call < 50; ++call) {
            const auto& next = app.TimerEntries();
            ASSERT_EQ(next.size(), 1u);
            EXPECT_EQ(next[0].param, 0);
            EXPECT_GE(next[0].remainingMs, 5000.0);
            EXPECT_LE(next[0].remainingMs, 9999.0);
            app.OnTimer(255, 0);
            EXPECT_TRUE(app.TimerEntries()[0].skipNext) << "a re-armed call waits for the next frame";
        }
    }
}

TEST(RizeScene, BoatKnocksAtIrregularTimesWithoutTouchingTheRunsGenerator)
{
    // Two runs of one seed: the knock timer re-arms after each knock with
    // the waits of the boat's own generator, and the run's generator (the
    // flock's) is left where the seed put it.
    std::vector<double> waits[2];
    int nextRand[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        SceneUnderTest app;
        app.ChooseScene(1);
        app.SetFixedSeed(3);
        ASSERT_EQ(app.OnInit(), 0);
        for (int knock = 0; knock < 40; ++knock) {
            const auto& armed = app.TimerEntries();
            ASSERT_EQ(armed.size(), 1u);
            ASSERT_EQ(armed[0].id, 254);
            waits[run].push_back(armed[0].remainingMs);
            app.OnTimer(254, 0);
            EXPECT_TRUE(app.TimerEntries()[0].skipNext) << "a re-armed knock waits for the next frame";
        }
        nextRand[run] = crt::rand();
    }
    EXPECT_EQ(waits[0], waits[1]) << "a fixed seed repeats the knocks";
    EXPECT_EQ(nextRand[0], nextRand[1]);
    crt::srand(3);
    scene::Flock reference(4);
    EXPECT_EQ(crt::rand(), nextRand[0]) << "the knocks drew from the run's generator";
    const auto [shortest, longest] = std::minmax_element(waits[0].begin(), waits[0].end());
    EXPECT_GE(*shortest, 300.0);
    EXPECT_GT(*longest, 3.0 * *shortest) << "the waits hardly vary";
}

TEST(RizeScene, SwitchesHideTheCreaturesButNotTheBoat)
{
    struct Case {
        const char* name;
        int scene;
        int owl;
        int bat;
        std::size_t creatures;
    };
    const Case cases[] = {
        {"scene 1 with owlEnabled", 1, 1, 0, 4},
        {"scene 1 without owlEnabled", 1, 0, 1, 0},
        {"scene 2 without owlEnabled", 2, 0, 1, 0},
        {"scene 3 shows owls under batEnabled", 3, 0, 1, 4},
        {"scene 3 without batEnabled", 3, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SceneUnderTest app;
        app.SetFixedSeed(1);
        app.ChooseScene(c.scene);
        app.SetSwitches({.owl = c.owl, .bat = c.bat});
        ASSERT_EQ(app.OnInit(), 0) << c.name;
        app.frameMs = 16.0;
        app.WatchBlendChanges();
        app.DrawCreatures();
        EXPECT_EQ(app.creatures.size(), c.creatures) << c.name;
        EXPECT_EQ(app.reflections.size(), c.creatures) << c.name;
        if (c.scene == 1) {
            app.recorder.ClearCalls();
            app.DrawBoat();
            // The boat stands at (3, 0, 11), turned by an eighth of a turn.
            const auto& world = app.recorder.State().world;
            EXPECT_FLOAT_EQ(world._41, 3.0f) << c.name << ": the boat is drawn whatever the switches";
            EXPECT_FLOAT_EQ(world._43, 11.0f) << c.name;
            EXPECT_NEAR(world._11, 0.7071f, 1e-3) << c.name;
        }
    }
}

TEST(RizeScene, ReflectionsAreMirroredBelowTheLake)
{
    // The framework seeds the generator from the clock in OnInit; the fixed
    // seed comes after it, so the flock starts the same way every run.
    SceneUnderTest app;
    app.SetFixedSeed(4);
    ASSERT_EQ(app.OnInit(), 0);
    app.frameMs = 16.0;
    app.WatchBlendChanges();
    app.DrawCreatures();
    ASSERT_EQ(app.creatures.size(), 4u);
    ASSERT_EQ(app.reflections.size(), 4u);
    int aboveTheWater = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const D3DMATRIX& creature = app.creatures[i];
        const D3DMATRIX& reflection = app.reflections[i];
        EXPECT_FLOAT_EQ(reflection._42, -creature._42);
        EXPECT_FLOAT_EQ(reflection._22, -creature._22);
        EXPECT_FLOAT_EQ(reflection._41, creature._41);
        // The spline through a dive at 0.7 may dip just below the surface,
        // so only the flock as a whole is known to fly above it.
        aboveTheWater += creature._42 > 1.0f ? 1 : 0;
    }
    EXPECT_GT(aboveTheWater, 0) << "a mirror of creatures at the surface would show nothing";
}

// The frame rate a run keeps to: --fps-limit first, then settings.xml,
// else the renderer's default (kFrameRateUnset until the device exists).
TEST(RizeScene, FrameRateComesFromTheCommandLineThenTheSettingsFile)
{
    struct Case {
        const char* name;
        int commandLine;      // --fps-limit, kFrameRateUnset for none
        const char* element;  // inside settings / settings
        int expected;
    };
    const Case cases[] = {
        {"neither", kFrameRateUnset, "", kFrameRateUnset},
        {"the file", kFrameRateUnset, "<fps_limit value=\"20\"/>", 20},
        {"the file says no limit", kFrameRateUnset, "<fps_limit value=\"0\"/>", 0},
        {"the command line over the file", 45, "<fps_limit value=\"20\"/>", 45},
        {"the command line alone", 12, "", 12},
        {"an unusable file value", kFrameRateUnset, "<fps_limit value=\"5000\"/>", kFrameRateUnset},
    };
    const int before = RequestedFrameRateLimit();
    for (const Case& c : cases) {
        const auto dir = test_files::TempDir();
        test_files::WriteText(dir / "settings.xml",
                              std::string("<settings><settings>") + c.element + "</settings></settings>");
        SetRequestedFrameRateLimit(c.commandLine);
        SceneUnderTest app;
        app.SetSettingsFile(ChooseSettingsFile(dir.string()));
        ASSERT_EQ(app.OnInit(), 0) << c.name;
        EXPECT_EQ(app.FrameRateRequest(), c.expected) << c.name;
    }
    SetRequestedFrameRateLimit(before);
}

TEST(RizeScene, WaterPassesDrawTheShoreMaskThenTwentyFourPassesOnce)
{
    SceneUnderTest app;
    app.SetWaterFastPathAllowed(false);
    app.SetDefaultStates();
    app.recorder.ClearCalls();
    ASSERT_EQ(app.DrawWaterPasses({0, 445, 1024, 323}, 0.002f), 0);
    const auto draws = app.recorder.CallsOf(RecordingDevice::kDrawPrimitive);
    ASSERT_EQ(draws.size(), 25u);
    // The shore mask: alpha test at 128 or more, colour kept by ZERO / ONE blending.
    const auto& mask = *draws[0].state;
    EXPECT_EQ(mask.RenderState(D3DRENDERSTATE_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATEREQUAL));
    EXPECT_EQ(mask.RenderState(D3DRENDERSTATE_ALPHAREF), 128u);
    EXPECT_EQ(mask.RenderState(D3DRENDERSTATE_SRCBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(mask.RenderState(D3DRENDERSTATE_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(mask.RenderState(D3DRENDERSTATE_ZWRITEENABLE), static_cast<DWORD>(TRUE));
    DWORD previousReference = 0;
    for (std::size_t p = 1; p < draws.size(); ++p) {
        const auto& s = *draws[p].state;
        EXPECT_EQ(s.RenderState(D3DRENDERSTATE_ZFUNC), static_cast<DWORD>(D3DCMP_LESS)) << "pass " << p - 1;
        EXPECT_EQ(s.RenderState(D3DRENDERSTATE_ALPHAFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
        EXPECT_EQ(s.RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
        EXPECT_GT(s.RenderState(D3DRENDERSTATE_ALPHAREF), previousReference);
        previousReference = s.RenderState(D3DRENDERSTATE_ALPHAREF);
        EXPECT_EQ(draws[p].args[3], 42u) << "a strip of 42 vertices";
    }
    EXPECT_EQ(previousReference, 255u) << "the last pass fills every pixel left";
    // Every state the step set is back as the frame's defaults left it.
    EXPECT_EQ(app.recorder.State().RenderState(D3DRENDERSTATE_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(app.recorder.State().RenderState(D3DRENDERSTATE_ALPHATESTENABLE), 0u);
}

} // namespace
