// The scene's sounds with the build's default resources, mixed into a
// capture: the three loops (and the music when it is on) play from the
// start at volume 0, the owl calls wait, and the fade brings them up.
#include "scene/rize_scene.h"

#include "audio/audio_output.h"
#include "platform/sync.h"
#include "sound/sound_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <set>
#include <string>

namespace {

class SceneSounds : public CRizeScene {
public:
    using CRizeScene::FadeSounds;
    using CRizeScene::LoadSoundsAndModels;
};

double Rms(const std::vector<std::int16_t>& samples, std::size_t from)
{
    double sum = 0;
    for (std::size_t i = from; i < samples.size(); ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return samples.size() > from ? std::sqrt(sum / static_cast<double>(samples.size() - from)) : 0.0;
}

// The bytes of samples every sound of the system holds.
DWORD SampleBytes(SoundSystem& sound)
{
    SmQueryMemoryRequest query;
    query.event = CreateEvent(false, false);
    EXPECT_TRUE(sound.Post(SM_QUERY_MEMORY, &query));
    EXPECT_EQ(WaitForSingleObject(query.event, 10000), WAIT_OBJECT_0);
    CloseHandle(query.event);
    return query.softwareBytes + query.hardwareBytes;
}

// Requests reach the sound thread asynchronously while the capture mixes on
// this thread: let it handle every play and volume request first.
void WaitForSoundThread(SoundSystem& sound)
{
    ASSERT_TRUE(sound.Settle(10000)) << "the sound thread did not settle";
}

std::set<std::string> Names(const CRizeScene& scene)
{
    std::set<std::string> names;
    for (const auto& entry : scene.Sounds()) {
        names.insert(entry.first);
    }
    return names;
}

TEST(SceneSoundsTest, LoopsAndMusicPlayFromTheStartAndFadeIn)
{
    struct Case {
        int scene;
        int music;
        std::set<std::string> names;
    } cases[] = {
        {1, 1, {"knock01", "knock02", "knock03", "loop01", "loop02", "loop03", "music"}},
        {1, 0, {"knock01", "knock02", "knock03", "loop01", "loop02", "loop03"}},
        {2, 0, {"loop01", "loop02", "loop03", "owl01", "owl02"}},
    };
    for (const auto& c : cases) {
        auto capture = std::make_shared<CaptureOutput>();
        SetAudioOutput(capture);
        {
            SceneSounds app;
            app.ChooseScene(c.scene);
            app.SetSwitches({.music = c.music});
            ASSERT_TRUE(app.OpenResources(VELMORA_BINARY_DIR));
            ASSERT_EQ(app.Sound().Start(nullptr, false), 0);
            ASSERT_EQ(app.LoadSoundsAndModels(), 0) << "scene " << c.scene;
            EXPECT_EQ(Names(app), c.names) << "scene " << c.scene;
            for (const auto& entry : app.Sounds()) {
                EXPECT_NE(entry.second, nullptr) << entry.first;
            }
            // The loops and the music stream through rings of a second each
            // (176 400 bytes at 44.1 kHz stereo); the owl calls, decoded, are
            // a few seconds: the loops decoded whole would be over 15 MB.
            EXPECT_LT(SampleBytes(app.Sound()), 2000000u) << "scene " << c.scene;

            // Volume 0 until the fade begins: silence.
            WaitForSoundThread(app.Sound());
            capture->AdvanceMilliseconds(300);
            const std::size_t before = capture->Samples().size();
            EXPECT_LT(Rms(capture->Samples(), 0), 1.0) << "scene " << c.scene << " sounds before the fade";
            // Three seconds of ordinary frames bring every sound to full volume.
            app.frameMs = 100.0;
            for (int frame = 0; frame < 30; ++frame) {
                app.FadeSounds();
            }
            WaitForSoundThread(app.Sound());
            capture->AdvanceMilliseconds(1000);
            EXPECT_GT(Rms(capture->Samples(), before + 44100), 200.0)
                << "scene " << c.scene << ": the loops should be heard at full volume";
            app.Sound().Stop();
        }
        SetAudioOutput(nullptr);
    }
}

TEST(SceneSoundsTest, FadeStartsAtTheFirstFrameAndRisesThroughASlowStart)
{
    auto capture = std::make_shared<CaptureOutput>();
    SetAudioOutput(capture);
    {
        SceneSounds app;
        app.ChooseScene(1);
        app.SetSwitches({.music = 0});
        ASSERT_TRUE(app.OpenResources(VELMORA_BINARY_DIR));
        ASSERT_EQ(app.Sound().Start(nullptr, false), 0);
        ASSERT_EQ(app.LoadSoundsAndModels(), 0);
        const std::size_t soundCount = app.Sounds().size();
        ASSERT_EQ(soundCount, 6u) << "the three loops and the boat's three knocks";

        // A cold start: the first frame shown (0 ms), then one that took
        // most of a second, then ordinary ones and a slow one of a loaded
        // machine. The fade time rises by at most 250 ms a frame, and each
        // frame posts one volume per sound.
        const double frames[] = {0.0, 900.0, 16.7, 16.7, 200.0, 400.0, 16.7};
        const double expected[] = {0.0, 250.0, 266.7, 283.4, 483.4, 733.4, 750.1};
        double previous = -1.0;
        for (std::size_t i = 0; i < std::size(frames); ++i) {
            const std::uint64_t before = app.Sound().VolumeRequestsPosted();
            app.frameMs = frames[i];
            app.FadeSounds();
            EXPECT_NEAR(app.FadeMs(), expected[i], 1e-6) << "frame " << i;
            EXPECT_GE(app.FadeMs(), previous) << "frame " << i;
            previous = app.FadeMs();
            const std::uint64_t posted = app.Sound().VolumeRequestsPosted() - before;
            EXPECT_EQ(posted, soundCount) << "frame " << i;
        }

        // At full volume a frame changes no volume, so it posts nothing.
        app.frameMs = 100.0;
        for (int frame = 0; frame < 40; ++frame) {
            app.FadeSounds();
        }
        ASSERT_FLOAT_EQ(scene::FadeVolume(app.FadeMs()), 1.0f);
        const std::uint64_t settled = app.Sound().VolumeRequestsPosted();
        for (int frame = 0; frame < 10; ++frame) {
            app.FadeSounds();
        }
        EXPECT_EQ(app.Sound().VolumeRequestsPosted(), settled) << "an unchanged volume is posted again";
        app.Sound().Stop();
    }
    SetAudioOutput(nullptr);
}

} // namespace
