// `cmake --install` into a scratch prefix: every file where its host looks
// for it, the program running from the prefix with its resources found from
// its own path, and the hosts' entries as their own tools read them.
#include "install/install_tree.h"

#include "platform/png_file.h"

#include "support/test_files.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using install_tree::Kind;
using install_tree::RunProgram;
using install_tree::Tool;

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = test_files::TempDir();
        env_ = install_tree::ScratchEnvironment(dir_);
        prefix_ = dir_ / "prefix";
        Install(prefix_);
    }

    void Install(const fs::path& prefix)
    {
        std::string output;
        ASSERT_EQ(RunProgram({VELMORA_CMAKE, "--install", VELMORA_BINARY_DIR, "--prefix", prefix.string()}, env_, &output), 0)
            << output;
    }

    // The snapshot of a small frame of scene 2 through `program`; its
    // status, the picture in *rgba.
    int Snapshot(const fs::path& program, std::vector<std::uint8_t>* rgba, std::string* output)
    {
        const fs::path png = dir_ / "frame.png";
        fs::remove(png);
        const int status = RunProgram({program.string(), "--snapshot", png.string(), "--scene", "2", "--time-ms", "60000",
                                "--size", "160x120"},
                               env_, output);
        int width = 0;
        int height = 0;
        std::string error;
        if (status == 0 && !ReadPngRgba(png.string(), &width, &height, rgba, &error)) {
            ADD_FAILURE() << "the snapshot wrote no picture: " << error;
        }
        return status;
    }

    // The text of an installed, gzipped manual page.
    std::string ManualText(const char* page)
    {
        std::string text;
        EXPECT_EQ(RunProgram({Tool("gzip"), "-dc", (prefix_ / "share/man/man6" / page).string()}, env_, &text), 0)
            << page << ": " << text;
        return text;
    }

    fs::path dir_;
    fs::path prefix_;
    std::map<std::string, std::string> env_;
};

TEST_F(InstalledTree, PutsEachFileWhereItsHostLooksForIt)
{
    const fs::path program = fs::canonical(prefix_ / "lib/velmora/velmora");
    for (const install_tree::Entry& entry : install_tree::Entries()) {
        SCOPED_TRACE(entry.path);
        const fs::path path = prefix_ / entry.path;
        if (entry.kind == Kind::UsrOnlyFile) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "installed outside /usr";
            continue;
        }
        ASSERT_TRUE(fs::exists(path));
        switch (entry.kind) {
        case Kind::Program:
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
            EXPECT_EQ(::access(path.c_str(), X_OK), 0);
            break;
        case Kind::LinkToProgram:
            // Relative, so that the tree keeps working when it is moved or
            // staged below another root.
            ASSERT_TRUE(fs::is_symlink(path));
            EXPECT_TRUE(fs::read_symlink(path).is_relative()) << fs::read_symlink(path);
            EXPECT_EQ(fs::canonical(path), program);
            break;
        case Kind::LinkToSettings:
            ASSERT_TRUE(fs::is_symlink(path));
            EXPECT_TRUE(fs::read_symlink(path).is_relative()) << fs::read_symlink(path);
            EXPECT_EQ(fs::canonical(path), program.parent_path() / "velmora-settings");
            break;
        case Kind::File:
        case Kind::UsrOnlyFile:
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
            break;
        }
    }
    EXPECT_EQ(fs::file_size(prefix_ / "lib/velmora/resources"),
              fs::file_size(fs::path(VELMORA_BINARY_DIR) / "resources"));
}

