#include "shell/saver_run.h"

#include "platform/instance_lock.h"
#include "platform/message_box.h"

int RunSaverMode(SaverInfo& /*info*/, const std::string& installPath, const SaverApplicationFactory& createApplication)
{
    // The application parses the same command line again in its
    // constructor and keeps its own screensaver state.
    std::unique_ptr<CSaverApp> app = createApplication();

    // Held until this function returns; the system drops it with the process.
    // A lock file that cannot be made guards nothing, but the run goes on,
    // as a missing lock must not keep the screensaver from starting.
    InstanceLock lock;
    if (lock.Acquire(kSaverInstanceLock) == InstanceLock::Result::HeldElsewhere) {
        return 0;
    }

    if (!app->OpenResources(installPath)) {
        MessageBoxA(nullptr, kCorruptResourcesText, kCorruptResourcesCaption, MB_OK);
        return 0;
    }

    app->Run(nullptr);
    // The lock is released when `lock` goes, before the application object.
    return 0;
}
