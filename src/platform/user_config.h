// The user's own configuration folder for this program, where the
// per-user files live: $XDG_CONFIG_HOME/velmora, or $HOME/.config/velmora
// without it. Relative values are ignored, as the XDG rules ask.
#pragma once

#include <string>

// "" when neither variable names an absolute directory.
std::string UserConfigDirectory();
