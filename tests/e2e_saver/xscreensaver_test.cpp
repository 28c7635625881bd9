// Velmora under the real XScreenSaver daemon, as a user sets it up: a
// scratch HOME whose ~/.xscreensaver lists velmora with --root, the daemon
// run as an ordinary user (it refuses root), blanking and unblanking asked
// for with xscreensaver-command. The daemon gives each X screen a window of
// its own and runs one copy per screen.
#include "support/scratch_install.h"
#include "platform/png_file.h"
#include "support/unprivileged.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class XScreenSaverEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        daemon_ = e2e::FindProgram("xscreensaver");
        command_ = e2e::FindProgram("xscreensaver-command");
        ASSERT_FALSE(daemon_.empty()) << "xscreensaver is needed (scripts/debian-packages.txt)";
        ASSERT_FALSE(command_.empty()) << "xscreensaver-command is needed";
        // Searchable by the test user, who reads the install and owns HOME.
        const std::string problem = e2e::MakeScratchInstall("velmora-xss", e2e::InstallContents::ProgramAndResources,
                                                            e2e::InstallAccess::Searchable, &made_);
        ASSERT_TRUE(problem.empty()) << problem;
        root_ = made_.root;
        install_ = made_.install;
        home_ = unprivileged::MakeScratchHome(root_ / "user");
    }

    void TearDown() override
    {
        if (HasFailure()) {
            std::ifstream in(log_);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::printf("xscreensaver and velmora said:\n%s\n", text.c_str());
        }
        daemon.Kill();
        e2e::RemoveScratchInstall(made_);
    }

    // Starts the daemon on the server with velmora as its one hack.
    bool StartDaemon(const e2e::XServer& server)
    {
        return StartDaemonWith(server, {(install_ / "velmora").string() + " --root --no-music"});
    }

    // The same with these commands as its programs, the first selected.
    bool StartDaemonWith(const e2e::XServer& server, const std::vector<std::string>& programs)
    {
        {
            std::ofstream config(home_.home / ".xscreensaver");
            config << "timeout:\t0:30:00\n"
                      "lock:\t\tFalse\n"
                      "fade:\t\tFalse\n"
                      "unfade:\t\tFalse\n"
                      "splash:\t\tFalse\n"
                      "mode:\t\tone\n"
                      "selected:\t0\n"
                      "programs:\t";
            for (const std::string& program : programs) {
                config << program << "\\n\\\n";
            }
            config << "\n";
        }
        if (!unprivileged::GiveToTestUser(home_.home / ".xscreensaver")) {
            return false;
        }
        env_ = home_.env;
        env_["DISPLAY"] = server.Display();
        env_["SDL_AUDIODRIVER"] = "dummy";
        log_ = (root_ / "xscreensaver.log").string();
        if (!daemon.Start(unprivileged::AsTestUser({daemon_, "-no-splash", "-verbose"}), env_, log_)) {
            return false;
        }
        // Up once it answers its command program.
        return e2e::WaitFor(20000, [&] { return Command("-time") == 0; });
    }

    int Command(const std::string& what, const std::string& value = "")
    {
        std::vector<std::string> argv{command_, what};
        if (!value.empty()) {
            argv.push_back(value);
        }
        return e2e::RunToEnd(argv, env_, 10000);
    }

    // Process ids of the copies of our velmora that run now.
    std::set<pid_t> Copies() const
    {
        std::set<pid_t> found;
        const std::string exe = fs::canonical(install_ / "velmora").string();
        DIR* proc = opendir("/proc");
        if (proc == nullptr) {
            return found;
        }
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0) {
                continue;
            }
            std::error_code error;
            const fs::path target = fs::read_symlink(fs::path("/proc") / entry->d_name / "exe", error);
            if (!error && target == exe) {
                found.insert(pid);
            }
        }
        closedir(proc);
        return found;
    }

    // What the running copies are doing, for a failure's message: their
    // state, their parent, and the signals waiting for them.
    std::string States() const
    {
        std::string text;
        for (pid_t pid : Copies()) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            text += std::to_string(pid);
            for (std::string line; std::getline(status, line);) {
                for (const char* key : {"State:", "PPid:", "SigPnd:", "ShdPnd:", "SigCgt:"}) {
                    if (line.rfind(key, 0) == 0) {
                        text += " " + line;
                    }
                }
            }
            text += "; ";
        }
        return text;
    }

    // Unblanks and waits for every copy to end. The daemon is asked again
    // if the copies are still there after a while, so that a request it
    // let pass on a busy machine is told apart from copies that outlive
    // the end they were given.
    ::testing::AssertionResult UnblankEndsEveryCopy()
    {
        if (Command("-deactivate") != 0) {
            return ::testing::AssertionFailure() << "xscreensaver-command -deactivate failed";
        }
        // At idle priority on a machine as busy as a CI runner's, a copy
        // may take a while to be scheduled for its end.
        if (e2e::WaitFor(10000, [&] { return Copies().empty(); })) {
            return ::testing::AssertionSuccess();
        }
        const std::string before = States();
        std::printf("copies still running ten seconds after the unblank, asking again: %s\n", before.c_str());
        if (Command("-deactivate") == 0 && e2e::WaitFor(15000, [&] { return Copies().empty(); })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "copies outlived the unblank: " << before << " and after asking "
                                             << "again: " << States();
    }

    // The same copies over three seconds: none restarted, none gone.
    ::testing::AssertionResult SteadyCopies(std::size_t count)
    {
        const std::set<pid_t> first = Copies();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const std::set<pid_t> later = Copies();
        if (first.size() != count || later != first) {
            return ::testing::AssertionFailure()
                   << "copies at first " << first.size() << ", three seconds later " << later.size()
                   << (later != first ? " (not the same processes)" : "");
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult LakeOn(const e2e::XServer& server, int screen)
    {
        std::string why;
        const e2e::Region whole{screen, 0, 0, server.Width(), server.Height()};
        if (e2e::WaitFor(90000, [&] { return e2e::ShowsLakeFramesIn(server, whole, &why); })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "screen " << screen << ": " << why;
    }

    e2e::Child daemon;
    std::string daemon_;
    std::string command_;
    e2e::ScratchInstall made_;
    fs::path root_;
    fs::path install_;
    unprivileged::ScratchHome home_;
    std::map<std::string, std::string> env_;
    std::string log_;
};

TEST_F(XScreenSaverEndToEnd, BlankingShowsTheLakeInOneSteadyCopyThatEndsOnUnblank)
{
    e2e::XServer server;
    ASSERT_TRUE(server.Start(1280, 720)) << "Xvfb could not be started";
    ASSERT_TRUE(StartDaemon(server)) << "the daemon did not come up";
    ASSERT_EQ(Command("-activate"), 0);
    EXPECT_TRUE(LakeOn(server, 0));
    EXPECT_TRUE(SteadyCopies(1));
    EXPECT_TRUE(UnblankEndsEveryCopy());
}

TEST_F(XScreenSaverEndToEnd, TwoScreensGetTwoSteadyCopiesEachDrawing)
{
    e2e::XServer server;
    ASSERT_TRUE(server.Start(800, 600, 2)) << "Xvfb could not be started";
    ASSERT_TRUE(StartDaemon(server)) << "the daemon did not come up";
    ASSERT_EQ(Command("-activate"), 0);
    EXPECT_TRUE(LakeOn(server, 0));
    EXPECT_TRUE(LakeOn(server, 1));
    EXPECT_TRUE(SteadyCopies(2));
    EXPECT_TRUE(UnblankEndsEveryCopy());
}

// The loudest sample after the WAV header of a capture as written so far;
// -1 when there is no such file (the run never opened a sound output).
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

TEST_F(XScreenSaverEndToEnd, ABlankedScreenIsSilentUnlessSoundIsChosen)
{
    e2e::XServer server;
    ASSERT_TRUE(server.Start(800, 600)) << "Xvfb could not be started";
    // settings.xml as a first run writes it: music and sound on.
    const fs::path silent = home_.home / "silent.wav";
    const fs::path sounding = home_.home / "sounding.wav";
    const std::string velmora = (install_ / "velmora").string();
    ASSERT_TRUE(StartDaemonWith(server, {velmora + " --root --capture-sound " + sounding.string() + " --hosted-sound",
                                         velmora + " --root --capture-sound " + silent.string()}))
        << "the daemon did not come up";

    // With "Sound when the screen blanks" chosen, the loops fade in.
    ASSERT_EQ(Command("-select", "1"), 0);
    ASSERT_TRUE(LakeOn(server, 0));
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_TRUE(e2e::WaitFor(30000, [&] { return Loudest(sounding) > 200; })) << "the chosen sound is not heard";
    const auto heardAfter = std::chrono::steady_clock::now() - shown;
    ASSERT_TRUE(UnblankEndsEveryCopy());

    // The default: frames for longer than the sounding run took to be
    // heard (and at least five seconds), and not a sample of sound.
    ASSERT_EQ(Command("-select", "2"), 0);
    ASSERT_TRUE(LakeOn(server, 0));
    const auto watch = std::max<std::chrono::steady_clock::duration>(2 * heardAfter, std::chrono::seconds(5));
    std::this_thread::sleep_for(watch);
    EXPECT_EQ(Copies().size(), 1u) << "the silent run did not keep running";
    EXPECT_LE(Loudest(silent), 0) << "a blanked screen made sound by default";
    EXPECT_TRUE(UnblankEndsEveryCopy());
}

// A coarse grey picture (32 x 24 cells) of 800 x 600 pixels, row by row.
std::vector<double> Cells(const std::vector<e2e::Rgb>& pixels)
{
    std::vector<double> cells;
    if (pixels.size() != 800u * 600u) {
        return cells;
    }
    for (int y = 12; y < 600; y += 25) {
        for (int x = 12; x < 800; x += 25) {
            const e2e::Rgb& c = pixels[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
            cells.push_back(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
        }
    }
    return cells;
}

// The scene (1 to 3) whose snapshot is nearest to the picture.
int NearestScene(const std::vector<double>& picture, const std::vector<std::vector<double>>& references)
{
    auto distance = [](const std::vector<double>& a, const std::vector<double>& b) {
        double sum = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            sum += std::fabs(a[i] - b[i]);
        }
        return sum;
    };
    int nearest = 0;
    for (int i = 1; i < static_cast<int>(references.size()); ++i) {
        if (distance(picture, references[static_cast<std::size_t>(i)]) <
            distance(picture, references[static_cast<std::size_t>(nearest)])) {
            nearest = i;
        }
    }
    return nearest + 1;
}

TEST_F(XScreenSaverEndToEnd, TwoScreensWithTheRotationShowOneScene)
{
    // What each scene looks like at this size, from the snapshot mode.
    std::vector<std::vector<double>> references;
    for (int scene = 1; scene <= 3; ++scene) {
        const std::string png = (root_ / ("scene" + std::to_string(scene) + ".png")).string();
        ASSERT_EQ(e2e::RunToEnd({(install_ / "velmora").string(), "--snapshot", png, "--scene", std::to_string(scene),
                                 "--size", "800x600", "--frames", "3"},
                                {}, 60000),
                  0);
        int w = 0;
        int h = 0;
        std::vector<std::uint8_t> rgba;
        std::string error;
        ASSERT_TRUE(ReadPngRgba(png, &w, &h, &rgba, &error)) << error;
        std::vector<e2e::Rgb> pixels;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
        }
        references.push_back(Cells(pixels));
    }
    e2e::XServer server;
    ASSERT_TRUE(server.Start(800, 600, 2)) << "Xvfb could not be started";
    ASSERT_TRUE(StartDaemonWith(server, {(install_ / "velmora").string() + " --root --scene 0"}))
        << "the daemon did not come up";
    // Three blanks: each shows one scene on both screens, the next one each time.
    int previous = 0;
    for (int blank = 0; blank < 3; ++blank) {
        ASSERT_EQ(Command("-activate"), 0);
        ASSERT_TRUE(LakeOn(server, 0));
        ASSERT_TRUE(LakeOn(server, 1));
        const int left = NearestScene(Cells(server.Rectangle(0, 0, 0, 800, 600)), references);
        const int right = NearestScene(Cells(server.Rectangle(1, 0, 0, 800, 600)), references);
        EXPECT_EQ(left, right) << "blank " << blank + 1 << ": the screens show different scenes";
        EXPECT_NE(left, previous) << "blank " << blank + 1 << ": the rotation did not advance";
        previous = left;
        ASSERT_TRUE(UnblankEndsEveryCopy());
    }
}

} // namespace
