// Where the program's files are: the registry stand-in's InstallPath, else
// the directory of the running program.
#pragma once

#include "platform/registry.h"

#include <string>

// The product key's string value valueName, or "" when there is none.
std::string ReadProductRegistryString(const char* valueName);
std::string ReadProductRegistryString(const RegistryLocation& location, const char* valueName);

// The install directory, without a trailing separator in the fallback form.
std::string GetInstallPath();
// The same from a given registry location and program file path.
std::string GetInstallPath(const RegistryLocation& location, const std::string& programPath);
