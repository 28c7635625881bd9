// Which settings.xml a user's run takes, and its writing there, checked as
// an ordinary user (the test user of support/unprivileged.h), since root may
// write every directory.
#include "platform/file_mapping.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

#include "support/test_files.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_files::ReadText;
using test_files::TempDir;
using test_files::WriteText;

// The index holds value 0 with last 1, so a run that rotates from this text shows scene 2. The
// text is compact, while the writer indents and puts a space before "/>", so a byte comparison
// with this constant notices a rewrite even where no value changed.
const std::string kRotating =
    "<?xml version=\"1.0\" ?>\n<settings><scene><index value=\"0\" last=\"1\"/></scene><kept a=\"b\"/></settings>\n";

// Work done as the test user comes back as a string, so a choice is flattened to text and the
// expected choice goes through the same function. The seed path is the last part and is empty when
// nothing is to be copied.
std::string Describe(const SettingsFileChoice& choice)
{
    return std::string(SettingsFilePlaceName(choice.place)) + " | " + choice.path + " | " + choice.seedPath;
}

// An ASSERT in a helper leaves the helper alone: a failed chmod is reported, but the calling test
// runs on.
void Chmod(const fs::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }

// An install directory the test user may read but not write, as a system
// install is.
fs::path ReadOnlyInstall(const fs::path& base)
{
    // The mode is left as it is here. Callers first put their files in and then set 0555, because
    // an ordinary user can't create files in a directory once its write permission is gone.
    const fs::path install = base / "install";
    fs::create_directories(install);
    return install;
}

