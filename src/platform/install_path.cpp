/*
 * Looks up a stored string under one fixed machine-wide key and falls back to the program's own
 * directory. The short overloads supply the default registry location and running program's path
 * to the full ones.
 */
#include "platform/install_path.h"

#include "platform/program_path.h"

namespace {

constexpr const char* kProductKey = "SOFTWARE\\QuenDesign\\Velmora 1.0";

}  // namespace

std::string ReadProductRegistryString(const RegistryLocation& location, const char* valueName)
{
    char buffer[1000];
    if (RegistryQueryString(location, RegistryHive::LocalMachine, kProductKey, valueName, buffer, sizeof(buffer)) !=
        ERROR_SUCCESS) {
        // Every failed query becomes an empty string, so callers cannot tell a missing value from
        // an empty one.
        return {};
    }
    return buffer;
}

std::string ReadProductRegistryString(const char* valueName)
{
    return ReadProductRegistryString(DefaultRegistryLocation(), valueName);
}

std::string GetInstallPath(const RegistryLocation& location, const std::string& programPath)
{
    const std::string stored = ReadProductRegistryString(location, "InstallPath");
    if (!stored.empty()) {
        return stored;
    }
    return ProgramDirectoryOf(programPath);
}

std::string GetInstallPath() { return GetInstallPath(DefaultRegistryLocation(), GetProgramFilePath()); }