TEST_F(InstalledTree, ProgramFindsItsResourcesFromThePrefix)
{
    // Through the command-line link and the hack's link alike: the program
    // resolves its own path to the program directory.
    for (const char* way : {"bin/velmora", "libexec/xscreensaver/velmora", "lib/velmora/velmora"}) {
        SCOPED_TRACE(way);
        std::vector<std::uint8_t> rgba;
        std::string output;
        ASSERT_EQ(Snapshot(prefix_ / way, &rgba, &output), 0) << output;
        ASSERT_EQ(rgba.size(), 160u * 120u * 4u);
        // The night sky at the top is blue, not the black of a failed frame.
        int blue = 0;
        for (std::size_t i = 0; i < 160u * 20u * 4u; i += 4) {
            blue += rgba[i + 2] > rgba[i] && rgba[i + 2] > 20 ? 1 : 0;
        }
        EXPECT_GT(blue, 160 * 20 / 2);
    }
    // Without the prefix's own resources the run fails, so the frame above
    // came from them and not from the build tree.
    fs::remove(prefix_ / "lib/velmora/resources");
    std::vector<std::uint8_t> rgba;
    std::string output;
    EXPECT_NE(Snapshot(prefix_ / "bin/velmora", &rgba, &output), 0);
}

// The attributes of one XScreenSaver control element that hold switches.
std::vector<std::string> SwitchAttributes(const TiXmlElement& element)
{
    std::vector<std::string> found;
    for (const char* name : {"arg", "arg-set", "arg-unset"}) {
        if (const char* value = element.Attribute(name)) {
            found.emplace_back(value);
        }
    }
    return found;
}

// Walks the controls below `parent`, checking the rules the settings dialog
// reads them by, and collects every switch they can add.
void CollectControls(const TiXmlElement& parent, std::set<std::string>& ids, std::vector<std::string>& switches)
{
    static const std::set<std::string> kControls = {"command", "select", "boolean", "number", "hgroup", "vgroup",
                                                    "_description"};
    for (const TiXmlElement* e = parent.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const std::string tag = e->Value();
        SCOPED_TRACE(tag);
        EXPECT_EQ(kControls.count(tag), 1u) << "not a control of the settings dialog";
        if (const char* id = e->Attribute("id")) {
            EXPECT_TRUE(ids.insert(id).second) << "id used twice: " << id;
        }
        if (tag == "hgroup" || tag == "vgroup") {
            CollectControls(*e, ids, switches);
        } else if (tag == "boolean") {
            EXPECT_NE(e->Attribute("_label"), nullptr);
            EXPECT_EQ(SwitchAttributes(*e).size(), 1u) << "a boolean sets or unsets one switch";
        } else if (tag == "select") {
            int defaults = 0;
            for (const TiXmlElement* o = e->FirstChildElement(); o != nullptr; o = o->NextSiblingElement()) {
                EXPECT_STREQ(o->Value(), "option");
                EXPECT_NE(o->Attribute("_label"), nullptr);
                if (const char* id = o->Attribute("id")) {
                    EXPECT_TRUE(ids.insert(id).second) << "id used twice: " << id;
                }
                const std::vector<std::string> set = SwitchAttributes(*o);
                defaults += set.empty() ? 1 : 0;
                switches.insert(switches.end(), set.begin(), set.end());
            }
            EXPECT_EQ(defaults, 1) << "a select has one option that adds nothing";
            continue;
        }
        if (tag != "command") {
            const std::vector<std::string> set = SwitchAttributes(*e);
            switches.insert(switches.end(), set.begin(), set.end());
        }
    }
}

// The options that head the manual's entries (the line after each ".TP"),
// without the font changes and escapes.
std::set<std::string> ManualEntries(const std::string& manual)
{
    std::set<std::string> entries;
    std::istringstream lines(manual);
    std::string line;
    bool heading = false;
    while (std::getline(lines, line)) {
        if (heading) {
            std::string plain;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line.compare(i, 2, "\\-") == 0) {
                    plain += '-';
                    ++i;
                } else if (line.compare(i, 2, "\\f") == 0) {
                    plain += ' ';
                    i += 2;
                } else {
                    plain += line[i] == ',' ? ' ' : line[i];
                }
            }
            std::istringstream words(plain);
            std::string word;
            while (words >> word) {
                if (word.compare(0, 2, "--") == 0) {
                    entries.insert(word);
                }
            }
        }
        heading = line.compare(0, 3, ".TP") == 0;
    }
    return entries;
}

