// The sound system end to end on the capture output: the thread, the
// protocol, streamed and static sounds against the decoded files.
#include "sound/sound_system.h"

#include "audio/audio_output.h"
#include "platform/window.h"
#include "sound/sound_objects.h"
#include "sound/sound_protocol.h"

#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Output frames per second. Times are written as integer fractions of it: kRate * 35 / 10 is
// 154350 frames, or 3.5 s.
constexpr std::size_t kRate = 44100;

// A running sound system whose output the test advances.
class SoundRig {
public:
    explicit SoundRig(CaptureOptions options = {}, bool want3D = false)
        : capture(std::make_shared<CaptureOutput>(options))
    {
        // The output has to be in place before Start, which opens the device. The result is kept
        // rather than checked here, because a constructor cannot use the ASSERT macros.
        SetAudioOutput(capture);
        started = sound.Start(&window, want3D);
    }
    ~SoundRig()
    {
        // The thread is stopped first, so the output is not taken away while a sound system still
        // uses it.
        sound.Stop();
        SetAudioOutput(nullptr);
    }

    // Lets the thread finish what was posted, then mixes the next frames.
    std::vector<std::int16_t> Run(std::size_t frames)
    {
        // The first Idle makes sure that posted requests take effect at the first mixed frame.
        // Clearing then limits the result to this run. The second Idle lets the thread react to
        // what the mixing signalled, such as a finished voice, so that state read after Run is up
        // to date. The samples are interleaved stereo, two per frame.
        Idle();
        capture->ClearSamples();
        capture->Advance(frames);
        Idle();
        return capture->Samples();
    }
    // A failed ASSERT leaves only this function, so the calling test goes on with the failure
    // recorded.
    void Idle() { ASSERT_TRUE(sound.Settle(5000)) << "the sound thread did not settle"; }

    DWORD Status(IDirectSoundBuffer* buffer)
    {
        DWORD status = 0;
        buffer->GetStatus(&status);
        return status;
    }

    // Posts a request with an event, waits for it and frees it.
    template <typename Request>
    void Call(UINT message, Request* request)
    {
        // With an event set, the request stays with the caller, so it may live on the stack; the
        // wait keeps it alive until the thread has written its result. Requests posted without an
        // event are allocated with new and freed by the thread.
        request->event = CreateEvent(false, false);
        ASSERT_TRUE(sound.Post(message, request));
        ASSERT_EQ(WaitForSingleObject(request->event, 10000), WAIT_OBJECT_0);
        CloseHandle(request->event);
    }

    DWORD SoftwareBytes()
    {
        SmQueryMemoryRequest query;
        Call(SM_QUERY_MEMORY, &query);
        return query.softwareBytes;
    }

    PlatformWindow window;
    std::shared_ptr<CaptureOutput> capture;
    // Declared after window and capture, so it is destroyed before them.
    SoundSystem sound;
    HRESULT started = E_FAIL;
};

// Expected output of a stereo 44100 Hz file played from frame `at` with
// gain 1: the decoded samples, then silence.
void ExpectPlays(const std::vector<std::int16_t>& out, const std::vector<std::int16_t>& decoded, std::size_t at,
                 const char* what)
{
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t want = 0;
        // Output is stereo, so frame `at` begins at sample at * 2; with at = 10, sample 20 pairs
        // with decoded[0]. The first comparison also keeps the unsigned subtraction from wrapping.
        if (i >= at * 2 && i - at * 2 < decoded.size()) {
            want = decoded[i - at * 2];
        }
        ASSERT_EQ(out[i], want) << what << ": sample " << i << " (frame " << i / 2 << ")";
    }
}

