// Our DirectSound on the capture output: buffers, cursors, looping,
// resampling, gains, notifications, duplicates, 3D and the error values.
#include "audio/audio_output.h"
#include "audio/dsound.h"
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A device on a fresh capture output; released with the fixture.
class DsoundTest : public ::testing::Test {
protected:
    // The output is installed before DirectSoundCreate because the device opens whichever output
    // is set at that moment. The capture then moves time forward just as far as a test asks, so
    // cursors and events can be checked at exact frames.
    void SetUp() override
    {
        CaptureOptions options;
        options.waitForHandlers = false; // no thread handles events here
        capture = std::make_shared<CaptureOutput>(options);
        SetAudioOutput(capture);
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    // Releasing the device closes the capture, so it goes first and the global output is reset
    // after it. BuffersOutliveTheirDevice has already released ds by this point, so this relies on
    // SafeRelease leaving a null pointer behind and accepting one.
    void TearDown() override
    {
        SafeRelease(ds);
        SetAudioOutput(nullptr);
    }

    // A secondary buffer holding the given interleaved samples.
    IDirectSoundBuffer* MakeBuffer(const std::vector<std::int16_t>& samples, WORD channels, DWORD rate,
                                   DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLPOSITIONNOTIFY)
    {
        // Both derived fields must agree with the rest or creation is refused. At 16 bits a frame
        // takes channels * 2 bytes, so 22050 Hz mono gives a block of 2 and 44100 bytes per
        // second.
        WAVEFORMATEX format{WAVE_FORMAT_PCM, channels, rate, rate * channels * 2u, static_cast<WORD>(channels * 2), 16, 0};
        // The size is in bytes: 3000 stereo frames are 6000 samples and so 12000 bytes. The format
        // is a local that ends with this call, so the buffer cannot depend on the pointer
        // afterwards.
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, static_cast<DWORD>(samples.size() * 2), 0, &format};
        IDirectSoundBuffer* buffer = nullptr;
        // EXPECT is used because gtest's ASSERT macros return without a value and do not compile
        // in a function that returns one. Callers test for null instead.
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        if (buffer == nullptr) {
            return nullptr;
        }
        LPVOID p1 = nullptr;
        DWORD b1 = 0;
        // DSBLOCK_ENTIREBUFFER overrides the offset and length, so one region from the start
        // covers the whole buffer. Nothing wraps, which is why the second region can be null, and
        // b1 comes back as the full byte count.
        EXPECT_EQ(buffer->Lock(0, 0, &p1, &b1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        std::memcpy(p1, samples.data(), b1);
        EXPECT_EQ(buffer->Unlock(p1, b1, nullptr, 0), DS_OK);
        return buffer;
    }

    // Mixes the next frames and returns just those, as interleaved stereo: Capture(4000) gives
    // 8000 samples. Earlier samples are dropped first, but playback is not rewound, so successive
    // calls hear consecutive stretches.
    std::vector<std::int16_t> Capture(std::size_t frames)
    {
        capture->ClearSamples();
        capture->Advance(frames);
        return capture->Samples();
    }

    // A timeout of 0 polls without blocking. The events here are auto-reset, so a true result also
    // consumes the signal, and a second call is false until the event is set again.
    static bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

    std::shared_ptr<CaptureOutput> capture;
    IDirectSound* ds = nullptr;
};

// Interleaved test samples that climb by 13 and start over after 2000 values. Odd indexes are
// raised by 7, which sets the right channel of a stereo buffer apart from the left. Values run
// from -13000 to 12994, well inside 16 bits.
std::vector<std::int16_t> Ramp(std::size_t frames, int channels)
{
    std::vector<std::int16_t> v(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<std::int16_t>(static_cast<int>(i % 2000) * 13 - 13000 + static_cast<int>(i % 2) * 7);
    }
    return v;
}

// Volume and pan are in hundredths of a decibel, so a setting v scales the amplitude by
// 10^(v/2000): -2500 gives 10^-1.25, or 0.0562341. A negative pan lowers the right channel and a
// positive one the left. In the last case both sides start at 0.1 and the left loses another 600,
// a factor of 0.5011872.
TEST(MixerGainTest, DecibelLawAndPan)
{
    struct Case {
        LONG volume;
        LONG pan;
        double left;
        double right;
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {-2500, 0, 0.0562341, 0.0562341},
        {-5000, 0, 0.0031623, 0.0031623},
        {-10000, 0, 0.0, 0.0},
        {0, -10000, 1.0, 0.0},
        {0, 10000, 0.0, 1.0},
        {0, -2000, 1.0, 0.1},
        {-2000, 600, 0.1 * 0.5011872, 0.1},
    };
    for (const Case& c : cases) {
        // Gains are not negative, so an output that PanGains leaves unwritten fails the
        // comparison.
        float left = -1.0f;
        float right = -1.0f;
        audio::PanGains(c.volume, c.pan, left, right);
        EXPECT_NEAR(left, c.left, 1e-5) << "volume " << c.volume << " pan " << c.pan;
        EXPECT_NEAR(right, c.right, 1e-5) << "volume " << c.volume << " pan " << c.pan;
    }
}

// The buffer has the mixer's own rate and channel count and no attenuation, so its samples can be
// compared bit for bit. Capturing 4000 frames of a 3000-frame buffer leaves 1000 frames in which
// to check the silence.
TEST_F(DsoundTest, OneShotPlaysItsSamplesThenSilenceAndSignalsStop)
{
    auto samples = Ramp(3000, 2);
    IDirectSoundBuffer* buffer = MakeBuffer(samples, 2, 44100);
    ASSERT_NE(buffer, nullptr);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
    HANDLE stop = CreateEvent(false, false);
    // DSBPN_OFFSETSTOP is not a byte offset but a request to be told when playback ends. It has to
    // be registered before Play, since a playing buffer refuses new positions.
    DSBPOSITIONNOTIFY position{DSBPN_OFFSETSTOP, stop};
    ASSERT_EQ(notify->SetNotificationPositions(1, &position), DS_OK);

    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    DWORD status = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    auto out = Capture(4000);
    ASSERT_EQ(out.size(), 8000u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), out.begin())) << "the buffer's samples pass unchanged";
    for (std::size_t i = samples.size(); i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0) << "silence after the end, sample " << i;
    }
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(Signalled(stop));
    // Starts at a value other than the expected 0, so a call that writes nothing is noticed.
    DWORD play = 1;
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u) << "an ended buffer rewinds";
    notify->Release();
    buffer->Release();
    CloseHandle(stop);
}

