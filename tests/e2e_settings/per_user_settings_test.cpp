// Full-screen runs of `velmora /s` as an ordinary user (nobody when the
// tests run as root): from a system-style install (root's, not writable)
// each run reads and writes ~/.config/velmora/settings.xml, started from the
// install's copy, and the rotation advances there; from a portable install
// (a directory the user owns) the file beside the program is used.
#include "x_session.h"

#include "support/test_files.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_files::ReadText;
using test_files::WriteText;

const std::string kRotating = "<settings><scene><index value=\"0\" last=\"3\"/></scene></settings>\n";

class PerUserSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path build(VELMORA_BINARY_DIR);
        ASSERT_TRUE(fs::exists(build / "velmora")) << "build the velmora target first";
        ASSERT_TRUE(fs::exists(build / "resources")) << "build the default resources first";
        xdotool_ = e2e::FindProgram("xdotool");
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is needed (scripts/debian-packages.txt)";
        ASSERT_TRUE(server_.Start(1024, 768)) << "Xvfb could not be started";
        char pattern[] = "/tmp/velmora-settings-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The test user must reach the install and its home through here.
        ::chmod(root_.c_str(), 0755);
        install_ = root_ / "install";
        fs::create_directories(install_);
        fs::copy_file(build / "velmora", install_ / "velmora");
        fs::copy_file(build / "resources", install_ / "resources");
        scratch_ = unprivileged::MakeScratchHome(root_ / "user");
        env_ = scratch_.env;
        env_["DISPLAY"] = server_.Display();
        env_["SDL_AUDIODRIVER"] = "dummy";
    }

    void TearDown() override
    {
        if (!root_.empty()) {
            ::chmod(install_.c_str(), 0755);
            fs::remove_all(root_);
        }
    }

    // One run as the test user until the lake shows, ended by a key.
    void RunOnce()
    {
        e2e::Child saver;
        ASSERT_TRUE(saver.Start(unprivileged::AsTestUser({(install_ / "velmora").string(), "/s"}), env_,
                                (root_ / "velmora.log").string()));
        const bool shown = e2e::WaitFor(60000, [&] { return e2e::ShowsLakeFrames(server_) || !saver.Running(); });
        ASSERT_TRUE(shown && saver.Running()) << "the scene did not appear: " << ReadText(root_ / "velmora.log");
        ASSERT_EQ(e2e::RunToEnd({xdotool_, "key", "space"}, env_, 20000), 0);
        const auto status = saver.WaitExit(20000);
        ASSERT_TRUE(status.has_value()) << "the saver did not end on a key press";
        EXPECT_EQ(*status, 0);
    }

    fs::path UserFile() const { return scratch_.home / ".config" / "velmora" / "settings.xml"; }

    e2e::XServer server_;
    std::string xdotool_;
    fs::path root_;
    fs::path install_;
    unprivileged::ScratchHome scratch_;
    std::map<std::string, std::string> env_;
};

TEST_F(PerUserSettings, SystemInstallWritesTheUsersOwnFileAndTheRotationAdvances)
{
    WriteText(install_ / "settings.xml", kRotating);
    ::chmod((install_ / "settings.xml").c_str(), 0644);
    ::chmod(install_.c_str(), 0555);
    const char* expected[] = {"last=\"1\"", "last=\"2\"", "last=\"3\""};
    for (const char* last : expected) {
        RunOnce();
        if (HasFatalFailure()) {
            return;
        }
        const std::string text = ReadText(UserFile());
        EXPECT_NE(text.find(last), std::string::npos) << "expected " << last << " in " << text;
    }
    EXPECT_EQ(ReadText(install_ / "settings.xml"), kRotating) << "the install's copy is only read";
    EXPECT_EQ(std::distance(fs::directory_iterator(install_), fs::directory_iterator()), 3)
        << "nothing but velmora, resources and settings.xml in the install directory";
}

TEST_F(PerUserSettings, PortableInstallKeepsTheFileBesideTheProgram)
{
    WriteText(install_ / "settings.xml", kRotating);
    unprivileged::GiveToTestUser(install_);
    unprivileged::GiveToTestUser(install_ / "settings.xml");
    RunOnce();
    if (HasFatalFailure()) {
        return;
    }
    const std::string text = ReadText(install_ / "settings.xml");
    EXPECT_NE(text.find("last=\"1\""), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(UserFile())) << "a portable install keeps no per-user file";
}

} // namespace
