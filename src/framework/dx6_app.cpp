/*
 * Runs the application from start to end: Run brings up DirectDraw and the device, RunLoop handles
 * messages and draws frames, and the teardown follows. Window messages arrive through WindowProc
 * and OnMessage, which note the wish to quit, the activity and the pending size in fields that
 * RunLoop acts on between frames. Either quitRequested or stopped ends the loop. Restoring
 * surfaces or pausing in full screen clears clockValid, and UpdateClock then counts the next frame
 * as 0 ms.
 */
#include "framework/dx6_app.h"

#include "framework/frame_rate_overlay.h"

#include "platform/clock.h"

#include <cstdio>

namespace {

// A frequency of 0 from here makes UpdateClock use the millisecond ticks instead of the counter.
class SystemClock final : public CFrameClock {
public:
    std::int64_t Frequency() override { return QueryPerformanceFrequency(); }
    std::int64_t Counter() override { return QueryPerformanceCounter(); }
    DWORD Ticks() override { return GetTickCount(); }
};

} // namespace

CFrameClock& SystemFrameClock()
{
    static SystemClock clock;
    return clock;
}

CDx6App::CDx6App() : directDrawCreate(DefaultDirectDrawFactory()), frameClock_(&SystemFrameClock())
{
    counterFrequency = frameClock_->Frequency();
}

CDx6App::~CDx6App()
{
    // Run normally leaves nothing behind. Only a failed return to normal
    // cooperation keeps the window; its property must not outlive this
    // object, or a later message would reach freed memory.
    if (IsWindow(window) != FALSE) {
        // Removed before the window is destroyed: the messages DestroyWindow sends then go to
        // DefWindowProcA and not to an object in destruction.
        RemovePropA(window, kWindowProperty);
        DestroyWindow(window);
    }
}

HRESULT CDx6App::OnInit() { return 0; }
HRESULT CDx6App::OnCreateDeviceObjects() { return 0; }
HRESULT CDx6App::OnRestoreSurfaces() { return 0; }
HRESULT CDx6App::OnReleaseDeviceObjects() { return 0; }
HRESULT CDx6App::OnExit() { return 0; }
HRESULT CDx6App::OnFrame() { return 0; }

// Only the address is kept, so the clock must outlive its use here. The frequency is read again
// because UpdateClock converts with the stored one.
void CDx6App::SetFrameClock(CFrameClock& clock)
{
    frameClock_ = &clock;
    counterFrequency = clock.Frequency();
}

void CDx6App::RegisterWindowClass()
{
    classBrush_ = CreateSolidBrush(0);
    WNDCLASSA cls{};
    cls.style = 0;
    cls.lpfnWndProc = &CDx6App::WindowProc;
    cls.hInstance = instance;
    cls.hbrBackground = classBrush_;
    cls.lpszClassName = kWindowClass;
    if (RegisterClassA(&cls) == 0) {
        // Already registered (an earlier run in this process that did not
        // get to unregister): its record, with the same procedure, serves.
        DeleteObject(classBrush_);
        classBrush_ = nullptr;
    }
}

// The brush goes only once the class that paints with it is gone. It is null when
// RegisterWindowClass found the class already registered.
void CDx6App::UnregisterWindowClass()
{
    if (UnregisterClassA(kWindowClass, instance) != FALSE && classBrush_ != nullptr) {
        DeleteObject(classBrush_);
        classBrush_ = nullptr;
    }
}

// OnExit and the releases run however far the start got. DestroyDevice follows even a failed
// CreateDevice, to release the parts already made, but not a failed OnInit, when there are none.
void CDx6App::Run(HINSTANCE programInstance)
{
    instance = programInstance;
    RegisterWindowClass();

    if (!directDrawCreate || FAILED(directDrawCreate(nullptr, &directDraw, nullptr)) || directDraw == nullptr) {
        stopped = true;
    } else if (FAILED(directDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw4))) ||
               directDraw4 == nullptr) {
        stopped = true;
    }

    if (!stopped) {
        if (FAILED(OnInit())) {
            stopped = true;
        } else {
            if (FAILED(CreateDevice())) {
                stopped = true;
            } else {
                RunLoop();
            }
            DestroyDevice();
        }
    }

    OnExit();

    SafeRelease(directDraw4);
    SafeRelease(directDraw);
    UnregisterWindowClass();
}

