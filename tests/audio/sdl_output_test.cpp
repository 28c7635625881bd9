// The SDL output: SDL's audio subsystem lives as long as the output, on the
// thread that made it; the thread that opens the device touches only the
// device, never SDL's subsystem counts.
#include "audio/audio_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class CountingRenderer final : public AudioRenderer {
public:
    void Render(std::int16_t* samples, std::size_t frames, std::vector<HANDLE>* /*signalled*/) override
    {
        std::fill(samples, samples + frames * 2, std::int16_t{0});
        frames_ += frames;
    }
    std::size_t Frames() const { return frames_; }

private:
    std::atomic<std::size_t> frames_{0};
};

// Sets an environment variable for the scope, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(SdlAudioOutputTest, TheSubsystemLivesWithTheOutputAndTheOpeningThreadOnlyOpensTheDevice)
{
    struct Case {
        const char* driver;
        bool starts;
    } cases[] = {
        {"dummy", true},                    // SDL's silent device: a real device path
        {"velmora-no-such-driver", false},  // the subsystem cannot start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
        ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "left initialised before the output was made";
        std::shared_ptr<AudioOutput> output = CreateSdlAudioOutput();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, c.starts) << "the subsystem starts with the output";
        CountingRenderer renderer;
        // Twice: a device closed on the helper thread opens again there.
        for (int round = 0; round < 2; ++round) {
            HRESULT opened = E_FAIL;
            bool pulled = false;
            std::thread helper([&] {
                opened = output->Open(&renderer);
                const std::size_t before = renderer.Frames();
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (SUCCEEDED(opened) && renderer.Frames() == before && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                pulled = renderer.Frames() > before;
                output->Close();
            });
            helper.join();
            EXPECT_EQ(SUCCEEDED(opened), c.starts) << "round " << round;
            EXPECT_EQ(pulled, c.starts) << "round " << round << ": the device pulled samples";
            EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, c.starts)
                << "round " << round << ": the helper's open and close changed the subsystem";
        }
        output.reset();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the subsystem ends with the output";
    }
}

} // namespace
