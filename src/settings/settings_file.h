// Which settings.xml a user's run reads and writes, and the reading and
// writing of its bytes. Every program that touches the file (the saver, the
// settings dialog) goes through ChooseSettingsFile, so they never disagree:
//   - beside the program (the install directory) when the user may write
//     that directory (a portable install, the build tree) and it is not an
//     installed copy (one with the kInstalledMarker file: `cmake --install`
//     and the package put it there, so that even root's runs keep their
//     settings in root's own folder and removing the package leaves nothing);
//   - else, when the file there exists and the user may write it, that
//     file, rewritten in place;
//   - else $XDG_CONFIG_HOME/velmora/settings.xml ($HOME/.config/velmora
//     without it), which starts as a copy of the install directory's file
//     when there is one (a system install: each user has a rotation).
//
// Use: const SettingsFileChoice file = ChooseSettingsFile(installPath);
//      std::vector<char> text;
//      if (ReadSettingsText(file, text) == XmlTextStatus::Ok) ...
//      WriteSettingsText(file, printed);
#pragma once

#include "platform/win_types.h"
#include "settings/xml_text.h"

#include <string>
#include <vector>

enum class SettingsFilePlace {
    BesideProgram,  // install directory, replaced through a temporary file
    InPlace,        // install directory's file, rewritten through itself
    PerUser,        // the user's configuration folder
    Unwritable,     // an installed copy and no folder of the user's: read only
};

// The file whose presence in the install directory marks an installed copy.
inline constexpr const char* kInstalledMarker = "installed";

struct SettingsFileChoice {
    SettingsFilePlace place = SettingsFilePlace::BesideProgram;
    std::string path;      // the file read and written
    std::string seedPath;  // read while path does not exist yet; "" for none
};

const char* SettingsFilePlaceName(SettingsFilePlace place);

// The choice for the program's install directory (as GetInstallPath gives
// it, without a trailing '/') and the user's configuration folder (as
// UserConfigDirectory gives it; "" when unknown, and then the file stays
// beside the program).
SettingsFileChoice ChooseSettingsFile(const std::string& installPath, const std::string& userConfigDirectory);
// The same with the calling user's configuration folder.
SettingsFileChoice ChooseSettingsFile(const std::string& installPath);

// The chosen file's text as ReadCappedXmlText reads it; the seed's while
// the file itself is missing.
XmlTextStatus ReadSettingsText(const SettingsFileChoice& file, std::vector<char>& text);

// Writes the whole text to the chosen file: the per-user folder is made
// first (private to the user), temporary files that an earlier killed write
// left are removed, and the file is never left half written.
HRESULT WriteSettingsText(const SettingsFileChoice& file, const std::string& text);
