// velmora: the screensaver program. The screensaver protocol's switches
// (/s, /p N, /c, /a, /t, /m) choose the mode; options of the Linux front
// end, written with two hyphens, are taken off before that.
#include "audio/audio_output.h"
#include "framework/frame_rate.h"
#include "platform/thread_priority.h"
#include "protocol/saver_info.h"
#include "scene/rize_scene.h"
#include "shell/command_line.h"
#include "shell/install_path.h"
#include "shell/preview_mode.h"
#include "shell/saver_run.h"
#include "shell/settings_program.h"
#include "shell/snapshot.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The front end's own options. Add a row for a new one; its value is read
// with FindFrontEndOption("name") wherever it is needed.
const std::vector<FrontEndOptionRow> kFrontEndOptions = {
    {"help", false, "print this text and exit"},
    {"snapshot", true, "render frames without a display and write the last as this PNG file"},
    {"scene", true, "snapshot: the scene, 1, 2 or 3 (default 1)"},
    {"time-ms", true, "snapshot: the frame clock's first reading in ms (default 0)"},
    {"frames", true, "snapshot: frames to render, 16.67 ms apart (default 1)"},
    {"size", true, "snapshot: WIDTHxHEIGHT (default 1024x768)"},
    {"seed", true, "snapshot: seed of the random generator (default 1)"},
    {"capture-sound", true, "mix the sound into this WAV file instead of the sound card"},
    {"fps-limit", true, "frames a second, 0 for as many as the display takes (default 30 without a GPU)"},
};

std::string OptionText(const FrontEndOptions& options, const char* name)
{
    const auto found = options.find(name);
    return found != options.end() ? found->second : std::string();
}

void PrintHelp()
{
    std::printf(
        "usage: velmora [/s | /p WINDOW | /c | /a | /t | /m] [--option ...]\n"
        "  /s        run full screen (also without a switch)\n"
        "  /p N      show the preview picture in the X11 window N\n"
        "  /c        start the settings program settings.dat\n"
        "  /a /t /m  accepted, and nothing is done\n");
    for (const FrontEndOptionRow& row : kFrontEndOptions) {
        std::printf("  --%s%s  %s\n", row.name, row.takesValue ? " VALUE" : "", row.help);
    }
}

// The application of a full-screen run: the lake scene.
std::unique_ptr<CSaverApp> CreateLakeScene() { return std::make_unique<CRizeScene>(); }

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    FrontEndOptions options;
    std::vector<std::string> remaining;
    std::string error;
    if (!TakeFrontEndOptions(kFrontEndOptions, arguments, options, remaining, error)) {
        std::fprintf(stderr, "velmora: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.count("help") != 0) {
        PrintHelp();
        return 0;
    }
    if (options.count("fps-limit") != 0) {
        int limit = 0;
        if (!ParseFrameRateLimit(OptionText(options, "fps-limit"), &limit)) {
            std::fprintf(stderr, "velmora: --fps-limit wants a whole number from 0 to %d, got \"%s\"\n",
                         kMaxFrameRateLimit, OptionText(options, "fps-limit").c_str());
            return 2;
        }
        SetRequestedFrameRateLimit(limit);
    }
    if (options.count("capture-sound") != 0) {
        // At the pace of the wall clock, as a sound card would take it.
        CaptureOptions capture;
        capture.keepInMemory = false;
        capture.wavPath = OptionText(options, "capture-sound");
        capture.realTime = true;
        SetAudioOutput(std::make_shared<CaptureOutput>(capture));
    }
    if (options.count("snapshot") != 0) {
        SnapshotRequest request;
        if (!ParseSnapshotRequest(OptionText(options, "snapshot"), OptionText(options, "scene"),
                                  OptionText(options, "time-ms"), OptionText(options, "frames"),
                                  OptionText(options, "size"), OptionText(options, "seed"), &request, &error)) {
            std::fprintf(stderr, "velmora: %s\n", error.c_str());
            return 2;
        }
        return RunSnapshot(request, GetInstallPath());
    }
    SetFrontEndOptions(std::move(options));
    SetCommandLineA(FormCommandLine(remaining).c_str());

    // Every mode runs at idle priority, the settings launcher and the
    // preview included.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);

    SaverInfo info;
    info.mode = ParseCommandLine(GetCommandLineA(), info);
    switch (info.mode) {
    case SaverMode::Run:
        return RunSaverMode(info, GetInstallPath(), CreateLakeScene);
    case SaverMode::Configure:
        // A settings program that cannot be started is ignored.
        LaunchSettingsProgram(GetInstallPath());
        return 0;
    case SaverMode::Preview:
        return RunPreviewMode(info, GetInstallPath());
    case SaverMode::SwitchT:
    case SaverMode::ChangePassword:
    case SaverMode::SwitchM:
        return 0;
    }
    return 0;
}