// Capturing 2500 frames of a 1000-frame loop crosses the end twice and stops halfway through the
// third pass. The modulo in the comparison makes a dropped or repeated sample at either seam show
// up as a mismatch.
TEST_F(DsoundTest, LoopingWrapsWithoutAGapAndStopKeepsThePosition)
{
    auto samples = Ramp(1000, 2);
    IDirectSoundBuffer* buffer = MakeBuffer(samples, 2, 44100);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    auto out = Capture(2500);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], samples[i % samples.size()]) << "sample " << i;
    }
    ASSERT_EQ(buffer->Stop(), DS_OK);
    DWORD play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    // Positions are in bytes: 2500 mod 1000 is frame 500, and at 4 bytes a frame that is 2000.
    EXPECT_EQ(play, 500u * 4u) << "stopped where it was: 2500 frames into a 1000-frame loop";
    out = Capture(100);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
    // Play resumes from the current position.
    buffer->Play(0, 0, 0);
    out = Capture(10);
    // Index 1000 is the left sample of frame 500, where Stop left the cursor. Play takes no start
    // position, so rewinding needs a separate SetCurrentPosition(0).
    EXPECT_EQ(out[0], samples[1000]);
    buffer->Release();
}

TEST_F(DsoundTest, ResamplesOtherRatesAndFormats)
{
    // 22050 Hz mono, a slow ramp: each source frame becomes two output
    // frames, the second the midpoint towards the next.
    std::vector<std::int16_t> mono(2000);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = static_cast<std::int16_t>(i * 10);
    }
    IDirectSoundBuffer* buffer = MakeBuffer(mono, 1, 22050);
    ASSERT_NE(buffer, nullptr);
    buffer->Play(0, 0, 0);
    auto out = Capture(5000);
    // Output frame 3 lies between source frames 1 and 2, so it should read 15, midway between 10
    // and 20. The loop ends before the last source frame, which has no following sample to
    // interpolate towards.
    for (std::size_t n = 0; n < 3990; ++n) {
        double expected = static_cast<double>(n) * 5.0; // 10 per source frame, half a frame per output frame
        ASSERT_NEAR(out[2 * n], expected, 1.0) << "left, frame " << n;
        ASSERT_EQ(out[2 * n], out[2 * n + 1]) << "mono goes to both channels, frame " << n;
    }
    EXPECT_EQ(out[2 * 4100], 0) << "a 2000-frame buffer at half rate lasts 4000 output frames";
    buffer->Release();

    // 8-bit unsigned stereo at 11025 Hz: a constant level stays constant.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 11025, 22050, 2, 8, 0};
    // The 1000 bytes are 500 frames of 2 bytes. At a quarter of the output rate, 1000 output
    // frames use about 250 of them, so the loop does not wrap during this capture.
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 1000, 0, &format};
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    LPVOID p = nullptr;
    DWORD n = 0;
    buffer->Lock(0, 1000, &p, &n, nullptr, nullptr, 0);
    // Unsigned 8-bit sound is centred on 128. Taking that away and multiplying by 256 gives the
    // 16-bit value: 192 becomes 64 * 256 = 16384 and 96 becomes -8192. Interpolating between equal
    // samples adds nothing, so the check can be exact.
    for (DWORD i = 0; i < n; i += 2) {
        static_cast<std::uint8_t*>(p)[i] = 128 + 64;   // +0.5
        static_cast<std::uint8_t*>(p)[i + 1] = 128 - 32; // -0.25
    }
    buffer->Unlock(p, n, nullptr, 0);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    out = Capture(1000);
    for (std::size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(out[2 * i], 64 * 256) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], -32 * 256) << "frame " << i;
    }
    buffer->Release();
}

