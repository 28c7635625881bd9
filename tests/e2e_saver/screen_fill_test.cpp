// Full-screen runs on screens that are not 4:3: the picture fills the whole
// screen (no black bars), and a screen made of two monitors side by side
// shows one whole picture on each rather than one across the seam.
#include "support/scratch_install.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ScreenFill : public ::testing::Test {
protected:
    // An install directory with the build's program and resources and no
    // settings.xml (the defaults: an 800 x 600 mode), its own lock folder.
    void StartSaverOn(int width, int height, const std::vector<e2e::XServer::Area>& monitors = {})
    {
        ASSERT_TRUE(server_.Start(width, height)) << "Xvfb could not be started";
        if (!monitors.empty()) {
            ASSERT_TRUE(server_.AddMonitors(monitors)) << "this Xvfb has no RandR monitors";
        }
        const std::string problem = e2e::MakeScratchInstall("velmora-screen", e2e::InstallContents::ProgramAndResources,
                                                            e2e::InstallAccess::Private, &made_);
        ASSERT_TRUE(problem.empty()) << problem;
        root_ = made_.root;
        std::map<std::string, std::string> env = e2e::ScratchEnvironment(made_, server_.Display());
        env["LIBGL_ALWAYS_SOFTWARE"] = "1";
        ASSERT_TRUE(saver_.Start({(root_ / "install" / "velmora").string(), "/s"}, env, (root_ / "log").string()));
        const bool shown = e2e::WaitFor(60000, [&] { return e2e::ShowsLakeFrames(server_) || !saver_.Running(); });
        ASSERT_TRUE(shown && saver_.Running()) << "no lake frames on the screen";
    }

    void TearDown() override
    {
        saver_.Kill();
        e2e::RemoveScratchInstall(made_);
    }

    // Columns (and rows) of the screen that are black from end to end: the
    // bars of a picture that does not fill it.
    static std::vector<int> BlackColumns(const std::vector<e2e::Rgb>& screen, int width, int height)
    {
        std::vector<int> black;
        for (int x = 0; x < width; ++x) {
            int lit = 0;
            for (int y = 0; y < height; ++y) {
                const e2e::Rgb& c = screen[static_cast<std::size_t>(y) * width + x];
                lit += c.r + c.g + c.b > 0 ? 1 : 0;
            }
            if (lit == 0) {
                black.push_back(x);
            }
        }
        return black;
    }

    static std::vector<int> BlackRows(const std::vector<e2e::Rgb>& screen, int width, int height)
    {
        std::vector<int> black;
        for (int y = 0; y < height; ++y) {
            int lit = 0;
            for (int x = 0; x < width; ++x) {
                const e2e::Rgb& c = screen[static_cast<std::size_t>(y) * width + x];
                lit += c.r + c.g + c.b > 0 ? 1 : 0;
            }
            if (lit == 0) {
                black.push_back(y);
            }
        }
        return black;
    }

    e2e::XServer server_;
    e2e::Child saver_;
    e2e::ScratchInstall made_;
    fs::path root_;
};

TEST_F(ScreenFill, SixteenByNineScreenIsFilledWithoutBars)
{
    StartSaverOn(1920, 1080);
    const std::vector<e2e::Rgb> screen = server_.Screen();
    ASSERT_EQ(screen.size(), 1920u * 1080u);
    const std::vector<int> columns = BlackColumns(screen, 1920, 1080);
    const std::vector<int> rows = BlackRows(screen, 1920, 1080);
    EXPECT_TRUE(columns.empty()) << columns.size() << " black columns, the first at x " << columns.front();
    EXPECT_TRUE(rows.empty()) << rows.size() << " black rows, the first at y " << rows.front();
    // Where the bars of a 4:3 picture were, the night sky.
    for (const int x : {20, 200, 1700, 1900}) {
        const e2e::Rgb c = screen[static_cast<std::size_t>(100) * 1920 + x];
        EXPECT_GT(c.b, c.r) << "x " << x << ": " << e2e::Describe(c);
    }
}

TEST_F(ScreenFill, TwoMonitorsSideBySideEachShowAWholePicture)
{
    StartSaverOn(3840, 1080, {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}});
    // The same whole picture on both monitors: each pixel of the left one
    // equals the pixel at the same place on the right one (one picture
    // across the seam would differ everywhere). A grab may meet a present
    // half-way, so a few are taken.
    double difference = 0.0;
    std::vector<e2e::Rgb> screen;
    for (int attempt = 0; attempt < 5; ++attempt) {
        screen = server_.Screen();
        ASSERT_EQ(screen.size(), 3840u * 1080u);
        long long sum = 0;
        for (int y = 0; y < 1080; ++y) {
            for (int x = 0; x < 1920; ++x) {
                const e2e::Rgb& a = screen[static_cast<std::size_t>(y) * 3840 + x];
                const e2e::Rgb& b = screen[static_cast<std::size_t>(y) * 3840 + x + 1920];
                sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            }
        }
        difference = static_cast<double>(sum) / (1920.0 * 1080.0 * 3.0);
        if (difference < 0.5) {
            break;
        }
    }
    EXPECT_LT(difference, 0.5) << "the monitors show different pictures";
    const std::vector<int> columns = BlackColumns(screen, 3840, 1080);
    EXPECT_TRUE(columns.empty()) << columns.size() << " black columns, the first at x " << columns.front();
    // Each monitor has the night sky at its top and the lake below.
    for (const int x0 : {0, 1920}) {
        const e2e::Rgb sky = screen[static_cast<std::size_t>(60) * 3840 + x0 + 960];
        EXPECT_GT(sky.b, sky.r) << "monitor at x " << x0 << ": " << e2e::Describe(sky);
    }
}

} // namespace
