// velmora: the screensaver program. The screensaver protocol's switches
// (/s, /p N, /c, /a, /t, /m) choose the mode; options of the Linux front
// end, written with two hyphens, are taken off before that.
#include "audio/audio_output.h"
#include "framework/frame_rate.h"
#include "platform/install_path.h"
#include "platform/termination.h"
#include "platform/thread_priority.h"
#include "platform/video_driver.h"
#include "platform/x11/x11_display.h"
#include "protocol/saver_info.h"
#include "scene/rize_scene.h"
#include "shell/command_line.h"
#include "shell/layer_run.h"
#include "shell/preview_mode.h"
#include "shell/run_place.h"
#include "shell/saver_run.h"
#include "shell/settings_program.h"
#include "settings/settings.h"
#include "shell/snapshot.h"

#include <malloc.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The front end's own options. Add a row for a new one; its value is read
// with FindFrontEndOption("name") wherever it is needed.
const std::vector<FrontEndOptionRow> kFrontEndOptions = {
    {"help", false, "print this text and exit"},
    {"version", false, "print the program's version and exit"},
    {"root", false, "draw into the window in XSCREENSAVER_WINDOW (decimal or 0x hex), else the root window",
     false, true},
    {"window-id", true, "draw into this X11 window (decimal or 0x hex)", false, true},
    {"window", false, "run in a normal resizable window", false, true},
    {"fps", false, "draw the frame rate and the renderer's size in the picture's corner (also on standard error)",
     true, true},
    {"layer", true, "on Wayland: overlay (the screensaver on every output) or background (a live wallpaper)"},
    {"x11", false, "use X11 (XWayland on a Wayland session), whatever SDL_VIDEODRIVER says"},
    {"wayland", false, "use Wayland, whatever SDL_VIDEODRIVER says"},
    {"scene", true, "0 rotates through the scenes, 1, 2 or 3 shows that one (default: settings.xml)"},
    {"music", false, "music on or off for this run (default: settings.xml; off for a host)", true},
    {"sound", false, "ambient sound on or off for this run (default: settings.xml; off for a host)", true},
    {"hosted-sound", false, "for a host (--root, --window-id): music and sound as settings.xml says, not silence",
     true},
    {"owl", false, "settings.xml's owl switch for this run: the bats of scenes 1 and 2", true},
    {"bat", false, "settings.xml's bat switch for this run: the owls of scene 3", true},
    {"tonights-moon", false, "the real moon's phase for the date, held for the run (default: settings.xml)", true},
    {"snapshot", true, "render frames without a display and write the last as this PNG file"},
    {"time-ms", true, "snapshot: the frame clock's first reading in ms (default 0)"},
    {"frames", true, "snapshot: frames to render, 16.67 ms apart (default 1)"},
    {"size", true, "snapshot: WIDTHxHEIGHT (default 1024x768)"},
    {"seed", true, "snapshot: seed of the random generator (default 1)"},
    {"capture-sound", true, "mix the sound into this WAV file instead of the sound card"},
    {"fps-limit", true, "frames a second, 0 for as many as the display takes (default 30 without a GPU)"},
    // The options XScreenSaver and its hacks pass, with one hyphen too.
    {"delay", true, "microseconds between frames, as a frame-rate limit (-delay 50000: 20 a second)", false, true},
    {"display", true, "the X display to draw on (else DISPLAY)", false, true},
    {"visual", true, "accepted: the GL picks its own visual, a host's window keeps its own", false, true},
    {"install", false, "accepted: a true-colour visual needs no colormap of its own", false, true},
    {"mono", false, "accepted: the picture is in colour", false, true},
};

std::string OptionText(const FrontEndOptions& options, const char* name)
{
    const auto found = options.find(name);
    return found != options.end() ? found->second : std::string();
}

bool Given(const FrontEndOptions& options, const char* name) { return options.count(name) != 0; }