// A constant level makes the output depend on the gains alone, wherever the cursor is. Expected
// values come from PanGains, which MixerGainTest checks against fixed numbers, so this test covers
// how the buffer's settings reach the mixer.
TEST_F(DsoundTest, VolumeAndPanScaleTheOutput)
{
    std::vector<std::int16_t> level(2000, 20000);
    IDirectSoundBuffer* buffer = MakeBuffer(level, 2, 44100);
    ASSERT_NE(buffer, nullptr);
    struct Case {
        LONG volume;
        LONG pan;
    } cases[] = {{-2500, 0}, {-5000, 0}, {0, -10000}, {-600, 3000}, {-10000, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        buffer->SetCurrentPosition(0);
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        auto out = Capture(100);
        buffer->Stop();
        float left = 0.0f;
        float right = 0.0f;
        audio::PanGains(c.volume, c.pan, left, right);
        // At volume -600 and pan 3000 the right gain is 10^-0.3, giving about 10024, and the left
        // is 10^-1.8, giving about 317. The margin of 0.6 allows for rounding to a whole sample.
        EXPECT_NEAR(out[50 * 2], 20000.0 * left, 0.6) << "left at volume " << c.volume << " pan " << c.pan;
        EXPECT_NEAR(out[50 * 2 + 1], 20000.0 * right, 0.6) << "right at volume " << c.volume << " pan " << c.pan;
    }
    // 1 lies outside the legal volume range, so it cannot be mistaken for a value read back. The
    // expected -10000 is what the last case set.
    LONG value = 1;
    buffer->GetVolume(&value);
    EXPECT_EQ(value, -10000);
    buffer->Release();
}

TEST_F(DsoundTest, VoicesPeakingTogetherStayUnderTheCeilingAndQuietOnesPassUnchanged)
{
    // Two voices whose sum would reach 50000: the output meets the ceiling
    // and never passes it, on either channel.
    constexpr double kPi = 3.14159265358979323846;
    std::vector<std::int16_t> loud(2 * 4410), quiet(2 * 4410);
    // The tone repeats every 100 frames and reaches full height at frame 25. The loud right
    // channel is the left one inverted, so while one side peaks upwards the other peaks downwards,
    // and both directions are limited at once.
    for (std::size_t i = 0; i < 4410; ++i) {
        const double s = std::sin(2 * kPi * 441.0 * static_cast<double>(i) / 44100.0);
        loud[2 * i] = static_cast<std::int16_t>(std::lrint(25000 * s));
        loud[2 * i + 1] = static_cast<std::int16_t>(std::lrint(-25000 * s));
        quiet[2 * i] = quiet[2 * i + 1] = static_cast<std::int16_t>(std::lrint(12000 * s));
    }
    IDirectSoundBuffer* a = MakeBuffer(loud, 2, 44100);
    IDirectSoundBuffer* b = MakeBuffer(loud, 2, 44100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->Play(0, 0, DSBPLAY_LOOPING);
    b->Play(0, 0, DSBPLAY_LOOPING);
    // One second is ten passes of the loop, so the limiter is watched well beyond its first
    // reaction.
    auto out = Capture(44100);
    int top = 0;
    for (std::int16_t v : out) {
        top = std::max(top, std::abs(static_cast<int>(v)));
    }
    // The two bounds work together: the upper one catches overshoot, and the lower one catches a
    // limiter that turns the sound down more than needed. The small margins allow for rounding to
    // whole samples.
    EXPECT_LE(top, static_cast<int>(audio::kOutputCeiling) + 1) << "a sample over the ceiling";
    EXPECT_GE(top, static_cast<int>(audio::kOutputCeiling) - 2) << "the limiter should meet the ceiling, not sit far below";
    a->Stop();
    b->Stop();
    b->Release();
    a->Release();
    // A voice that stays under the ceiling comes out as it is, once the
    // gain has come back up (three seconds are ample).
    IDirectSoundBuffer* c = MakeBuffer(quiet, 2, 44100);
    ASSERT_NE(c, nullptr);
    c->Play(0, 0, DSBPLAY_LOOPING);
    // The result is dropped on purpose, as this call just lets time pass. Its 132300 frames are
    // exactly 30 passes of the 4410-frame loop, so the next capture starts at frame 0 and lines up
    // with quiet index for index.
    Capture(3 * 44100);
    out = Capture(4410);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], quiet[i], 1) << "sample " << i;
    }
    c->Release();
}

