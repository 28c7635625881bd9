#include "framework/saver_app.h"

#include "gfx/gl/gl_backend.h"
#include "platform/clock.h"
#include "platform/crt_random.h"
#include "platform/thread_priority.h"
#include "protocol/input.h"
#include "protocol/password.h"
#include "textures/image_decoder.h"

#include <dlfcn.h>
#include <malloc.h>

#include <system_error>
#include <thread>

namespace {

D3DVECTOR Vector(float x, float y, float z)
{
    D3DVECTOR v{};
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// GetModuleHandleA(nullptr): the running program's own module.
void* ProgramModule() { return dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD); }

} // namespace

RECT SplashRectangle(DWORD displayWidth, DWORD displayHeight)
{
    const LONG centreX = static_cast<LONG>(displayWidth / 2);
    const LONG centreY = static_cast<LONG>(displayHeight / 2);
    return RECT{centreX - kSplashWidth / 2, centreY - kSplashHeight / 2, centreX + kSplashWidth / 2,
                centreY + kSplashHeight / 2};
}

CSaverApp::CSaverApp()
{
    // Last of construction: the screensaver runs at idle priority in every
    // mode, so that even the preview and the settings launch yield.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
    saverInfo.module = ProgramModule();
    saverInfo.mode = ParseCommandLine(GetCommandLineA(), saverInfo);
}

CSaverApp::~CSaverApp()
{
    // Streamed sounds read from the assets' kept buffers, which the members'
    // order frees before the sound system: end the sound thread first,
    // whatever path the run took (Stop does nothing when it is not running).
    sound.Stop();
    assets_.ReleaseKeptBuffers();
}

HRESULT CSaverApp::OnInit()
{
    crt::srand(GetTickCount());
    ShowCursor(FALSE);
    InitImageDecoder();
    PreparePasswordCheck(saverInfo);
    return 0;
}

HRESULT CSaverApp::OnCreateDeviceObjects()
{
    textures.Init(directDraw4, device);
    // Begun before the sound device is opened and the splash decoded, so
    // that the workers have the scene's pictures ready when LoadAssets asks.
    assets_.BeginPrefetch(PicturesToPrefetch());
    // Flip keeps to the run's frame rate from the first frame on.
    frameRateLimit = ChooseFrameRateLimit(frameRateRequest, gfxgl::RendererName(directDraw4));
    gfxgl::SetFrameRateLimit(directDraw4, static_cast<DWORD>(frameRateLimit));
    // Opening the sound device takes a tenth of a second or more (most where
    // none answers); the pictures need no sound, so it opens beside their
    // loading and is waited for before the scene's sounds are made. A
    // machine without sound runs silently.
    std::thread soundStart;
    try {
        soundStart = std::thread([this] { sound.Start(window, false); });
    } catch (const std::system_error&) {
        sound.Start(window, false);
    }
    // Joined on every way out.
    struct Joined {
        std::thread& thread;
        ~Joined()
        {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } soundStarted{soundStart};

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    if (primarySurface == nullptr || FAILED(primarySurface->GetSurfaceDesc(&desc))) {
        assets_.EndPrefetch();
        return E_FAIL;
    }
    textureFormat = CTexManager6::ClassifyPixelFormat(desc.ddpfPixelFormat);
    if (textureFormat == 0) {
        assets_.EndPrefetch();
        return E_FAIL;
    }
    const bool loaded = LoadAssets();
    // Pictures LoadAssets did not take (it stopped early) are dropped.
    assets_.EndPrefetch();
    if (soundStart.joinable()) {
        soundStart.join();
    }
    if (!loaded) {
        return E_FAIL;
    }
    // What loading freed (archive reads, decoded pictures, the decoders'
    // work space, in every thread's arena) goes back to the system rather
    // than staying resident for the rest of the run.
    malloc_trim(0);
    // A host that gave us its window is the screensaver itself; only a
    // full-screen run of our own keeps the desktop's from starting.
    if (fullScreen) {
        DisableSystemScreensaver(saverInfo);
    }
    return 0;
}

HRESULT CSaverApp::OnRestoreSurfaces()
{
    // Every record, render targets and CreateTexture's ones included, not
    // only the pictures LoadTexture made: a lost target would otherwise stay
    // lost wherever RestoreAllSurfaces is not called first.
    for (std::size_t i = 0; i < textures.RecordCount(); ++i) {
        IDirectDrawSurface4* surface = textures.RecordAt(i).surface;
        if (surface != nullptr && surface->IsLost() == DDERR_SURFACELOST) {
            surface->Restore();
        }
    }
    return 0;
}

HRESULT CSaverApp::OnReleaseDeviceObjects()
{
    sound.Stop();
    textures.ReleaseAll();
    return 0;
}

HRESULT CSaverApp::OnExit()
{
    // The answer cannot keep the saver running: it is asked only once the
    // window is gone.
    VerifyPassword(saverInfo);
    RestoreSystemScreensaver(saverInfo);
    ShowCursor(TRUE);
    return 0;
}

HRESULT CSaverApp::OnFrame()
{
    ResetWorld();
    SetLookAt(Vector(0.0f, 1.0f, 0.0f));
    SetPerspective(90.0f, 0.1f, 1000.0f);
    AdvanceTimedEvents(frameMs);
    return 0;
}

void CSaverApp::AdvanceTimedEvents(double elapsedMs) { Advance(elapsedMs); }

LRESULT CSaverApp::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    InputTestState state;
    state.deviceReady = deviceReady;
    state.windowActive = GetActiveWindow() == window && !IsIconic(window);
    state.mouseX = mouseX;
    state.mouseY = mouseY;
    if (pictureHeight > 0) {
        state.backBufferScale = static_cast<double>(displayHeight) / static_cast<double>(pictureHeight);
    }
    // Outside full screen the host (or the user's desktop) owns the input:
    // a key or a mouse move over a window of ours does not end the run.
    if (fullScreen && InputEndsRun(state, message, wParam, lParam)) {
        quitRequested = true;
    }
    return CDx6App::OnMessage(hwnd, message, wParam, lParam);
}

