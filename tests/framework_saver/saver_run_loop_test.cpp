// A whole run of a CSaverApp through CDx6App::Run on the fake driver: the
// hooks' duties in their order, the timers on the frame clock, and the end
// of the run on user input.
#include "framework/saver_app.h"

#include "protocol/password.h"
#include "support/fake_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DrivenClock final : public CFrameClock {
public:
    std::int64_t counter = 0;
    std::int64_t Frequency() override { return 1000; }
    std::int64_t Counter() override { return counter; }
    DWORD Ticks() override { return static_cast<DWORD>(counter); }
};

std::vector<std::string>* g_events = nullptr;
void RecordSwitch(bool active)
{
    if (g_events != nullptr) {
        g_events->push_back(active ? "screensaver on" : "screensaver off");
    }
}

class RunSaver : public CSaverApp {
public:
    RunSaver()
    {
        SetFrameClock(clock);
        driver.Install(*this);
        saverInfo.mode = SaverMode::Run;
    }

    HRESULT OnCreateDeviceObjects() override
    {
        // The fake flip chain has no pixel masks; give the visible surface
        // the display format of an X8R8G8B8 mode.
        auto* primary = static_cast<testing_support::FakeSurface*>(primarySurface);
        DDPIXELFORMAT& f = primary->desc.ddpfPixelFormat;
        f.dwSize = sizeof(f);
        f.dwFlags = DDPF_RGB;
        f.dwRGBBitCount = 32;
        f.dwRBitMask = 0xFF0000;
        f.dwGBitMask = 0x00FF00;
        f.dwBBitMask = 0x0000FF;
        return CSaverApp::OnCreateDeviceObjects();
    }
    bool LoadAssets() override
    {
        events.push_back("assets");
        return true;
    }
    HRESULT OnReleaseDeviceObjects() override
    {
        events.push_back("release device objects");
        return CSaverApp::OnReleaseDeviceObjects();
    }
    HRESULT OnFrame() override
    {
        ++frames;
        events.push_back("frame " + std::to_string(frames));
        CSaverApp::OnFrame();
        clock.counter += 16;
        if (frames == 2) {
            // Neither a key release nor a middle click ends the run.
            PostMessageA(window, WM_KEYUP, 'A', 0);
            PostMessageA(window, WM_MBUTTONDOWN, 0, MAKELPARAM(mouseX, mouseY));
        }
        if (frames == 4) {
            PostMessageA(window, WM_KEYDOWN, VK_F1, 0);
        }
        return frames >= 20 ? (stopped = true, 0) : 0;
    }
    void OnTimer(std::int32_t id, std::int32_t param) override
    {
        events.push_back("timer " + std::to_string(id) + " " + std::to_string(param) + " at frame " +
                         std::to_string(frames));
    }

    DrivenClock clock;
    testing_support::FakeDriver driver;
    std::vector<std::string> events;
    int frames = 0;
};

TEST(SaverRun, HooksDoTheirDutiesInOrderAndAKeyEndsTheRun)
{
    RunSaver app;
    g_events = &app.events;
    const ScreensaverSwitch previous = SetScreensaverSwitch(RecordSwitch);
    // 16 ms frames after a first frame of 0 ms: 0, 16, 32 accumulated, so
    // the 20 ms timer is due on the third frame.
    app.Set(7, 20.0, 70, false);
    const int cursorBefore = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);

    app.Run(nullptr);

    SetScreensaverSwitch(previous);
    g_events = nullptr;
    const std::vector<std::string> want = {
        "assets", "screensaver off", "frame 1", "frame 2", "frame 3", "timer 7 70 at frame 3", "frame 4",
        "release device objects", "screensaver on",
    };
    EXPECT_EQ(app.events, want) << app.driver.Log();
    EXPECT_TRUE(app.quitRequested);
    EXPECT_FALSE(app.stopped);
    EXPECT_FALSE(app.Info().screensaverDisabled);
    // Hidden for the run, shown again afterwards.
    EXPECT_EQ(ShowCursor(TRUE) - 1, cursorBefore);
    ShowCursor(FALSE);
    EXPECT_FALSE(app.Sound().IsRunning());
    EXPECT_EQ(app.Textures().RecordCount(), 0u);
}

TEST(SaverRun, FailedAssetsEndTheRunBeforeAnyFrameAndKeepTheScreensaver)
{
    struct FailingAssets : RunSaver {
        bool LoadAssets() override
        {
            events.push_back("assets");
            return false;
        }
    } app;
    g_events = &app.events;
    const ScreensaverSwitch previous = SetScreensaverSwitch(RecordSwitch);
    app.Run(nullptr);
    SetScreensaverSwitch(previous);
    g_events = nullptr;
    EXPECT_EQ(app.events, (std::vector<std::string>{"assets", "release device objects"}));
    EXPECT_TRUE(app.stopped);
    EXPECT_EQ(app.frames, 0);
}

} // namespace
