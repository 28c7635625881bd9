// The s switch (or none): the full-screen run. One instance at a time, the
// resources of the install directory, the frame loop until the user comes
// back.
#pragma once

#include "framework/saver_app.h"
#include "protocol/saver_info.h"

#include <functional>
#include <memory>
#include <string>

// The one message a full-screen run can show: the archive exists but
// cannot be used.
constexpr const char* kCorruptResourcesText = "ScreenSaver resource file is corrupted. Please reinstall";
constexpr const char* kCorruptResourcesCaption = "Error";
// The name of the single-instance lock.
constexpr const char* kSaverInstanceLock = "Mutex_Quensaver";

// Builds the application object of a full-screen run (main passes the lake
// scene's), so that the shell alone knows which application it runs.
using SaverApplicationFactory = std::function<std::unique_ptr<CSaverApp>()>;

// Builds the application, takes the single-instance lock, opens the
// resources and runs the saver until it ends. Returns the process's exit
// status, 0 in every case: a second instance ends at once and silently, a
// damaged archive after the message box, a run when the user ends it.
int RunSaverMode(SaverInfo& info, const std::string& installPath, const SaverApplicationFactory& createApplication);
