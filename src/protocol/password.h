// The duties of a full-screen run towards the system around it: the
// screensaver password check and the desktop's own screensaver, which is
// held off while we run.
//
// Linux has no Windows 9x password service, so the check stays inactive as
// it does on the other Windows systems: PreparePasswordCheck records that
// the platform is not of the 9x family and loads nothing, and VerifyPassword
// lets every run end. Locking the session is the desktop's business.
#pragma once

#include "protocol/saver_info.h"

// From CSaverApp::OnInit: decides whether a password check will run.
void PreparePasswordCheck(SaverInfo& info);
// From CSaverApp::OnExit: true when the run may end (the user entered the
// password, or none is asked for).
bool VerifyPassword(SaverInfo& info);
// After the scene's assets have loaded: holds off the desktop's screensaver
// (and its blanking) for a full-screen run.
void DisableSystemScreensaver(SaverInfo& info);
// At the end of a run: lets the desktop's screensaver work again and frees
// the password library if one was loaded.
void RestoreSystemScreensaver(SaverInfo& info);

// The desktop's screensaver switch. Tests replace it to observe the calls;
// by default it is SystemParametersInfoA with SPI_SETSCREENSAVEACTIVE.
using ScreensaverSwitch = void (*)(bool active);
ScreensaverSwitch SetScreensaverSwitch(ScreensaverSwitch replacement);