void CDx6App::RunLoop()
{
    // A message that ends the program (WM_QUIT) or a window that is gone
    // would otherwise leave the loop waiting for ever.
    auto handle = [this](const MSG& msg) {
        if (msg.message == WM_QUIT) {
            quitRequested = true;
        }
        DispatchMessageA(&msg);
        TranslateMessage(&msg);
    };
    while (!quitRequested && !stopped) {
        Sleep(1);
        MSG msg{};
        if (!active) {
            // While inactive the loop blocks here instead of spinning. WM_QUIT makes the call
            // return 0, which is no error: handle sees the message and requests the quit.
            const BOOL got = GetMessageA(&msg, window, 0, 0);
            if (got == -1) {
                stopped = true;
                break;
            }
            handle(msg);
        } else {
            // The activity is tested again before each message, since the last one may have paused
            // the program; no frame is drawn then.
            while (active && !stopped && PeekMessageA(&msg, window, 0, 0, PM_REMOVE) != FALSE) {
                handle(msg);
                if (quitRequested) {
                    break;
                }
            }
        }
        if (quitRequested) {
            break;
        }
        if (active && !stopped) {
            // Several WM_SIZE messages leave only the last size here, so dragging a border costs
            // at most one resize a frame. It comes before OnFrame so that the frame is drawn at
            // the new size.
            if (pendingWidth_ > 0 && pendingHeight_ > 0) {
                // A failed resize keeps the old back buffer, shown scaled.
                ResizeBackBuffer(pendingWidth_, pendingHeight_);
                pendingWidth_ = 0;
                pendingHeight_ = 0;
            }
            UpdateClock();
            if (FAILED(OnFrame())) {
                RestoreSurfaces();
            }
            if (reportFrameRate) {
                ReportFrameRate();
                DrawFrameRate();
            }
            if (FAILED(Present())) {
                RestoreSurfaces();
            }
        }
    }
}

// The first call only sets the starting point. After that, 90 calls in 1.5 seconds report 60
// frames per second and the count starts afresh. The text is kept for DrawFrameRate, which shows
// it until the next report.
void CDx6App::ReportFrameRate()
{
    const std::int64_t frequency = frameClock_->Frequency();
    const std::int64_t now = frameClock_->Counter();
    if (frequency <= 0) {
        return;
    }
    if (lastReportCounter_ == 0 || now < lastReportCounter_) {
        lastReportCounter_ = now;
        framesSinceReport_ = 0;
        return;
    }
    ++framesSinceReport_;
    const double seconds = static_cast<double>(now - lastReportCounter_) / static_cast<double>(frequency);
    if (seconds >= 1.0) {
        const std::string text = FrameRateText(framesSinceReport_ / seconds, static_cast<unsigned>(displayWidth),
                                               static_cast<unsigned>(displayHeight));
        std::fprintf(stderr, "velmora: %s\n", text.c_str());
        std::fflush(stderr);
        frameRateText_ = text;
        lastReportCounter_ = now;
        framesSinceReport_ = 0;
    }
}

void CDx6App::DrawFrameRate()
{
    if (frameRateText_.empty() || backBuffer == nullptr) {
        return;  // no full second measured yet
    }
    // Onto the back buffer, whichever target the frame ended on.
    if (FAILED(device->SetRenderTarget(backBuffer, 0))) {
        return;
    }
    // The bracket undoes the render and stage states the text changes, so they do not carry over
    // into the next frame.
    BeginStateCapture();
    DrawFrameRateText(device, frameRateText_, static_cast<unsigned>(displayWidth),
                      static_cast<unsigned>(displayHeight));
    RestoreStates();
}

// At 1,000,000 counts per second, readings of 5,000,000 and then 5,016,000 give timeMs 5016 and
// frameMs 16. While clockValid is false, the last reading is first set to the current one, which
// makes the step 0.
void CDx6App::UpdateClock()
{
    if (counterFrequency != 0) {
        const std::int64_t now = frameClock_->Counter();
        if (!clockValid) {
            lastCounter = now;
            clockValid = true;
        }
        const double frequency = static_cast<double>(counterFrequency);
        timeMs = static_cast<double>(now) * 1000.0 / frequency;
        // A counter that went backwards counts its reading as the elapsed time.
        const std::int64_t elapsed = now >= lastCounter ? now - lastCounter : now;
        frameMs = static_cast<double>(elapsed) * 1000.0 / frequency;
        lastCounter = now;
    } else {
        const DWORD t = frameClock_->Ticks();
        timeMs = static_cast<double>(t);
        if (!clockValid) {
            lastTick = t;
            clockValid = true;
        }
        // Unsigned difference, so that the wrap of the tick count after
        // 49.7 days gives the few milliseconds that passed, not -2^32.
        frameMs = static_cast<double>(static_cast<DWORD>(t - lastTick));
        lastTick = t;
    }
}

HRESULT CDx6App::Present()
{
    if (primarySurface == nullptr) {
        return DDERR_NOTINITIALIZED;
    }
    const HRESULT hr = primarySurface->Flip(nullptr, DDFLIP_WAIT);
    if (FAILED(hr)) {
        return hr;
    }
    ++presentCount;
    return 0;
}

