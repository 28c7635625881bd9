/*
 * Checks how the install path is found: a value in a registry kept as text files, or else the
 * directory of the program. Each hive is a directory, a key is a .conf file below it, and a value
 * is a name=value line in that file. The tests write such files into a temporary directory and
 * pass its location explicitly, so the machine's own settings play no part. Key names, buffer
 * sizes and unusable files are checked at the lower level, on which the path lookup rests.
 */
#include "platform/install_path.h"
#include "platform/program_path.h"
#include "platform/registry.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using test_files::TempDir;
using test_files::WriteText;

// Gives each hive a directory of its own, so a value written for the user cannot be found under
// the machine.
RegistryLocation Location(const fs::path& dir) { return {(dir / "machine").string(), (dir / "user").string()}; }

TEST(InstallPath, RegistryValueElseTheProgramsDirectory)
{
    const fs::path dir = TempDir();
    const RegistryLocation location = Location(dir);
    // Each backslash in the key name becomes a directory level, and .conf is added to the last
    // part, after the dot already in "1.0".
    const fs::path keyFile = dir / "machine" / "SOFTWARE" / "QuenDesign" / "Velmora 1.0.conf";
    EXPECT_EQ(RegistryKeyFile(location, RegistryHive::LocalMachine, "SOFTWARE\\QuenDesign\\Velmora 1.0"), keyFile.string());

    struct Case {
        const char* name;
        const char* file;  // null: no key file
        std::string expected;
    };
    // The value's name is matched without regard to case. Blanks and the carriage return around
    // the value are dropped, but the space inside "/srv/my saver" stays.
    const Case cases[] = {
        {"no key file", nullptr, "/opt/x"},
        {"value set", "InstallPath=/srv/velmora\n", "/srv/velmora"},
        {"value with spaces and comment", "# where\n  installpath =  /srv/my saver  \r\n", "/srv/my saver"},
        {"other values only", "Other=/a\n", "/opt/x"},
        {"empty value", "InstallPath=\n", "/opt/x"},
        {"too long for 1000 bytes", nullptr, "/opt/x"},
        {"no equals sign", "InstallPath /srv\n", "/opt/x"},
    };
    for (const Case& c : cases) {
        // Clears the key file of the case before, which would otherwise still answer in the cases
        // that write none.
        fs::remove_all(dir / "machine");
        if (c.file != nullptr) {
            WriteText(keyFile, c.file);
        } else if (std::string(c.name) == "too long for 1000 bytes") {
            // The slash and 999 letters make 1000 characters, and the closing zero makes 1001
            // bytes. The value is then ignored as a whole, not cut short.
            WriteText(keyFile, "InstallPath=/" + std::string(999, 'a') + "\n");
        }
        EXPECT_EQ(GetInstallPath(location, "/opt/x/velmora"), c.expected) << c.name;
    }
    // One letter fewer is the longest value accepted: 999 characters and the zero fill the 1000
    // bytes exactly.
    WriteText(keyFile, "InstallPath=/" + std::string(998, 'a') + "\n");
    EXPECT_EQ(ReadProductRegistryString(location, "InstallPath").size(), 999u) << "999 characters and the zero fit";
}

TEST(InstallPath, ProgramDirectory)
{
    struct Case {
        const char* program;
        const char* directory;
    };
    // A program directly under the root and one without any slash both give an empty directory, so
    // callers cannot tell the two apart.
    const Case cases[] = {
        {"/opt/velmora/velmora", "/opt/velmora"},
        {"/velmora", ""},
        {"/a b/c d/velmora", "/a b/c d"},
        {"velmora", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramDirectoryOf(c.program), c.directory) << c.program;
    }
    const std::string self = GetProgramFilePath();
    // Ties the test to the name of its executable: renaming the platform_tests binary makes this
    // fail.
    EXPECT_EQ(fs::path(self).filename(), "platform_tests");
    // With both hive directories empty there is no key file to read, so the program's own
    // directory is the answer.
    EXPECT_EQ(GetInstallPath(RegistryLocation{}, self), fs::path(self).parent_path().string());
}

TEST(Registry, KeyNamesCannotLeaveTheirDirectory)
{
    const RegistryLocation location{"/etc/velmora", "/home/u/.config/velmora"};
    // Empty parts, "." and "..", and forward slashes are refused, also in the middle or at the end
    // of a key. The refusal is an empty file name.
    const char* const refused[] = {"", "..\\x", "a\\..\\b", "a\\\\b", "a/b", ".", "a\\"};
    for (const char* key : refused) {
        EXPECT_EQ(RegistryKeyFile(location, RegistryHive::LocalMachine, key), "") << key;
    }
    EXPECT_EQ(RegistryKeyFile(location, RegistryHive::CurrentUser, "Control Panel\\Desktop"),
              "/home/u/.config/velmora/Control Panel/Desktop.conf");
    // A hive without a directory gives no file name either, rather than a path starting at the
    // root.
    EXPECT_EQ(RegistryKeyFile(RegistryLocation{"/etc/velmora", ""}, RegistryHive::CurrentUser, "Control Panel\\Desktop"), "");
}

TEST(Registry, QueryStatuses)
{
    const fs::path dir = TempDir();
    const RegistryLocation location = Location(dir);
    WriteText(dir / "user" / "Control Panel" / "Desktop.conf", "ScreenSaveUsePassword=1\nName=abcdef\n");
    char buffer[8];
    EXPECT_EQ(RegistryQueryString(location, RegistryHive::CurrentUser, "Control Panel\\Desktop", "ScreenSaveUsePassword",
                                  buffer, sizeof(buffer)),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "1");
    // "abcdef" needs 7 bytes with its zero, one more than the 6 offered here.
    EXPECT_EQ(RegistryQueryString(location, RegistryHive::CurrentUser, "Control Panel\\Desktop", "Name", buffer, 6),
              ERROR_MORE_DATA);
    EXPECT_EQ(RegistryQueryString(location, RegistryHive::CurrentUser, "Control Panel\\Desktop", "Missing", buffer, 8),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The value exists, but only under the user: a query does not fall back to the other hive.
    EXPECT_EQ(RegistryQueryString(location, RegistryHive::LocalMachine, "Control Panel\\Desktop", "Name", buffer, 8),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // A key file that is a directory or far too large is no key.
    fs::create_directories(dir / "user" / "Dir.conf");
    EXPECT_EQ(RegistryQueryString(location, RegistryHive::CurrentUser, "Dir", "Name", buffer, 8),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The wanted value stands on the first line, so not finding it shows that an oversized file is
    // refused whole, not read up to a limit.
    WriteText(dir / "user" / "Big.conf", "Name=1\n" + std::string(70000, '#'));
    EXPECT_EQ(RegistryQueryString(location, RegistryHive::CurrentUser, "Big", "Name", buffer, 8),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
