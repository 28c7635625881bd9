/*
 * Checks the two stages a command line passes through. First the options named in a table are
 * taken off the argument vector and stored; then the remaining words are joined into one string,
 * which is parsed into a mode and a window number. Most tests walk a table of cases, and one feeds
 * the joined string into the parser to show that the stages fit together. The last test sets the
 * command line and options that are kept for the whole process.
 */
#include "shell/command_line.h"
#include "protocol/saver_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A line to parse, the mode it must return and the number it must leave in windowArgument.
struct Case {
    const char* line;
    SaverMode mode;
    DWORD window;
};

TEST(ParseCommandLine, SwitchesAndWindowNumbers)
{
    // Either / or - starts a switch and the letter's case does not matter; a missing or unknown
    // letter means Run. The number may follow a space, a colon or the letter itself, and reading
    // stops at the first character that does not fit, so 12ab34 gives 12 and 10x5 gives 10. No
    // number at all gives 0.
    const Case cases[] = {
        {"velmora", SaverMode::Run, 0},
        {"velmora ", SaverMode::Run, 0},
        {"", SaverMode::Run, 0},
        {"velmora /s", SaverMode::Run, 0},
        {"velmora /S", SaverMode::Run, 0},
        {"velmora -s", SaverMode::Run, 0},
        {"velmora /x", SaverMode::Run, 0},
        {"velmora /", SaverMode::Run, 0},
        {"velmora -", SaverMode::Run, 0},
        {"\"C:\\My Savers\\rize.scr\" /p 1234", SaverMode::Preview, 1234},
        {"\"/opt/my savers/velmora\" /p 1234", SaverMode::Preview, 1234},
        {"velmora /p 1234", SaverMode::Preview, 1234},
        {"velmora /p:1234", SaverMode::Preview, 1234},
        {"velmora -P1234", SaverMode::Preview, 1234},
        {"velmora /p", SaverMode::Preview, 0},
        {"velmora /p x", SaverMode::Preview, 0},
        {"velmora /p 12ab34", SaverMode::Preview, 12},
        // X11 ids in hex; a lone 0x is the decimal 0 followed by a letter.
        {"velmora /p 0x1c00003", SaverMode::Preview, 0x1c00003},
        {"velmora -P0XaBc", SaverMode::Preview, 0xabc},
        {"velmora /p:0x2A", SaverMode::Preview, 42},
        {"velmora /p 0x", SaverMode::Preview, 0},
        {"velmora /p 0xg1", SaverMode::Preview, 0},
        {"velmora /p 0x1ffffffff", SaverMode::Preview, 0xffffffffu},
        {"velmora /p 10x5", SaverMode::Preview, 10},
        {"velmora /c 0x10", SaverMode::Configure, 16},
        {"velmora /p 4294967295", SaverMode::Preview, 4294967295u},
        {"velmora /c", SaverMode::Configure, 0},
        {"velmora /c:5678", SaverMode::Configure, 5678},
        {"velmora /C 5678", SaverMode::Configure, 5678},
        {"velmora /a 77", SaverMode::ChangePassword, 77},
        {"velmora /A", SaverMode::ChangePassword, 0},
        {"velmora /t", SaverMode::SwitchT, 0},
        {"velmora /t 5", SaverMode::SwitchT, 0},  // no number for t
        {"velmora /m", SaverMode::SwitchM, 0},
        {"velmora /M 9", SaverMode::SwitchM, 0},
        {"velmora x-y /p 99", SaverMode::Run, 0},  // only the first hyphen counts
        {"velmora abc /c", SaverMode::Configure, 0},
        // The program name ends at the first space; the space inside the
        // quotes does not end it, and an unclosed quote runs to the end.
        {"my-saver /c", SaverMode::Configure, 0},
        {"\"my saver /p 5", SaverMode::Run, 0},
        {"\"my-saver\"/c 3", SaverMode::Configure, 3},
        {"/opt/savers/velmora /p 42", SaverMode::Preview, 42},
    };
    for (const Case& c : cases) {
        SaverInfo info;
        // Starts from a value no row expects, so a line without a number must be seen to write 0
        // and not merely leave the field alone.
        info.windowArgument = 999;
        EXPECT_EQ(ParseCommandLine(c.line, info), c.mode) << '"' << c.line << '"';
        EXPECT_EQ(info.windowArgument, c.window) << '"' << c.line << '"';
    }
    SaverInfo info;
    // A null line is accepted and means Run, as an empty one does.
    EXPECT_EQ(ParseCommandLine(nullptr, info), SaverMode::Run);
}

