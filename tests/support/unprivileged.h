// Running a test's child as an ordinary user. The tests run as root in CI,
// where a directory the saver must not write is writable all the same and
// some programs (the XScreenSaver daemon) refuse to start; there the child
// runs as nobody/nogroup with a scratch HOME of its own. Run as anyone
// else, the child stays the current user.
//
// Use: const auto home = unprivileged::MakeScratchHome(dir / "user");
//      child.Start(unprivileged::AsTestUser({program, "/s"}), home.env);
//   or, for code of the test itself:
//      std::string said = unprivileged::RunAsTestUser(home.env, [] { return Work(); });
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace unprivileged {

struct TestUser {
    uid_t uid = 0;
    gid_t gid = 0;
    bool switched = false;  // the child changes user (the tests run as root)
};

// nobody/nogroup under root, else the current user.
TestUser CurrentTestUser();

// argv (a program path and its arguments) run through setpriv as the test
// user; argv itself when no change of user is needed.
std::vector<std::string> AsTestUser(const std::vector<std::string>& argv);

// Hands path (not what is under it) to the test user; nothing when no
// change of user is needed. False when the change fails.
bool GiveToTestUser(const std::filesystem::path& path);

struct ScratchHome {
    std::filesystem::path home;     // HOME, private to the test user
    std::filesystem::path runtime;  // XDG_RUNTIME_DIR, private to the test user
    // HOME, XDG_RUNTIME_DIR, XDG_CACHE_HOME (under HOME) and PATH, for a
    // child's environment; XDG_CONFIG_HOME is left out, so ~/.config applies.
    std::map<std::string, std::string> env;
};

// base/home and base/runtime, made empty and given to the test user. base
// and the folders above it must be searchable by that user.
ScratchHome MakeScratchHome(const std::filesystem::path& base);

// Runs work in a forked child as the test user, with exactly env as its
// environment, and returns what work returned (carried back through a
// pipe); "child failed: ..." when the child could not change user or died.
std::string RunAsTestUser(const std::map<std::string, std::string>& env, const std::function<std::string()>& work);

} // namespace unprivileged