void CSaverApp::OnTimer(std::int32_t /*id*/, std::int32_t /*param*/) {}

void CSaverApp::SetScreenCamera(float zNear, float zFar) { SetScreenCamera(zNear, zFar, BackBufferView()); }

void CSaverApp::SetScreenCamera(float zNear, float zFar, const screen::LayerView& area)
{
    painter_.SetScreenCamera(zNear, zFar, area);
}

void CSaverApp::SetPerspective(float fovDegrees, float zNear, float zFar)
{
    painter_.SetPerspective(fovDegrees, zNear, zFar);
}

void CSaverApp::SetLookAt(const D3DVECTOR& up) { painter_.SetLookAt(cameraEye, cameraTarget, up); }

bool CSaverApp::LoadAssets() { return true; }

std::vector<PictureRequest> CSaverApp::PicturesToPrefetch() const { return {}; }

HRESULT CSaverApp::ShowSplash(const char* fileName)
{
    LoadTexture("splash", fileName, textureFormat, POOL_MANAGED, TEXFLAG_PLAIN, AssetUse::Optional);
    const int width = textures.GetWidth("splash");
    const int height = textures.GetHeight("splash");
    IDirectDrawSurface4* splash = textures.FindSurface("splash");
    // Without a picture there is nothing to copy; a null source would ask
    // the surface for a colour fill instead.
    if (splash == nullptr || primarySurface == nullptr) {
        return E_FAIL;
    }
    RECT destination = SplashRectangle(displayWidth, displayHeight);
    RECT source{0, 0, width, height};
    const HRESULT hr = primarySurface->Blt(&destination, splash, &source, DDBLT_WAIT, nullptr);
    return FAILED(hr) ? hr : 1;
}

void CSaverApp::PlaySound(SoundHandle handle, float volume, float pan, bool loop)
{
    sound.Play(handle, volume, pan, loop);
}

HRESULT CSaverApp::DrawQuad(const char* textureName, float x0, float y0, float x1, float y1, bool alphaBlend,
                            bool zWrite, bool alphaTest)
{
    return painter_.DrawQuadPart(textureName, x0, y0, x1, y1, 0.0f, 0.0f, 1.0f, 1.0f, alphaBlend, zWrite,
                                 alphaTest);
}