// Each row prepares an install directory of its own, lets ChooseSettingsFile decide as the test
// user, and compares place, path and seed in one string.
TEST(SettingsFileChoice, FollowsWhatTheUserMayWrite)
{
    const fs::path base = TempDir();
    const auto scratch = unprivileged::MakeScratchHome(base / "user");
    // The per-user path expected when XDG_CONFIG_HOME is unset or relative: it is built from HOME.
    const std::string userFile = (scratch.home / ".config" / "velmora" / "settings.xml").string();
    struct Case {
        const char* name;
        // Runs as the test process itself, before the switch to the test user, so it may hand
        // files over or take permissions away.
        std::function<void(const fs::path& install)> prepare;
        std::map<std::string, std::string> extraEnv;  // "" removes the variable
        SettingsFilePlace place;
        const char* path;  // "beside" or "user", or a path of its own
        // True when the install's own settings.xml is expected as the seed of the per-user file.
        bool seeded;
    };
    const Case cases[] = {
        {"writable directory, no file",
         [](const fs::path& install) { unprivileged::GiveToTestUser(install); }, {}, SettingsFilePlace::BesideProgram,
         "beside", false},
        {"writable directory, read-only file",
         [](const fs::path& install) {
             // The directory is handed over and the file is then made 0444. BesideProgram is still
             // expected, so write permission on the directory counts here and not that on the
             // file.
             unprivileged::GiveToTestUser(install);
             WriteText(install / "settings.xml", kRotating);
             ::chmod((install / "settings.xml").c_str(), 0444);
         },
         {}, SettingsFilePlace::BesideProgram, "beside", false},
        {"read-only directory, writable file",
         [](const fs::path& install) {
             // File first, directory mode last; in the other order an ordinary user could not
             // create the file. With the directory at 0555 and the file writable, the expected
             // place is InPlace.
             WriteText(install / "settings.xml", kRotating);
             unprivileged::GiveToTestUser(install / "settings.xml");
             ::chmod((install / "settings.xml").c_str(), 0644);
             ::chmod(install.c_str(), 0555);
         },
         {}, SettingsFilePlace::InPlace, "beside", false},
        {"read-only directory, read-only file",
         [](const fs::path& install) {
             // Neither the directory nor the file can be written, but the file can be read, so the
             // per-user file is chosen with this one as its seed.
             WriteText(install / "settings.xml", kRotating);
             ::chmod((install / "settings.xml").c_str(), 0444);
             ::chmod(install.c_str(), 0555);
         },
         {}, SettingsFilePlace::PerUser, "user", true},
        {"read-only directory, no file",
         [](const fs::path& install) { ::chmod(install.c_str(), 0555); }, {}, SettingsFilePlace::PerUser, "user",
         false},
        {"read-only directory, a folder named settings.xml",
         [](const fs::path& install) {
             // A folder of that name is neither written to nor used as a seed, which is why this
             // row has seeded false although the path exists.
             fs::create_directories(install / "settings.xml");
             ::chmod(install.c_str(), 0555);
         },
         {}, SettingsFilePlace::PerUser, "user", false},
        {"XDG_CONFIG_HOME is used",
         [](const fs::path& install) { ::chmod(install.c_str(), 0555); }, {{"XDG_CONFIG_HOME", "/somewhere/config"}},
         SettingsFilePlace::PerUser, "/somewhere/config/velmora/settings.xml", false},
        {"a relative XDG_CONFIG_HOME is ignored",
         [](const fs::path& install) { ::chmod(install.c_str(), 0555); }, {{"XDG_CONFIG_HOME", "config"}},
         SettingsFilePlace::PerUser, "user", false},
        {"no HOME and no XDG_CONFIG_HOME",
         [](const fs::path& install) { ::chmod(install.c_str(), 0555); }, {{"HOME", ""}},
         SettingsFilePlace::BesideProgram, "beside", false},
        // An installed copy is never written, even by a user who may write it
        // (root, or the owner of a prefix install).
        {"installed copy, writable directory and file",
         [](const fs::path& install) {
             // The marker is empty, so its presence is what counts. Directory and file are both
             // handed over below, which without the marker would give BesideProgram.
             WriteText(install / kInstalledMarker, "");
             WriteText(install / "settings.xml", kRotating);
             unprivileged::GiveToTestUser(install);
             unprivileged::GiveToTestUser(install / "settings.xml");
         },
         {}, SettingsFilePlace::PerUser, "user", true},
        {"installed copy, writable directory, no HOME",
         [](const fs::path& install) {
             // The marker rules out the install directory and the missing HOME rules out a
             // per-user file, so the place is Unwritable. The path still names the file beside the
             // program.
             WriteText(install / kInstalledMarker, "");
             unprivileged::GiveToTestUser(install);
         },
         {{"HOME", ""}}, SettingsFilePlace::Unwritable, "beside", false},
    };
    // Counted up before use, so the directories are case1, case2 and so on; modes and files left
    // by one row can't affect the next.
    int number = 0;
    for (const Case& c : cases) {
        const fs::path install = ReadOnlyInstall(base / ("case" + std::to_string(++number)));
        c.prepare(install);
        // A fresh copy for each row, so a variable removed or set for one case is back to normal
        // in the next.
        std::map<std::string, std::string> env = scratch.env;
        for (const auto& [name, value] : c.extraEnv) {
            // An empty value stands for removal: {"HOME", ""} takes HOME out of the environment
            // and does not set it to an empty string.
            if (value.empty()) {
                env.erase(name);
            } else {
                env[name] = value;
            }
        }
        const std::string said =
            unprivileged::RunAsTestUser(env, [&] { return Describe(ChooseSettingsFile(install.string())); });
        const std::string beside = (install / "settings.xml").string();
        // The words are turned into std::string before comparing, since == on two const char
        // pointers would compare addresses. Anything other than "beside" or "user" is taken as the
        // literal path.
        const std::string path = std::string(c.path) == "beside" ? beside
                                 : std::string(c.path) == "user" ? userFile
                                                                 : std::string(c.path);
        // A seed, where one is expected, is the install's own file, so its path equals the beside
        // path.
        const SettingsFileChoice expected{c.place, path, c.seeded ? beside : ""};
        EXPECT_EQ(said, Describe(expected)) << c.name;
        ::chmod(install.c_str(), 0755);
    }
}

