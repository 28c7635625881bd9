// End-to-end runs of `velmora /s` in a private X server without a window
// manager: the program is copied into a test install directory (so that the
// install path falls back to that directory), with its own lock directory,
// and driven with xdotool as a user would.
#include "x_session.h"


#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::vector<char>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

class SaverEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path program = fs::path(VELMORA_BINARY_DIR) / "velmora";
        ASSERT_TRUE(fs::exists(program)) << "build the velmora target first: " << program;
        xdotool_ = e2e::FindProgram("xdotool");
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is needed (scripts/install-deps)";
        ASSERT_TRUE(server_.Start(1024, 768)) << "Xvfb could not be started";

        char pattern[] = "/tmp/velmora-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        install_ = root_ / "install";
        fs::create_directories(install_);
        fs::copy_file(program, install_ / "velmora");
        fs::create_directories(root_ / "run");
        chmod((root_ / "run").c_str(), 0700);
        log_ = (root_ / "velmora.log").string();

        env_["DISPLAY"] = server_.Display();
        env_["HOME"] = root_.string();
        env_["XDG_RUNTIME_DIR"] = (root_ / "run").string();
        env_["XDG_CONFIG_HOME"] = (root_ / "config").string();
        env_["SDL_AUDIODRIVER"] = "dummy";
        env_["LIBGL_ALWAYS_SOFTWARE"] = "1";
        if (const char* path = std::getenv("PATH")) {
            env_["PATH"] = path;
        }
    }

    void TearDown() override
    {
        saver_.Kill();
        if (HasFailure()) {
            std::ifstream in(log_);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!text.empty()) {
                std::printf("velmora's output:\n%s\n", text.c_str());
            }
        }
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }

    // The default install: the build's own resources archive.
    void InstallArchive()
    {
        const fs::path resources = fs::path(VELMORA_BINARY_DIR) / "resources";
        ASSERT_TRUE(fs::exists(resources)) << "build the default resources first";
        fs::copy_file(resources, install_ / "resources");
    }

    // The same files as loose files in a directory named "resources".
    void InstallLooseFiles()
    {
        const std::string vfstool = (fs::path(VELMORA_BINARY_DIR) / "vfstool").string();
        const std::string archive = (fs::path(VELMORA_BINARY_DIR) / "resources").string();
        std::string output;
        ASSERT_EQ(e2e::RunToEnd({vfstool, "extract", archive, (install_ / "resources").string()}, env_, 60000, &output),
                  0)
            << output;
    }

    bool StartSaver() { return saver_.Start({(install_ / "velmora").string(), "/s"}, env_, log_); }

    int Xdotool(const std::vector<std::string>& args, std::string* output = nullptr)
    {
        std::vector<std::string> argv{xdotool_};
        argv.insert(argv.end(), args.begin(), args.end());
        return e2e::RunToEnd(argv, env_, 20000, output);
    }

    std::string PixelText(int x, int y) const
    {
        const auto c = server_.Pixel(x, y);
        return c ? e2e::Describe(*c) : "none";
    }

    // Frames of the lake are on screen, over the whole screen: its night
    // sky is blue across the width, not the black of an empty display.
    bool ShowsFrames() const { return e2e::ShowsLakeFrames(server_); }

    void ExpectFramesSoon()
    {
        const bool shown = e2e::WaitFor(60000, [&] { return ShowsFrames() || !saver_.Running(); });
        ASSERT_TRUE(shown && saver_.Running())
            << "no frames: across the sky " << PixelText(100, 350) << ", " << PixelText(500, 350) << ", "
            << PixelText(900, 350) << (saver_.Running() ? "" : ", and the saver has ended");
    }

    void ExpectStillRunning(int forMs)
    {
        EXPECT_FALSE(saver_.WaitExit(forMs).has_value()) << "the saver ended on input that must not end it";
    }

    void ExpectEndsWithZero()
    {
        const auto status = saver_.WaitExit(15000);
        ASSERT_TRUE(status.has_value()) << "the saver did not end";
        EXPECT_EQ(*status, 0);
    }

    e2e::XServer server_;
    e2e::Child saver_;
    std::string xdotool_;
    fs::path root_;
    fs::path install_;
    std::string log_;
    std::map<std::string, std::string> env_;
};

