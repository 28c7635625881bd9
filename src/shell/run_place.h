// Where a run draws, and the one rule that follows from it for sound: a
// run that draws for a host (a screensaver daemon's window, a lock screen,
// a desktop layer or wallpaper) is silent unless the user asked for sound,
// since a blanked or locked screen is expected to be quiet.
#pragma once

enum class RunPlace {
    FullScreen,  // /s: the saver's own full-screen window
    OwnWindow,   // --window: a normal window of its own
    HostWindow,  // --root, --window-id: a window another program gives
    Layer,       // a Wayland layer surface of the desktop
    Wallpaper,   // behind the desktop's windows
};

// True where the run is another program's picture (the host decides when
// it starts and ends): such a run is silent unless the user consents.
bool IsHostedRun(RunPlace place);
