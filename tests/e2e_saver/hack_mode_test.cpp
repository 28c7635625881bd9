// End-to-end runs of velmora as a screensaver hack: drawing into a window
// that another program made (--window-id, or --root with the host's
// XSCREENSAVER_WINDOW), as XScreenSaver, its settings dialog's preview and
// xsecurelock run it. The test plays the host: it makes the window, resizes
// it and destroys it.
#include "support/scratch_install.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Hex(unsigned long id)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%lx", id);
    return text;
}

class HackEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Start(1024, 768)) << "Xvfb could not be started";
        const std::string problem = e2e::MakeScratchInstall("velmora-hack", e2e::InstallContents::ProgramAndResources,
                                                            e2e::InstallAccess::Private, &made_);
        ASSERT_TRUE(problem.empty()) << problem;
        root_ = made_.root;
        install_ = made_.install;
        env_ = e2e::ScratchEnvironment(made_, server_.Display());
    }

    void TearDown() override
    {
        for (std::size_t i = 0; i < copies_.size(); ++i) {
            copies_[i]->Kill();
            if (HasFailure()) {
                std::ifstream in(Log(i));
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                std::printf("velmora copy %zu said:\n%s\n", i, text.c_str());
            }
        }
        e2e::RemoveScratchInstall(made_);
    }

    std::string Log(std::size_t copy) const { return (root_ / ("velmora" + std::to_string(copy) + ".log")).string(); }

    e2e::Child& Start(const std::vector<std::string>& arguments, std::map<std::string, std::string> extraEnv = {})
    {
        std::vector<std::string> argv{(install_ / "velmora").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::map<std::string, std::string> env = env_;
        for (const auto& [name, value] : extraEnv) {
            env[name] = value;
        }
        copies_.push_back(std::make_unique<e2e::Child>());
        EXPECT_TRUE(copies_.back()->Start(argv, env, Log(copies_.size() - 1)));
        return *copies_.back();
    }

    // Waits for the lake to fill the region; the reason of the last look
    // otherwise. A copy at idle priority loads for a long while on a machine
    // whose every core is busy (the splash alone shows until then), so the
    // wait is long; a working run passes within seconds.
    ::testing::AssertionResult LakeFills(const e2e::Region& region, int timeoutMs = 90000)
    {
        std::string why;
        if (e2e::WaitFor(timeoutMs, [&] { return e2e::ShowsLakeFramesIn(server_, region, &why); })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << why;
    }

    e2e::XServer server_;
    e2e::ScratchInstall made_;
    fs::path root_;
    fs::path install_;
    std::map<std::string, std::string> env_;
    std::vector<std::unique_ptr<e2e::Child>> copies_;
};

TEST_F(HackEndToEnd, WindowIdFillsTheHostWindowFollowsItsSizeAndEndsWithIt)
{
    const unsigned long host = server_.CreateHostWindow(0, 0, 0, 640, 360);
    ASSERT_NE(host, 0ul);
    e2e::Child& saver = Start({"--window-id", Hex(host)});
    EXPECT_TRUE(LakeFills({0, 0, 0, 640, 360}));
    // Square now: a back buffer that kept 16:9 would show bars above and below.
    ASSERT_TRUE(server_.ResizeWindow(host, 400, 400));
    EXPECT_TRUE(LakeFills({0, 0, 0, 400, 400}));
    EXPECT_TRUE(saver.Running()) << "one steady process";
    ASSERT_TRUE(server_.DestroyWindow(host));
    EXPECT_EQ(saver.WaitExit(10000), std::optional<int>(0)) << "the end of its window ends the run";
}

TEST_F(HackEndToEnd, RootDrawsIntoTheHostsWindowOnlyAndEndsOnTerm)
{
    const unsigned long host = server_.CreateHostWindow(0, 100, 50, 800, 450);
    ASSERT_NE(host, 0ul);
    // XScreenSaver passes the id in decimal; the single-hyphen spelling is
    // the one its users write in ~/.xscreensaver.
    e2e::Child& saver = Start({"-root"}, {{"XSCREENSAVER_WINDOW", std::to_string(host)}});
    EXPECT_TRUE(LakeFills({0, 100, 50, 800, 450}));
    const auto outside = server_.Pixel(950, 700);
    ASSERT_TRUE(outside.has_value());
    EXPECT_TRUE(e2e::Near(*outside, e2e::Rgb{0, 0, 0}, 0)) << "drew outside its window: " << e2e::Describe(*outside);

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(saver.Pid(), SIGTERM), 0);
    const std::optional<int> status = saver.WaitExit(10000);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_EQ(status, std::optional<int>(0)) << "a saver ended by its host ends with 0";
    std::printf("hack_sigterm_exit_ms: %lld\n", static_cast<long long>(tookMs));
}