// Advances in small steps around each offset to show both that an event has not fired early and
// that it fires on crossing. The samples are silent because cursor movement alone matters here.
TEST_F(DsoundTest, NotificationsFireWhenTheCursorReachesTheirOffsets)
{
    IDirectSoundBuffer* buffer = MakeBuffer(std::vector<std::int16_t>(2 * 4410, 0), 2, 44100);
    ASSERT_NE(buffer, nullptr);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
    HANDLE start = CreateEvent(false, false);
    HANDLE middle = CreateEvent(false, false);
    HANDLE stop = CreateEvent(false, false);
    // Offsets are in bytes, so frame 2205, the middle of 4410, is written as 2205 * 4.
    DSBPOSITIONNOTIFY positions[3] = {{0, start}, {2205 * 4, middle}, {DSBPN_OFFSETSTOP, stop}};
    ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);

    buffer->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_EQ(notify->SetNotificationPositions(3, positions), DSERR_INVALIDCALL) << "not while playing";
    capture->Advance(10);
    EXPECT_TRUE(Signalled(start)) << "the first step of a play from 0 reaches offset 0";
    EXPECT_FALSE(Signalled(middle));
    capture->Advance(2190); // frame 2200
    EXPECT_FALSE(Signalled(middle));
    // The earlier successful check reset the start event, so false here means that offset 0 has
    // not been reached a second time.
    EXPECT_FALSE(Signalled(start));
    capture->Advance(10); // frame 2210
    EXPECT_TRUE(Signalled(middle));
    capture->Advance(2190); // frame 4400
    EXPECT_FALSE(Signalled(start));
    // From frame 4400, 20 more frames reach 4420, which is frame 10 of the next pass. The step
    // jumps over offset 0 without landing on it, so the mixer has to test the range it crossed and
    // not just the final position.
    capture->Advance(20); // wraps to 10
    EXPECT_TRUE(Signalled(start)) << "the wrap passes offset 0";
    // Wrapping round in a loop does not count as stopping; the stop event waits for the Stop call
    // below.
    EXPECT_FALSE(Signalled(stop));
    buffer->Stop();
    EXPECT_TRUE(Signalled(stop));
    buffer->Stop();
    EXPECT_FALSE(Signalled(stop)) << "stopping a stopped buffer signals nothing";

    notify->Release();
    buffer->Release();
    CloseHandle(start);
    CloseHandle(middle);
    CloseHandle(stop);
}

