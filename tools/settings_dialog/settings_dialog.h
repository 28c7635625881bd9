// The settings window: GTK 3 widgets bound to a SettingsModel, which alone
// reads and writes settings.xml. OK saves the choices, Cancel and Escape
// write nothing, Preview runs velmora with the choices not saved yet.
#pragma once

#include "settings/settings_file.h"

#include <string>

struct DialogSetup {
    SettingsFileChoice file;   // the settings.xml the saver also uses
    std::string velmoraPath;   // the saver, for the preview
    std::string thumbnailDir;  // scene1.png ... scene3.png, made by the build
};

// Shows the window until OK, Cancel or Escape; the program's exit status.
int RunSettingsDialog(const DialogSetup& setup);
