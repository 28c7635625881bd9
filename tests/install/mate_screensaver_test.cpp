// Velmora under mate-screensaver, installed as the Debian package lays it
// out: DESTDIR=ROOT with the prefix /usr, so that the desktop entry names
// /usr/libexec/xscreensaver/velmora. mate-screensaver runs hacks only from
// its own folders, so the run happens in a private mount namespace where a
// folder of the test's own, holding a link to ROOT's program, stands over
// /usr/libexec/xscreensaver; nothing of the machine is changed. The daemon
// gets a session bus of its own and is set up as a user would in its
// preferences (one theme, "screensavers-velmora").
#include "install/install_tree.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using install_tree::RunProgram;
using install_tree::Tool;

// The PIDs of processes whose program is `program` (by /proc/PID/exe).
int CountRunning(const fs::path& program)
{
    int count = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        std::error_code error;
        const fs::path exe = fs::read_symlink(fs::path("/proc") / entry->d_name / "exe", error);
        if (!error && exe == program) {
            ++count;
        }
    }
    ::closedir(proc);
    return count;
}

// The daemon's part, run in the private mount namespace: the hack folder
// put in place, a session bus, the preferences, the daemon, then
// activation; deactivation once the test writes the file "deactivate";
// everything it started ended by PID.
const char* kSessionScript = R"SH(set -u
here=$1
mount --bind "$here/hacks" /usr/libexec/xscreensaver || { echo "mount failed"; exit 3; }
eval "$(dbus-launch --sh-syntax)"
gsettings set org.mate.screensaver mode "'single'"
gsettings set org.mate.screensaver themes "['screensavers-velmora']"
gsettings set org.mate.screensaver lock-enabled false
mate-screensaver --no-daemon > "$here/daemon.log" 2>&1 &
daemon=$!
up=0
for i in $(seq 1 200); do
  if mate-screensaver-command --query > /dev/null 2>&1; then up=1; break; fi
  sleep 0.1
done
[ $up = 1 ] || { echo "the daemon did not answer"; kill $daemon; kill $DBUS_SESSION_BUS_PID; exit 4; }
mate-screensaver-command --activate
echo activated > "$here/state"
for i in $(seq 1 1200); do
  [ -e "$here/deactivate" ] && break
  sleep 0.1
done
mate-screensaver-command --deactivate
echo deactivated > "$here/state"
for i in $(seq 1 300); do
  [ -e "$here/finish" ] && break
  sleep 0.1
done
kill $daemon
wait $daemon
kill $DBUS_SESSION_BUS_PID
)SH";

TEST(MateScreensaver, ShowsTheLakeOnActivationAndEndsItOnDeactivation)
{
    for (const char* tool : {"mate-screensaver", "mate-screensaver-command", "dbus-launch", "gsettings", "unshare"}) {
        ASSERT_FALSE(Tool(tool).empty()) << tool << " is needed (scripts/debian-packages.txt)";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a private mount namespace over /usr/libexec/xscreensaver needs root";
    }
    const fs::path dir = test_files::TempDir();
    auto env = install_tree::ScratchEnvironment(dir);
    env["DESTDIR"] = (dir / "root").string();
    std::string output;
    ASSERT_EQ(RunProgram({VELMORA_CMAKE, "--install", VELMORA_BINARY_DIR, "--prefix", "/usr"}, env, &output), 0) << output;
    env.erase("DESTDIR");
    const fs::path program = dir / "root/usr/lib/velmora/velmora";
    ASSERT_TRUE(fs::exists(program)) << output;
    ASSERT_TRUE(fs::exists(dir / "root/usr/share/applications/screensavers/velmora.desktop"));
    fs::create_directories(dir / "hacks");
    fs::create_symlink(program, dir / "hacks/velmora");

    e2e::XServer server;
    ASSERT_TRUE(server.Start(1024, 768)) << "Xvfb could not be started";
    env["DISPLAY"] = server.Display();
    // The menu of screensavers lists an entry only for the desktop it names.
    env["XDG_CURRENT_DESKTOP"] = "MATE";
    env["XDG_DATA_DIRS"] = (dir / "root/usr/share").string() + ":/usr/share";
    env["XDG_CONFIG_HOME"] = (dir / "home/.config").string();
    env["SDL_AUDIODRIVER"] = "dummy";
    const fs::path script = dir / "session.sh";
    test_files::WriteText(script, kSessionScript);
    e2e::Child session;
    ASSERT_TRUE(session.Start({Tool("unshare"), "--mount", "--propagation", "private", "sh", script.string(),
                               dir.string()},
                              env, (dir / "session.log").string()));
    // However the test ends, the script is told to end what it started.
    struct Finish {
        fs::path dir;
        e2e::Child& session;
        ~Finish()
        {
            test_files::WriteText(dir / "deactivate", "");
            test_files::WriteText(dir / "finish", "");
            if (!session.WaitExit(30000)) {
                session.Kill();
            }
        }
    } finish{dir, session};
    auto state = [&] {
        std::ifstream in(dir / "state");
        std::string word;
        in >> word;
        return word;
    };
    auto say = [&] {
        return test_files::ReadText(dir / "session.log") + test_files::ReadText(dir / "daemon.log");
    };
    ASSERT_TRUE(e2e::WaitFor(60000, [&] { return state() == "activated" || !session.Running(); })) << say();
    ASSERT_TRUE(session.Running()) << say();
    EXPECT_TRUE(e2e::WaitFor(60000, [&] { return e2e::ShowsLakeFrames(server); }))
        << "no lake on the activated screen; copies running: " << CountRunning(program) << "\n"
        << say();
    EXPECT_EQ(CountRunning(program), 1);

    test_files::WriteText(dir / "deactivate", "");
    ASSERT_TRUE(e2e::WaitFor(30000, [&] { return state() == "deactivated" || !session.Running(); })) << say();
    EXPECT_TRUE(e2e::WaitFor(15000, [&] { return CountRunning(program) == 0; }))
        << "the hack outlived the deactivation";
    EXPECT_TRUE(e2e::WaitFor(15000, [&] { return !e2e::ShowsLakeFrames(server); }))
        << "the lake is still on screen after deactivation";
}

}  // namespace
