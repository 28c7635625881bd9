// End-to-end runs of `velmora /s` in a private X server without a window
// manager (saver_fixture.h), driven with xdotool as a user would.
#include "saver_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using e2e::SaverEndToEnd;
using e2e::Trim;
using e2e::WriteBytes;

// Input is sent only after ExpectFramesSoon has seen the lake on a running saver, so the zero exit
// answers the key and not a start that ended early. The other input tests keep the same order:
// resources, start, frames, input, exit.
TEST_F(SaverEndToEnd, KeyPressEndsTheRun)
{
    InstallArchive();
    ASSERT_TRUE(StartSaver());
    ExpectFramesSoon();
    // The window covers the whole screen: a full-screen run.
    std::string ids;
    ASSERT_TRUE(WaitForWindowNamed("^DirectX6 Application$", &ids));
    std::string geometry;
    // The search prints one id per line. Trim drops the last newline and substr keeps the first
    // id; with a single id, find gives npos and the whole text stays.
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
    // Any channel above zero counts as lit, so even the darkest edge pixel of the picture is
    // measured.
    auto lit = [](const e2e::Rgb& c) { return c.r + c.g + c.b > 0; };
    // The grab that ends the wait is kept in screen and measured below: a fresh one could already
    // show lake frames, which fill the whole screen. A saver that ends also stops the wait, so the
    // failure comes at once.
    const bool shown = e2e::WaitFor(60000, [&] {
        screen = server_.Screen();
        return std::any_of(screen.begin(), screen.end(), lit) || !saver_.Running();
    });
    ASSERT_TRUE(shown && saver_.Running()) << "nothing appeared on the screen";
    // The box starts inside out, so the first lit pixel sets all four edges.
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
    // The scale is 1024 / 800 = 1.28: 80 gives 102.4, 60 gives 76.8, 720 gives 921.6 and 540 gives
    // 691.2. The right and bottom values are the last lit pixels, hence 921 rather than 922. Two
    // pixels of slack cover the rounding and smoothing of the scaled edges.
    EXPECT_NEAR(left, 102, 2);
    EXPECT_NEAR(top, 77, 2);
    EXPECT_NEAR(right, 921, 2);
    EXPECT_NEAR(bottom, 691, 2);
    // Inside, the picture: its middle is the lake's blue.
    const e2e::Rgb middle = screen[384 * 1024 + 512];
    // The margin of 8 keeps a grey or nearly grey middle from passing as blue.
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
    // X numbers the buttons 1 left, 2 middle, 3 right. The middle click has to come first, as the
    // right one ends the run.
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
    // The pointer is placed before the start, so the distances below are known: (503, 404) is 5
    // pixels from here, and (560, 404) is then 57 from the last place and about 60 from the first.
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
    // Not StartSaver: saver_ must go on holding the first run for the checks below and for
    // TearDown. The same env_ gives both runs the same lock directory, which is how the second can
    // notice the first.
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
    // The box must be up before the checks below, since a missing saver window or frame proves
    // nothing while the program is still starting.
    ASSERT_TRUE(WaitForWindowNamed("^Error$", &ids)) << "no message box appeared";
    const std::string box = Trim(ids).substr(0, Trim(ids).find('\n'));
    std::string title;
    ASSERT_EQ(Xdotool({"getwindowname", box}, &title), 0);
    EXPECT_EQ(Trim(title), "Error");
    // No frame loop: no saver window, and the screen never shows a frame.
    EXPECT_NE(Xdotool({"search", "--name", "^DirectX6 Application$"}), 0);
    EXPECT_FALSE(ShowsFrames());
    EXPECT_TRUE(saver_.Running()) << "the box must wait for the user";

    // Without a window manager nothing else hands the box the focus. The status is not checked,
    // because the key below names its window and has to succeed itself.
    Xdotool({"windowfocus", "--sync", box});
    ASSERT_EQ(Xdotool({"key", "--window", box, "Return"}), 0);
    ExpectEndsWithZero();
    EXPECT_FALSE(ShowsFrames());
}

// A file that cannot be opened gives an empty string, so a search for an expected message then
// fails.
std::string ReadLog(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SaverEndToEnd, MissingBackgroundBringsUpTheMessageBoxAndNamesTheEntry)
{
    // Loose files let one entry be taken away, which the packed archive does not.
    InstallLooseFiles();
    // Every scene's: whichever the rotation shows cannot be drawn.
    for (const char* scene : {"01", "02", "03"}) {
        // remove gives false for a file that was not there, so a changed layout stops the test
        // here instead of leaving a background in place.
        ASSERT_TRUE(fs::remove(install_ / "resources" / scene / "bg.jpg"));
    }
    ASSERT_TRUE(StartSaver());
    std::string ids;
    ASSERT_TRUE(WaitForWindowNamed("^Error$", &ids)) << "no message box appeared";
    const std::string box = Trim(ids).substr(0, Trim(ids).find('\n'));
    // The saver's window went before the box came.
    EXPECT_NE(Xdotool({"search", "--name", "^DirectX6 Application$"}), 0);
    EXPECT_FALSE(ShowsFrames());
    // The program is still waiting at its box, so the message has to be in the log before the box
    // opens.
    const std::string log = ReadLog(log_);
    EXPECT_NE(log.find("/bg.jpg is missing"), std::string::npos) << log;

    Xdotool({"windowfocus", "--sync", box});
    ASSERT_EQ(Xdotool({"key", "--window", box, "Return"}), 0);
    ExpectEndsWithZero();
}

TEST_F(SaverEndToEnd, BrokenMusicIsLeftOutAndTheLakeShows)
{
    InstallLooseFiles();
    // The file is overwritten, not removed: it is found but holds no Ogg data, so it is the
    // decoding that fails.
    WriteBytes(install_ / "resources" / "music.ogg", std::vector<char>(3000, 'x'));
    ASSERT_TRUE(StartSaver());
    ExpectFramesSoon();
    // xdotool's search ends with a non-zero status when no window matches, so that is the wanted
    // result.
    EXPECT_NE(Xdotool({"search", "--name", "^Error$"}), 0) << "a message box came up";
    const std::string log = ReadLog(log_);
    EXPECT_NE(log.find("music.ogg is not a sound that can be played"), std::string::npos) << log;
    ASSERT_EQ(Xdotool({"key", "a"}), 0);
    ExpectEndsWithZero();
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

TEST_F(SaverEndToEnd, WithoutASoundCardOneLineSaysTheRunIsSilent)
{
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    // ALSA writes "no soundcards" in this list when it has none. A list that cannot be opened also
    // lets the test go on.
    if (cards && std::getline(cards, first) && first.find("no soundcards") == std::string::npos) {
        GTEST_SKIP() << "this machine has a sound card: " << first;
    }
    InstallArchive();
    // SDL's ALSA driver, as a desktop without a sound server would use it.
    env_["SDL_AUDIODRIVER"] = "alsa";
    ASSERT_TRUE(StartSaver());
    ExpectFramesSoon();
    ASSERT_EQ(Xdotool({"key", "a"}), 0);
    ExpectEndsWithZero();
    // Read after the exit, so the absence of ALSA's own messages is checked over the whole run.
    const std::string log = ReadLog(log_);
    EXPECT_EQ(log.find("ALSA lib"), std::string::npos) << log;
    EXPECT_NE(log.find("no sound device could be opened"), std::string::npos) << log;
    EXPECT_NE(log.find("the run is silent"), std::string::npos) << log;
}

} // namespace
