// CDx6App: the base of every application. It owns the main window, the
// DirectDraw and Direct3D objects and the device, runs the message and frame
// loop, keeps the frame clock and presents frames. It is also the device the
// program draws with: its first 42 virtual operations are IDirect3DDevice3's,
// forwarded to the real device with surface-loss recovery and state capture
// (framework/device_proxy.h), and `device` points at the object itself.
#pragma once

#include "gfx/d3d.h"
#include "gfx/ddraw.h"
#include "platform/window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>

// Where the frame clock reads its time. The default reads the system clocks;
// a test installs one it drives, so that no frame depends on the wall clock.
class CFrameClock {
public:
    virtual ~CFrameClock() = default;
    // Counts per second of the high-resolution counter; 0 when there is none.
    virtual std::int64_t Frequency() = 0;
    virtual std::int64_t Counter() = 0;
    // Milliseconds, wrapping at 2^32.
    virtual DWORD Ticks() = 0;
};

// The system's clocks (platform/clock.h).
CFrameClock& SystemFrameClock();

// Creates the DirectDraw object, as DirectDrawCreate does.
using DirectDrawFactory = std::function<HRESULT(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer)>;

// The default factory: the graphics layer's DirectDrawCreate.
DirectDrawFactory DefaultDirectDrawFactory();

class CDx6App : public IDirect3DDevice3 {
public:
    CDx6App();
    CDx6App(const CDx6App&) = delete;
    CDx6App& operator=(const CDx6App&) = delete;

    // The 42 device operations, in interface order (device_proxy.cpp).
#define VELMORA_DEVICE3_OPERATION(position, Ret, Name, params, args) Ret Name params override;
#include "gfx/device3_operations.inc"

    // Hooks, in order. Each returns a status; negative is failure.
    virtual HRESULT OnInit();
    virtual HRESULT OnCreateDeviceObjects();
    virtual HRESULT OnRestoreSurfaces();
    virtual HRESULT OnReleaseDeviceObjects();
    virtual HRESULT OnExit();
    virtual HRESULT OnFrame();
    // WM_MOVE, WM_CLOSE, WM_ACTIVATEAPP and WM_MOUSEMOVE; the rest goes to DefWindowProcA.
    virtual LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Releases nothing: Run has released everything. A window that Run had to
    // leave (normal cooperation refused) is destroyed, without the object.
    ~CDx6App() override;

    // The whole life of a full-screen run; failures end up in `stopped`.
    void Run(HINSTANCE programInstance);
    // Window, display mode, flip chain, depth buffer, device and viewport
    // (device_creation.cpp). Negative on the first failing step, otherwise the
    // status of OnCreateDeviceObjects.
    HRESULT CreateDevice();
    // Releases what CreateDevice made, returns to normal cooperation and
    // destroys the window. A failed return to normal cooperation is returned
    // at once and leaves the window.
    HRESULT DestroyDevice();
    // Outside full screen: a back buffer (and depth buffer) of the shape the
    // window's client area of this size asks for, drawn into from the next
    // frame on. The device, the textures and every other surface stay.
    HRESULT ResizeBackBuffer(int clientWidth, int clientHeight);
    // After lost surfaces: restores every DirectDraw surface, then the
    // application's own (OnRestoreSurfaces, whose status is returned).
    HRESULT RestoreSurfaces();
    // Once per active frame: timeMs and frameMs from the frame clock.
    void UpdateClock();
    // The full-screen run's back buffer: the display mode's height and the
    // screen's aspect (framework/screen_shape.h), never larger than the
    // first monitor, whose size becomes pictureWidth x pictureHeight.
    // Nothing changes without a monitor to measure.
    void FitBackBufferToScreen();
    // Flips the chain; a failure is returned unchanged.
    HRESULT Present();
    // Points drawing at another surface (a texture to render into) and fits
    // the viewport to the rectangle, or to the whole surface without one.
    HRESULT SelectRenderTarget(LPDIRECTDRAWSURFACE4 surface, const RECT* rect);

    // State capture (device_proxy.cpp): between the two, the first change of
    // each render state and texture-stage state remembers the value it
    // replaced, and RestoreStates puts them all back, most recent first.
    void BeginStateCapture();
    void RestoreStates();

    // Registers and unregisters the window class "DX6APP" (done by Run).
    void RegisterWindowClass();
    void UnregisterWindowClass();
    // Installs the clock the frame clock reads, and takes its frequency.
    void SetFrameClock(CFrameClock& clock);

    // The window procedure of "DX6APP".
    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The depth-format choice: context is a DDPIXELFORMAT asking for
    // dwStencilBitDepth stencil bits; the first format that fits is copied
    // into it and ends the enumeration.
    static HRESULT EnumDepthFormat(LPDDPIXELFORMAT format, LPVOID context);

    static constexpr const char* kWindowClass = "DX6APP";
    static constexpr const char* kWindowProperty = "DX6APPPTR";
    static constexpr const char* kWindowTitle = "DirectX6 Application";