TEST_F(InstalledTree, XScreenSaverConfigurationParsesAndItsSwitchesAreTakenAndDocumented)
{
    TiXmlDocument document;
    const fs::path xml = prefix_ / "share/xscreensaver/config/velmora.xml";
    ASSERT_TRUE(document.LoadFile(xml.c_str())) << document.ErrorDesc();
    const TiXmlElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "screensaver");
    EXPECT_STREQ(root->Attribute("name"), "velmora");
    EXPECT_STREQ(root->Attribute("gl"), "yes");
    // The daemon runs the hack with the command's switch before the controls'.
    const TiXmlElement* command = root->FirstChildElement("command");
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->Attribute("arg"), "--root");

    std::set<std::string> ids;
    std::vector<std::string> switches;
    CollectControls(*root, ids, switches);
    std::set<std::string> options;
    for (const std::string& words : switches) {
        options.insert(words.substr(0, words.find(' ')));
    }
    const std::set<std::string> expected = {"--scene",    "--music", "--no-music", "--sound",     "--no-sound",
                                            "--owl",      "--no-owl", "--bat",     "--no-bat",    "--fps",
                                            "--fps-limit", "--hosted-sound", "--tonights-moon"};
    EXPECT_EQ(options, expected);

    // The installed program takes each of them with its value as the page
    // writes it: with --help it ends at once, with status 0 only when every
    // option before it is one of its own.
    const fs::path program = prefix_ / "libexec/xscreensaver/velmora";
    switches.push_back(command->Attribute("arg"));
    for (const std::string& words : switches) {
        std::vector<std::string> argv = {program.string()};
        std::istringstream split(words);
        std::string word;
        while (split >> word) {
            argv.push_back(word);
        }
        argv.push_back("--help");
        std::string output;
        EXPECT_EQ(RunProgram(argv, env_, &output), 0) << words << ": " << output;
    }

    // Each of them, and the command's own, heads an entry of the manual.
    const std::set<std::string> documented =
        ManualEntries(ManualText("velmora.6x.gz"));
    options.insert("--root");
    for (const std::string& option : options) {
        EXPECT_EQ(documented.count(option), 1u) << option << " has no entry in the manual";
    }
}