// A system install: the directory and its file belong to someone else.
// Each user's runs keep their own file, started from the install's copy,
// and the rotation advances there; the install's copy is never touched.
TEST(SettingsFileChoice, SystemInstallKeepsAFilePerUser)
{
    const fs::path base = TempDir();
    const fs::path install = ReadOnlyInstall(base);
    WriteText(install / "settings.xml", kRotating);
    ::chmod((install / "settings.xml").c_str(), 0444);
    // Done after the file is in place; from here on an ordinary user can neither add nor replace
    // an entry in the directory.
    Chmod(install, 0555);
    const auto scratch = unprivileged::MakeScratchHome(base / "user");
    // Four runs in a row. Each starts with fresh settings and chooses its file anew, so the
    // rotation can pass from one run to the next through the file alone.
    const std::string said = unprivileged::RunAsTestUser(scratch.env, [&] {
        std::string scenes;
        for (int run = 0; run < 4; ++run) {
            SaverSettings settings;
            const SettingsOutcome outcome = ReadSettingsFile(ChooseSettingsFile(install.string()), settings);
            // Adds the scene shown and whether the file was written, for example "2w " for scene 2
            // with the new position saved.
            scenes += std::to_string(settings.sceneIndex) + (outcome.written ? "w " : "- ");
        }
        return scenes;
    });
    // The seed's last is 1, so the first run shows 2.
    EXPECT_EQ(said, "2w 3w 1w 2w ");
    // Equal bytes show that none of the four runs wrote to the install's copy.
    EXPECT_EQ(ReadText(install / "settings.xml"), kRotating);
    const fs::path userFile = scratch.home / ".config" / "velmora" / "settings.xml";
    const std::string written = ReadText(userFile);
    // The runs showed 2, 3, 1 and 2, so the position left in the file is 2.
    EXPECT_NE(written.find("last=\"2\""), std::string::npos) << written;
    // The seed spells this element without the space before "/>", so finding it with the space
    // shows it went through the parser and the writer.
    EXPECT_NE(written.find("<kept a=\"b\" />"), std::string::npos) << "elements of the seed are kept: " << written;
    struct stat info {};
    ASSERT_EQ(::stat(userFile.parent_path().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the new configuration folder is the user's alone";
    EXPECT_EQ(info.st_uid, unprivileged::CurrentTestUser().uid);
    Chmod(install, 0755);
}

TEST(SettingsFileChoice, WritableFileInAReadOnlyDirectoryIsRewrittenInPlace)
{
    const fs::path base = TempDir();
    const fs::path install = ReadOnlyInstall(base);
    // Longer than what is written back, so the rewrite must cut it.
    const std::string original = kRotating + "<!--" + std::string(400, '-') + "-->\n";
    WriteText(install / "settings.xml", original);
    unprivileged::GiveToTestUser(install / "settings.xml");
    Chmod(install, 0555);
    struct stat before {};
    // The inode is noted before the run so that the check below can tell a rewrite from a
    // replacement.
    ASSERT_EQ(::stat((install / "settings.xml").c_str(), &before), 0);
    const auto scratch = unprivileged::MakeScratchHome(base / "user");
    const std::string said = unprivileged::RunAsTestUser(scratch.env, [&] {
        SaverSettings settings;
        const SettingsFileChoice file = ChooseSettingsFile(install.string());
        const SettingsOutcome outcome = ReadSettingsFile(file, settings);
        return std::string(SettingsFilePlaceName(file.place)) + " " + std::to_string(settings.sceneIndex) +
               (outcome.written ? " written" : " not written");
    });
    EXPECT_EQ(said, std::string(SettingsFilePlaceName(SettingsFilePlace::InPlace)) + " 2 written");
    struct stat after {};
    ASSERT_EQ(::stat((install / "settings.xml").c_str(), &after), 0);
    // The same inode means the text went in through the existing file. A temporary renamed over it
    // would have a new inode, and could not be created in a 0555 directory.
    EXPECT_EQ(after.st_ino, before.st_ino);
    const std::string text = ReadText(install / "settings.xml");
    // The elements are laid out anew with four spaces a level, and last moves from 1 to 2. The
    // unknown element and the comment after the root must both survive.
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" ?>\n<settings>\n    <scene>\n        <index value=\"0\" last=\"2\" />\n"
              "    </scene>\n    <kept a=\"b\" />\n</settings>\n<!--" +
                  std::string(400, '-') + "-->\n");
    EXPECT_FALSE(fs::exists(scratch.home / ".config")) << "no per-user file where the install's file is writable";
    Chmod(install, 0755);
}

TEST(WriteFileInPlace, ReplacesTheWholeTextThroughTheSameFile)
{
    const fs::path dir = TempDir();
    // Text before and after the write; the pairs cover shrinking, growing, equal length and
    // emptying, so neither a leftover tail nor a cut end goes unnoticed.
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"shorter", std::string(300, 'x'), "<a/>\n"},
        {"longer", "<a/>\n", std::string(300, 'y')},
        {"same length", "abcd", "wxyz"},
        {"to empty", "abcd", ""},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / "file.xml";
        WriteText(path, c.before);
        EXPECT_EQ(WriteFileInPlace(path.c_str(), c.after.data(), c.after.size(), '\n'), S_OK) << c.name;
        EXPECT_EQ(ReadText(path), c.after) << c.name;
    }
    // A missing file is an error and is not created on the way; a directory is refused as well.
    EXPECT_TRUE(FAILED(WriteFileInPlace((dir / "missing.xml").c_str(), "a", 1, '\n')));
    EXPECT_FALSE(fs::exists(dir / "missing.xml"));
    EXPECT_TRUE(FAILED(WriteFileInPlace(dir.c_str(), "a", 1, '\n')));
}