TEST(SoundSystemTest, LoopingStreamPlaysTheFileEndToEndAndAgainWithoutAGap)
{
    // Ends inside a half, exactly at the middle, and a file shorter than a
    // half that is rewound several times per fill; music, and an ambient
    // loop streamed with a voice's volume scale.
    struct Case {
        double seconds;
        SoundStorage storage;
        // The DirectSound volume expected for 0.25: music uses the stream scale, the ambient loop
        // the voice scale.
        LONG quarterVolume;
    } cases[] = {{1.3, SoundStorage::StreamedMusic, -5000},
                 {0.5, SoundStorage::StreamedMusic, -5000},
                 {0.21, SoundStorage::StreamedMusic, -5000},
                 {1.3, SoundStorage::StreamedEffect, -2500}};
    for (const Case& c : cases) {
        const double seconds = c.seconds;
        SCOPED_TRACE(seconds);
        auto file = fixture::MakeOgg(seconds);
        auto decoded = fixture::DecodeOgg(file);
        // The comparison below wraps at decoded.size(), so the decoded length has to be exact: 1.3
        // s is 57330 frames, or 114660 samples.
        ASSERT_EQ(decoded.size(), static_cast<std::size_t>(std::lround(seconds * kRate)) * 2);
        SoundRig rig;
        ASSERT_EQ(rig.started, S_OK);
        SoundHandle music = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), c.storage, 1);
        ASSERT_NE(music, nullptr);
        rig.sound.Play(music, 1.0f, 0.0f, true);
        // 3.5 s takes the 1.3 s file through two full passes and into a third, and the 0.21 s file
        // through sixteen.
        auto out = rig.Run(kRate * 35 / 10);
        ASSERT_EQ(out.size(), kRate * 35 / 10 * 2);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // One dropped, repeated or silent sample at a wrap or at a half's edge would shift
            // everything after it, so equality here proves the joins.
            ASSERT_EQ(out[i], decoded[i % decoded.size()]) << "sample " << i << ", pass " << i / decoded.size();
        }
        auto* stream = dynamic_cast<StreamedSound*>(music);
        ASSERT_NE(stream, nullptr);
        // A looping stream rewinds at the end of the file instead of marking a half as its last.
        EXPECT_FALSE(stream->EndInFirst());
        EXPECT_FALSE(stream->EndInSecond());
        EXPECT_NE(rig.Status(stream->Buffer()) & DSBSTATUS_PLAYING, 0u);

        // Playing it again while it plays only changes volume and pan.
        rig.sound.Play(music, 0.25f, 0.0f, true);
        // Play only posts a request; the volume is read after the thread has dealt with it.
        rig.Idle();
        LONG volume = 0;
        stream->Buffer()->GetVolume(&volume);
        EXPECT_EQ(volume, c.quarterVolume);
        out = rig.Run(100);
        std::size_t played = kRate * 35 / 10;
        // The sample expected is the one following the 154350 frames already played, scaled by
        // 10^(volume / 2000): -5000 gives about 0.0032 and -2500 about 0.056. A restart would
        // compare against the wrong place in the file.
        EXPECT_NEAR(out[0], decoded[(played * 2) % decoded.size()] * std::pow(10.0, c.quarterVolume / 2000.0), 1.0)
            << "it went on, quieter";
    }
}

TEST(SoundSystemTest, MonoStreamAtAnOddRateKeepsItsSamplesAligned)
{
    // 11025 Hz mono: one second is 22050 bytes, so a plain half would start
    // in the middle of a sample. At a quarter of the output rate every
    // fourth output frame is a source sample exactly.
    auto file = fixture::MakeOgg(1.7, 1, 11025, 0.5f);
    auto decoded = fixture::DecodeOgg(file);
    SoundRig rig;
    SoundHandle music = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), true, 1);
    ASSERT_NE(music, nullptr);
    rig.sound.Play(music, 1.0f, 0.0f, true);
    // Four seconds cover two wraps of the 1.7 s file and several turns of the buffer.
    auto out = rig.Run(kRate * 4);
    for (std::size_t n = 0; n * 8 < out.size(); ++n) {
        // Source sample n lands on output frame 4n, which is interleaved index 8n. Mono goes to
        // both sides at full gain.
        ASSERT_EQ(out[n * 8], decoded[n % decoded.size()]) << "source sample " << n;
        ASSERT_EQ(out[n * 8 + 1], decoded[n % decoded.size()]) << "source sample " << n << ", right";
    }
}

TEST(SoundSystemTest, ShortStreamStopsAtTheMiddleWithSilenceAfterIt)
{
    auto file = fixture::MakeOgg(0.3);
    auto decoded = fixture::DecodeOgg(file);
    SoundRig rig;
    ASSERT_EQ(rig.started, S_OK);
    SoundHandle music = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), true, 1);
    auto* stream = dynamic_cast<StreamedSound*>(music);
    ASSERT_NE(stream, nullptr);
    rig.sound.Play(music, 1.0f, 0.0f, false);
    rig.Idle();
    // The buffer holds one second in two halves of 0.5 s, so a 0.3 s file fits into the first half
    // together with its end.
    EXPECT_TRUE(stream->EndInFirst()) << "the whole file and its end went into the first half at play";
    // 0.49 s is just short of the middle at 0.5 s, where the stream gets its notification and can
    // stop.
    auto out = rig.Run(kRate * 49 / 100);
    EXPECT_NE(rig.Status(stream->Buffer()) & DSBSTATUS_PLAYING, 0u) << "still before the middle";
    auto rest = rig.Run(kRate);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(rig.Status(stream->Buffer()) & DSBSTATUS_PLAYING, 0u) << "stopped at the middle";
    // From 0.3 s on the output has to be silent, which shows that the rest of the half was cleared
    // and that nothing wrapped round to the start.
    ExpectPlays(out, decoded, 0, "short stream");
}

