// The s switch (or none): the saver's run. Full screen, one instance at a
// time, by default; into a window another program gives (a screensaver
// host's), or in a normal window of its own, when the front end says so.
#pragma once

#include "framework/saver_app.h"
#include "protocol/saver_info.h"

#include <functional>
#include <memory>
#include <cstdint>
#include <string>

// The one message a full-screen run can show: the archive exists but
// cannot be used, or an entry the scene cannot be drawn without is missing
// or broken.
constexpr const char* kCorruptResourcesText = "ScreenSaver resource file is corrupted. Please reinstall";
constexpr const char* kCorruptResourcesCaption = "Error";
// The name of the single-instance lock.
constexpr const char* kSaverInstanceLock = "Mutex_Quensaver";

// Builds the application object of a full-screen run for the install path
// (main passes the lake scene's, with the settings file it chooses there),
// so that the shell alone knows which application it runs.
using SaverApplicationFactory = std::function<std::unique_ptr<CSaverApp>(const std::string& installPath)>;

// Where a run draws (the front end's --root, --window-id, --window, --fps).
struct SaverRunWindow {
    std::uint64_t givenWindow = 0;  // an X11 window of another program
    bool normalWindow = false;      // a normal resizable window of our own
    bool reportFrameRate = false;
    // Under every window as a wallpaper: not a screensaver run, so it takes
    // no single-instance lock (a saver must still start over it).
    bool wallpaper = false;
};

// Builds the application, takes the single-instance lock (full screen
// only: one copy per screen is normal for a host), opens the resources and
// runs the saver until it ends. Returns the process's exit status: 0 for a
// run that ended, a second full-screen instance (which ends at once) and a
// damaged archive or a required entry that could not be used (after the
// message box); 1 when the given window could not be drawn into. Each
// problem is one line on standard error.
int RunSaverMode(SaverInfo& info, const std::string& installPath, const SaverApplicationFactory& createApplication,
                 const SaverRunWindow& where = {});
