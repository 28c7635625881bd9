/*
 * Turns the front end's option texts into a checked request, then renders it without a display.
 * ParseSnapshotRequest preloads its working values from the request, so an option left empty keeps
 * its default. RunSnapshot starts one headless run, draws the frames in order at a fixed step and
 * saves the last one.
 */
#include "shell/snapshot.h"

#include "scene/headless_run.h"
#include "platform/number_text.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr double kSnapshotFrameMs = 16.67;

// An empty text succeeds and leaves the value alone, which is how the caller's default survives.
// The bounds are inclusive.
bool ParseNumber(const std::string& text, double low, double high, double* value)
{
    if (text.empty()) {
        return true;
    }
    double parsed = 0.0;
    if (!ParseFiniteNumber(text, parsed) || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

} // namespace

bool ParseSnapshotRequest(const std::string& output, const std::string& scene, const std::string& timeMs,
                          const std::string& frames, const std::string& size, const std::string& seed,
                          SnapshotRequest* request, std::string* error)
{
    request->outputPng = output;
    double sceneValue = request->scene;
    double timeValue = request->timeMs;
    double framesValue = request->frames;
    double seedValue = request->seed;
    if (output.empty()) {
        *error = "--snapshot needs the name of a PNG file";
        return false;
    }
    // The range test comes first, so the cast to int stays in range; comparing with the cast then
    // refuses fractions, as 2.5 becomes 2.
    if (!ParseNumber(scene, 1, 3, &sceneValue) || sceneValue != static_cast<int>(sceneValue)) {
        *error = "--scene takes 1, 2 or 3";
        return false;
    }
    if (!ParseNumber(timeMs, 0, 4294967295.0, &timeValue)) {
        *error = "--time-ms takes a clock reading in milliseconds";
        return false;
    }
    if (!ParseNumber(frames, 1, 100000, &framesValue) || framesValue != static_cast<int>(framesValue)) {
        *error = "--frames takes a whole number from 1";
        return false;
    }
    if (!ParseNumber(seed, 0, 4294967295.0, &seedValue) || seedValue != static_cast<double>(static_cast<unsigned>(seedValue))) {
        *error = "--seed takes a whole number";
        return false;
    }
    // "1024x768" splits at index 4 into the width and height texts.
    if (!size.empty()) {
        const std::size_t cross = size.find('x');
        std::uint64_t w = 0, h = 0;
        if (cross == std::string::npos || !ParseWholeNumber(std::string_view(size).substr(0, cross), 10, w) ||
            !ParseWholeNumber(std::string_view(size).substr(cross + 1), 10, h) || w < 16 || h < 16 || w > 8192 ||
            h > 8192) {
            *error = "--size takes WIDTHxHEIGHT, each from 16 to 8192";
            return false;
        }
        request->width = static_cast<int>(w);
        request->height = static_cast<int>(h);
    }
    // The numbers are stored only after every check has passed, so a refused request has changed
    // nothing but outputPng.
    request->scene = static_cast<int>(sceneValue);
    request->timeMs = timeValue;
    request->frames = static_cast<int>(framesValue);
    request->seed = static_cast<unsigned>(seedValue);
    return true;
}

int RunSnapshot(const SnapshotRequest& request, const std::string& installPath)
{
    HeadlessRunOptions options;
    options.scene = request.scene;
    options.startMs = request.timeMs;
    options.width = request.width;
    options.height = request.height;
    options.seed = request.seed;
    HeadlessSceneRun run;
    std::string error;
    if (!run.Start(installPath, options, &error)) {
        std::fprintf(stderr, "velmora: snapshot: %s\n", error.c_str());
        return 1;
    }
    for (int frame = 0; frame < request.frames; ++frame) {
        if (FAILED(run.DrawFrame(kSnapshotFrameMs))) {
            std::fprintf(stderr, "velmora: snapshot: frame %d could not be drawn\n", frame + 1);
            return 1;
        }
        // Presents between frames but not after the last: 3 frames mean 3 draws and 2 presents,
        // and SaveFramePng follows directly on the final draw.
        if (frame + 1 < request.frames) {
            run.Present();
        }
    }
    if (!run.SaveFramePng(request.outputPng, &error)) {
        std::fprintf(stderr, "velmora: snapshot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