TEST(SoundSystemTest, StreamEndingInItsThirdHalfStopsAtTheNextNotification)
{
    // 1.2 s: the end is written into the first half on its second turn
    // (1.0 to 1.5 s), so the stream stops when the cursor reaches 1.5 s.
    auto file = fixture::MakeOgg(1.2);
    auto decoded = fixture::DecodeOgg(file);
    SoundRig rig;
    SoundHandle music = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), true, 1);
    auto* stream = dynamic_cast<StreamedSound*>(music);
    ASSERT_NE(stream, nullptr);
    rig.sound.Play(music, 1.0f, 0.0f, false);
    // At 1.48 s the sound itself has been over since 1.2 s, yet the buffer still plays the silence
    // behind it until the notification at 1.5 s.
    auto out = rig.Run(kRate * 148 / 100);
    EXPECT_TRUE(stream->EndInFirst());
    EXPECT_FALSE(stream->EndInSecond());
    EXPECT_NE(rig.Status(stream->Buffer()) & DSBSTATUS_PLAYING, 0u);
    auto rest = rig.Run(kRate);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(rig.Status(stream->Buffer()) & DSBSTATUS_PLAYING, 0u);
    ExpectPlays(out, decoded, 0, "1.2 s stream");

    // A new play starts it from the beginning and clears the end flags.
    rig.sound.Play(music, 1.0f, 0.0f, false);
    // Two seconds take the replay past its own stop, so the comparison covers the whole sound and
    // the silence after it.
    out = rig.Run(kRate * 2);
    EXPECT_FALSE(stream->EndInSecond());
    ExpectPlays(out, decoded, 0, "the replay");
}

TEST(SoundSystemTest, StaticSoundPlaysOverlappingVoicesAndFreesThem)
{
    // The file is 8820 frames long and the plays start 2205 frames apart, so all three voices
    // sound together from frame 4410 to 8820.
    auto file = fixture::MakeOgg(0.2, 2, 44100, 0.2f);
    auto decoded = fixture::DecodeOgg(file);
    SoundRig rig;
    SoundHandle call = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), false, 3);
    auto* sound = dynamic_cast<StaticSound*>(call);
    ASSERT_NE(sound, nullptr);
    std::vector<std::int16_t> out;
    const std::size_t starts[3] = {0, 2205, 4410};
    for (int v = 0; v < 3; ++v) {
        rig.sound.Play(call, 1.0f, 0.0f, false);
        rig.Idle();
        // The test looks straight into an object that belongs to the sound thread, which is why
        // Idle comes before each look.
        EXPECT_EQ(sound->Allocated().size(), static_cast<std::size_t>(v + 1)) << "after play " << v;
        EXPECT_EQ(sound->Allocated().back(), v) << "slots are used in order";
        auto part = rig.Run(2205);
        out.insert(out.end(), part.begin(), part.end());
    }
    // A fourth play finds no free voice and plays nothing.
    rig.sound.Play(call, 1.0f, 0.0f, false);
    rig.Idle();
    EXPECT_EQ(sound->Allocated().size(), 3u);
    auto part = rig.Run(kRate / 2);
    out.insert(out.end(), part.begin(), part.end());
    for (std::size_t i = 0; i < out.size(); ++i) {
        long sum = 0;
        for (std::size_t s : starts) {
            if (i >= s * 2 && i - s * 2 < decoded.size()) {
                sum += decoded[i - s * 2];
            }
        }
        // The mix is held at the 16-bit limits, so the expected sum is as well.
        sum = std::clamp(sum, -32768L, 32767L);
        ASSERT_EQ(out[i], sum) << "three overlapping copies: sample " << i;
    }
    rig.Idle();
    // One voice stays allocated after it has finished, ready for the next play; the other two
    // return to the free list.
    ASSERT_EQ(sound->Allocated().size(), 1u) << "finished voices are released down to one";
    EXPECT_EQ(sound->Free().size(), 2u);

    // The one left plays again, and a second play while it plays overlaps.
    rig.sound.Play(call, 1.0f, 0.0f, false);
    // No frames are mixed between the two plays, so the first is still playing and the second has
    // to take a free voice: two are allocated.
    rig.sound.Play(call, 1.0f, 0.0f, false);
    rig.Idle();
    EXPECT_EQ(sound->Allocated().size(), 2u);
}

