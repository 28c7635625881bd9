// A run of the lake scene without a display and with a clock that steps by
// a fixed amount per frame: the snapshot mode, the benchmark and the pixel
// tests render reproducible frames through it.
#pragma once

#include "scene/rize_scene.h"

#include <cstdint>
#include <string>

namespace gfxgl {
struct Image;
}

struct HeadlessRunOptions {
    int scene = 1;
    double startMs = 0.0;   // the frame clock's first reading
    int width = 1024;
    int height = 768;
    std::uint32_t seed = 1;
    bool waterFastPath = true; // false: always the 24 passes
    bool piecewiseQuads = true; // false: every quad drawn whole and blended as asked
};

class HeadlessSceneRun {
public:
    HeadlessSceneRun();
    ~HeadlessSceneRun();
    HeadlessSceneRun(const HeadlessSceneRun&) = delete;
    HeadlessSceneRun& operator=(const HeadlessSceneRun&) = delete;

    // Opens the install directory's resources, creates the device and loads
    // the scene. False with a reason in `error`.
    bool Start(const std::string& installPath, const HeadlessRunOptions& options, std::string* error);
    // Advances the clock by stepMs (nothing on the first frame) and draws one frame.
    HRESULT DrawFrame(double stepMs);
    HRESULT Present();
    // The back buffer as drawn by the last frame.
    HRESULT ReadFrame(gfxgl::Image* image);
    bool SaveFramePng(const std::string& path, std::string* error);

    CRizeScene& Scene() { return scene_; }

private:
    class SteppedClock;
    void Stop();

    CRizeScene scene_;
    std::unique_ptr<SteppedClock> clock_;
    bool started_ = false;
    bool deviceCreated_ = false;
    int frames_ = 0;
};