TEST_F(InstalledTree, ManualPagesRenderWithoutWarnings)
{
    const std::string man = Tool("man");
    ASSERT_FALSE(man.empty()) << "man (man-db) is not installed";
    std::map<std::string, std::string> env = env_;
    env["MANWIDTH"] = "80";
    struct Page {
        const char* file;
        const char* name;
        std::vector<const char*> sections;
    };
    const Page pages[] = {
        {"velmora.6x.gz", "velmora - an animated 3D lake at night",
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES"}},
        {"velmora-settings.6x.gz", "velmora-settings - choose the scene", {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES"}},
    };
    for (const Page& page : pages) {
        std::string output;
        // Warnings and the page share one output, so none may be there.
        ASSERT_EQ(RunProgram({man, "--warnings", "-l", (prefix_ / "share/man/man6" / page.file).string()}, env, &output), 0)
            << page.file << ": " << output;
        EXPECT_NE(output.find(page.name), std::string::npos) << page.file << ": " << output;
        for (const char* section : page.sections) {
            EXPECT_NE(output.find(std::string("\n") + section + "\n"), std::string::npos) << page.file << ": " << section;
        }
        EXPECT_EQ(output.find("warning"), std::string::npos) << page.file << ": " << output;
    }
}

// The value of `key` in a desktop entry's text, or "" without it.
std::string DesktopValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size() + 1, key + "=") == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

TEST_F(InstalledTree, SaverReachesTheInstalledProgramWhateverThePrefix)
{
    // A prefix with characters that a shell treats as its own syntax.
    const fs::path odd = dir_ / "odd prefix 'quoted' $HOME %u";
    Install(odd);
    for (const fs::path& prefix : {prefix_, odd}) {
        SCOPED_TRACE(prefix.string());
        // xsecurelock starts the saver without arguments: it must reach the
        // installed program (which, without a display, says so and ends)
        // rather than fail in the shell.
        const fs::path saver = prefix / "libexec/xsecurelock/saver_velmora";
        std::string output;
        const int status = RunProgram({saver.string()}, env_, &output, 10000);
        EXPECT_NE(status, -1) << "still running without a display: " << output;
        EXPECT_NE(status, 126) << output;
        EXPECT_NE(status, 127) << output;
        EXPECT_EQ(output.find("saver_velmora:"), std::string::npos) << output;
        EXPECT_NE(output.find("velmora"), std::string::npos) << output;
    }
}

// MATE and Xfce run hacks only from /usr/libexec/xscreensaver: their list's
// entry comes with an install into /usr, and any other prefix says how to
// reach those hosts instead of listing a Velmora that would show black.
TEST_F(InstalledTree, ScreensaverListEntryOnlyForUsrAndANoticeElsewhere)
{
    const std::string validate = Tool("desktop-file-validate");
    ASSERT_FALSE(validate.empty()) << "desktop-file-validate (desktop-file-utils) is not installed";
    const fs::path staged = dir_ / "staged";
    std::map<std::string, std::string> env = env_;
    env["DESTDIR"] = staged.string();
    std::string output;
    ASSERT_EQ(RunProgram({VELMORA_CMAKE, "--install", VELMORA_BINARY_DIR, "--prefix", "/usr"}, env, &output), 0)
        << output;
    EXPECT_EQ(output.find("outside /usr"), std::string::npos) << output;
    const fs::path entry = staged / "usr/share/applications/screensavers/velmora.desktop";
    ASSERT_EQ(RunProgram({validate, entry.string()}, env_, &output), 0) << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    const std::string text = test_files::ReadText(entry);
    EXPECT_EQ(DesktopValue(text, "Exec"), "/usr/libexec/xscreensaver/velmora --root");
    EXPECT_EQ(DesktopValue(text, "TryExec"), "/usr/libexec/xscreensaver/velmora");
    EXPECT_EQ(DesktopValue(text, "Icon"), "velmora");

    const fs::path other = dir_ / "other";
    ASSERT_EQ(RunProgram({VELMORA_CMAKE, "--install", VELMORA_BINARY_DIR, "--prefix", other.string()}, env_, &output),
              0)
        << output;
    EXPECT_FALSE(fs::exists(other / "share/applications/screensavers/velmora.desktop"));
    EXPECT_NE(output.find("outside /usr"), std::string::npos) << output;
    EXPECT_NE(output.find("ln -s '" + (other / "libexec/xscreensaver/velmora").string() +
                          "' /usr/libexec/xscreensaver/velmora"),
              std::string::npos)
        << output;
}

TEST_F(InstalledTree, SettingsDialogHasItsMenuEntryAndRunsFromThePrefix)
{
    const std::string validate = Tool("desktop-file-validate");
    ASSERT_FALSE(validate.empty()) << "desktop-file-validate (desktop-file-utils) is not installed";
    std::string output;
    EXPECT_EQ(RunProgram({validate, (prefix_ / "share/applications/velmora-settings.desktop").string()}, env_, &output),
              0)
        << output;
    EXPECT_EQ(DesktopValue(test_files::ReadText(prefix_ / "share/applications/velmora-settings.desktop"), "Exec"),
              "velmora-settings");
    // Without a display the dialog says so and ends: it was found and it
    // loaded its libraries, through each of its names.
    for (const char* name : {"bin/velmora-settings", "lib/velmora/settings.dat"}) {
        EXPECT_EQ(RunProgram({(prefix_ / name).string()}, env_, &output, 20000), 1) << name << ": " << output;
        EXPECT_NE(output.find("no display"), std::string::npos) << name << ": " << output;
    }
}

}  // namespace
