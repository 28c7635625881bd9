// The running program's own file, as GetModuleFileNameA with a null module
// gives it.
#pragma once

#include <string>

// The absolute path of the running executable, or "" when the system does
// not tell (no /proc).
std::string GetProgramFilePath();

// The directory part of a program path without its trailing "/": the
// program /opt/velmora/velmora gives /opt/velmora, /velmora gives "".
std::string ProgramDirectoryOf(const std::string& programPath);
