/*
 * Resolves the executable through the /proc/self/exe link and cuts paths at their last slash.
 */
#include "platform/program_path.h"

#include <climits>
#include <unistd.h>

std::string GetProgramFilePath()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return {};
    }
    // readlink writes no terminator, so the returned length has to bound the string.
    return std::string(path, static_cast<std::size_t>(length));
}

std::string ProgramDirectoryOf(const std::string& programPath)
{
    const std::size_t slash = programPath.find_last_of('/');
    if (slash == std::string::npos) {
        return {};
    }
    return programPath.substr(0, slash);
}