TEST_F(HackEndToEnd, TheXsecurelockSaverDrawsIntoTheWindowItIsGiven)
{
    // saver_velmora as the install makes it, naming this test's program.
    std::ifstream in(fs::path(VELMORA_SOURCE_DIR) / "packaging" / "saver_velmora.in");
    ASSERT_TRUE(in) << "packaging/saver_velmora.in is missing";
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string placeholder = "@VELMORA_SAVER_PROGRAM@";
    ASSERT_NE(script.find(placeholder), std::string::npos);
    script.replace(script.find(placeholder), placeholder.size(), (install_ / "velmora").string());
    const fs::path saver = root_ / "saver_velmora";
    std::ofstream(saver) << script;
    fs::permissions(saver, fs::perms::owner_all);

    const unsigned long host = server_.CreateHostWindow(0, 64, 48, 896, 672);
    ASSERT_NE(host, 0ul);
    std::map<std::string, std::string> env = env_;
    env["XSCREENSAVER_WINDOW"] = std::to_string(host);
    copies_.push_back(std::make_unique<e2e::Child>());
    e2e::Child& child = *copies_.back();
    ASSERT_TRUE(child.Start({saver.string()}, env, Log(copies_.size() - 1)));
    EXPECT_TRUE(LakeFills({0, 64, 48, 896, 672}));
    // xsecurelock ends its saver with SIGTERM when the screen unlocks.
    ASSERT_EQ(kill(child.Pid(), SIGTERM), 0);
    EXPECT_EQ(child.WaitExit(10000), std::optional<int>(0));
}

TEST_F(HackEndToEnd, CopiesInWindowsOfTheirOwnRunSideBySide)
{
    // One copy per screen is normal for a host: the full-screen run's
    // single-instance lock must not stop the second (same user, same
    // XDG_RUNTIME_DIR).
    const unsigned long left = server_.CreateHostWindow(0, 0, 0, 480, 270);
    const unsigned long right = server_.CreateHostWindow(0, 520, 300, 480, 270);
    ASSERT_NE(left, 0ul);
    ASSERT_NE(right, 0ul);
    e2e::Child& first = Start({"--window-id", std::to_string(left), "--no-sound", "--no-music"});
    e2e::Child& second = Start({"-window-id", Hex(right), "--no-sound", "--no-music"});
    EXPECT_TRUE(LakeFills({0, 0, 0, 480, 270}));
    EXPECT_TRUE(LakeFills({0, 520, 300, 480, 270}));
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(second.Running());
}

// The loudest sample after the WAV header of a capture file as written so
// far; -1 when there is no such file.
int Loudest(const fs::path& wav)
{
    std::ifstream in(wav, std::ios::binary);
    if (!in) {
        return -1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int loudest = 0;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    return loudest;
}

// SDL's disk output: a sound device that writes what it plays to a file,
// so that a test hears which copy holds the sound card.
std::map<std::string, std::string> DiskDevice(const fs::path& file)
{
    return {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.string()}};
}

TEST_F(HackEndToEnd, OfTwoCopiesOneSoundsAndTheOtherTakesOverWhenItEnds)
{
    const unsigned long left = server_.CreateHostWindow(0, 0, 0, 480, 270);
    const unsigned long right = server_.CreateHostWindow(0, 520, 300, 480, 270);
    ASSERT_NE(left, 0ul);
    ASSERT_NE(right, 0ul);
    const fs::path first = root_ / "first.raw";
    const fs::path second = root_ / "second.raw";
    // Sound chosen for a host's run, which is silent by default.
    e2e::Child& sounding = Start({"--window-id", Hex(left), "--hosted-sound"}, DiskDevice(first));
    EXPECT_TRUE(LakeFills({0, 0, 0, 480, 270}));
    // The ambient loops fade in over three seconds.
    EXPECT_TRUE(e2e::WaitFor(15000, [&] { return Loudest(first) > 200; })) << "the first copy is silent";
    e2e::Child& silent = Start({"--window-id", Hex(right), "--sound"}, DiskDevice(second));
    EXPECT_TRUE(LakeFills({0, 520, 300, 480, 270}));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(Loudest(second), -1) << "the second copy opened its device while the first sounds";
    EXPECT_TRUE(silent.Running());

    // A capture is no device: it is written while another copy sounds.
    const fs::path captured = root_ / "captured.wav";
    e2e::Child& capturing = Start({"--window", "--capture-sound", captured.string()});
    EXPECT_TRUE(e2e::WaitFor(60000, [&] { return Loudest(captured) > 200; }))
        << "the capture waits for the sound lock";
    ASSERT_EQ(kill(capturing.Pid(), SIGTERM), 0);
    EXPECT_EQ(capturing.WaitExit(10000), std::optional<int>(0));
    EXPECT_EQ(Loudest(second), -1) << "the second copy took the sound over from a capture";

    ASSERT_EQ(kill(sounding.Pid(), SIGTERM), 0);
    EXPECT_EQ(sounding.WaitExit(10000), std::optional<int>(0));
    EXPECT_TRUE(e2e::WaitFor(15000, [&] { return Loudest(second) > 200; })) << "nobody took the sound over";
    EXPECT_TRUE(silent.Running());
}

