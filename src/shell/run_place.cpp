/*
 * Splits places into the saver's own windows and host-given ones; values outside the enum count as
 * hosted.
 */
#include "shell/run_place.h"

bool IsHostedRun(RunPlace place)
{
    switch (place) {
    case RunPlace::FullScreen:
    case RunPlace::OwnWindow:
        return false;
    case RunPlace::HostWindow:
    case RunPlace::Layer:
    case RunPlace::Wallpaper:
        return true;
    }
    return true;
}
