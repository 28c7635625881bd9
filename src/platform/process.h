// Starting another program, as CreateProcessA does for the settings
// program: the path is run directly (no shell, so no character in it has
// any meaning but its own), without arguments, with the caller's
// environment and working directory; the caller does not wait.
#pragma once

#include "platform/win_types.h"

#include <sys/types.h>

// 0 and the child's id, or the failure as an HRESULT (a missing or
// non-executable program fails here). Descriptors opened close-on-exec
// are not inherited.
HRESULT StartProgram(const char* path, pid_t* childOut = nullptr);
