// Full-screen runs of `velmora /s` as an ordinary user (nobody when the
// tests run as root): from a system-style install (root's, not writable)
// each run reads and writes ~/.config/velmora/settings.xml, started from the
// install's copy, and the rotation advances there; from a portable install
// (a directory the user owns) the file beside the program is used.
#include "saver_install.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_files::ReadText;
using test_files::WriteText;

const std::string kRotating = "<settings><scene><index value=\"0\" last=\"3\"/></scene></settings>\n";

using PerUserSettings = SaverInstall;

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