TEST(SoundSystemTest, OneVoiceStaticSoundDoesNotRestartWhilePlaying)
{
    auto file = fixture::MakeOgg(0.3);
    auto decoded = fixture::DecodeOgg(file);
    SoundRig rig;
    SoundHandle loop = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), false, 1);
    auto* sound = dynamic_cast<StaticSound*>(loop);
    ASSERT_NE(sound, nullptr);
    rig.sound.Play(loop, 1.0f, 0.0f, true);
    auto out = rig.Run(4410);
    rig.sound.Play(loop, 1.0f, 0.0f, true); // plays nothing: the only voice plays
    auto rest = rig.Run(kRate);
    out.insert(out.end(), rest.begin(), rest.end());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A restart by the second Play would show at frame 4410, where the output would jump back
        // to decoded[0].
        ASSERT_EQ(out[i], decoded[i % decoded.size()]) << "one uninterrupted loop: sample " << i;
    }
    EXPECT_EQ(sound->Allocated().size(), 1u);
    // -1 means that no voice could take the play.
    EXPECT_EQ(sound->PlayWith(1.0f, 0.0f, true), -1) << "called on the idle thread's object directly";
}

TEST(SoundSystemTest, QuarterVolumeGivesTheGainsOfItsDecibelValues)
{
    // A loud source keeps the quietest case measurable: a gain of 0.0032 still leaves peaks of
    // about 90.
    auto file = fixture::MakeOgg(0.5, 2, 44100, 0.9f);
    auto decoded = fixture::DecodeOgg(file);
    SoundRig rig;
    SoundHandle whole = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), false, 1);
    SoundHandle stream = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), true, 1);
    SoundHandle effect =
        rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), SoundStorage::StreamedEffect, 1);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(effect, nullptr);
    struct Case {
        SoundHandle sound;
        double gain; // 10^(hundredths / 2000)
        const char* name;
    } cases[] = {{whole, std::pow(10.0, -2500.0 / 2000.0), "static, -2500"},
                 {stream, std::pow(10.0, -5000.0 / 2000.0), "streamed, -5000"},
                 {effect, std::pow(10.0, -2500.0 / 2000.0), "streamed effect, -2500"}};
    for (const Case& c : cases) {
        rig.sound.Play(c.sound, 0.25f, 0.0f, false);
        auto out = rig.Run(kRate / 4);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Half a unit is the rounding error of a 16-bit sample; the extra hundredth allows for
            // error in the computed gain.
            ASSERT_NEAR(out[i], decoded[i] * c.gain, 0.51) << c.name << ": sample " << i;
        }
        // Silences this sound and lets it run out, so that the next case is not mixed with its
        // remainder.
        rig.sound.SetVolume(c.sound, 0.0f);
        rig.Run(kRate);
    }
}

TEST(SoundSystemTest, EveryVolumeRequestIsHandledInOrder)
{
    auto file = fixture::MakeOgg(0.1);
    SoundRig rig;
    SoundHandle s = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), false, 1);
    auto* sound = dynamic_cast<StaticSound*>(s);
    ASSERT_NE(sound, nullptr);
    // A fade posts one request per frame; each is freed by the thread (the
    // sanitizer and valgrind runs of this suite would report one left over).
    for (int frame = 0; frame <= 3000; ++frame) {
        // The volume rises from 0 to 0.25 over 3001 requests, so a final value other than that of
        // 0.25 would show a lost or misplaced last request.
        rig.sound.SetVolume(s, static_cast<float>(frame) / 3000.0f * 0.25f);
    }
    rig.Idle();
    LONG volume = 0;
    sound->Slot(0)->buffer->GetVolume(&volume);
    EXPECT_EQ(volume, -2500) << "the last request was applied last";
}

TEST(SoundSystemTest, StartAndStopRules)
{
    SoundRig rig;
    ASSERT_EQ(rig.started, S_OK);
    DWORD thread = rig.sound.ThreadId();
    // A second Start has to fail without harming the running thread, so its identifier is compared
    // as well.
    EXPECT_EQ(rig.sound.Start(&rig.window, false), E_FAIL) << "already running";
    EXPECT_EQ(rig.sound.ThreadId(), thread);
    auto file = fixture::MakeOgg(0.1);
    EXPECT_NE(rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), false, 1), nullptr)
        << "the running thread still serves";
    EXPECT_EQ(rig.sound.Stop(), S_OK);
    EXPECT_FALSE(rig.sound.IsRunning());
    EXPECT_EQ(rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), false, 1), nullptr);
    EXPECT_EQ(rig.sound.Stop(), S_OK) << "stop without a running thread";
    // Posting to the identifier of an ended thread fails, which shows that Stop waited for the end
    // and did not merely ask for it.
    EXPECT_FALSE(PostThreadMessage(thread, SM_STARTUP, 0, 0)) << "the thread has ended";

    SoundSystem idle;
    EXPECT_EQ(idle.Stop(), S_OK);
    idle.Play(nullptr, 1.0f, 0.0f, true);
    // The handle points at something that is not a sound, so the call must be dropped before the
    // handle is used.
    idle.SetVolume(reinterpret_cast<SoundHandle>(&idle), 1.0f); // dropped: not running
}