HRESULT CDx6App::RestoreSurfaces()
{
    if (directDraw4 != nullptr) {
        directDraw4->RestoreAllSurfaces();
    }
    const HRESULT hr = OnRestoreSurfaces();
    clockValid = false;
    return hr;
}

// The application's objects go first, while the device still exists. The window must outlast the
// change of cooperative level, which needs it; if that change fails, the window is kept and the
// destructor removes it.
HRESULT CDx6App::DestroyDevice()
{
    if (deviceReady) {
        OnReleaseDeviceObjects();
    }
    SafeRelease(viewport);
    SafeRelease(realDevice);
    SafeRelease(zBuffer);
    SafeRelease(backBuffer);
    SafeRelease(primarySurface);
    SafeRelease(direct3D);
    if (fullScreen && directDraw4 != nullptr) {
        const HRESULT hr = directDraw4->SetCooperativeLevel(window, DDSCL_NORMAL);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (window != nullptr) {
        DestroyWindow(window);
        window = nullptr;
    }
    deviceReady = false;
    return 0;
}

// With a rectangle the viewport covers that part: left 10 and right 110 give x 10, width 100.
// Without one it covers the whole surface, whose size has to be asked for, so a null surface is
// refused. The measuring comes before the switch, so a failure there leaves the old target in
// place.
HRESULT CDx6App::SelectRenderTarget(LPDIRECTDRAWSURFACE4 surface, const RECT* rect)
{
    D3DVIEWPORT2 vp{};
    vp.dwSize = sizeof(D3DVIEWPORT2);
    if (rect != nullptr) {
        vp.dwX = static_cast<DWORD>(rect->left);
        vp.dwY = static_cast<DWORD>(rect->top);
        vp.dwWidth = static_cast<DWORD>(rect->right - rect->left);
        vp.dwHeight = static_cast<DWORD>(rect->bottom - rect->top);
    } else {
        if (surface == nullptr) {
            return DDERR_INVALIDPARAMS;
        }
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        const HRESULT hr = surface->GetSurfaceDesc(&desc);
        if (FAILED(hr)) {
            return hr;
        }
        vp.dwWidth = desc.dwWidth;
        vp.dwHeight = desc.dwHeight;
    }
    SetWholeClipVolume(vp);

    HRESULT hr = device->SetRenderTarget(surface, 0);
    if (FAILED(hr)) {
        return hr;
    }
    if (viewport == nullptr) {
        return DDERR_NOTINITIALIZED;
    }
    hr = viewport->SetViewport2(&vp);
    return FAILED(hr) ? hr : 0;
}

// Messages that come before WM_CREATE find no property and get the default handling. WM_CREATE
// itself already reaches OnMessage, as the property is set first.
LRESULT CDx6App::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetPropA(hwnd, kWindowProperty, create != nullptr ? create->lpCreateParams : nullptr);
    }
    auto* app = static_cast<CDx6App*>(GetPropA(hwnd, kWindowProperty));
    if (app != nullptr) {
        return app->OnMessage(hwnd, message, wParam, lParam);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CDx6App::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOVE: {
        const LONG x = LOWORD(static_cast<std::uintptr_t>(lParam));
        const LONG y = HIWORD(static_cast<std::uintptr_t>(lParam));
        windowRect = RECT{x, y, x + static_cast<LONG>(displayWidth), y + static_cast<LONG>(displayHeight)};
        break;
    }
    case WM_CLOSE:
        // Returning 0 without DefWindowProcA keeps the window from being destroyed at once;
        // DestroyDevice releases the surfaces before it.
        quitRequested = true;
        return 0;
    case WM_DESTROY:
        // The host of a given window ended the run by destroying it.
        if (givenWindow != 0) {
            quitRequested = true;
        }
        break;
    case WM_SIZE:
        if (!fullScreen && wParam != SIZE_MINIMIZED) {
            pendingWidth_ = LOWORD(static_cast<std::uintptr_t>(lParam));
            pendingHeight_ = HIWORD(static_cast<std::uintptr_t>(lParam));
        }
        break;
    case WM_ACTIVATEAPP:
        if (wParam != 0) {
            active = true;
        } else if (fullScreen) {
            // Only a full-screen run pauses; a windowed one goes on drawing in the background.
            // Clearing clockValid keeps the time away from counting as one long frame.
            active = false;
            clockValid = false;
        }
        return 0;
    case WM_MOUSEMOVE:
        mouseX = LOWORD(static_cast<std::uintptr_t>(lParam));
        mouseY = HIWORD(static_cast<std::uintptr_t>(lParam));
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
