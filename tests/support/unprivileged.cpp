/*
 * Picks the account a test's child runs under and makes the change in one of two ways.
 * CurrentTestUser decides from the effective uid, and the other functions ask it again, so that a
 * command line, a scratch directory and a forked child agree on uid and gid. A separate program is
 * wrapped in a setpriv command line, while code of the test itself runs in a fork that gives up
 * its ids and sends its result back as text through a pipe. Without root, no ids or owners change.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace unprivileged {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::string SetprivPath()
{
    for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (::access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return "setpriv";
}

// A pipe may take only part of the text, so done advances by what each write accepted. An empty
// text writes nothing and succeeds.
bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

TestUser CurrentTestUser()
{
    TestUser user;
    if (::geteuid() != 0) {
        user.uid = ::geteuid();
        user.gid = ::getegid();
        return user;
    }
    user.switched = true;
    const passwd* nobody = ::getpwnam("nobody");
    user.uid = nobody != nullptr ? nobody->pw_uid : kNobody;
    const group* nogroup = ::getgrnam("nogroup");
    // The group falls back in steps: nogroup, then the primary group of nobody, then the fixed
    // number.
    user.gid = nogroup != nullptr ? nogroup->gr_gid : (nobody != nullptr ? nobody->pw_gid : kNogroup);
    return user;
}

std::vector<std::string> AsTestUser(const std::vector<std::string>& argv)
{
    const TestUser user = CurrentTestUser();
    if (!user.switched) {
        return argv;
    }
    // The "--" ends setpriv's own options, so that arguments of the wrapped program that look like
    // options reach it untouched.
    std::vector<std::string> out = {SetprivPath(), "--reuid=" + std::to_string(user.uid),
                                    "--regid=" + std::to_string(user.gid), "--clear-groups", "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

bool GiveToTestUser(const std::filesystem::path& path)
{
    const TestUser user = CurrentTestUser();
    return !user.switched || ::lchown(path.c_str(), user.uid, user.gid) == 0;
}

ScratchHome MakeScratchHome(const std::filesystem::path& base)
{
    namespace fs = std::filesystem;
    ScratchHome scratch;
    scratch.home = base / "home";
    scratch.runtime = base / "runtime";
    for (const fs::path& dir : {scratch.home, scratch.runtime}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Replacing the mode gives 0700 whatever the umask made of the new directory.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
        GiveToTestUser(dir);
    }
    const char* path = std::getenv("PATH");
    scratch.env = {{"HOME", scratch.home.string()},
                   {"XDG_RUNTIME_DIR", scratch.runtime.string()},
                   {"XDG_CACHE_HOME", (scratch.home / ".cache").string()},
                   {"PATH", path != nullptr ? path : "/usr/bin:/bin"}};
    return scratch;
}

std::string RunAsTestUser(const std::map<std::string, std::string>& env, const std::function<std::string()>& work)
{
    const TestUser user = CurrentTestUser();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "child failed: no pipe";
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return "child failed: no fork";
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        // The uid goes last: once it is no longer root, the process may not change its groups or
        // gid. Setting the real, effective and saved ids together leaves no way back to root.
        if (user.switched && (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
                              ::setresuid(user.uid, user.uid, user.uid) != 0)) {
            WriteAll(pipeFds[1], "child failed: cannot become the test user");
            ::_exit(1);
        }
        ::clearenv();
        for (const auto& [name, value] : env) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::string said;
        try {
            said = work();
        } catch (const std::exception& e) {
            said = std::string("child failed: ") + e.what();
        }
        WriteAll(pipeFds[1], said);
        // No exit handlers or destructors of the parent's copy of the test run.
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    // Read to the end before waiting: a child with more text than the pipe holds blocks until
    // someone reads. End of file comes only when no write end is open, hence the parent closed its
    // own copy first.
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        return "child failed: died by signal " + std::to_string(WTERMSIG(status));
    }
    return out;
}

} // namespace unprivileged
