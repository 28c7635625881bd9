// The scratch install of an end-to-end case: a folder /tmp/<prefix>-XXXXXX
// whose install/ holds copies of the build's velmora (and resources), so
// that the program finds its files beside itself, and whose run/ is a
// private runtime folder; the environment of a run kept inside it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace e2e {

enum class InstallContents { Program, ProgramAndResources };

// Whether someone other than the test's own user (the unprivileged test
// user) must enter the folder to reach the install and a home inside it.
enum class InstallAccess { Private, Searchable };

struct ScratchInstall {
    std::filesystem::path root;    // the scratch folder
    std::filesystem::path install; // root/install
};

// Makes the scratch install. Empty on success, else what is missing or
// went wrong (the build's files name the target to build); `made` holds
// whatever part was made, for RemoveScratchInstall.
std::string MakeScratchInstall(const std::string& prefix, InstallContents contents, InstallAccess access,
                               ScratchInstall* made);

// Removes the scratch folder; its install folder is made writable first,
// as a case may have taken the write right away. Nothing when none was made.
void RemoveScratchInstall(const ScratchInstall& made);

// A run whose files all stay in the scratch folder: DISPLAY, HOME (the
// folder), XDG_RUNTIME_DIR (run/, private), XDG_CONFIG_HOME (config/), SDL's
// silent sound output and the test's PATH.
std::map<std::string, std::string> ScratchEnvironment(const ScratchInstall& made, const std::string& display);

} // namespace e2e