    // Fields, in the order of the application record.
    DWORD presentCount = 0;
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    bool quitRequested = false;
    bool stopped = false;
    bool deviceReady = false;
    bool fullScreen = true;
    LPDIRECTDRAW directDraw = nullptr;
    LPDIRECTDRAW4 directDraw4 = nullptr;
    LPDIRECTDRAWSURFACE4 primarySurface = nullptr;
    LPDIRECTDRAWSURFACE4 backBuffer = nullptr;
    LPDIRECTDRAWSURFACE4 zBuffer = nullptr;
    LPDIRECT3D3 direct3D = nullptr;
    IDirect3DDevice3* device = this;
    LPDIRECT3DDEVICE3 realDevice = nullptr;
    LPDIRECT3DVIEWPORT3 viewport = nullptr;
    DDSURFACEDESC2 desktopMode{};
    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
    DWORD displayWidth = 800;
    DWORD displayHeight = 600;
    DWORD displayBitDepth = 32;
    // A full-screen run shapes the back buffer after the screen when the
    // device is made (FitBackBufferToScreen); snapshots and tests keep the
    // size they set.
    bool fitBackBufferToScreen = false;
    // Window pixels one picture is shown at (a monitor); 0 when not known.
    DWORD pictureWidth = 0;
    DWORD pictureHeight = 0;
    DWORD stencilBits = 0;
    RECT windowRect{};
    std::int64_t counterFrequency = 0;
    DWORD lastTick = 0;
    std::int64_t lastCounter = 0;
    double timeMs = 0;
    double frameMs = 0;
    bool active = false;
    bool clockValid = false;

    // The capture record: render states 0..255, texture stages 0..7 with
    // state types 0..99. Fixed arrays, so a set costs no allocation.
    static constexpr int kRenderStateCount = 256;
    static constexpr int kStageCount = 8;
    static constexpr int kStageStateTypes = 100;
    static constexpr int kStageEntryCount = kStageCount * kStageStateTypes;
    struct StageLink {
        std::int32_t stage;
        std::int32_t type;
    };
    bool renderCaptureOpen = false;
    bool renderSaved[kRenderStateCount]{};
    DWORD renderSavedValue[kRenderStateCount]{};
    std::int32_t renderNext[kRenderStateCount]{};
    std::int32_t renderHead = -1;
    bool stageCaptureOpen = false;
    DWORD stageSaved[kStageEntryCount]{};
    DWORD stageSavedValue[kStageEntryCount]{};
    StageLink stageNext[kStageEntryCount]{};
    StageLink stageHead{-1, -1};

    // How Run creates DirectDraw; tests put a fake driver here.
    DirectDrawFactory directDrawCreate;

    // Where a run draws, set before Run. By default full screen in a window
    // of its own. With `givenWindow` (an X11 window id) into that window of
    // another program, a screensaver host's, and no window of its own; with
    // fullScreen false and no given window, in a normal resizable window.
    // Outside full screen the back buffer takes the window's shape, follows
    // its resizes, and the run goes on while another window has the focus;
    // the end of a given window ends the run.
    std::uint64_t givenWindow = 0;
    // Why the given window could not be drawn into, once CreateDevice failed.
    std::string windowProblem;
    // The frame rate, once a second, on standard error and drawn in the
    // picture's bottom-left corner.
    bool reportFrameRate = false;

protected:
    // One call to the real device with the recovery rule: on failure restore
    // the surfaces (DirectDraw's, then the application's) and try once more.
    template <typename Call>
    HRESULT CallWithRecovery(Call call);

private:
    // Run before each device operation with its position and arguments; only
    // SetRenderState (22) and SetTextureStageState (40) capture.
    template <int Position, typename Arguments>
    void CaptureBefore(std::integral_constant<int, Position>, const Arguments&)
    {
    }
    void CaptureBefore(std::integral_constant<int, 22>, const std::tuple<D3DRENDERSTATETYPE&, DWORD&>& args);
    void CaptureBefore(std::integral_constant<int, 40>,
                       const std::tuple<DWORD&, D3DTEXTURESTAGESTATETYPE&, DWORD&>& args);
    void RunLoop();
    // The window the run draws into, made or adopted as `givenWindow` and
    // `fullScreen` say.
    HWND MakeRunWindow();
    // The primary surface with its back buffer, the depth buffer attached to
    // it, at the display mode's size or, outside full screen, the size
    // ResizeBackBuffer chose.
    HRESULT CreateChain(LPDIRECTDRAWSURFACE4* primary, LPDIRECTDRAWSURFACE4* back, LPDIRECTDRAWSURFACE4* depth);
    // Frames since the last frame-rate line, and when that was.
    void ReportFrameRate();
    // The last line drawn in a corner of the back buffer before each present.
    void DrawFrameRate();
    std::string frameRateText_;
    DWORD framesSinceReport_ = 0;
    std::int64_t lastReportCounter_ = 0;
    // The display mode asked for by the settings: outside full screen the
    // back buffer keeps its height and takes the window's aspect.
    DWORD modeWidth_ = 0;
    DWORD modeHeight_ = 0;
    // The most pixels a back buffer may hold (screen::kSoftwarePixelBudget on
    // a software renderer), 0 for no limit.
    long long pixelBudget_ = 0;
    // A new client size heard in WM_SIZE, applied before the next frame.
    int pendingWidth_ = 0;
    int pendingHeight_ = 0;

    CFrameClock* frameClock_;
    HBRUSH classBrush_ = nullptr;
};