// A write killed before its rename leaves "settings.xml.XXXXXX" beside the
// file; the next write removes those, and only those.
TEST(SettingsFileWrite, RemovesStaleTemporariesOfItsOwnName)
{
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    WriteText(path, kRotating);
    struct Case {
        const char* name;
        // True sets the file's times an hour back, so that it counts as left over.
        bool old;
        bool removed;
    };
    // The names that go are settings.xml, a dot and six letters or digits. The kept ones each
    // break one condition: too young, seven characters, a hyphen, a short suffix, another file's
    // name, or no dot.
    const Case cases[] = {
        {"settings.xml.a1B2c3", true, true},    {"settings.xml.ZZZZZZ", true, true},
        {"settings.xml.q1w2e3", false, false},  // young: a write may still be busy with it
        {"settings.xml.abcdefg", true, false},  {"settings.xml.abc-ef", true, false},
        {"settings.xml.bak", true, false},      {"other.xml.abcdef", true, false},
        {"settings.xmlabcdef1", true, false},
    };
    for (const Case& c : cases) {
        WriteText(dir / c.name, "partial");
        if (c.old) {
            const utimbuf times{::time(nullptr) - 3600, ::time(nullptr) - 3600};
            ASSERT_EQ(::utime((dir / c.name).c_str(), &times), 0);
        }
    }
    // The suffix dir123 has the six-character shape of a temporary, yet a directory must stay.
    fs::create_directories(dir / "settings.xml.dir123");
    // Cleaning up is part of the write itself, so one write is enough. The choice is built by hand
    // to keep ChooseSettingsFile out of this test.
    ASSERT_EQ(WriteSettingsText(SettingsFileChoice{SettingsFilePlace::BesideProgram, path.string(), ""}, "<a/>\n"),
              S_OK);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "settings.xml.dir123"));
    EXPECT_EQ(ReadText(path), "<a/>\n");
    // Needs a test user distinct from the one running the tests, as the write below is done by the
    // test process itself and not through RunAsTestUser.
    if (unprivileged::CurrentTestUser().switched) {
        // Someone else's file of that name is not ours to remove.
        const fs::path foreign = dir / "settings.xml.f0r31g";
        WriteText(foreign, "partial");
        // Name and age both fit a leftover, so the owner is the one thing that can keep this file.
        const utimbuf times{::time(nullptr) - 3600, ::time(nullptr) - 3600};
        ::utime(foreign.c_str(), &times);
        unprivileged::GiveToTestUser(foreign);
        ASSERT_EQ(WriteSettingsText(SettingsFileChoice{SettingsFilePlace::BesideProgram, path.string(), ""}, "<b/>\n"),
                  S_OK);
        EXPECT_TRUE(fs::exists(foreign));
    }
}

} // namespace
