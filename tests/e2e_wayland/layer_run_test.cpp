// velmora on a headless sway: --layer overlay on every output, ending on a
// key and on pointer motion, an output that comes while it runs, the compositor
// killed; --layer background under a normal window and through an
// inherited WAYLAND_SOCKET; /s on the Wayland session.
#include "sway_session.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using e2e::Shot;
using e2e::SwayOutput;

// Runs an installed copy of velmora against a private sway session and judges it by screenshots,
// exit status and log. SetUp only builds the scratch install; each test then starts sway, then the
// saver, whose environment comes from that session, and waits in LakeOnEvery before it acts on the
// run. TearDown stops whatever the test left running.
class WaylandRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path program = fs::path(VELMORA_BINARY_DIR) / "velmora";
        ASSERT_TRUE(fs::exists(program)) << "build the velmora target first";
        // Checked up front so that a missing tool fails by its name and not later as a timeout.
        for (const char* tool : {"sway", "swaymsg", "grim", "wtype"}) {
            ASSERT_FALSE(e2e::FindProgram(tool).empty()) << tool << " is needed (scripts/debian-packages.txt)";
        }
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velmora-wayland-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The test user reaches the install and its own scratch folders.
        chmod(root_.c_str(), 0755);
        install_ = root_ / "install";
        fs::create_directories(install_);
        fs::copy_file(program, install_ / "velmora");
        fs::copy_file(fs::path(VELMORA_BINARY_DIR) / "resources", install_ / "resources");
        // Open to all, because the saver runs as another user than the one who may own this
        // directory.
        chmod(install_.c_str(), 0777);
        log_ = (root_ / "velmora.log").string();
    }

    void StartSway(int width, int height, const std::vector<std::string>& config = {})
    {
        std::string why;
        ASSERT_TRUE(sway_.Start(root_ / "session", width, height, config, &why)) << why;
    }

    std::map<std::string, std::string> SaverEnv() const
    {
        std::map<std::string, std::string> env = sway_.ClientEnv();
        env["SDL_AUDIODRIVER"] = "dummy";
        // Mesa then draws on the CPU, so the run needs no graphics hardware.
        env["LIBGL_ALWAYS_SOFTWARE"] = "1";
        // Settings land below root_, away from any real home, and go when TearDown removes it.
        env["XDG_CONFIG_HOME"] = (root_ / "session" / "home" / ".config").string();
        return env;
    }

    // An empty env stands for SaverEnv(). A given one is used whole, with nothing merged in, so a
    // caller who wants one change starts from SaverEnv() and edits that.
    void StartSaver(const std::vector<std::string>& arguments, std::map<std::string, std::string> env = {})
    {
        if (env.empty()) {
            env = SaverEnv();
        }
        std::vector<std::string> argv{(install_ / "velmora").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ASSERT_TRUE(saver_.Start(e2e::SwaySession::AsUser(argv), env, log_));
    }

    // Reads the file afresh at each call, so it can be used while the saver still writes; a file
    // that does not exist yet gives an empty string.
    std::string Log() const
    {
        std::ifstream in(log_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Waits until every output shows the lake in two shots that differ
    // (the picture animates); the last reason otherwise.
    bool LakeOnEvery(const std::vector<SwayOutput>& outputs, std::string* why, int timeoutMs = 60000)
    {
        Shot previous;
        bool havePrevious = false;
        // True from this lambda only ends the wait. Whether the lake was seen is told by *why,
        // which is empty on success alone; hence the second condition after the call.
        return e2e::WaitFor(timeoutMs, [&] {
            if (!saver_.Running()) {
                *why = "velmora ended: " + Log();
                // Stops at once instead of using up the timeout; the text just set turns the
                // result into false.
                return true;
            }
            Shot shot;
            if (!sway_.Screenshot(&shot)) {
                *why = "grim failed";
                return false;
            }
            for (const SwayOutput& o : outputs) {
                if (!e2e::ShowsLake(shot, o, why)) {
                    // Starts the pair over, so that both shots compared below show the lake on
                    // every output.
                    havePrevious = false;
                    return false;
                }
            }
            if (havePrevious) {
                for (const SwayOutput& o : outputs) {
                    if (!e2e::Differs(previous, shot, o)) {
                        *why = "output " + o.name + " did not change between two shots";
                        // The newer shot becomes the base. With outputs A and B, if only A changed
                        // from shot 1 to shot 2, both must still change from shot 2 to shot 3.
                        previous = shot;
                        return false;
                    }
                }
                // Clears a reason left by an earlier round, which would otherwise make this
                // success count as a failure.
                why->clear();
                return true;
            }
            previous = shot;
            havePrevious = true;
            return false;
        }) && why->empty();
    }

    // A snapshot of the moment: call it again after AddOutput to have the new output in the list.
    std::vector<SwayOutput> Active()
    {
        std::vector<SwayOutput> out;
        for (const SwayOutput& o : sway_.Outputs()) {
            if (o.active) {
                out.push_back(o);
            }
        }
        return out;
    }

    // The saver is stopped before its log is printed, and both processes before root_ is deleted,
    // since the session and the log lie inside it. The error_code overload keeps a failed removal
    // from throwing.
    void TearDown() override
    {
        saver_.Kill();
        if (HasFailure()) {
            std::fprintf(stderr, "velmora's output:\n%s\n", Log().c_str());
        }
        sway_.Kill();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    e2e::SwaySession sway_;
    e2e::Child saver_;
    fs::path root_;
    fs::path install_;
    std::string log_;
};

TEST_F(WaylandRun, OverlayFillsTwoOutputsOfDifferentSizesAndEndsOnAKey)
{
    StartSway(1280, 720);
    ASSERT_FALSE(sway_.AddOutput().empty());
    const std::vector<SwayOutput> outputs = Active();
    ASSERT_EQ(outputs.size(), 2u);
    // With equal sizes, a surface given the other output's size would go unnoticed.
    ASSERT_NE(outputs[0].width, outputs[1].width);
    StartSaver({"--layer", "overlay", "--fps"});
    std::string why;
    ASSERT_TRUE(LakeOnEvery(outputs, &why)) << why;
    // The screenshots cannot tell which video driver drew them; the log can.
    EXPECT_NE(Log().find("video: wayland"), std::string::npos) << Log();
    ASSERT_TRUE(sway_.PressKey());
    const auto status = saver_.WaitExit(20000);
    ASSERT_TRUE(status.has_value()) << "a key did not end the run";
    EXPECT_EQ(*status, 0) << Log();
}

TEST_F(WaylandRun, OverlayEndsOnPointerMotion)
{
    StartSway(1024, 576);
    StartSaver({"--layer", "overlay"});
    std::string why;
    ASSERT_TRUE(LakeOnEvery(Active(), &why)) << why;
    ASSERT_TRUE(sway_.MovePointer(20, 8, 6));
    const auto status = saver_.WaitExit(20000);
    ASSERT_TRUE(status.has_value()) << "moving the pointer did not end the run";
    EXPECT_EQ(*status, 0) << Log();
}

TEST_F(WaylandRun, OverlayCoversAnOutputAddedWhileItRuns)
{
    StartSway(1024, 576);
    StartSaver({"--layer", "overlay"});
    std::string why;
    ASSERT_TRUE(LakeOnEvery(Active(), &why)) << why;
    const std::string added = sway_.AddOutput();
    ASSERT_FALSE(added.empty());
    const std::vector<SwayOutput> outputs = Active();
    ASSERT_EQ(outputs.size(), 2u);
    // The shots start anew here, so the first output must still animate beside the added one.
    ASSERT_TRUE(LakeOnEvery(outputs, &why)) << "after " << added << " came: " << why;
    EXPECT_TRUE(saver_.Running());
}

TEST_F(WaylandRun, CompositorGoneEndsTheRunWithStatusOneWithinASecond)
{
    StartSway(800, 450);
    StartSaver({"--layer", "overlay"});
    std::string why;
    ASSERT_TRUE(LakeOnEvery(Active(), &why)) << why;
    // Taken before Kill so that its time counts too: 300 ms in Kill and 800 ms until the exit
    // would satisfy WaitExit(1000) but fail the 1000 ms check below.
    const auto killed = std::chrono::steady_clock::now();
    sway_.Kill();
    const auto status = saver_.WaitExit(1000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
    ASSERT_TRUE(status.has_value()) << "still running a second after the compositor went";
    EXPECT_EQ(*status, 1) << Log();
    EXPECT_LE(took.count(), 1000);
    EXPECT_NE(Log().find("velmora: the Wayland compositor went away"), std::string::npos) << Log();
}

TEST_F(WaylandRun, BackgroundLiesUnderANormalWindowAndKeepsDrawing)
{
    // Gaps leave a frame of the wallpaper around the tiled window.
    StartSway(1024, 576, {"gaps outer 60", "default_border none"});
    StartSaver({"--layer", "background"});
    std::string why;
    const std::vector<SwayOutput> outputs = Active();
    ASSERT_TRUE(LakeOnEvery(outputs, &why)) << why;
    // A normal window: the settings dialog, on Wayland.
    std::map<std::string, std::string> env = SaverEnv();
    env["GDK_BACKEND"] = "wayland";
    e2e::Child dialog;
    ASSERT_TRUE(dialog.Start(e2e::SwaySession::AsUser({(fs::path(VELMORA_BINARY_DIR) / "velmora-settings").string()}),
                             env, (root_ / "dialog.log").string()));
    const SwayOutput& o = outputs.front();
    // The window's middle is not the lake; the top gap is, and it moves.
    Shot first;
    ASSERT_TRUE(e2e::WaitFor(30000, [&] {
        if (!sway_.Screenshot(&first)) {
            return false;
        }
        // At 1024x576 this is pixel (512, 288). Red and green both above 100 are taken as the
        // light dialog and not the lake.
        const e2e::Rgb middle = first.At(o.x + o.width / 2, o.y + o.height / 2);
        return middle.r > 100 && middle.g > 100;
    })) << "the window did not appear over the wallpaper";
    // The outer gap is 60 pixels, so a strip 40 high ends 20 above the window, and a change in it
    // can only come from the wallpaper.
    const SwayOutput gap{o.name, o.x, o.y, o.width, 40, true};
    ASSERT_TRUE(e2e::WaitFor(30000, [&] {
        Shot later;
        return sway_.Screenshot(&later) && e2e::Differs(first, later, gap);
    })) << "the wallpaper around the window stopped";
    EXPECT_TRUE(saver_.Running()) << Log();
    dialog.Kill();
    // Silent unless asked, and no lock: a saver could start over it.
    ::kill(saver_.Pid(), SIGTERM);
    const auto status = saver_.WaitExit(10000);
    ASSERT_TRUE(status.has_value());
    // SIGTERM has to lead to an orderly exit with status 0.
    EXPECT_EQ(*status, 0) << Log();
}

TEST_F(WaylandRun, BackgroundStartsOnAnInheritedWaylandSocket)
{
    StartSway(1024, 576);
    // The connection the compositor side would hand down, made here.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed, so the path stays terminated after strncpy, which fills at most all but the last
    // byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (sway_.Runtime() / sway_.Socket()).string();
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    std::map<std::string, std::string> env = SaverEnv();
    // Leaves the inherited descriptor as the only way to the compositor.
    env.erase("WAYLAND_DISPLAY");
    // The variable carries the descriptor's number, which holds in the child because the socket
    // was made without SOCK_CLOEXEC and so stays open across exec.
    env["WAYLAND_SOCKET"] = std::to_string(fd);
    StartSaver({"--layer", "background"}, env);
    ::close(fd);
    std::string why;
    ASSERT_TRUE(LakeOnEvery(Active(), &why)) << why;
}

// The same checks as for the overlay, but /s is given without --layer.
TEST_F(WaylandRun, FullScreenRunOnTheWaylandSessionCoversBothOutputs)
{
    StartSway(1280, 720);
    ASSERT_FALSE(sway_.AddOutput().empty());
    const std::vector<SwayOutput> outputs = Active();
    ASSERT_EQ(outputs.size(), 2u);
    StartSaver({"/s", "--fps"});
    std::string why;
    ASSERT_TRUE(LakeOnEvery(outputs, &why)) << why;
    ASSERT_TRUE(sway_.PressKey());
    const auto status = saver_.WaitExit(20000);
    ASSERT_TRUE(status.has_value()) << "a key did not end the run";
    EXPECT_EQ(*status, 0) << Log();
}

} // namespace