// A damaged install in a host's window: a box of ours would be hidden by
// the host's window, so the message is said on standard error and drawn
// into that window, which keeps it until the host ends the run.
TEST_F(HackEndToEnd, ADamagedInstallSaysSoInTheHostsWindow)
{
    const char* kMessage = "ScreenSaver resource file is corrupted. Please reinstall";
    {
        std::ofstream damaged(install_ / "resources", std::ios::binary | std::ios::trunc);
        damaged << "not an archive";
    }
    const struct {
        std::vector<std::string> arguments;
        bool root;
    } cases[] = {{{"--window-id", ""}, false}, {{"--root"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root ? "--root" : "--window-id");
        const unsigned long host = server_.CreateHostWindow(0, 0, 0, 640, 360);
        ASSERT_NE(host, 0ul);
        std::vector<std::string> arguments = c.arguments;
        std::map<std::string, std::string> env;
        if (c.root) {
            env["XSCREENSAVER_WINDOW"] = Hex(host);
        } else {
            arguments[1] = Hex(host);
        }
        e2e::Child& saver = Start(arguments, env);
        const std::string log = Log(copies_.size() - 1);
        auto said = [&] {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find(kMessage) != std::string::npos;
        };
        // Light lettering on the dark window, and nothing else lit.
        auto lettered = [&] {
            int light = 0;
            for (const e2e::Rgb& p : server_.Rectangle(0, 0, 0, 640, 360)) {
                light += p.r > 150 && p.g > 150 && p.b > 150 ? 1 : 0;
            }
            return light > 500 && light < 640 * 360 / 10;
        };
        EXPECT_TRUE(e2e::WaitFor(60000, said)) << "standard error does not say it";
        EXPECT_TRUE(e2e::WaitFor(20000, lettered)) << "the message is not drawn into the host's window";
        // The host's window is the one the user sees: the message stays
        // there until the host ends the run.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(saver.Running());
        EXPECT_EQ(e2e::RunToEnd({e2e::FindProgram("xdotool"), "search", "--name", "^Error$"}, env_, 20000), 1)
            << "a box of our own was opened behind the host's window";
        ASSERT_EQ(kill(saver.Pid(), SIGTERM), 0);
        EXPECT_EQ(saver.WaitExit(10000), std::optional<int>(0));
        ASSERT_TRUE(server_.DestroyWindow(host));
    }
}

TEST_F(HackEndToEnd, WindowsThatCannotBeUsedSayWhy)
{
    const struct {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> env;
        const char* said;
    } cases[] = {
        {{"--window-id", "0x3ffffe0"}, {}, "no X11 window 0x3ffffe0"},
        {{"--root"}, {{"XSCREENSAVER_WINDOW", "0x3ffffe0"}}, "no X11 window 0x3ffffe0"},
        // The window id wins over --root (the settings dialog's preview).
        {{"-root", "-window-id", "0x3ffffe0"}, {}, "no X11 window 0x3ffffe0"},
        {{"--root"}, {{"XSCREENSAVER_WINDOW", "screen"}}, "XSCREENSAVER_WINDOW is not a window id"},
    };
    for (const auto& c : cases) {
        e2e::Child& saver = Start(c.arguments, c.env);
        EXPECT_EQ(saver.WaitExit(20000), std::optional<int>(1)) << c.said;
        std::ifstream in(Log(copies_.size() - 1));
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
    }
}

// The frame rates a copy reported on standard error ("velmora: 20.0 fps  ...").
std::vector<double> ReportedRates(const std::string& log)
{
    std::ifstream in(log);
    std::vector<double> rates;
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(" fps");
        if (line.rfind("velmora: ", 0) == 0 && at != std::string::npos) {
            rates.push_back(std::strtod(line.c_str() + 9, nullptr));
        }
    }
    return rates;
}

// Pixels of a rectangle nearly white and exactly black.
struct CornerCount {
    int white = 0;
    int black = 0;
};
CornerCount CountCorner(const e2e::XServer& server, int x, int y, int width, int height)
{
    CornerCount count;
    for (const e2e::Rgb& c : server.Rectangle(0, x, y, width, height)) {
        count.white += c.r >= 235 && c.g >= 235 && c.b >= 235 ? 1 : 0;
        count.black += c.r == 0 && c.g == 0 && c.b == 0 ? 1 : 0;
    }
    return count;
}