// An output that never opens: a machine without a sound device.
class NoDevice final : public AudioOutput {
public:
    HRESULT Open(AudioRenderer*) override { return E_FAIL; }
    void Close() override {}
};

TEST(SoundSystemTest, NoDeviceFailsTheStartUntilStopClearsIt)
{
    SetAudioOutput(std::make_shared<NoDevice>());
    PlatformWindow window;
    SoundSystem sound;
    EXPECT_EQ(sound.Start(&window, false), E_FAIL);
    EXPECT_FALSE(sound.IsRunning());
    EXPECT_EQ(sound.CreateSound("OggS", 4, false, 1), nullptr);
    // A working output is now in place, so the next failure can only come from the remembered
    // state.
    SetAudioOutput(std::make_shared<CaptureOutput>());
    EXPECT_EQ(sound.Start(&window, false), E_FAIL) << "the failed state stays until Stop";
    EXPECT_EQ(sound.Stop(), S_OK);
    EXPECT_EQ(sound.Start(&window, false), S_OK);
    EXPECT_TRUE(sound.IsRunning());
    // As in SoundRig, the system is stopped before its output is withdrawn.
    sound.Stop();
    SetAudioOutput(nullptr);
}

TEST(SoundSystemTest, ThreeDimensionalListenerWhenOfferedElsePlain)
{
    {
        // The inner scope ends this rig before the next one is made. Its destructor clears the
        // shared output, which would otherwise remove the output of the second rig.
        SoundRig rig({}, true);
        ASSERT_EQ(rig.started, S_OK);
        EXPECT_TRUE(rig.sound.Has3DListener());
    }
    CaptureOptions no3D;
    no3D.supports3D = false;
    SoundRig rig(no3D, true);
    ASSERT_EQ(rig.started, S_OK) << "a refused 3D primary buffer falls back to a plain one";
    EXPECT_FALSE(rig.sound.Has3DListener());
}

TEST(SoundSystemTest, QuitFollowedByPlayInOneBatchHandlesThePlayFirst)
{
    // The long file keeps the thread busy decoding, which gives the messages posted after
    // SM_CREATE time to gather behind it.
    auto big = fixture::MakeOgg(20.0, 2, 44100, 0.3f);
    auto small = fixture::MakeOgg(0.1);
    SoundRig rig;
    SoundHandle s = rig.sound.CreateSound(small.data(), static_cast<DWORD>(small.size()), false, 1);
    ASSERT_NE(s, nullptr);
    DWORD thread = rig.sound.ThreadId();
    // The thread decodes 20 s of sound while the rest is queued behind it.
    auto* create = new SmCreateRequest{rig.sound.Device(), nullptr, big.data(), static_cast<DWORD>(big.size()), 0, 1,
                                       CreateEvent(false, false)};
    // Without an event the thread frees the request. If SM_QUIT ended the thread before this
    // message was handled, it would be left over.
    auto* play = new SmPlayRequest{s, 1.0f, 0.0f, 1, nullptr};
    SmQueryMemoryRequest query;
    query.event = CreateEvent(false, false);
    ASSERT_TRUE(PostThreadMessage(thread, SM_CREATE, reinterpret_cast<WPARAM>(create), 0));
    ASSERT_TRUE(PostThreadMessage(thread, SM_QUIT, 0, 0));
    // Posted after SM_QUIT on purpose: the quit may end the thread only once the messages already
    // taken with it are done.
    ASSERT_TRUE(PostThreadMessage(thread, SM_PLAY_EX, reinterpret_cast<WPARAM>(play), 0));
    ASSERT_TRUE(PostThreadMessage(thread, SM_QUERY_MEMORY, reinterpret_cast<WPARAM>(&query), 0));
    ASSERT_EQ(WaitForSingleObject(create->event, 20000), WAIT_OBJECT_0);
    EXPECT_NE(create->result, nullptr);
    ASSERT_EQ(WaitForSingleObject(query.event, 20000), WAIT_OBJECT_0);
    // 20 s of decoded stereo take 3528000 bytes, far more than the encoded file, so the large
    // sound is still held when the query runs.
    EXPECT_GT(query.softwareBytes, big.size()) << "the query behind SM_QUIT was handled, with both sounds alive";
    rig.sound.Stop();
    EXPECT_FALSE(rig.sound.IsRunning());
    // The thread ended by itself, without Stop having asked for it; Stop still has to join it and
    // reset the state, or this Start would be refused.
    EXPECT_EQ(rig.sound.Start(&rig.window, false), S_OK) << "Stop joined the thread that the posted SM_QUIT ended";
    CloseHandle(create->event);
    delete create;
    CloseHandle(query.event);
}