TEST_F(SaverEndToEnd, KeyPressEndsTheRun)
{
    InstallArchive();
    ASSERT_TRUE(StartSaver());
    ExpectFramesSoon();
    // The window covers the whole screen: a full-screen run.
    std::string ids;
    ASSERT_EQ(Xdotool({"search", "--name", "^DirectX6 Application$"}, &ids), 0);
    std::string geometry;
    ASSERT_EQ(Xdotool({"getwindowgeometry", "--shell", Trim(ids).substr(0, Trim(ids).find('\n'))}, &geometry), 0);
    EXPECT_NE(geometry.find("WIDTH=1024"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=768"), std::string::npos) << geometry;

    ASSERT_EQ(Xdotool({"key", "space"}), 0);
    ExpectEndsWithZero();
}

TEST_F(SaverEndToEnd, SplashIsCentredOnTheScreenWhileTheSceneLoads)
{
    InstallArchive();
    ASSERT_TRUE(StartSaver());
    // The first picture on screen is the splash: 640 x 480 centred in the
    // 800 x 600 flip chain of the default settings, which is scaled onto the
    // 1024 x 768 screen, so (80, 60)-(720, 540) becomes (102, 77)-(922, 691).
    std::vector<e2e::Rgb> screen;
    auto lit = [](const e2e::Rgb& c) { return c.r + c.g + c.b > 0; };
    const bool shown = e2e::WaitFor(60000, [&] {
        screen = server_.Screen();
        return std::any_of(screen.begin(), screen.end(), lit) || !saver_.Running();
    });
    ASSERT_TRUE(shown && saver_.Running()) << "nothing appeared on the screen";
    int left = 1024, top = 768, right = -1, bottom = -1;
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            if (lit(screen[static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_NEAR(left, 102, 2);
    EXPECT_NEAR(top, 77, 2);
    EXPECT_NEAR(right, 921, 2);
    EXPECT_NEAR(bottom, 691, 2);
    // Inside, the picture: its middle is the lake's blue.
    const e2e::Rgb middle = screen[384 * 1024 + 512];
    EXPECT_GT(middle.b, middle.r + 8) << e2e::Describe(middle);
    ExpectFramesSoon();
    ASSERT_EQ(Xdotool({"key", "space"}), 0);
    ExpectEndsWithZero();
}

TEST_F(SaverEndToEnd, MiddleClickKeepsItRightClickEndsIt)
{
    InstallArchive();
    ASSERT_TRUE(StartSaver());
    ExpectFramesSoon();
    ASSERT_EQ(Xdotool({"click", "2"}), 0);
    ExpectStillRunning(1500);
    ASSERT_EQ(Xdotool({"click", "3"}), 0);
    ExpectEndsWithZero();
}

TEST_F(SaverEndToEnd, LeftClickEndsTheRun)
{
    InstallArchive();
    ASSERT_TRUE(StartSaver());
    ExpectFramesSoon();
    ASSERT_EQ(Xdotool({"click", "1"}), 0);
    ExpectEndsWithZero();
}

TEST_F(SaverEndToEnd, SmallMouseMoveKeepsItAJumpEndsIt)
{
    InstallArchive();
    ASSERT_EQ(Xdotool({"mousemove", "500", "400"}), 0);
    ASSERT_TRUE(StartSaver());
    ExpectFramesSoon();
    ASSERT_EQ(Xdotool({"mousemove", "503", "404"}), 0);
    ExpectStillRunning(1500);
    ASSERT_EQ(Xdotool({"mousemove", "560", "404"}), 0);
    ExpectEndsWithZero();
}

TEST_F(SaverEndToEnd, AnotherWindowTakingTheFocusEndsTheRun)
{
    InstallArchive();
    ASSERT_TRUE(StartSaver());
    ExpectFramesSoon();
    ASSERT_TRUE(server_.FocusAnotherWindow());
    ExpectEndsWithZero();
}

TEST_F(SaverEndToEnd, SecondInstanceEndsAtOnceWhileTheFirstRuns)
{
    InstallArchive();
    ASSERT_TRUE(StartSaver());
    ExpectFramesSoon();
    std::string output;
    const int second = e2e::RunToEnd({(install_ / "velmora").string(), "/s"}, env_, 10000, &output);
    EXPECT_EQ(second, 0) << output;
    EXPECT_TRUE(saver_.Running());
    EXPECT_TRUE(ShowsFrames());
    ASSERT_EQ(Xdotool({"key", "Escape"}), 0);
    ExpectEndsWithZero();
}

TEST_F(SaverEndToEnd, FileThatIsNotAnArchiveBringsUpTheMessageBox)
{
    WriteBytes(install_ / "resources", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e', '\n'});
    ASSERT_TRUE(StartSaver());
    std::string ids;
    ASSERT_EQ(Xdotool({"search", "--sync", "--name", "^Error$"}, &ids), 0) << "no message box appeared";
    const std::string box = Trim(ids).substr(0, Trim(ids).find('\n'));
    std::string title;
    ASSERT_EQ(Xdotool({"getwindowname", box}, &title), 0);
    EXPECT_EQ(Trim(title), "Error");
    // No frame loop: no saver window, and the screen never shows a frame.
    EXPECT_NE(Xdotool({"search", "--name", "^DirectX6 Application$"}), 0);
    EXPECT_FALSE(ShowsFrames());
    EXPECT_TRUE(saver_.Running()) << "the box must wait for the user";

    Xdotool({"windowfocus", "--sync", box});
    ASSERT_EQ(Xdotool({"key", "--window", box, "Return"}), 0);
    ExpectEndsWithZero();
    EXPECT_FALSE(ShowsFrames());
}

TEST_F(SaverEndToEnd, MissingArchiveRunsFromLooseFiles)
{
    // No "resources" file: a directory of that name holds the loose files.
    InstallLooseFiles();
    ASSERT_TRUE(StartSaver());
    ExpectFramesSoon();
    ASSERT_EQ(Xdotool({"key", "a"}), 0);
    ExpectEndsWithZero();
}

} // namespace
