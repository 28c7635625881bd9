// A CDx6App for tests: the fake driver, a clock the test drives, hooks that
// log themselves and do what the test asks.
#pragma once

#include "framework/dx6_app.h"
#include "support/fake_driver.h"

#include <functional>
#include <string>
#include <vector>

namespace framework_test {

class DrivenClock final : public CFrameClock {
public:
    std::int64_t frequency = 1000; // 1 count = 1 ms
    std::int64_t counter = 0;
    DWORD ticks = 0;
    std::int64_t Frequency() override { return frequency; }
    std::int64_t Counter() override { return counter; }
    DWORD Ticks() override { return ticks; }
    void Advance(std::int64_t ms)
    {
        counter += ms * frequency / 1000;
        ticks += static_cast<DWORD>(ms);
    }
};

class TestApp : public CDx6App {
public:
    TestApp()
    {
        SetFrameClock(clock);
        driver.Install(*this);
        // The fake driver logs the hooks beside its own calls, so that the
        // order of both can be checked in one list.
    }

    HRESULT OnInit() override { return Hook("OnInit", initResult); }
    HRESULT OnCreateDeviceObjects() override { return Hook("OnCreateDeviceObjects", createResult); }
    HRESULT OnRestoreSurfaces() override
    {
        ++restoreCalls;
        return Hook("OnRestoreSurfaces", restoreResult);
    }
    HRESULT OnReleaseDeviceObjects() override { return Hook("OnReleaseDeviceObjects", 0); }
    HRESULT OnExit() override { return Hook("OnExit", 0); }
    HRESULT OnFrame() override
    {
        ++frames;
        frameTimes.push_back(frameMs);
        driver.Note("OnFrame");
        return onFrame ? onFrame(frames) : 0;
    }
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER || message == WM_ACTIVATEAPP || message == WM_CLOSE) {
            driver.Note("message " + std::to_string(message) + " " + std::to_string(wParam));
        }
        return CDx6App::OnMessage(hwnd, message, wParam, lParam);
    }

    // Makes DirectDraw as Run does, for tests of CreateDevice on its own.
    void OpenDirectDraw()
    {
        RegisterWindowClass();
        directDrawCreate(nullptr, &directDraw, nullptr);
        directDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw4));
    }
    void CloseDirectDraw()
    {
        SafeRelease(directDraw4);
        SafeRelease(directDraw);
        UnregisterWindowClass();
    }

    DrivenClock clock;
    testing_support::FakeDriver driver;
    HRESULT initResult = 0;
    HRESULT createResult = 0;
    HRESULT restoreResult = 0;
    int restoreCalls = 0;
    int frames = 0;
    std::vector<double> frameTimes;
    // Called from OnFrame with the frame's number (from 1); its status is OnFrame's.
    std::function<HRESULT(int frame)> onFrame;

private:
    HRESULT Hook(const char* name, HRESULT result)
    {
        driver.Note(name);
        return result;
    }
};

} // namespace framework_test
