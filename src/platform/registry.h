// The stand-in for the two registry keys the program reads. Each key is a
// small text file of "Name=Value" lines ('#' starts a comment line):
//   HKEY_LOCAL_MACHINE\<key>  ->  /etc/velmora/<key, "\" as "/">.conf
//   HKEY_CURRENT_USER\<key>   ->  $XDG_CONFIG_HOME/velmora/<key>.conf
//                                 ($HOME/.config without XDG_CONFIG_HOME)
// so "SOFTWARE\QuenDesign\Velmora 1.0" is the file
// /etc/velmora/SOFTWARE/QuenDesign/Velmora 1.0.conf. The files are absent by
// default, and then the callers' fallbacks apply.
#pragma once

#include "platform/file_mapping.h"  // the Win32 error codes
#include "platform/win_types.h"

#include <string>

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_MORE_DATA = 234;

enum class RegistryHive { LocalMachine, CurrentUser };

struct RegistryLocation {
    std::string machineDirectory;  // HKEY_LOCAL_MACHINE's files
    std::string userDirectory;     // HKEY_CURRENT_USER's files; "" when unknown
};

// /etc/velmora and $XDG_CONFIG_HOME/velmora (or $HOME/.config/velmora).
RegistryLocation DefaultRegistryLocation();

// The file that holds a key, or "" for a key name that could leave the
// directory (an empty, "." or ".." component).
std::string RegistryKeyFile(const RegistryLocation& location, RegistryHive hive, const char* subKey);

// RegQueryValueExA for a string value: ERROR_SUCCESS and the text (with its
// terminator) in buffer; ERROR_FILE_NOT_FOUND for a missing key or value;
// ERROR_MORE_DATA when the text does not fit bufferSize bytes.
LONG RegistryQueryString(const RegistryLocation& location, RegistryHive hive, const char* subKey,
                         const char* valueName, char* buffer, DWORD bufferSize);
