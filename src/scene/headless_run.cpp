/*
 * Drives the scene through start, frames and teardown with a clock that moves only when DrawFrame
 * adds a step. Start applies the options and the clock before it opens the resources, then makes
 * the DirectDraw objects, the scene and the device in that order. It can fail at several points,
 * and two flags record how far it came. Stop, run by the destructor, uses them to undo just that
 * much.
 */
#include "scene/headless_run.h"

#include "gfx/gl/gl_backend.h"

#include <cstdlib>

class HeadlessSceneRun::SteppedClock final : public CFrameClock {
public:
    // Nanosecond counts, so that a step of 16.67 ms is kept exactly.
    std::int64_t Frequency() override { return 1000000000; }
    std::int64_t Counter() override { return counter; }
    // The same counter in whole milliseconds, fractions dropped: 16670000 gives 16.
    DWORD Ticks() override { return static_cast<DWORD>(counter / 1000000); }
    std::int64_t counter = 0;
};

HeadlessSceneRun::HeadlessSceneRun() : clock_(std::make_unique<SteppedClock>()) {}

HeadlessSceneRun::~HeadlessSceneRun() { Stop(); }

bool HeadlessSceneRun::Start(const std::string& installPath, const HeadlessRunOptions& options, std::string* error)
{
    // Rendered off screen whether or not there is a display, and silent.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL reads these variables when its video and audio start, so they must be set before that;
    // the 1 replaces a value already in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    gfxgl::SetFlipPacing(false);

    scene_.SetFixedSeed(options.seed);
    scene_.SetWaterFastPathAllowed(options.waterFastPath);
    scene_.SetPiecewiseQuads(options.piecewiseQuads);
    scene_.ChooseScene(options.scene);
    scene_.displayWidth = static_cast<DWORD>(options.width);
    scene_.displayHeight = static_cast<DWORD>(options.height);
    clock_->counter = static_cast<std::int64_t>(options.startMs * 1e6);
    scene_.SetFrameClock(*clock_);
    if (!scene_.OpenResources(installPath)) {
        *error = "the resources in " + installPath + " are not a usable archive";
        return false;
    }
    scene_.RegisterWindowClass();
    // From here on Stop has a window class to unregister, even if a later step fails.
    started_ = true;
    if (!scene_.directDrawCreate || FAILED(scene_.directDrawCreate(nullptr, &scene_.directDraw, nullptr)) ||
        scene_.directDraw == nullptr ||
        FAILED(scene_.directDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&scene_.directDraw4)))) {
        *error = "no DirectDraw object (is there an OpenGL 3.3 driver?)";
        return false;
    }
    if (FAILED(scene_.OnInit())) {
        *error = "the scene did not start";
        return false;
    }
    // Set before the attempt, so that a device left half made by a failure is still destroyed by
    // Stop.
    deviceCreated_ = true;
    if (FAILED(scene_.CreateDevice()) || scene_.stopped) {
        *error = "the device or the scene's assets could not be created";
        return false;
    }
    return true;
}

HRESULT HeadlessSceneRun::DrawFrame(double stepMs)
{
    // The first frame shows startMs itself. With startMs 1000 and steps of 20, the third frame is
    // drawn at 1040 ms.
    if (frames_++ > 0) {
        clock_->counter += static_cast<std::int64_t>(stepMs * 1e6);
    }
    scene_.UpdateClock();
    return scene_.OnFrame();
}

HRESULT HeadlessSceneRun::Present() { return scene_.Present(); }

HRESULT HeadlessSceneRun::ReadFrame(gfxgl::Image* image) { return gfxgl::ReadSurface(scene_.backBuffer, image); }

bool HeadlessSceneRun::SaveFramePng(const std::string& path, std::string* error)
{
    if (FAILED(gfxgl::SaveSurfacePng(scene_.backBuffer, path))) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

void HeadlessSceneRun::Stop()
{
    if (!started_) {
        return;
    }
    // The device goes before the DirectDraw interfaces it was made from, and the window class
    // last.
    if (deviceCreated_) {
        scene_.DestroyDevice();
        scene_.OnExit();
    }
    SafeRelease(scene_.directDraw4);
    SafeRelease(scene_.directDraw);
    scene_.UnregisterWindowClass();
    started_ = false;
}
