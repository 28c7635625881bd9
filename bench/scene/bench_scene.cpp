// bench_scene: processor time and frame rate of each scene at two sizes,
// headless with Flip's pacing off, beside one full-screen blended quad and
// a bare clear-and-present loop for scale; and the time from start to the
// first presented frame; and what each step of a frame costs at 1024 x 768,
// each step finished (glFinish) before the next begins. Prints `key: value`
// lines.
//   bench_scene [INSTALL_DIR] [--frames N]
#include "scene/headless_run.h"

#include <epoxy/gl.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>
#include <string>

namespace {

double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figures {
    double cpuMs = 0;
    double fps = 0;
};

Figures Measure(int frames, const std::function<void()>& frame)
{
    // A few frames first, so that shaders and uploads are not counted.
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    const double cpu0 = ProcessCpuMs();
    const double wall0 = WallMs();
    for (int i = 0; i < frames; ++i) {
        frame();
    }
    const double wall = WallMs() - wall0;
    return {(ProcessCpuMs() - cpu0) / frames, frames * 1000.0 / wall};
}

// Processor time of every thread, to the nanosecond, for short spans.
double PreciseProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

// The frame's cost step by step: the driver is made to finish each step's
// drawing before the next begins, so that its work is counted where it was
// asked for. The steps then add up to somewhat more than a pipelined frame.
void PrintStepCosts(HeadlessSceneRun& run, int sceneNumber, int frames)
{
    std::vector<std::string> order;
    std::map<std::string, double> totals;
    double mark = 0;
    auto record = [&](const char* step) {
        glFinish();
        const double now = PreciseProcessCpuMs();
        if (totals.find(step) == totals.end()) {
            order.emplace_back(step);
        }
        totals[step] += now - mark;
        mark = now;
    };
    run.Scene().SetFrameStepObserver(record);
    for (int i = 0; i < frames; ++i) {
        glFinish();
        mark = PreciseProcessCpuMs();
        run.DrawFrame(16.67);
        run.Present();
        record("present");
    }
    run.Scene().SetFrameStepObserver(nullptr);
    double sum = 0;
    for (const std::string& step : order) {
        const double ms = totals[step] / frames;
        sum += ms;
        std::printf("scene%d_step_%s_cpu_ms_1024x768: %.2f\n", sceneNumber, step.c_str(), ms);
    }
    std::printf("scene%d_steps_sum_cpu_ms_1024x768: %.2f\n", sceneNumber, sum);
}

} // namespace

int main(int argc, char** argv)
{
    std::string installDir = VELMORA_DEFAULT_INSTALL_DIR;
    int frames = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else {
            installDir = argv[i];
        }
    }
    {
        // The water's 24 alpha-tested passes, drawn as the reference draws
        // them, against the single pass the GL device offers.
        HeadlessRunOptions options;
        options.startMs = 60000.0;
        options.waterFastPath = false;
        HeadlessSceneRun run;
        std::string error;
        if (!run.Start(installDir, options, &error)) {
            std::fprintf(stderr, "bench_scene: %s\n", error.c_str());
            return 1;
        }
        const Figures passes = Measure(frames, [&] {
            run.DrawFrame(16.67);
            run.Present();
        });
        std::printf("scene1_water_24_passes_cpu_ms_1024x768: %.2f\n", passes.cpuMs);
    }
    const int sizes[2][2] = {{1024, 768}, {1920, 1080}};
    double clearPresent1024 = 0;
    double quad1024 = 0;
    for (const auto& size : sizes) {
        const std::string tag = std::to_string(size[0]) + "x" + std::to_string(size[1]);
        for (int sceneNumber = 1; sceneNumber <= 3; ++sceneNumber) {
            HeadlessRunOptions options;
            options.scene = sceneNumber;
            options.width = size[0];
            options.height = size[1];
            options.startMs = 60000.0;
            const double startWall = WallMs();
            HeadlessSceneRun run;
            std::string error;
            if (!run.Start(installDir, options, &error)) {
                std::fprintf(stderr, "bench_scene: %s\n", error.c_str());
                return 1;
            }
            run.DrawFrame(16.67);
            run.Present();
            if (sceneNumber == 1 && size[0] == 1024) {
                std::printf("first_frame_ms: %.1f\n", WallMs() - startWall);
            }
            const Figures scene = Measure(frames, [&] {
                run.DrawFrame(16.67);
                run.Present();
            });
            std::printf("scene%d_cpu_ms_%s: %.2f\n", sceneNumber, tag.c_str(), scene.cpuMs);
            std::printf("scene%d_fps_%s: %.1f\n", sceneNumber, tag.c_str(), scene.fps);

            if (sceneNumber == 1) {
                CRizeScene& app = run.Scene();
                // The reference: one blended quad over the whole screen, from a
                // texture of the foreground's size without a known coverage,
                // so that every pixel is drawn and blended.
                app.Textures().CreateTexture("full_screen_quad", 1024, 768, PF_A8R8G8B8, POOL_VIDEO, 0);
                const Figures bare = Measure(frames, [&] {
                    D3DRECT full{0, 0, size[0], size[1]};
                    app.viewport->Clear2(1, &full, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
                    app.Present();
                });
                const Figures quad = Measure(frames, [&] {
                    D3DRECT full{0, 0, size[0], size[1]};
                    app.viewport->Clear2(1, &full, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
                    app.device->BeginScene();
                    app.SetScreenCamera(0.1f, 1000.0f);
                    app.DrawQuad("full_screen_quad", 0, 0, 1024, 768, true, false, false);
                    app.device->EndScene();
                    app.Present();
                });
                std::printf("clear_present_cpu_ms_%s: %.2f\n", tag.c_str(), bare.cpuMs);
                std::printf("quad_cpu_ms_%s: %.2f\n", tag.c_str(), quad.cpuMs);
                if (size[0] == 1024) {
                    clearPresent1024 = bare.cpuMs;
                    quad1024 = quad.cpuMs;
                }
            }
            if (size[0] == 1024) {
                PrintStepCosts(run, sceneNumber, frames);
                // The same frames with every layer drawn whole and blended as
                // asked: what drawing only where a layer shows saves.
                run.Scene().SetPiecewiseQuads(false);
                const Figures whole = Measure(frames, [&] {
                    run.DrawFrame(16.67);
                    run.Present();
                });
                run.Scene().SetPiecewiseQuads(true);
                std::printf("scene%d_whole_layers_cpu_ms_1024x768: %.2f\n", sceneNumber, whole.cpuMs);
                if (quad1024 > 0) {
                    std::printf("scene%d_whole_layers_over_quad_1024x768: %.2f\n", sceneNumber, whole.cpuMs / quad1024);
                }
            }
            if (size[0] == 1024 && quad1024 > 0) {
                std::printf("scene%d_over_quad_1024x768: %.2f\n", sceneNumber, scene.cpuMs / quad1024);
            }
            if (size[0] == 1024 && clearPresent1024 > 0) {
                std::printf("scene%d_over_clear_present_1024x768: %.2f\n", sceneNumber, scene.cpuMs / clearPresent1024);
            }
        }
    }
    return 0;
}