TEST_F(DsoundTest, LockWrapsAndDuplicatesShareSamples)
{
    IDirectSoundBuffer* buffer = MakeBuffer(std::vector<std::int16_t>(2 * 100, 0), 2, 44100);
    ASSERT_NE(buffer, nullptr);
    LPVOID p1 = nullptr;
    LPVOID p2 = nullptr;
    DWORD b1 = 0;
    DWORD b2 = 0;
    // The buffer is 400 bytes long. A lock of 80 from byte 360 gets 40 bytes up to the end and the
    // remaining 40 from the start, which puts the first pointer 360 bytes after the second.
    ASSERT_EQ(buffer->Lock(360, 80, &p1, &b1, &p2, &b2, 0), DS_OK);
    EXPECT_EQ(b1, 40u);
    EXPECT_EQ(b2, 40u);
    EXPECT_EQ(static_cast<char*>(p1) - static_cast<char*>(p2), 360);
    buffer->Unlock(p1, b1, p2, b2);

    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(buffer, &copy), DS_OK);
    // Written through the original after duplicating: the copy plays it.
    ASSERT_EQ(buffer->Lock(0, 0, &p1, &b1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    for (DWORD i = 0; i < b1 / 2; ++i) {
        static_cast<std::int16_t*>(p1)[i] = 1234;
    }
    buffer->Unlock(p1, b1, nullptr, 0);
    buffer->Release(); // the copy keeps the samples alive
    copy->Play(0, 0, 0);
    // The copy plays once through its 100 frames, so frame 99 still carries the written value and
    // frame 100 is the first silent one.
    auto out = Capture(120);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(out[2 * 99 + 1], 1234);
    EXPECT_EQ(out[2 * 100], 0);
    copy->Release();
}

// Each table row spoils one aspect of a description and names the error it must give. The later
// parts cover calls on a plain buffer, on one with controls, and on the primary buffer.
TEST_F(DsoundTest, RefusesBadCallsWithDirectSoundErrors)
{
    WAVEFORMATEX good{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    WAVEFORMATEX badAlign = good;
    badAlign.nBlockAlign = 3;
    WAVEFORMATEX adpcm = good;
    adpcm.wFormatTag = 2;
    // The derived fields are right for six channels, 12 bytes a frame and 529200 bytes a second,
    // so the channel count is the sole ground for refusal.
    WAVEFORMATEX sixChannels{WAVE_FORMAT_PCM, 6, 44100, 529200, 12, 16, 0};
    struct Case {
        const char* name;
        DSBUFFERDESC desc;
        HRESULT expected;
    } cases[] = {
        {"no format", {sizeof(DSBUFFERDESC), 0, 400, 0, nullptr}, DSERR_BADFORMAT},
        {"block alignment", {sizeof(DSBUFFERDESC), 0, 400, 0, &badAlign}, DSERR_BADFORMAT},
        {"not PCM", {sizeof(DSBUFFERDESC), 0, 400, 0, &adpcm}, DSERR_BADFORMAT},
        {"six channels", {sizeof(DSBUFFERDESC), 0, 1200, 0, &sixChannels}, DSERR_BADFORMAT},
        {"empty", {sizeof(DSBUFFERDESC), 0, 0, 0, &good}, DSERR_INVALIDPARAM},
        {"too large", {sizeof(DSBUFFERDESC), 0, DSBSIZE_MAX + 1, 0, &good}, DSERR_INVALIDPARAM},
        {"short desc", {8, 0, 400, 0, &good}, DSERR_INVALIDPARAM},
        {"hardware", {sizeof(DSBUFFERDESC), DSBCAPS_LOCHARDWARE, 400, 0, &good}, DSERR_CONTROLUNAVAIL},
        {"primary with bytes", {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 400, 0, nullptr}, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        // A non-null starting value shows that a failed creation clears the caller's pointer. It
        // is not dereferenced.
        IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(ds->CreateSoundBuffer(&c.desc, &buffer, nullptr), c.expected) << c.name;
        EXPECT_EQ(buffer, nullptr) << c.name;
    }

    // A buffer without controls refuses them; ranges are checked.
    DSBUFFERDESC plain{sizeof(DSBUFFERDESC), 0, 400, 0, &good};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&plain, &buffer, nullptr), DS_OK);
    EXPECT_EQ(buffer->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer->SetPan(100), DSERR_CONTROLUNAVAIL);
    void* notify = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &notify), E_NOINTERFACE);
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &notify), E_NOINTERFACE);
    LPVOID p = nullptr;
    DWORD n = 0;
    // Valid offsets in a 400-byte buffer are 0 to 399, so an offset equal to the size is already
    // out of range. The next call starts at a valid offset but asks for one byte more than the
    // buffer holds.
    EXPECT_EQ(buffer->Lock(400, 4, &p, &n, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 401, &p, &n, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetCurrentPosition(400), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFormat(&good), DSERR_INVALIDCALL);
    char outside[4];
    // Unlock accepts just pointers into the buffer's own memory, and this one points to the stack.
    EXPECT_EQ(buffer->Unlock(outside, 4, nullptr, 0), DSERR_INVALIDPARAM);
    buffer->Release();

    DSBUFFERDESC controlled{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, 400, 0, &good};
    ASSERT_EQ(ds->CreateSoundBuffer(&controlled, &buffer, nullptr), DS_OK);
    // Volume runs from -10000 to 0, so it can attenuate but not amplify; pan runs from -10000 to
    // 10000. These calls step one past a limit.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(10001), DSERR_INVALIDPARAM);
    DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(buffer->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwBufferBytes, 400u);
    // The caps report the requested flags plus DSBCAPS_LOCSOFTWARE, which the caller did not ask
    // for, because the buffer is mixed in software.
    EXPECT_EQ(caps.dwFlags, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_LOCSOFTWARE);
    buffer->Release();

    // The primary buffer's format needs priority.
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    // A primary buffer is described the opposite way from a secondary one: zero bytes and no
    // format. Its format is set afterwards through SetFormat, which is refused at the normal level
    // and accepted at priority.
    DSBUFFERDESC primaryDesc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
    EXPECT_EQ(primary->SetFormat(&good), DSERR_PRIOLEVELNEEDED);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(primary->SetFormat(&badAlign), DSERR_BADFORMAT);
    EXPECT_EQ(primary->SetFormat(&good), DS_OK);
    WAVEFORMATEX read{};
    primary->GetFormat(&read, sizeof(read), nullptr);
    EXPECT_EQ(read.nSamplesPerSec, 44100u);
    // Priority is enough to set the format but not to lock the primary buffer's memory, which
    // DirectSound keeps for the write-primary level.
    EXPECT_EQ(primary->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(ds->DuplicateSoundBuffer(primary, &buffer), DSERR_INVALIDCALL);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 9), DSERR_INVALIDPARAM);
    primary->Release();
}