TEST(SoundSystemTest, ProtocolPauseResumeStopDestroyAndMemory)
{
    auto file = fixture::MakeOgg(0.5);
    auto decoded = fixture::DecodeOgg(file);
    SoundRig rig;
    SmCreateRequest create{rig.sound.Device(), nullptr, file.data(), static_cast<DWORD>(file.size()), 0, 2, nullptr};
    rig.Call(SM_CREATE, &create);
    ASSERT_NE(create.result, nullptr);
    SoundHandle s = create.result;
    // The size is that of the samples at two bytes each, 88200 for 0.5 s, although the sound has
    // two voices: they share one copy.
    EXPECT_EQ(rig.SoftwareBytes(), decoded.size() * 2);

    // Counts outside the range are brought into 1..kMaxVoices instead of failing. One voice is
    // allocated at creation, so at most kMaxVoices - 1 are free.
    for (LONG count : {0, -5, 1000000000}) {
        SmCreateRequest wild{rig.sound.Device(), nullptr, file.data(), static_cast<DWORD>(file.size()), 0, count, nullptr};
        rig.Call(SM_CREATE, &wild);
        auto* made = dynamic_cast<StaticSound*>(wild.result);
        ASSERT_NE(made, nullptr) << "voice count " << count;
        EXPECT_EQ(made->Allocated().size(), 1u) << "voice count " << count;
        EXPECT_LE(made->Free().size(), static_cast<std::size_t>(kMaxVoices - 1)) << "voice count " << count;
        SmSoundRequest gone{wild.result, nullptr};
        rig.Call(SM_DESTROY, &gone);
    }

    SmCreateRequest odd{rig.sound.Device(), nullptr, file.data(), static_cast<DWORD>(file.size()), 7, 1, nullptr};
    rig.Call(SM_CREATE, &odd);
    EXPECT_EQ(odd.result, nullptr) << "an unknown kind creates nothing";

    // The request carries volume 0, yet the output must match the file at gain 1, so SM_PLAY must
    // not apply that field.
    ASSERT_TRUE(rig.sound.Post(SM_PLAY, new SmPlayRequest{s, 0.0f, 0.0f, 0x100, nullptr}));
    auto out = rig.Run(1000);
    ExpectPlays(out, std::vector<std::int16_t>(decoded.begin(), decoded.begin() + 2000), 0, "SM_PLAY at full volume");
    ASSERT_TRUE(rig.sound.Post(SM_PAUSE, new SmSoundRequest{s, nullptr}));
    out = rig.Run(1000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t v) { return v == 0; })) << "paused";
    ASSERT_TRUE(rig.sound.Post(SM_RESUME, new SmSoundRequest{s, nullptr}));
    out = rig.Run(1000);
    // The sound goes on at sample 2000, right behind the 1000 frames heard before the pause; the
    // paused frames are not skipped.
    ExpectPlays(out, std::vector<std::int16_t>(decoded.begin() + 2000, decoded.begin() + 4000), 0, "resumed");
    ASSERT_TRUE(rig.sound.Post(SM_SET_PAN, new SmSetValueRequest{s, -1.0f, nullptr}));
    out = rig.Run(100);
    EXPECT_EQ(out[1], 0) << "panned hard left: the right channel is silent";
    // 2000 frames have been heard by now, so this is interleaved sample 4000, and panning left
    // does not change the left side's gain.
    EXPECT_EQ(out[0], decoded[4000]);
    ASSERT_TRUE(rig.sound.Post(SM_STOP, new SmSoundRequest{s, nullptr}));
    out = rig.Run(100);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t v) { return v == 0; })) << "stopped";

    SmSoundRequest destroy{s, nullptr};
    rig.Call(SM_DESTROY, &destroy);
    // Zero also shows that the sounds made with odd voice counts above were released.
    EXPECT_EQ(rig.SoftwareBytes(), 0u);
    // A handle that is no longer a sound of the thread is ignored.
    ASSERT_TRUE(rig.sound.Post(SM_PLAY_EX, new SmPlayRequest{s, 1.0f, 0.0f, 0, nullptr}));
    rig.Idle();
}

