// The s switch (or none): the full-screen run.
#pragma once

#include "shell/saver_info.h"

#include <string>

// Takes the single-instance lock, opens the resources and runs the saver
// until it ends; returns the process's exit status (0).
int RunSaverMode(SaverInfo& info, const std::string& installPath);
