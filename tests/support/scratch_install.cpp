/*
 * Builds and removes a throwaway install folder and supplies the environment for running the
 * program in it. MakeScratchInstall fills `made` as it goes and reports trouble as text, so the
 * caller should pass `made` to RemoveScratchInstall even after a failure.
 */
#include "support/scratch_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

std::string MakeScratchInstall(const std::string& prefix, InstallContents contents, InstallAccess access,
                               ScratchInstall* made)
{
    *made = ScratchInstall{};
    const fs::path build(VELMORA_BINARY_DIR);
    std::vector<std::string> files{"velmora"};
    if (contents == InstallContents::ProgramAndResources) {
        files.push_back("resources");
    }
    // Checked before anything is created, so a missing build file leaves no folder behind.
    for (const std::string& file : files) {
        if (!fs::exists(build / file)) {
            return file == "velmora" ? "build the velmora target first: " + (build / file).string()
                                     : "build the default resources first";
        }
    }
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's inside pattern itself, which then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return "cannot make a folder like " + pattern;
    }
    made->root = pattern;
    made->install = made->root / "install";
    // mkdtemp makes the folder with mode 0700, which shuts out other users until this opens it for
    // reading and searching.
    if (access == InstallAccess::Searchable) {
        ::chmod(made->root.c_str(), 0755);
    }
    std::error_code error;
    fs::create_directories(made->install, error);
    fs::create_directories(made->root / "run", error);
    // The explicit mode removes whatever access the umask left to others, as a runtime folder must
    // belong to its user alone.
    if (error || ::chmod((made->root / "run").c_str(), 0700) != 0) {
        return "cannot make the folders of " + made->root.string();
    }
    for (const std::string& file : files) {
        if (!fs::copy_file(build / file, made->install / file, error)) {
            return "cannot copy " + file + " into " + made->install.string() + ": " + error.message();
        }
    }
    return {};
}

void RemoveScratchInstall(const ScratchInstall& made)
{
    // An empty root means no folder was made.
    if (made.root.empty()) {
        return;
    }
    ::chmod(made.install.c_str(), 0755);
    // The error code keeps remove_all from throwing during cleanup; a failed removal goes
    // unreported.
    std::error_code error;
    fs::remove_all(made.root, error);
}

std::map<std::string, std::string> ScratchEnvironment(const ScratchInstall& made, const std::string& display)
{
    std::map<std::string, std::string> env{
        {"DISPLAY", display},
        {"HOME", made.root.string()},
        {"XDG_RUNTIME_DIR", (made.root / "run").string()},
        {"XDG_CONFIG_HOME", (made.root / "config").string()},
        {"SDL_AUDIODRIVER", "dummy"},
    };
    // getenv returns null when PATH is unset, and a string cannot be built from null, so the key
    // is then left out.
    if (const char* path = std::getenv("PATH")) {
        env["PATH"] = path;
    }
    return env;
}

} // namespace e2e