TEST(SoundSystemTest, ThreeDimensionalProtocolAttenuatesByDistanceOnCommit)
{
    // A constant level makes the distance gain show as a plain change of height, with no phase to
    // line up.
    std::vector<std::int16_t> level(44100, 12000); // 1 s of mono DC
    auto file = fixture::EncodeOgg(level, 1, 44100, 0.6f);
    auto decoded = fixture::DecodeOgg(file);
    SoundRig rig({}, true);
    ASSERT_TRUE(rig.sound.Has3DListener());
    SmCreate3DRequest create{rig.sound.Device(), nullptr, file.data(), static_cast<DWORD>(file.size()), nullptr};
    rig.Call(SM_CREATE_3D, &create);
    ASSERT_NE(create.result, nullptr);
    SmAddVoiceRequest add{create.result, nullptr, nullptr};
    rig.Call(SM_ADD_3D_VOICE, &add);
    ASSERT_NE(add.result, nullptr);
    Sound3DVoice* voice = add.result;
    // These changes are deferred: the thread takes them in, but they become audible with
    // SM_COMMIT_3D.
    rig.sound.Post(SM_VOICE_POSITION, new SmVoiceVectorRequest{voice, 0.0f, 0.0f, 40.0f, nullptr});
    rig.sound.Post(SM_LISTENER_POSITION, new SmVectorRequest{0.0f, 0.0f, 0.0f, nullptr});
    rig.sound.Post(SM_LISTENER_VELOCITY, new SmVectorRequest{0.0f, 0.0f, 1.0f, nullptr});
    rig.sound.Post(SM_VOICE_VELOCITY, new SmVoiceVectorRequest{voice, 0.0f, 0.0f, 0.0f, nullptr});
    rig.sound.Post(SM_LISTENER_ORIENTATION, new SmOrientationRequest{});
    rig.sound.Post(SM_PLAY_3D_VOICE, new SmPlayVoiceRequest{voice, 1, nullptr});
    auto out = rig.Run(20000);
    // The file is mono and the output stereo, so output frame 10000 is index 2 * 10000 and matches
    // decoded[10000].
    EXPECT_NEAR(out[2 * 10000], decoded[10000], 1.0) << "deferred: nothing applied before the commit";
    rig.sound.Post(SM_COMMIT_3D, nullptr);
    out = rig.Run(1000);
    // Minimum distance 10 (set by the voice), 40 away: a quarter.
    EXPECT_NEAR(out[2 * 500], decoded[20500] * 0.25, 1.0);
    // The voice lies straight ahead of the listener, so both sides are equally loud.
    EXPECT_NEAR(out[2 * 500 + 1], decoded[20500] * 0.25, 1.0);
    SmVoiceRequest remove{voice, nullptr};
    rig.Call(SM_REMOVE_3D_VOICE, &remove);
    out = rig.Run(100);
    EXPECT_EQ(out[0], 0) << "the removed voice is gone";
    SmSourceRequest destroy{create.result, nullptr};
    rig.Call(SM_DESTROY_3D, &destroy);
    // The request is used again with the destroyed source and still holds the old voice as its
    // result, so null afterwards shows that the thread wrote a new answer.
    rig.Call(SM_ADD_3D_VOICE, &add);
    EXPECT_EQ(add.result, nullptr) << "a destroyed source takes no voices";
}

TEST(SoundSystemTest, BadFilesGiveSilentSoundsNeverACrashOrAHang)
{
    auto good = fixture::MakeOgg(0.4);
    // Just the header pages (granule position 0): valid, with no audio.
    std::vector<std::uint8_t> headersOnly;
    {
        std::size_t pos = 0;
        // Steps from page to page by the size in each header, as FixOggChecksums does, and stops
        // at the first page with a granule position. That page carries audio, because EncodeOgg
        // flushes the headers onto pages of their own.
        while (pos + 27 <= good.size()) {
            std::uint64_t granule = 0;
            // The bytes are copied as they stand; the value is only compared with zero, so byte
            // order does not matter.
            std::memcpy(&granule, good.data() + pos + 6, 8);
            if (granule != 0) {
                break;
            }
            std::size_t segments = good[pos + 26];
            std::size_t body = 0;
            for (std::size_t i = 0; i < segments; ++i) {
                body += good[pos + 27 + i];
            }
            pos += 27 + segments + body;
        }
        ASSERT_GT(pos, 0u);
        ASSERT_LT(pos, good.size());
        headersOnly.assign(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    std::vector<std::uint8_t> damaged = good;
    // The checksums are not recomputed, so libogg drops the pages that were hit and the decoder
    // sees gaps.
    for (std::size_t i = 4000; i < damaged.size(); i += 97) {
        damaged[i] ^= 0x5A;
    }
    std::string text = "RIFF....WAVEfmt this is not a Vorbis file at all";
    // Found by fuzzing: libvorbis divides by zero on these files' codebooks.
    auto readData = [](const char* name) {
        std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/sound/data/" + name, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A missing file leaves nothing to walk and comes back empty, which the assertions below
        // catch.
        fixture::FixOggChecksums(bytes.data(), bytes.size());
        return bytes;
    };
    auto unbuilt2 = readData("residue2_books_fail_to_build.ogg");
    auto unbuilt1 = readData("residue1_books_fail_to_build.ogg");
    ASSERT_FALSE(unbuilt2.empty());
    ASSERT_FALSE(unbuilt1.empty());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // Says whether the output has to be all zero. Where it is false some sound may come
        // through, and the test asks only that the thread keeps settling.
        bool silent;
    } cases[] = {
        {"empty", {}, true},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end()), true},
        {"first 200 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 200), true},
        {"headers only", headersOnly, true},
        {"cut in the middle", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2), false},
        {"damaged pages", damaged, false},
        {"codebooks that fail to build, residue 2", unbuilt2, true},
        {"codebooks that fail to build, residue 1", unbuilt1, true},
    };
    SoundRig rig;
    for (const Case& c : cases) {
        for (bool streamed : {false, true}) {
            for (bool loop : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (streamed ? ", streamed" : ", static") + (loop ? ", loop" : ""));
                // The empty case passes a null pointer with size 0.
                const void* bytes = c.bytes.empty() ? nullptr : c.bytes.data();
                SoundHandle s = rig.sound.CreateSound(bytes, static_cast<DWORD>(c.bytes.size()), streamed, 2);
                ASSERT_NE(s, nullptr) << "a sound exists even when it cannot play";
                rig.sound.Play(s, 1.0f, 0.0f, loop);
                // The second play meets a sound that may already be playing: a static sound can
                // use its other voice, a stream only gets new settings.
                rig.sound.Play(s, 1.0f, 0.0f, loop);
                rig.sound.SetVolume(s, 0.5f);
                // 1.2 s passes the stream's notifications at 0.5 and 1.0 s, so the refills also
                // have to cope with the bad data.
                auto out = rig.Run(kRate * 12 / 10);
                if (c.silent) {
                    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t v) { return v == 0; }));
                }
                // Destroyed before the next case, so that a looping sound cannot leak into a case
                // that must be silent.
                SmSoundRequest destroy{s, nullptr};
                rig.Call(SM_DESTROY, &destroy);
            }
        }
    }
}

