#include "shell/saver_run.h"

#include "platform/instance_lock.h"
#include "platform/message_box.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

// The run goes on without the archive (loose files, or nothing), as on
// Windows; the line only says why it may end at its first picture.
void ReportMissingResources(const std::string& installPath)
{
    const std::string path = installPath + "/resources";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "velmora: no resources in %s: neither the archive nor a folder of loose files\n",
                     installPath.c_str());
    }
}

} // namespace

int RunSaverMode(SaverInfo& /*info*/, const std::string& installPath, const SaverApplicationFactory& createApplication,
                 const SaverRunWindow& where)
{
    // The application parses the same command line again in its
    // constructor and keeps its own screensaver state.
    std::unique_ptr<CSaverApp> app = createApplication(installPath);
    const bool fullScreen = where.givenWindow == 0 && !where.normalWindow;
    app->fullScreen = fullScreen;
    app->givenWindow = where.givenWindow;
    app->reportFrameRate = where.reportFrameRate;

    // Held until this function returns; the system drops it with the process.
    // A lock file that cannot be made guards nothing, but the run goes on,
    // as a missing lock must not keep the screensaver from starting.
    InstanceLock lock;
    const InstanceLock::Result locked = fullScreen && !where.wallpaper ? lock.Acquire(kSaverInstanceLock) : InstanceLock::Result::Acquired;
    if (locked == InstanceLock::Result::HeldElsewhere) {
        std::fprintf(stderr, "velmora: another full-screen run holds %s; this one ends\n",
                     InstanceLock::LockFilePath(kSaverInstanceLock).c_str());
        return 0;
    }
    if (locked == InstanceLock::Result::Unavailable) {
        std::fprintf(stderr, "velmora: %s; a second full-screen run is not kept from starting\n",
                     lock.Problem().c_str());
    }

    // A damaged install is said where the user can see it: a host's window
    // covers any box of ours, so there the message is drawn into it, until
    // the host ends the run.
    auto sayDamaged = [&] {
        if (where.givenWindow != 0) {
            ShowMessageInGivenWindow(where.givenWindow, kCorruptResourcesText);
        } else {
            MessageBoxA(nullptr, kCorruptResourcesText, kCorruptResourcesCaption, MB_OK);
        }
    };
    ReportMissingResources(installPath);
    if (!app->OpenResources(installPath)) {
        sayDamaged();
        return 0;
    }

    // The back buffer takes the screen's shape: no bars, no stretching.
    app->fitBackBufferToScreen = true;
    app->Run(nullptr);
    if (!app->windowProblem.empty()) {
        std::fprintf(stderr, "velmora: %s\n", app->windowProblem.c_str());
        return 1;
    }
    // An entry the scene cannot be drawn without is a damaged install, as a
    // damaged archive is: the same box, once the window has gone (the entry
    // was named on standard error as it failed).
    if (!app->UnusableAsset().empty()) {
        sayDamaged();
    }
    // The lock is released when `lock` goes, before the application object.
    return 0;
}