// Source and listener both stay on the z axis, so distance alone changes the level and the left
// sample is enough to check. The constant 16000 makes the gain readable straight from the output.
TEST_F(DsoundTest, ThreeDimensionalSettingsApplyOnCommit)
{
    std::vector<std::int16_t> level(2 * 1000, 16000);
    IDirectSoundBuffer* buffer =
        MakeBuffer(level, 2, 44100, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE);
    ASSERT_NE(buffer, nullptr);
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), DS_OK);
    // The listener is reached through a primary buffer, which must be created with DSBCAPS_CTRL3D
    // and, like other primaries, with no size or format.
    DSBUFFERDESC primaryDesc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), DS_OK);

    b3->SetMinDistance(10.0f, DS3D_DEFERRED);
    b3->SetMaxDistance(100.0f, DS3D_DEFERRED);
    b3->SetPosition(0.0f, 0.0f, 40.0f, DS3D_DEFERRED);
    listener->SetPosition(0.0f, 0.0f, 20.0f, DS3D_DEFERRED);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    auto out = Capture(10);
    EXPECT_EQ(out[0], 16000) << "deferred settings wait for the commit";
    float z = -1.0f;
    // The getter reports the position in force, still 0, and not the pending 40.
    b3->GetPosition(&z, &z, &z);
    EXPECT_EQ(z, 0.0f);

    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    out = Capture(10);
    // The source at 40 and the listener at 20 are 20 apart. Beyond the minimum distance the gain
    // is minimum / distance, here 10 / 20, so 16000 becomes 8000.
    EXPECT_NEAR(out[0], 8000, 1) << "20 units away with a minimum distance of 10: half the amplitude";
    // An immediate setting needs no commit. The distance is now 480, beyond the maximum of 100,
    // and the buffer's DSBCAPS_MUTE3DATMAXDISTANCE flag turns that into silence.
    b3->SetPosition(0.0f, 0.0f, 500.0f, DS3D_IMMEDIATE);
    out = Capture(10);
    EXPECT_EQ(out[0], 0) << "muted beyond the maximum distance";
    // The distance of 5 is less than the minimum of 10. The gain is held at 1 there; the plain
    // ratio would double the amplitude.
    b3->SetPosition(0.0f, 0.0f, 25.0f, DS3D_IMMEDIATE);
    out = Capture(10);
    EXPECT_EQ(out[0], 16000) << "inside the minimum distance: full level";
    EXPECT_EQ(b3->SetPosition(NAN, 0.0f, 0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3->SetMinDistance(0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetPosition(0.0f, 0.0f, 0.0f, 7), DSERR_INVALIDPARAM);

    listener->Release();
    primary->Release();
    b3->Release();
    buffer->Release();
}

// Client code may release the device first, so a buffer left behind has to stay callable: Play
// reports an error, while GetStatus still succeeds and shows a stopped buffer.
TEST_F(DsoundTest, BuffersOutliveTheirDevice)
{
    IDirectSoundBuffer* buffer = MakeBuffer(std::vector<std::int16_t>(400, 1), 2, 44100);
    ASSERT_NE(buffer, nullptr);
    SafeRelease(ds);
    EXPECT_FALSE(capture->IsOpen()) << "releasing the device closes its output";
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_PRIOLEVELNEEDED);
    DWORD status = 1;
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    buffer->Release();
}

