#include "platform/process.h"

#include "platform/file_mapping.h"

#include <cerrno>
#include <spawn.h>

extern char** environ;

HRESULT StartProgram(const char* path, pid_t* childOut)
{
    if (path == nullptr || *path == '\0') {
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    }
    char* const argv[] = {const_cast<char*>(path), nullptr};
    pid_t child = 0;
    // posix_spawn, not posix_spawnp: the path is taken as it is, never
    // searched for in PATH.
    const int error = ::posix_spawn(&child, path, nullptr, nullptr, argv, environ);
    if (error != 0) {
        return HRESULT_FROM_WIN32(Win32ErrorFromErrno(error));
    }
    if (childOut != nullptr) {
        *childOut = child;
    }
    return S_OK;
}
