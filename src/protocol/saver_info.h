// The screensaver's run mode and state, and the command-line grammar of
// the screensaver protocol (/s, /p N, /c, /a, /t, /m).
#pragma once

#include "platform/win_types.h"

#include <cstdint>

enum class SaverMode : std::int32_t {
    Configure = 0,       // c: start the settings program
    Preview = 1,         // p: the still picture in the given parent window
    Run = 2,             // s, any other letter, or no switch: full screen
    SwitchT = 3,         // t: nothing
    ChangePassword = 4,  // a: nothing in the entry point
    SwitchM = 5,         // m: nothing
};

// VerifyScreenSavePwd's shape: true when the user may end the run.
using VerifyScreenSavePwdProc = BOOL (*)(HWND owner);

// All fields are zero after construction.
struct SaverInfo {
    bool screensaverDisabled = false;
    // The number after the switch: parent for p (an X11 window id), owner for a and c.
    DWORD windowArgument = 0;
    HWND passwordOwner = nullptr;  // never set
    void* module = nullptr;        // the program's own module
    BOOL isWindows9x = FALSE;
    void* passwordLibrary = nullptr;
    VerifyScreenSavePwdProc verifyPassword = nullptr;
    BOOL verifying = FALSE;
    SaverMode mode = SaverMode::Configure;
    DWORD reserved = 0;
};

// Parses the whole command line (program name first), sets
// info.windowArgument and returns the mode; a null line counts as empty.
SaverMode ParseCommandLine(const char* commandLine, SaverInfo& info);

// The process's command line as the screensaver protocol sees it (set by
// main from argv once the front end's own options are taken off).
const char* GetCommandLineA();
void SetCommandLineA(const char* commandLine);