TEST(SaverInfo, StartsZeroed)
{
    SaverInfo info;
    EXPECT_FALSE(info.screensaverDisabled);
    EXPECT_EQ(info.windowArgument, 0u);
    EXPECT_EQ(info.passwordOwner, nullptr);
    EXPECT_EQ(info.verifyPassword, nullptr);
    EXPECT_EQ(static_cast<int>(info.mode), 0);
    // Holds SwitchM to the number 5, which a mode inserted ahead of it could shift.
    EXPECT_EQ(static_cast<int>(SaverMode::SwitchM), 5);
}

TEST(FrontEnd, OptionsAreTakenOffBeforeTheCommandLineIsFormed)
{
    // The second field says whether an option takes a value: snapshot must have one, and verbose
    // must not.
    const std::vector<FrontEndOptionRow> table = {
        {"snapshot", true, ""},
        {"verbose", false, ""},
    };
    struct OptionCase {
        std::vector<std::string> argv;
        bool ok;
        std::string line;
        FrontEndOptions options;
    };
    // A value is either the next word, whatever it looks like, or the text after =. Joining puts
    // quotes round a program path that contains a space. A bare -- is no option and stays in the
    // line.
    const OptionCase cases[] = {
        {{"velmora", "/p", "77"}, true, "velmora /p 77", {}},
        {{"/opt/my savers/velmora", "/p", "77"}, true, "\"/opt/my savers/velmora\" /p 77", {}},
        {{"velmora", "--snapshot", "out.png", "/s"}, true, "velmora /s", {{"snapshot", "out.png"}}},
        {{"velmora", "/s", "--snapshot=/tmp/a b.png"}, true, "velmora /s", {{"snapshot", "/tmp/a b.png"}}},
        // An option's value never becomes a switch.
        {{"velmora", "--snapshot", "/c", "/s"}, true, "velmora /s", {{"snapshot", "/c"}}},
        {{"velmora", "--verbose", "-p", "5"}, true, "velmora -p 5", {{"verbose", ""}}},
        {{"velmora", "--unknown"}, false, "", {}},
        {{"velmora", "--snapshot"}, false, "", {}},
        {{"velmora", "--verbose=1"}, false, "", {}},
        {{"velmora", "-s"}, true, "velmora -s", {}},
        {{"velmora", "--"}, true, "velmora --", {}},
    };
    for (const OptionCase& c : cases) {
        FrontEndOptions options;
        std::vector<std::string> remaining;
        std::string error;
        const bool ok = TakeFrontEndOptions(table, c.argv, options, remaining, error);
        // Ends the whole test on a wrong outcome, since the remaining words and options could not
        // be judged after that.
        ASSERT_EQ(ok, c.ok) << c.argv.back();
        if (!ok) {
            // For a refused line only the message is checked, not what was left in options or
            // remaining.
            EXPECT_NE(error.find("--"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(FormCommandLine(remaining), c.line);
        EXPECT_EQ(options, c.options);
    }
    // What the parser then sees: the quoted name with its space intact.
    SaverInfo info;
    // Without the quotes the name would end after /opt/a, and -b would be read as the first
    // switch, giving Run instead of Preview.
    EXPECT_EQ(ParseCommandLine(FormCommandLine({"/opt/a -b/velmora", "/p", "8"}).c_str(), info), SaverMode::Preview);
    EXPECT_EQ(info.windowArgument, 8u);
}

TEST(FrontEnd, NegatableAndSingleHyphenOptionsAndSwitchWords)
{
    // The fourth field allows the --no- form and the fifth a single hyphen. Both are off when left
    // out, so scene accepts neither -scene nor --no-scene.
    const std::vector<FrontEndOptionRow> table = {
        {"root", false, "", false, true},
        {"window-id", true, "", false, true},
        {"music", false, "", true},
        {"scene", true, ""},
    };
    struct OptionCase {
        std::vector<std::string> argv;
        bool ok;
        std::string line;
        FrontEndOptions options;
    };
    // A negatable option stores "1" or "0", and the last one given wins; a plain flag stores an
    // empty string. Words starting with / are not judged at this stage: /x passes through although
    // -x is refused. A single hyphen passes only before a switch letter that stands alone or is
    // followed by its number, so -P1234 stays and -sx does not.
    const OptionCase cases[] = {
        {{"velmora", "-root"}, true, "velmora", {{"root", ""}}},
        {{"velmora", "--root"}, true, "velmora", {{"root", ""}}},
        {{"velmora", "-window-id", "0x2a"}, true, "velmora", {{"window-id", "0x2a"}}},
        {{"velmora", "-window-id=42", "/s"}, true, "velmora /s", {{"window-id", "42"}}},
        {{"velmora", "--music"}, true, "velmora", {{"music", "1"}}},
        {{"velmora", "--no-music"}, true, "velmora", {{"music", "0"}}},
        {{"velmora", "--music", "--no-music"}, true, "velmora", {{"music", "0"}}},
        {{"velmora", "--no-music", "--music"}, true, "velmora", {{"music", "1"}}},
        // The screensaver switches pass to the protocol's parser untouched.
        {{"velmora", "-s"}, true, "velmora -s", {}},
        {{"velmora", "-S"}, true, "velmora -S", {}},
        {{"velmora", "-P1234"}, true, "velmora -P1234", {}},
        {{"velmora", "-p", "0x1c00003"}, true, "velmora -p 0x1c00003", {}},
        {{"velmora", "-c:5"}, true, "velmora -c:5", {}},
        {{"velmora", "-a", "7", "-"}, true, "velmora -a 7 -", {}},
        {{"velmora", "x-y", "/p", "99"}, true, "velmora x-y /p 99", {}},
        {{"velmora", "/x"}, true, "velmora /x", {}},
        // Options that take one hyphen only where the table says so.
        {{"velmora", "-scene", "2"}, false, "", {}},
        {{"velmora", "-no-music"}, false, "", {}},
        {{"velmora", "--no-scene"}, false, "", {}},
        {{"velmora", "--no-root"}, false, "", {}},
        {{"velmora", "--music=1"}, false, "", {}},
        // Words of one hyphen that are neither switches nor options.
        {{"velmora", "-x"}, false, "", {}},
        {{"velmora", "-sx"}, false, "", {}},
        {{"velmora", "-install"}, false, "", {}},
        {{"velmora", "-5"}, false, "", {}},
    };
    for (const OptionCase& c : cases) {
        FrontEndOptions options;
        std::vector<std::string> remaining;
        std::string error;
        // Rows share words such as -s and --music, so a failure prints the whole line to tell them
        // apart.
        std::string spelled;
        for (const std::string& a : c.argv) {
            spelled += a + " ";
        }
        const bool ok = TakeFrontEndOptions(table, c.argv, options, remaining, error);
        ASSERT_EQ(ok, c.ok) << spelled << error;
        if (!ok) {
            // A refused row must have its bad word right after the program name. The word is cut
            // at =, so --music=1 needs only --music in the message; with no = in it, find returns
            // npos and substr keeps the whole word.
            const std::string word = c.argv[1].substr(0, c.argv[1].find('='));
            EXPECT_NE(error.find(word), std::string::npos) << "the message names the word: " << error;
            continue;
        }
        EXPECT_EQ(FormCommandLine(remaining), c.line) << spelled;
        EXPECT_EQ(options, c.options) << spelled;
    }
}

TEST(FrontEnd, WindowIds)
{
    // Stricter than the number after /p: the whole text must be a number from 1 to 4294967295.
    // Here 12ab is refused, where /p 12ab would give 12, and 4294967296 is refused as one past the
    // 32-bit range. Signs and surrounding spaces are refused as well.
    const struct {
        const char* text;
        bool ok;
        unsigned long id;
    } cases[] = {
        {"42", true, 42},
        {"0x2a", true, 42},
        {"0X1C00003", true, 0x1c00003},
        {"4294967295", true, 4294967295ul},
        {"0xffffffff", true, 0xfffffffful},
        {"0", false, 0},
        {"0x0", false, 0},
        {"4294967296", false, 0},
        {"0x100000000", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {"12ab", false, 0},
        {"0x12g", false, 0},
        {" 42", false, 0},
        {"42 ", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects 7, so finding it afterwards shows that a refused text left the caller's
        // variable untouched.
        unsigned long id = 7;
        EXPECT_EQ(ParseWindowId(c.text, &id), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(id, c.ok ? c.id : 7ul) << '"' << c.text << '"';
    }
}

TEST(FrontEnd, ProcessWideValues)
{
    // Nothing puts these values back, so a later test in the same process would still see them.
    SetCommandLineA("velmora /c");
    EXPECT_STREQ(GetCommandLineA(), "velmora /c");
    SetFrontEndOptions({{"snapshot", "x.png"}});
    // The lookup returns a pointer, null for an option that was not given. The assertion ends the
    // test before the next line could dereference null.
    ASSERT_NE(FindFrontEndOption("snapshot"), nullptr);
    EXPECT_EQ(*FindFrontEndOption("snapshot"), "x.png");
    EXPECT_EQ(FindFrontEndOption("other"), nullptr);
}

}  // namespace
