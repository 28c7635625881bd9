// One sound for several copies: the copy with the per-user lock sounds
// through its output, the others mix silently and take over when it ends.
// flock locks of two opens of one file exclude each other within one
// process too, so two outputs here stand for two copies.
#include "audio/audio_output.h"
#include "audio/refill_handshake.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A renderer that counts what it was asked for and fills a constant tone.
class CountingRenderer final : public AudioRenderer {
public:
    void Render(std::int16_t* samples, std::size_t frames, std::vector<HANDLE>* /*signalled*/) override
    {
        for (std::size_t i = 0; i < frames * 2; ++i) {
            samples[i] = 1000;
        }
        frames_ += frames;
    }
    std::size_t Frames() const { return frames_; }

private:
    std::atomic<std::size_t> frames_{0};
};

// Sets a notification event at every step, as a mixer whose streams pass
// their notification offsets.
class NotifyingRenderer final : public AudioRenderer {
public:
    ~NotifyingRenderer() override { CloseHandle(event_); }
    void Render(std::int16_t* samples, std::size_t frames, std::vector<HANDLE>* signalled) override
    {
        std::fill(samples, samples + frames * 2, std::int16_t{0});
        SetEvent(event_);
        if (signalled != nullptr) {
            signalled->push_back(event_);
        }
    }
    HANDLE Event() const { return event_; }

private:
    HANDLE event_ = CreateEvent(false, false);
};

// Advances the device by one step on another thread and answers the ask it
// makes; false when no ask came.
bool AdvanceAnswered(CaptureOutput& device, RefillHandshake& handshake)
{
    auto mixed = std::async(std::launch::async, [&] { return device.Advance(441); });
    const bool asked = WaitForSingleObject(handshake.RequestEvent(), 10000) == WAIT_OBJECT_0;
    handshake.Take();
    handshake.Acknowledge();
    return asked && mixed.get() == 441u;
}

template <typename Condition>
bool Within(int ms, Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class SoundLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime_ = test_files::TempDir() / "runtime";
        fs::create_directories(runtime_);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        saved_ = old != nullptr ? old : "";
        hadRuntime_ = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    fs::path runtime_;
    std::string saved_;
    bool hadRuntime_ = false;
};

TEST_F(SoundLock, OneCopySoundsAndASilentOneTakesOverWhenItEnds)
{
    auto firstDevice = std::make_shared<CaptureOutput>();
    auto secondDevice = std::make_shared<CaptureOutput>();
    SoundLockOutput first(firstDevice, "test-sound");
    SoundLockOutput second(secondDevice, "test-sound");
    CountingRenderer firstMix;
    CountingRenderer secondMix;

    ASSERT_EQ(first.Open(&firstMix), S_OK);
    EXPECT_TRUE(first.Sounding());
    EXPECT_TRUE(firstDevice->IsOpen());
    ASSERT_EQ(second.Open(&secondMix), S_OK) << "a silent copy still has a working sound system";
    EXPECT_FALSE(second.Sounding());
    EXPECT_FALSE(secondDevice->IsOpen());
    // The silent copy's mixer runs on (at the wall clock's pace), so that
    // its streams and notifications behave as with a device.
    EXPECT_TRUE(Within(3000, [&] { return secondMix.Frames() > 4410; }));
    EXPECT_EQ(firstDevice->Advance(441), 441u);
    EXPECT_EQ(secondDevice->Advance(441), 0u) << "the silent copy's device is not open";

    first.Close();
    EXPECT_FALSE(firstDevice->IsOpen());
    EXPECT_TRUE(Within(3000, [&] { return second.Sounding(); })) << "nobody took over";
    EXPECT_TRUE(secondDevice->IsOpen());
    // Its device now pulls from its mixer.
    const std::size_t before = secondMix.Frames();
    EXPECT_EQ(secondDevice->Advance(441), 441u);
    EXPECT_GE(secondMix.Frames(), before + 441);
    ASSERT_FALSE(secondDevice->Samples().empty());
    EXPECT_EQ(secondDevice->Samples().back(), 1000);

    // And the first, started again, is now the silent one.
    ASSERT_EQ(first.Open(&firstMix), S_OK);
    EXPECT_FALSE(first.Sounding());
    second.Close();
    first.Close();
}

TEST_F(SoundLock, TheRefillHandshakeReachesTheDeviceOfTheCopyThatSounds)
{
    auto firstDevice = std::make_shared<CaptureOutput>();
    auto secondDevice = std::make_shared<CaptureOutput>();
    SoundLockOutput first(firstDevice, "test-sound");
    SoundLockOutput second(secondDevice, "test-sound");
    NotifyingRenderer firstMix;
    NotifyingRenderer secondMix;
    auto firstHandshake = std::make_shared<RefillHandshake>();
    auto secondHandshake = std::make_shared<RefillHandshake>();
    ASSERT_EQ(first.Open(&firstMix), S_OK);
    ASSERT_EQ(second.Open(&secondMix), S_OK);
    ASSERT_TRUE(first.Sounding());
    ASSERT_FALSE(second.Sounding());
    first.SetRefillHandshake(firstHandshake);
    second.SetRefillHandshake(secondHandshake);
    EXPECT_TRUE(AdvanceAnswered(*firstDevice, *firstHandshake)) << "the sounding copy's device";
    // The silent mix runs on and notifies at every step, but waits for nobody:
    // two steps after the hand-shake was given, an ask of the first would
    // still be set (nobody takes it).
    WaitForSingleObject(secondMix.Event(), 0);
    for (int step = 0; step < 2; ++step) {
        ASSERT_TRUE(Within(5000, [&] { return WaitForSingleObject(secondMix.Event(), 0) == WAIT_OBJECT_0; }));
    }
    EXPECT_EQ(WaitForSingleObject(secondHandshake->RequestEvent(), 0), WAIT_TIMEOUT) << "the silent mix asked";
    // The copy that takes over gives its device the hand-shake it was given.
    first.Close();
    ASSERT_TRUE(Within(3000, [&] { return second.Sounding(); }));
    EXPECT_TRUE(AdvanceAnswered(*secondDevice, *secondHandshake)) << "the device of the copy that took over";
    second.Close();
}

TEST_F(SoundLock, WithoutADeviceTheCopyFailsAsItWouldWithoutTheLock)
{
    CaptureOptions options;
    options.wavPath = (runtime_ / "no" / "such" / "dir" / "out.wav").string();
    auto broken = std::make_shared<CaptureOutput>(options);
    SoundLockOutput output(broken, "test-sound");
    CountingRenderer mix;
    EXPECT_LT(output.Open(&mix), 0);
    EXPECT_FALSE(output.Sounding());
    // It left the lock free for a copy that has a device.
    auto working = std::make_shared<CaptureOutput>();
    SoundLockOutput other(working, "test-sound");
    ASSERT_EQ(other.Open(&mix), S_OK);
    EXPECT_TRUE(other.Sounding());
    other.Close();
}

TEST_F(SoundLock, ALockThatCannotBeMadeGuardsNothing)
{
    ::setenv("XDG_RUNTIME_DIR", (runtime_ / "missing").c_str(), 1);
    auto device = std::make_shared<CaptureOutput>();
    SoundLockOutput output(device, "test-sound");
    CountingRenderer mix;
    ASSERT_EQ(output.Open(&mix), S_OK);
    EXPECT_TRUE(output.Sounding());
    output.Close();
}

} // namespace
