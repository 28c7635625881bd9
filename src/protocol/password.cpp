#include "protocol/password.h"

#include "platform/system_params.h"

namespace {

// The platform's switch is an inhibit of the desktop screensaver that lapses
// with the process, so a crashed run cannot leave the desktop without it.
// Its result is not examined: a desktop without a screensaver runs as well.
void PlatformScreensaverSwitch(bool active)
{
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, active ? 1 : 0, nullptr, SPIF_SENDWININICHANGE);
}

ScreensaverSwitch g_switch = PlatformScreensaverSwitch;

} // namespace

ScreensaverSwitch SetScreensaverSwitch(ScreensaverSwitch replacement)
{
    const ScreensaverSwitch previous = g_switch;
    g_switch = replacement != nullptr ? replacement : PlatformScreensaverSwitch;
    return previous;
}

void PreparePasswordCheck(SaverInfo& info)
{
    // The platform is never of the Windows 9x family here, so no registry
    // value is read and no password library is loaded.
    info.isWindows9x = FALSE;
}

bool VerifyPassword(SaverInfo& info)
{
    if (info.mode != SaverMode::Run || info.verifying || !info.isWindows9x || info.verifyPassword == nullptr) {
        return true;
    }
    info.verifying = TRUE;
    const bool answer = info.verifyPassword(info.passwordOwner) != FALSE;
    info.verifying = FALSE;
    return answer;
}

void DisableSystemScreensaver(SaverInfo& info)
{
    if (info.mode == SaverMode::Run) {
        g_switch(false);
    }
    info.screensaverDisabled = true;
    info.reserved = 0;
}

void RestoreSystemScreensaver(SaverInfo& info)
{
    if (info.screensaverDisabled && info.mode == SaverMode::Run) {
        g_switch(true);
    }
    // No library is ever loaded on this platform; the handle is only
    // forgotten, never passed to a loader's free.
    info.passwordLibrary = nullptr;
    info.screensaverDisabled = false;
}