TEST_F(HackEndToEnd, FpsDrawsTheFrameRateInTheBottomLeftCorner)
{
    // Two copies of the same scene side by side, one with -fps: its corner
    // holds a black box with white letters, the other's the lake.
    const unsigned long plain = server_.CreateHostWindow(0, 0, 0, 480, 270);
    const unsigned long shown = server_.CreateHostWindow(0, 520, 0, 480, 270);
    ASSERT_NE(plain, 0ul);
    ASSERT_NE(shown, 0ul);
    Start({"--window-id", Hex(plain), "--scene", "1"});
    Start({"-window-id", Hex(shown), "--scene", "1", "-fps"});
    ASSERT_TRUE(LakeFills({0, 0, 0, 480, 270}));
    ASSERT_TRUE(LakeFills({0, 520, 0, 480, 270}));
    // The corner: the text's box is 13 pixels high at this size.
    CornerCount withText;
    const bool drawn = e2e::WaitFor(30000, [&] {
        withText = CountCorner(server_, 520, 270 - 14, 120, 14);
        return withText.white >= 60 && withText.black >= 300;
    });
    EXPECT_TRUE(drawn) << "the -fps corner: " << withText.white << " white, " << withText.black << " black pixels";
    const CornerCount without = CountCorner(server_, 0, 270 - 14, 120, 14);
    EXPECT_LT(without.white, 10) << "the plain copy's corner";
    // The same figures on standard error, with the renderer's size.
    std::ifstream in(Log(1));
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find(" fps  480x270"), std::string::npos) << said;
}

TEST_F(HackEndToEnd, DelayLimitsTheFrameRate)
{
    const unsigned long slow = server_.CreateHostWindow(0, 0, 0, 320, 180);
    const unsigned long fast = server_.CreateHostWindow(0, 400, 0, 320, 180);
    ASSERT_NE(slow, 0ul);
    ASSERT_NE(fast, 0ul);
    // -delay 50000 is 20 frames a second; 20000 is 50, over the default 30
    // of a software renderer, so that the cap is seen to be the option's.
    Start({"-window-id", Hex(slow), "-delay", "50000", "--fps"});
    Start({"-window-id", Hex(fast), "-delay", "20000", "--fps"});
    ASSERT_TRUE(LakeFills({0, 0, 0, 320, 180}));
    ASSERT_TRUE(LakeFills({0, 400, 0, 320, 180}));
    EXPECT_TRUE(e2e::WaitFor(60000, [&] {
        const std::vector<double> rates = ReportedRates(Log(1));
        return std::any_of(rates.begin(), rates.end(), [](double r) { return r > 22.0; });
    })) << "the copy with -delay 20000 never went over 22 frames a second";
    EXPECT_TRUE(e2e::WaitFor(30000, [&] { return ReportedRates(Log(0)).size() >= 4; }));
    // One second's count can hold a frame that was due at the end of the
    // second before, so a single reading may pass 20 a little; their mean
    // may not, and none comes near the 30 of a run without the option.
    const std::vector<double> rates = ReportedRates(Log(0));
    double sum = 0.0;
    for (std::size_t i = 1; i < rates.size(); ++i) {
        EXPECT_LE(rates[i], 22.0) << "second " << i << " with -delay 50000";
        sum += rates[i];
    }
    ASSERT_GE(rates.size(), 2u);
    EXPECT_LE(sum / static_cast<double>(rates.size() - 1), 20.5) << "the mean with -delay 50000";
}

TEST_F(HackEndToEnd, EveryOptionAHostPassesStartsARun)
{
    // DISPLAY names no server: -display alone brings the copy to this one.
    const std::vector<std::vector<std::string>> options = {
        {"-display", server_.Display()}, {"-visual", "default"}, {"-install"}, {"-mono"},
        {"-no-fps"},                     {"-delay", "10000"},    {"-fps"},
    };
    std::vector<e2e::Region> regions;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const int x = static_cast<int>(i % 4) * 256;
        const int y = static_cast<int>(i / 4) * 200;
        const unsigned long host = server_.CreateHostWindow(0, x, y, 240, 160);
        ASSERT_NE(host, 0ul);
        std::vector<std::string> arguments = {"-root"};
        arguments.insert(arguments.end(), options[i].begin(), options[i].end());
        std::map<std::string, std::string> env = {{"XSCREENSAVER_WINDOW", std::to_string(host)}};
        if (i == 0) {
            env["DISPLAY"] = ":999";
        }
        Start(arguments, env);
        regions.push_back({0, x, y, 240, 160});
    }
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_TRUE(LakeFills(regions[i])) << options[i][0];
        EXPECT_TRUE(copies_[i]->Running()) << options[i][0];
    }
}

} // namespace