TEST(DirectSoundCreateTest, FailsWhenNoOutputOpens)
{
    // An output that is already in use cannot serve a second device.
    CaptureOptions options;
    options.waitForHandlers = false;
    auto capture = std::make_shared<CaptureOutput>(options);
    SetAudioOutput(capture);
    IDirectSound* first = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &first, nullptr), DS_OK);
    IDirectSound* second = reinterpret_cast<IDirectSound*>(1);
    EXPECT_EQ(DirectSoundCreate(nullptr, &second, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(second, nullptr);
    first->Release();
    // The first device has been released, so the output is free again and the unknown device GUID
    // is what makes this call fail.
    GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(DirectSoundCreate(&other, &second, nullptr), DSERR_NODRIVER);

    // SDL with a driver that does not exist opens no device.
    SetAudioOutput(nullptr);
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    // The value is copied because the setenv below may invalidate the pointer that getenv
    // returned.
    std::string keep = saved != nullptr ? saved : "";
    setenv("SDL_AUDIODRIVER", "velmora-no-such-driver", 1);
    EXPECT_EQ(DirectSoundCreate(nullptr, &second, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(second, nullptr);
    // An unset variable is restored by removing it, since an empty one is not the same thing.
    // Later tests in this process would otherwise inherit the bad driver name.
    if (saved != nullptr) {
        setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
}

TEST(DirectSoundCreateTest, SdlDummyDeviceOpensAndPlays)
{
    // SDL's dummy driver: a real device path that needs no sound card. The
    // test environment should select it; make sure it does.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SetAudioOutput(nullptr);
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    HANDLE stop = CreateEvent(false, false);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLPOSITIONNOTIFY, 4 * 441, 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
    DSBPOSITIONNOTIFY position{DSBPN_OFFSETSTOP, stop};
    notify->SetNotificationPositions(1, &position);
    buffer->Play(0, 0, 0);
    // Playback runs on the device's own schedule, so the test blocks on the stop event. Ten
    // seconds is a limit against hanging, not an expected duration.
    EXPECT_EQ(WaitForSingleObject(stop, 10000), WAIT_OBJECT_0) << "the device consumed 10 ms of samples";
    notify->Release();
    buffer->Release();
    ds->Release();
    CloseHandle(stop);
}

TEST(CaptureOutputTest, WritesAWavFileOfWhatItMixed)
{
    std::string path = std::string(VELMORA_BINARY_DIR) + "/tests/capture_test.wav";
    CaptureOptions options;
    options.wavPath = path;
    options.waitForHandlers = false;
    auto capture = std::make_shared<CaptureOutput>(options);
    SetAudioOutput(capture);
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0, 400, 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    LPVOID p = nullptr;
    DWORD n = 0;
    buffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    // The 400 bytes are 200 samples, from -9000 to 10900 in steps of 100. That makes 100 frames,
    // so the buffer has to loop to fill the 441 frames captured below.
    for (DWORD i = 0; i < n / 2; ++i) {
        static_cast<std::int16_t*>(p)[i] = static_cast<std::int16_t>(i * 100 - 9000);
    }
    buffer->Unlock(p, n, nullptr, 0);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_EQ(capture->AdvanceMilliseconds(10.0), 441u);
    buffer->Release();
    ds->Release(); // closes the output and completes the file
    SetAudioOutput(nullptr);

    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 10 ms at 44100 Hz is 441 frames of 4 bytes, or 1764 bytes, behind a 44-byte header.
    ASSERT_EQ(file.size(), 44u + 441u * 4u);
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    EXPECT_EQ(std::string(file.data(), 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: of 1808 bytes in the file it counts 1800,
    // the remaining 36 of header and the 1764 of sound. The field at 40 counts the sound alone.
    EXPECT_EQ(u32(4), 36u + 441u * 4u);
    EXPECT_EQ(std::string(file.data() + 8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(40), 441u * 4u);
    // The local shared pointer keeps the capture and its samples available after the device has
    // closed it and the global output has been reset.
    auto samples = capture->Samples();
    ASSERT_EQ(samples.size(), 882u);
    EXPECT_EQ(std::memcmp(file.data() + 44, samples.data(), 441 * 4), 0);
    std::remove(path.c_str());

    CaptureOptions unwritable;
    unwritable.wavPath = "/nonexistent-dir/x.wav";
    CaptureOutput bad(unwritable);
    audio::Mixer mixer;
    EXPECT_LT(bad.Open(&mixer), 0);
    EXPECT_FALSE(bad.IsOpen());
}

// With realTime set, the capture advances by its own clock and the test makes no Advance call.
// waitForHandlers keeps its default here, unlike in the other tests.
TEST(CaptureOutputTest, RealTimeClockPlaysWithoutADriver)
{
    CaptureOptions options;
    options.realTime = true;
    auto capture = std::make_shared<CaptureOutput>(options);
    SetAudioOutput(capture);
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLPOSITIONNOTIFY, 4 * 441, 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
    HANDLE stop = CreateEvent(false, false);
    DSBPOSITIONNOTIFY position{DSBPN_OFFSETSTOP, stop};
    notify->SetNotificationPositions(1, &position);
    buffer->Play(0, 0, 0);
    EXPECT_EQ(WaitForSingleObject(stop, 10000), WAIT_OBJECT_0) << "the output's own clock played the buffer out";
    notify->Release();
    buffer->Release();
    ds->Release();
    EXPECT_FALSE(capture->IsOpen());
    std::size_t frames = capture->FramesCaptured();
    // Just a lower bound holds: the 441 frames of the buffer have been mixed, but the clock may
    // have run on between the stop event and the release.
    EXPECT_GE(frames, 441u);
    CloseHandle(stop);
    SetAudioOutput(nullptr);
}

} // namespace