void PrintHelp()
{
    std::printf(
        "usage: velmora [/s | /p WINDOW | /c | /a | /t | /m] [--option ...]\n"
        "  /s        run full screen (also without a switch)\n"
        "  /p N      show the preview picture in the X11 window N (decimal or 0x hex)\n"
        "  /c        start the settings program settings.dat\n"
        "  /a /t /m  accepted, and nothing is done\n"
        "  --layer overlay | background   the saver (or a wallpaper) on every Wayland output\n"
        "options (-root, -window-id, -window, -fps, -delay, -display, -visual, -install and -mono\n"
        "also with one hyphen, as hosts pass them):\n");
    for (const FrontEndOptionRow& row : kFrontEndOptions) {
        const std::string name = std::string(row.negatable ? "--[no-]" : "--") + row.name + (row.takesValue ? " VALUE" : "");
        std::printf("  %-22s %s\n", name.c_str(), row.help);
    }
}

// The application of a full-screen run: the lake scene, reading and writing
// the settings file chosen for the install.
std::unique_ptr<CSaverApp> CreateLakeScene(const std::string& installPath)
{
    auto scene = std::make_unique<CRizeScene>();
    scene->SetSettingsFile(ChooseSettingsFile(installPath));
    return scene;
}

// Where the options put a run: the window id or --root win over --window
// (see ChooseRunWindow).
RunPlace ChooseRunPlace(const FrontEndOptions& options)
{
    if (Given(options, "window-id") || Given(options, "root")) {
        return RunPlace::HostWindow;
    }
    return Given(options, "window") ? RunPlace::OwnWindow : RunPlace::FullScreen;
}

// The run's choices over settings.xml; false with a message for a bad one.
bool ReadRunOverrides(const FrontEndOptions& options, bool snapshot, SettingsOverrides* overrides, std::string* error)
{
    // The snapshot mode reads --scene itself, and never the file.
    if (!snapshot && Given(options, "scene")) {
        const std::string text = OptionText(options, "scene");
        if (text.size() != 1 || text[0] < '0' || text[0] > '3') {
            *error = "--scene takes 0 (the rotation), 1, 2 or 3, not '" + text + "'";
            return false;
        }
        overrides->sceneIndex = text[0] - '0';
    }
    const std::pair<const char*, int*> switches[] = {{"music", &overrides->musicEnabled},
                                                     {"sound", &overrides->soundEnabled},
                                                     {"owl", &overrides->owlEnabled},
                                                     {"bat", &overrides->batEnabled},
                                                     {"tonights-moon", &overrides->tonightsMoon}};
    for (const auto& [name, field] : switches) {
        if (Given(options, name)) {
            *field = OptionText(options, name) == "1" ? 1 : 0;
        }
    }
    if (Given(options, "hosted-sound")) {
        overrides->hostedSound = OptionText(options, "hosted-sound") == "1" ? 1 : 0;
    }
    overrides->hosted = IsHostedRun(ChooseRunPlace(options));
    overrides->shareRotation = !snapshot;
    return true;
}

// The window the options name, if any: --window-id, else --root
// (XSCREENSAVER_WINDOW, else the root window), else --window. The window id
// wins: XScreenSaver's settings dialog adds -window-id for its preview to a
// command that says --root. Returns the exit status to end with, or -1 to go on.
int ChooseRunWindow(const FrontEndOptions& options, SaverRunWindow* where)
{
    where->normalWindow = !Given(options, "window-id") && !Given(options, "root") && Given(options, "window");
    where->reportFrameRate = OptionText(options, "fps") == "1";
    unsigned long id = 0;
    if (Given(options, "window-id")) {
        const std::string text = OptionText(options, "window-id");
        if (!ParseWindowId(text, &id)) {
            std::fprintf(stderr, "velmora: bad window id '%s' (a number, decimal or 0x hex)\n", text.c_str());
            return 2;
        }
    } else if (Given(options, "root")) {
        const char* host = std::getenv("XSCREENSAVER_WINDOW");
        if (host != nullptr && host[0] != '\0') {
            if (!ParseWindowId(host, &id)) {
                std::fprintf(stderr, "velmora: XSCREENSAVER_WINDOW is not a window id: '%s'\n", host);
                return 1;
            }
        } else {
            id = static_cast<unsigned long>(DefaultRootWindowId());
            if (id == 0) {
                std::fprintf(stderr, "velmora: --root needs an X11 display, and none opens\n");
                return 1;
            }
        }
    } else {
        return -1;
    }
    std::string problem;
    if (!CheckX11Window(id, &problem)) {
        std::fprintf(stderr, "velmora: %s\n", problem.c_str());
        return 1;
    }
    where->givenWindow = id;
    return -1;
}

