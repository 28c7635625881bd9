// A host ends its saver with SIGTERM (a terminal with SIGINT) and waits for
// it: in every state, the error box included, the program ends within a
// second with status 0, leaves nothing on the screen and no lock behind.
#include "saver_fixture.h"

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using e2e::SaverEndToEnd;
using e2e::WriteBytes;
namespace fs = std::filesystem;

constexpr int kEndMs = 1000;

std::string SignalName(int signal) { return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGKILL"; }

// An X server with nothing but its built-in fonts, as on a machine without
// any font package.
class SaverOnBareServer : public SaverEndToEnd {
protected:
    std::vector<std::string> ServerArguments() const override { return {"-fp", "built-ins"}; }

    bool BoxShown() { return Xdotool({"search", "--name", "^Error$"}) == 0; }

    void InstallCorruptArchive()
    {
        WriteBytes(install_ / "resources", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
    }
};

TEST_F(SaverOnBareServer, TheBoxEndsWithTheProgramAndKeepsNoLock)
{
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(SignalName(signal));
        InstallCorruptArchive();
        ASSERT_TRUE(StartSaver());
        ASSERT_TRUE(WaitForWindowNamed("^Error$")) << "no box on a server without fonts";
        // The box shows its text: dark letters on its light face.
        const std::vector<e2e::Rgb> screen = server_.Screen();
        int light = 0;
        for (const e2e::Rgb& c : screen) {
            light += c.r > 150 && c.g > 150 && c.b > 150 ? 1 : 0;
        }
        EXPECT_GT(light, 20000) << "the box is not drawn";

        ASSERT_EQ(kill(saver_.Pid(), signal), 0);
        const auto status = saver_.WaitExit(kEndMs);
        ASSERT_TRUE(status.has_value()) << "still running " << kEndMs << " ms after the signal";
        EXPECT_EQ(*status, signal == SIGKILL ? -1000 - SIGKILL : 0);
        EXPECT_FALSE(BoxShown()) << "the box outlived the program";

        // Nothing holds the single-instance lock: a good install runs.
        fs::remove(install_ / "resources");
        InstallArchive();
        ASSERT_TRUE(StartSaver());
        ExpectFramesSoon();
        ASSERT_EQ(Xdotool({"key", "space"}), 0);
        ExpectEndsWithZero();
        fs::remove(install_ / "resources");
    }
}

// Each state of a run, with each of the two signals.
TEST_F(SaverEndToEnd, TerminationSignalsEndEveryStateWithinASecond)
{
    InstallArchive();
    struct Case {
        const char* state;
        int signal;
        bool waitForFrames;
    } cases[] = {
        {"loading", SIGTERM, false},
        {"loading", SIGINT, false},
        {"running", SIGTERM, true},
        {"running", SIGINT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + SignalName(c.signal));
        ASSERT_TRUE(StartSaver());
        if (c.waitForFrames) {
            ExpectFramesSoon();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(kill(saver_.Pid(), c.signal), 0);
        const auto status = saver_.WaitExit(kEndMs);
        ASSERT_TRUE(status.has_value()) << "still running " << kEndMs << " ms after the signal";
        EXPECT_EQ(*status, 0);
    }
}

TEST_F(SaverEndToEnd, TerminationEndsThePreview)
{
    InstallArchive();
    const unsigned long panel = server_.CreateHostWindow(0, 0, 0, 320, 240);
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(saver_.Start({(install_ / "velmora").string(), "/p", std::to_string(panel)}, env_, log_));
    // The preview paints the splash into the panel's corner.
    ASSERT_TRUE(e2e::WaitFor(20000, [&] {
        const auto c = server_.Pixel(160, 120);
        return (c && c->r + c->g + c->b > 0) || !saver_.Running();
    }));
    ASSERT_TRUE(saver_.Running());
    ASSERT_EQ(kill(saver_.Pid(), SIGTERM), 0);
    const auto status = saver_.WaitExit(kEndMs);
    ASSERT_TRUE(status.has_value()) << "the preview still runs " << kEndMs << " ms after SIGTERM";
    EXPECT_EQ(*status, 0);
}

} // namespace