TEST(SoundSystemTest, StartsAndStopsAThousandTimes)
{
    auto file = fixture::MakeOgg(0.05);
    auto capture = std::make_shared<CaptureOutput>();
    SetAudioOutput(capture);
    PlatformWindow window;
    SoundSystem sound;
    // No sound is destroyed and nothing settles before Stop, so shutdown meets live sounds and
    // requests that may still be queued. Odd runs ask for 3D, every third run loops the static
    // sound, and every tenth mixes 10 ms.
    for (int run = 0; run < 1000; ++run) {
        ASSERT_EQ(sound.Start(&window, run % 2 == 1), S_OK) << "run " << run;
        SoundHandle whole = sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), false, 2);
        SoundHandle stream = sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), true, 1);
        ASSERT_NE(whole, nullptr);
        ASSERT_NE(stream, nullptr);
        sound.Play(whole, 1.0f, 0.0f, run % 3 == 0);
        sound.Play(stream, 0.5f, 0.0f, true);
        sound.SetVolume(whole, 0.5f);
        if (run % 10 == 0) {
            capture->Advance(441);
        }
        ASSERT_EQ(sound.Stop(), S_OK);
        ASSERT_FALSE(sound.IsRunning());
        // Keeps the captured samples from piling up over the runs.
        capture->ClearSamples();
    }
    SetAudioOutput(nullptr);
}

TEST(SoundSystemTest, ThreadWaitsOnThePlayingSoundsEventsOnly)
{
    auto file = fixture::MakeOgg(0.3);
    SoundRig rig;
    SoundHandle call = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), false, 2);
    SoundHandle loop = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), false, 1);
    SoundHandle music = rig.sound.CreateSound(file.data(), static_cast<DWORD>(file.size()), true, 1);
    // The count is meaningful only once the thread has settled, so each reading waits for that
    // first.
    auto waits = [&]() {
        rig.Idle();
        return rig.sound.EventsWaitedOnWhenSettled();
    };
    EXPECT_EQ(waits(), 0u) << "nothing plays: the queue alone";
    rig.sound.Play(loop, 1.0f, 0.0f, true);
    EXPECT_EQ(waits(), 0u) << "a looping voice has no end to wait for";
    rig.sound.Play(call, 1.0f, 0.0f, false);
    EXPECT_EQ(waits(), 1u) << "a non-looping voice: its stop event";
    rig.sound.Play(call, 1.0f, 0.0f, false);
    EXPECT_EQ(waits(), 2u) << "two voices of the call";
    rig.sound.Play(music, 1.0f, 0.0f, false);
    // The two static voices still count, so the stream's three bring the total to five.
    EXPECT_EQ(waits(), 5u) << "a playing stream adds its three events";
    // 1.5 s is past the end of the 0.3 s voices and past the middle of the buffer, where the short
    // stream stops.
    rig.Run(kRate * 15 / 10);
    EXPECT_EQ(waits(), 0u) << "all ended but the loop";
}

} // namespace
