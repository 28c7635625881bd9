// What an install of Velmora holds, for the installed tree and the package.
#pragma once

#include "support/x_session.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace install_tree {

enum class Kind {
    Program,        // an executable file
    LinkToProgram,  // a relative link to lib/velmora/velmora
    LinkToSettings, // a relative link to lib/velmora/velmora-settings
    File,           // a plain file
    UsrOnlyFile,    // a plain file installed only with the prefix /usr
};

struct Entry {
    const char* path;  // below the prefix
    Kind kind;
};

// Every file an install puts down, and how it reaches the program.
inline const std::vector<Entry>& Entries()
{
    static const std::vector<Entry> entries = {
        {"lib/velmora/velmora", Kind::Program},
        {"lib/velmora/resources", Kind::File},
        {"lib/velmora/installed", Kind::File},
        {"bin/velmora", Kind::LinkToProgram},
        {"libexec/xscreensaver/velmora", Kind::LinkToProgram},
        {"libexec/xsecurelock/saver_velmora", Kind::Program},
        {"share/xscreensaver/config/velmora.xml", Kind::File},
        {"share/man/man6/velmora.6x.gz", Kind::File},
        {"share/man/man6/velmora-settings.6x.gz", Kind::File},
        {"share/doc/velmora/copyright", Kind::File},
        {"share/doc/velmora/changelog.Debian.gz", Kind::File},
        {"share/metainfo/invalid.velmora.Velmora.metainfo.xml", Kind::File},
        {"share/icons/hicolor/scalable/apps/velmora.svg", Kind::File},
        {"share/icons/hicolor/48x48/apps/velmora.png", Kind::File},
        {"share/icons/hicolor/256x256/apps/velmora.png", Kind::File},
        {"share/applications/screensavers/velmora.desktop", Kind::UsrOnlyFile},
        {"lib/velmora/velmora-settings", Kind::Program},
        {"lib/velmora/settings.dat", Kind::LinkToSettings},
        {"bin/velmora-settings", Kind::LinkToSettings},
        {"lib/velmora/thumbnails/scene1.png", Kind::File},
        {"lib/velmora/thumbnails/scene3.png", Kind::File},
        {"share/applications/velmora-settings.desktop", Kind::File},
    };
    return entries;
}

// Runs argv (argv[0] a path) with exactly env; its status, output in *output.
inline int RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               std::string* output, int timeoutMs = 60000)
{
    return e2e::RunToEnd(argv, env, timeoutMs, output);
}

// A program the tests call, found on PATH; empty when missing.
inline std::string Tool(const char* name) { return e2e::FindProgram(name); }

// The environment of a child: PATH for the tools, scratch HOME and
// XDG_RUNTIME_DIR, no display.
inline std::map<std::string, std::string> ScratchEnvironment(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_directories(dir / "runtime");
    const char* path = std::getenv("PATH");
    return {
        {"PATH", path != nullptr ? path : "/usr/bin:/bin"},
        {"HOME", (dir / "home").string()},
        {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
        {"XDG_CONFIG_HOME", (dir / "home" / ".config").string()},
    };
}

}  // namespace install_tree
