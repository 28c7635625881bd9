// The c switch: the separate settings program "settings.dat" in the
// install directory, started without waiting for it.
#pragma once

#include "platform/win_types.h"

#include <string>

// Starts installPath + "/settings.dat" with no arguments; the result is
// only informative (the entry point ignores it).
HRESULT LaunchSettingsProgram(const std::string& installPath);