// A capture asked for and not written whole is the run's failure: the file
// would otherwise pass for the run's sound.
int WithCaptureStatus(int status, const CaptureOutput* capture)
{
    if (capture == nullptr) {
        return status;
    }
    const std::string failure = capture->WriteFailure();
    if (failure.empty()) {
        return status;
    }
    std::fprintf(stderr, "velmora: --capture-sound: %s\n", failure.c_str());
    return status != 0 ? status : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Loading decodes pictures and sounds into large passing buffers. glibc
    // raises its mmap threshold after the first such buffer is freed and
    // then keeps later ones in the heap, where their memory stays with the
    // process for the whole run; a fixed threshold gives each back on free.
    // A host ends its saver with SIGTERM and waits for it; the end counts
    // as an ordinary one, however soon after the start it comes. First of
    // all, so that no signal finds the default action, and before the idle
    // priority below and before any thread, so that the helper thread
    // keeps the normal priority.
    // Nothing the run would do after the signal is needed (the settings
    // were written at its start), and at idle priority on a busy machine
    // the host would wait long for it: the process ends at once.
    InstallTerminationHandling(0, 0);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const std::vector<std::string> arguments(argv, argv + argc);
    FrontEndOptions options;
    std::vector<std::string> remaining;
    std::string error;
    if (!TakeFrontEndOptions(kFrontEndOptions, arguments, options, remaining, error)) {
        std::fprintf(stderr, "velmora: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (Given(options, "help")) {
        PrintHelp();
        return 0;
    }
    if (Given(options, "version")) {
        std::printf("velmora %s\n", VELMORA_VERSION);
        return 0;
    }
    const bool snapshot = Given(options, "snapshot");
    SettingsOverrides overrides;
    if (!ReadRunOverrides(options, snapshot, &overrides, &error)) {
        std::fprintf(stderr, "velmora: %s\n", error.c_str());
        return 2;
    }
    // The layer mode, if any; a wallpaper is silent unless sound is asked for.
    std::optional<LayerKind> layer;
    if (Given(options, "layer")) {
        const std::string text = OptionText(options, "layer");
        if (text == "overlay") {
            layer = LayerKind::Overlay;
        } else if (text == "background") {
            layer = LayerKind::Background;
            // Silent as a host's run is; the settings' choice of sound when
            // the screen blanks is not asked, since a wallpaper blanks nothing.
            overrides.hosted = true;
            if (!Given(options, "hosted-sound")) {
                overrides.hostedSound = 0;
            }
        } else {
            std::fprintf(stderr, "velmora: --layer takes overlay or background, not '%s'\n", text.c_str());
            return 2;
        }
    }
    if (Given(options, "x11") && (Given(options, "wayland") || layer)) {
        std::fprintf(stderr, "velmora: --x11 goes with neither --wayland nor --layer\n");
        return 2;
    }
    SetRunSettingsOverrides(overrides);
    // -delay is a hack's pause between frames; --fps-limit wins over it.
    if (Given(options, "delay") && !Given(options, "fps-limit")) {
        int limit = 0;
        if (!FrameRateLimitOfDelay(OptionText(options, "delay"), &limit)) {
            std::fprintf(stderr, "velmora: -delay wants a whole number of microseconds, got \"%s\"\n",
                         OptionText(options, "delay").c_str());
            return 2;
        }
        SetRequestedFrameRateLimit(limit);
    }
    if (Given(options, "display")) {
        // Before anything opens the display: every connection reads DISPLAY.
        setenv("DISPLAY", OptionText(options, "display").c_str(), 1);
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
    std::shared_ptr<CaptureOutput> capture;
    if (Given(options, "capture-sound")) {
        // At the pace of the wall clock, as a sound card would take it.
        CaptureOptions captureOptions;
        captureOptions.keepInMemory = false;
        captureOptions.wavPath = OptionText(options, "capture-sound");
        captureOptions.realTime = true;
        capture = std::make_shared<CaptureOutput>(captureOptions);
        SetAudioOutput(capture);
        // The one thing a signal's end must finish: the file's header.
        SetTerminationWork([capture] { capture->Close(); });
    }
    if (!snapshot && !capture) {
        // One sound for all of a user's copies (a host runs one per screen):
        // the lock file "velmora-sound.lock" beside the instance lock. A
        // capture is no sound card: it is written whoever holds the lock.
        // The SDL output made here starts SDL's audio subsystem on the main
        // thread, after the signal handling and before the idle priority
        // (which any thread of the audio driver would inherit); the sound
        // thread only opens the device.
        SetAudioOutput(std::make_shared<SoundLockOutput>(CurrentAudioOutput(), "velmora-sound"));
    }
    if (snapshot) {
        // A snapshot cut short writes no picture: its end is no success.
        SetTerminationExitStatus(128 + SIGTERM);
        SnapshotRequest request;
        if (!ParseSnapshotRequest(OptionText(options, "snapshot"), OptionText(options, "scene"),
                                  OptionText(options, "time-ms"), OptionText(options, "frames"),
                                  OptionText(options, "size"), OptionText(options, "seed"), &request, &error)) {
            std::fprintf(stderr, "velmora: %s\n", error.c_str());
            return 2;
        }
        return RunSnapshot(request, GetInstallPath());
    }
    SetFrontEndOptions(options);
    SetCommandLineA(FormCommandLine(remaining).c_str());

    // Every mode runs at idle priority, the settings launcher and the
    // preview included.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);

    SaverInfo info;
    info.mode = ParseCommandLine(GetCommandLineA(), info);
    const bool windowOption = Given(options, "root") || Given(options, "window-id") || Given(options, "window");
    if (windowOption && info.mode != SaverMode::Run) {
        std::fprintf(stderr, "velmora: --root, --window-id and --window choose where the saver runs; "
                             "they do not go with /p, /c, /a, /t or /m\n");
        return 2;
    }
    if (layer && (windowOption || info.mode != SaverMode::Run)) {
        std::fprintf(stderr, "velmora: --layer is a way to run the saver; it goes with neither /p, /c, /a, /t, /m "
                             "nor --root, --window-id or --window\n");
        return 2;
    }
    if (Given(options, "x11")) {
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    } else if (Given(options, "wayland")) {
        ::setenv("SDL_VIDEODRIVER", "wayland", 1);
    }
    if (layer) {
        SaverRunWindow where;
        where.reportFrameRate = OptionText(options, "fps") == "1";
        return WithCaptureStatus(
            RunLayerMode(*layer, info, GetInstallPath(), CreateLakeScene, where, false), capture.get());
    }
    // A full-screen run of our own goes to Wayland on a session that has
    // both; windows of X11 programs (--root, --window-id, /p) need X11.
    const bool ownFullScreen = info.mode == SaverMode::Run && !windowOption;
    if (info.mode == SaverMode::Run || info.mode == SaverMode::Preview) {
        // Shown on a display or not at all: never a run nobody sees.
        std::string problem;
        if (!ChooseVisibleVideoDriver(&problem, ownFullScreen)) {
            std::fprintf(stderr, "velmora: %s\n", problem.c_str());
            return 1;
        }
    }
    switch (info.mode) {
    case SaverMode::Run: {
        SaverRunWindow where;
        const int status = ChooseRunWindow(options, &where);
        if (status >= 0) {
            return status;
        }
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        const bool wayland = driver != nullptr && std::strcmp(driver, "wayland") == 0;
        if (ownFullScreen && wayland) {
            // Every output through layer surfaces where the compositor has
            // them; SDL's full-screen window where it does not.
            const int layerStatus =
                RunLayerMode(LayerKind::Overlay, info, GetInstallPath(), CreateLakeScene, where, true);
            if (layerStatus >= 0) {
                return WithCaptureStatus(layerStatus, capture.get());
            }
        }
        if (where.reportFrameRate) {
            std::fprintf(stderr, "velmora: video: %s\n", driver != nullptr ? driver : "(SDL's choice)");
            std::fflush(stderr);
        }
        return WithCaptureStatus(RunSaverMode(info, GetInstallPath(), CreateLakeScene, where), capture.get());
    }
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
