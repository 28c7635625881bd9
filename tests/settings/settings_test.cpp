/*
 * Checks how the saver's settings travel from XML text to a SaverSettings value and back to disk.
 * The lower tests hand a TinyXML element, a parsed document or raw bytes straight to the readers.
 * The file tests put a text into a temporary directory, run ReadSettingsFile on it and compare the
 * reported state, the settings and the bytes left behind. Where a run has its own options,
 * ApplySettingsOverrides comes after the read, because by then the file has been rewritten and the
 * run's choices cannot reach it. Most checks are tables whose rows carry a name that is printed
 * when one fails.
 */
#include "settings/settings.h"
#include "settings/settings_document.h"
#include "settings/xml_text.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_files::TempDir;
using test_files::ReadText;
using test_files::WriteText;

// The file as the saver uses it in a directory it may write.
SettingsFileChoice Beside(const fs::path& path)
{
    return SettingsFileChoice{SettingsFilePlace::BesideProgram, path.string(), ""};
}

// The reader takes a leading number the way a scan does: blanks are skipped, a sign is allowed,
// and reading stops at the first character that is no digit. A number that does not fit an int is
// refused, not wrapped or clipped.
TEST(ReadIntAttribute, ScansLikeQueryIntAttribute)
{
    struct Case {
        const char* text;
        bool read;
        int value;
    };
    // "0x10" reads as 0 because the scan stops at the x, and "1.5" reads as 1. The pairs around
    // 2147483647 and -2147483648 fix the range at exactly that of a 32-bit int. The lowest value
    // is written as -2147483647 - 1 because 2147483648 by itself does not fit an int. In rows with
    // read false the value is not used.
    const Case cases[] = {
        {"12", true, 12},       {" 12abc", true, 12},    {"\t-7", true, -7},     {"+5", true, 5},
        {"abc", false, 0},      {"", false, 0},          {"-", false, 0},        {" ", false, 0},
        {"0x10", true, 0},      {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"99999999999999999999", false, 0}, {"1.5", true, 1},
    };
    for (const Case& c : cases) {
        TiXmlElement element("e");
        element.SetAttribute("a", c.text);
        // No row reads as 4321, so finding it afterwards proves that a failed read left the
        // caller's variable alone. Callers depend on that to keep their defaults.
        int value = 4321;
        EXPECT_EQ(ReadIntAttribute(&element, "a", value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.read ? c.value : 4321) << '"' << c.text << '"';
    }
    // A missing attribute and a null element count as nothing read, just like a bad number, so a
    // caller may pass on the result of a lookup without testing it first.
    TiXmlElement element("e");
    int value = 9;
    EXPECT_FALSE(ReadIntAttribute(&element, "missing", value));
    EXPECT_FALSE(ReadIntAttribute(nullptr, "a", value));
    EXPECT_EQ(value, 9);
}

// Builds a settings file out of ready-made elements. The videomode goes directly under the root,
// the index inside scene, and the switches inside a second settings element nested in the root of
// the same name. An empty argument leaves its element out, but scene and the inner settings are
// there even when empty.
std::string Document(const std::string& videomode, const std::string& index, const std::string& switches)
{
    return "<?xml version=\"1.0\" ?>\n<settings>" + videomode + "<scene>" + index + "</scene><settings>" + switches +
           "</settings></settings>";
}

// Covers what one parsed document does to settings that start at their defaults: which values are
// taken over, which stay, and what the rotation writes into the document as the new last
// attribute.
TEST(SettingsDocument, ValuesDefaultsAndRotation)
{
    // Modes are counted from 0, so value 1 picks the second one and gives 1024 x 768 at 24 bits.
    const std::string twoModes =
        "<videomode value=\"1\"><mode width=\"640\" height=\"480\" colordepth=\"16\"/>"
        "<mode width=\"1024\" height=\"768\" colordepth=\"24\"/></videomode>";
    const std::string allOff = "<music value=\"0\"/><sound value=\"0\"/><owl value=\"0\"/><bat value=\"0\"/>";
    struct Case {
        const char* name;
        std::string xml;
        // Filled by position: width, height, bit depth, scene, then the four switches. The row
        // that turns off only the owl has its 0 in the seventh place. Members a row does not list
        // keep their defaults.
        SaverSettings expected;
        const char* last;  // the index element's last afterwards, null: absent
    };
    // An attribute that is absent leaves its own default alone, so a mode with only a width of 640
    // gives 640 x 600 at 32 bits. The rotation takes last + 1 and starts again at 1 when that
    // leaves the range 1 to 3: last 1 gives 2, while last 3, -7 or the largest int gives 1, the
    // latter without overflowing. A scene number out of range, such as 7, rotates too, but one
    // that is no number at all keeps the default and writes no last.
    const Case cases[] = {
        {"empty document", "<other/>", SaverSettings{}, nullptr},
        {"second of two modes", Document(twoModes, "", ""), {1024, 768, 24, 1, 1, 1, 1, 1}, nullptr},
        {"mode 1 of one", Document("<videomode value=\"1\"><mode width=\"640\"/></videomode>", "", ""),
         SaverSettings{}, nullptr},
        {"mode 0, width only", Document("<videomode value=\"0\"><mode width=\"640\"/></videomode>", "", ""),
         {640, 600, 32, 1, 1, 1, 1, 1}, nullptr},
        // As TinyXML's Child lookup answers for any number below 1.
        {"negative mode number", Document("<videomode value=\"-1\"><mode width=\"640\"/></videomode>", "", ""),
         {640, 600, 32, 1, 1, 1, 1, 1}, nullptr},
        {"no mode number", Document("<videomode><mode width=\"640\"/></videomode>", "", ""), SaverSettings{}, nullptr},
        // TinyXML's lookup takes the first child node of that name; a text
        // node that reads "mode" is not an element, so nothing is read.
        {"text named mode before the element", Document("<videomode value=\"0\">mode<mode width=\"640\"/></videomode>", "", ""),
         SaverSettings{}, nullptr},
        {"fixed scene keeps last", Document("", "<index value=\"2\" last=\"3\"/>", ""), {800, 600, 32, 2, 1, 1, 1, 1}, "3"},
        {"scene 7 falls back to the rotation", Document("", "<index value=\"7\" last=\"1\"/>", ""),
         {800, 600, 32, 2, 1, 1, 1, 1}, "2"},
        {"rotation after 3", Document("", "<index value=\"0\" last=\"3\"/>", ""), {800, 600, 32, 1, 1, 1, 1, 1}, "1"},
        {"rotation after 1", Document("", "<index value=\"0\" last=\"1\"/>", ""), {800, 600, 32, 2, 1, 1, 1, 1}, "2"},
        {"rotation without last", Document("", "<index value=\"0\"/>", ""), {800, 600, 32, 1, 1, 1, 1, 1}, "1"},
        {"rotation after -7", Document("", "<index value=\"0\" last=\"-7\"/>", ""), {800, 600, 32, 1, 1, 1, 1, 1}, "1"},
        {"rotation after the largest int", Document("", "<index value=\"0\" last=\"2147483647\"/>", ""),
         {800, 600, 32, 1, 1, 1, 1, 1}, "1"},
        {"rotation after junk", Document("", "<index value=\"0\" last=\"x\"/>", ""), {800, 600, 32, 1, 1, 1, 1, 1}, "1"},
        {"value that is no number", Document("", "<index value=\"abc\"/>", ""), SaverSettings{}, nullptr},
        {"value with blanks and junk", Document("", "<index value=\" 2abc\"/>", ""), {800, 600, 32, 2, 1, 1, 1, 1}, nullptr},
        {"switches off", Document("", "", allOff), {800, 600, 32, 1, 0, 0, 0, 0}, nullptr},
        {"one switch", Document("", "", "<owl value=\"0\"/>"), {800, 600, 32, 1, 1, 1, 0, 1}, nullptr},
        {"switches outside their element", "<settings><music value=\"0\"/></settings>", SaverSettings{}, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh document for each row, since ApplySettingsDocument changes the one it is given.
        TiXmlDocument document;
        document.Parse(c.xml.c_str());
        // A row that did not parse would leave the defaults in place and could pass for the wrong
        // reason, so the test stops here instead.
        ASSERT_FALSE(document.Error()) << c.name;
        SaverSettings settings;
        ApplySettingsDocument(document, settings);
        const SaverSettings& e = c.expected;
        EXPECT_EQ(settings.displayWidth, e.displayWidth) << c.name;
        EXPECT_EQ(settings.displayHeight, e.displayHeight) << c.name;
        EXPECT_EQ(settings.displayBitDepth, e.displayBitDepth) << c.name;
        EXPECT_EQ(settings.sceneIndex, e.sceneIndex) << c.name;
        EXPECT_EQ(settings.musicEnabled, e.musicEnabled) << c.name;
        EXPECT_EQ(settings.soundEnabled, e.soundEnabled) << c.name;
        EXPECT_EQ(settings.owlEnabled, e.owlEnabled) << c.name;
        EXPECT_EQ(settings.batEnabled, e.batEnabled) << c.name;
        // The handle passes a null along when a step finds nothing, so the document without a
        // settings root ends in a null index here and not in a crash.
        const TiXmlElement* index =
            TiXmlHandle(&document).FirstChild("settings").FirstChild("scene").FirstChild("index").ToElement();
        const char* last = index != nullptr ? index->Attribute("last") : nullptr;
        // With a fixed scene or an unusable number the document must not gain a last attribute, so
        // null is a result to check and not a row to skip.
        if (c.last == nullptr) {
            EXPECT_EQ(last, nullptr) << c.name;
        } else {
            ASSERT_NE(last, nullptr) << c.name;
            EXPECT_STREQ(last, c.last) << c.name;
        }
    }
}

// The attributes TinyXML's reading defines keep its leading-number
// reading, but a text read otherwise than it says is said once.
TEST(SettingsDocument, ValuesReadOtherwiseThanTheirTextAreSaid)
{
    struct Case {
        const char* name;
        std::string xml;
        int width;
        int sceneIndex;
        const char* note;  // "" for none
    };
    // The percent sign marks where a row's width goes. Height and depth are valid numbers, so a
    // note can only come from the width.
    const std::string mode = "<videomode value=\"0\"><mode width=\"%\" height=\"600\" colordepth=\"32\"/></videomode>";
    // Works on a copy, so the template keeps its percent sign for the next row. The fixed scene 2
    // shows that reading goes on with the other elements after a bad width.
    auto withWidth = [&](const std::string& width) {
        std::string m = mode;
        m.replace(m.find('%'), 1, width);
        return Document(m, "<index value=\"2\"/>", "");
    };
    // Two outcomes need telling apart. A text with a usable start is applied and noted, as "800px"
    // gives 800; one without a number, or with a number too large, is ignored and the default 800
    // stays. Blanks around a whole number are no reason for a note. The expected texts are
    // compared in full, so a change of wording in the reader has to be made here too.
    const Case cases[] = {
        {"a whole number", withWidth("1024"), 1024, 2, ""},
        {"blanks around it", withWidth(" 1024 "), 1024, 2, ""},
        {"a number and a unit", withWidth("800px"), 800, 2, "mode width \"800px\" is not a whole number; read as 800"},
        {"a fraction", withWidth("640.5"), 640, 2, "mode width \"640.5\" is not a whole number; read as 640"},
        {"beyond an int", withWidth("99999999999999999999"), 800, 2,
         "mode width \"99999999999999999999\" is out of range; ignored"},
        {"no number", withWidth("wide"), 800, 2, "mode width \"wide\" is not a number; ignored"},
        {"a scene beyond an int", Document("", "<index value=\"99999999999\"/>", ""), 800, 1,
         "index value \"99999999999\" is out of range; ignored"},
        {"a switch that says more", Document("", "", "<owl value=\"0 please\"/>"), 800, 1,
         "owl value \"0 please\" is not a whole number; read as 0"},
        // Our own switch is read whole: "1 yes" is no consent.
        {"our own switch that says more", Document("", "", "<hosted_sound value=\"1 yes\"/>"), 800, 1,
         "hosted_sound value \"1 yes\" is not a whole number; ignored"},
    };
    for (const Case& c : cases) {
        TiXmlDocument document;
        document.Parse(c.xml.c_str());
        ASSERT_FALSE(document.Error()) << c.name;
        SaverSettings settings;
        std::vector<std::string> notes;
        // The list of notes is an optional third argument; the tests above call the same function
        // without it.
        ApplySettingsDocument(document, settings, &notes);
        EXPECT_EQ(settings.displayWidth, c.width) << c.name;
        EXPECT_EQ(settings.sceneIndex, c.sceneIndex) << c.name;
        // Holds for each row, and matters most for "1 yes": a leading-number reading would have
        // made it 1 and switched the sound on.
        EXPECT_EQ(settings.hostedSound, 0) << c.name;
        if (*c.note == '\0') {
            EXPECT_TRUE(notes.empty()) << c.name << ": " << (notes.empty() ? "" : notes[0]);
        } else {
            // Exactly one note, so that the same value is not reported twice. The check must come
            // before notes[0] is read, and ASSERT ends the test if it fails.
            ASSERT_EQ(notes.size(), 1u) << c.name;
            EXPECT_EQ(notes[0], c.note) << c.name;
        }
    }
}

// The strict counterpart of ReadIntAttribute. Blanks on either side are accepted, but anything
// else around the digits refuses the whole text, so "12abc", "1.5" and "0x10" fail here although
// the other reader makes 12, 1 and 0 of them.
TEST(ReadWholeIntAttribute, TakesOnlyAWholeNumberWithinAnInt)
{
    struct Case {
        const char* text;
        bool read;
        int value;
    };
    // A leading plus is refused too, while a minus is accepted: "+5" gives nothing here but 5 in
    // ReadIntAttribute. The int limits are the same for both readers.
    const Case cases[] = {
        {"12", true, 12},         {" 12 ", true, 12},       {"-7", true, -7},           {"0", true, 0},
        {"2147483647", true, 2147483647},                   {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"12abc", false, 0},      {"1.5", false, 0},          {"1e300", false, 0},
        {"", false, 0},           {"-", false, 0},          {"+5", false, 0},           {"0x10", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        TiXmlElement element("e");
        element.SetAttribute("a", c.text);
        // As above, 4321 is a value no row contains, so a refusal that still wrote to the variable
        // would show.
        int value = 4321;
        EXPECT_EQ(ReadWholeIntAttribute(&element, "a", value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.read ? c.value : 4321) << '"' << c.text << '"';
    }
}

// Attributes the user put into the file keep their order and their values, even unknown ones like
// extra. The rotation without a last starts at scene 1, and that number is appended at the end.
TEST(SettingsDocument, NewLastAttributeGoesAfterTheOthers)
{
    TiXmlDocument document;
    document.Parse(Document("", "<index value=\"0\" extra=\"x\"/>", "").c_str());
    SaverSettings settings;
    ApplySettingsDocument(document, settings);
    // The text searched for has the blank before the closing slash that TinyXML prints, although
    // the input had none.
    EXPECT_NE(PrintSettingsDocument(document).find("<index value=\"0\" extra=\"x\" last=\"1\" />"), std::string::npos)
        << PrintSettingsDocument(document);
}

// A first run is no failure: the state is Missing, the defaults apply and a file is created for
// the user to edit.
TEST(SettingsFile, WithoutAFileTheDefaultsApplyAndAFileIsWritten)
{
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    SaverSettings settings;
    const SettingsOutcome outcome = ReadSettingsFile(Beside(path), settings);
    EXPECT_EQ(outcome.state, SettingsFileState::Missing);
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(settings.displayWidth, 800);
    EXPECT_EQ(settings.displayHeight, 600);
    EXPECT_EQ(settings.displayBitDepth, 32);
    EXPECT_EQ(settings.sceneIndex, 1);
    // Each switch is 0 or 1, so a sum of 4 means that all four are on.
    EXPECT_EQ(settings.musicEnabled + settings.soundEnabled + settings.owlEnabled + settings.batEnabled, 4);
    // The file written holds the same values and reads back to them.
    SaverSettings again;
    // Set away from the defaults on purpose. Only if the new file really holds 800 and 1 can the
    // second read bring them back; a file without these elements would leave 1 and 0 standing.
    again.displayWidth = 1;
    again.musicEnabled = 0;
    EXPECT_EQ(ReadSettingsFile(Beside(path), again).state, SettingsFileState::Loaded);
    EXPECT_EQ(again.displayWidth, 800);
    EXPECT_EQ(again.musicEnabled, 1);
    EXPECT_EQ(again.sceneIndex, 1);
}

// Each run starts with new settings, so the file is the only thing that carries the rotation from
// one run to the next.
TEST(SettingsFile, RotationAdvancesFromRunToRun)
{
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    WriteText(path, Document("", "<index value=\"0\"/>", ""));
    // Without a last the first run shows scene 1, and after 3 the count returns to 1. The fifth
    // run shows scene 2 and leaves last="2" for the sixth, which is what the final check looks
    // for.
    const int expected[] = {1, 2, 3, 1, 2};
    for (int scene : expected) {
        SaverSettings settings;
        const SettingsOutcome outcome = ReadSettingsFile(Beside(path), settings);
        EXPECT_EQ(outcome.state, SettingsFileState::Loaded);
        EXPECT_TRUE(outcome.written);
        EXPECT_EQ(settings.sceneIndex, scene);
    }
    EXPECT_NE(ReadText(path).find("last=\"2\""), std::string::npos) << ReadText(path);
}

// Options of a single run change what is shown but not what the user has saved. The one thing a
// run does move on in the file is the rotation's last attribute.
TEST(SettingsFile, ARunsOwnChoicesWinWithoutBeingWritten)
{
    const std::string allOn = "<music value=\"1\"/><sound value=\"1\"/><owl value=\"1\"/><bat value=\"1\"/>";
    // In the overrides -1 means that the option was not given, and the order is scene, music,
    // sound, owl, bat. A scene of 0 asks for the rotation. In the third row the file advances from
    // last 1 to 2 while the run shows its own scene 3, so choosing a scene does not hold the
    // rotation up.
    const struct {
        const char* name;
        std::string index;
        SettingsOverrides run;
        int scene, music, sound, owl, bat;
        const char* indexAfter;  // the index element as written back
    } cases[] = {
        {"nothing given", "<index value=\"2\"/>", {}, 2, 1, 1, 1, 1, "<index value=\"2\" />"},
        {"a scene over a fixed one", "<index value=\"2\"/>", {3, -1, -1, -1, -1}, 3, 1, 1, 1, 1,
         "<index value=\"2\" />"},
        {"a scene over the rotation, which still advances", "<index value=\"0\" last=\"1\"/>",
         {3, -1, -1, -1, -1}, 3, 1, 1, 1, 1, "<index value=\"0\" last=\"2\" />"},
        {"the rotation over a fixed scene", "<index value=\"2\" last=\"2\"/>", {0, -1, -1, -1, -1}, 3, 1, 1, 1,
         1, "<index value=\"2\" last=\"3\" />"},
        {"the switches", "<index value=\"1\"/>", {-1, 0, 0, 1, 0}, 1, 0, 0, 1, 0, "<index value=\"1\" />"},
    };
    for (const auto& c : cases) {
        const fs::path path = TempDir() / "settings.xml";
        WriteText(path, Document("", c.index, allOn));
        SaverSettings settings;
        // Must be set before the file is read, because the rotation is worked out and saved during
        // the read. With value 2 and last 2 in the file it gives scene 3 and writes last 3, yet
        // the user's fixed value 2 stays. The override of 0 applied afterwards must leave that
        // scene 3 as it is.
        settings.forceRotation = c.run.sceneIndex == 0;
        ReadSettingsFile(Beside(path), settings);
        ApplySettingsOverrides(c.run, settings);
        EXPECT_EQ(settings.sceneIndex, c.scene) << c.name;
        EXPECT_EQ(settings.musicEnabled, c.music) << c.name;
        EXPECT_EQ(settings.soundEnabled, c.sound) << c.name;
        EXPECT_EQ(settings.owlEnabled, c.owl) << c.name;
        EXPECT_EQ(settings.batEnabled, c.bat) << c.name;
        const std::string written = ReadText(path);
        EXPECT_NE(written.find(c.indexAfter), std::string::npos) << c.name << ":\n" << written;
        // The file had these switches on. The last row turns both off for its run, so finding them
        // still on shows that the overrides did not leak into the file.
        EXPECT_NE(written.find("<music value=\"1\" />"), std::string::npos) << c.name << ":\n" << written;
        EXPECT_NE(written.find("<bat value=\"1\" />"), std::string::npos) << c.name << ":\n" << written;
    }
}

// When the saver runs hosted, sound needs consent, either from hosted_sound in the file or from
// the run's option, and the option wins when both are given. Asking for music or sound by name
// counts as consent for that one alone.
TEST(SettingsFile, AHostedRunIsSilentUnlessTheUserConsents)
{
    const std::string allOn = "<music value=\"1\"/><sound value=\"1\"/><owl value=\"1\"/><bat value=\"1\"/>";
    // Each argument except hosted uses -1 for not given. Scene, owl and bat are left as a new
    // SettingsOverrides has them.
    auto run = [](bool hosted, int hostedSound, int music, int sound) {
        SettingsOverrides o;
        o.hosted = hosted;
        o.hostedSound = hostedSound;
        o.musicEnabled = music;
        o.soundEnabled = sound;
        return o;
    };
    const struct {
        const char* name;
        std::string fileSwitches;
        SettingsOverrides run;
        int music, sound;
    } cases[] = {
        {"full screen keeps the file's switches", allOn, run(false, -1, -1, -1), 1, 1},
        {"hosted without consent is silent", allOn, run(true, -1, -1, -1), 0, 0},
        {"hosted, the file consents", allOn + "<hosted_sound value=\"1\"/>", run(true, -1, -1, -1), 1, 1},
        {"hosted, the file says no", allOn + "<hosted_sound value=\"0\"/>", run(true, -1, -1, -1), 0, 0},
        {"hosted, the option consents", allOn, run(true, 1, -1, -1), 1, 1},
        {"hosted, the option refuses what the file allows", allOn + "<hosted_sound value=\"1\"/>",
         run(true, 0, -1, -1), 0, 0},
        {"hosted, consent keeps the file's own off", "<music value=\"0\"/><sound value=\"1\"/>",
         run(true, 1, -1, -1), 0, 1},
        {"hosted, --music alone", allOn, run(true, -1, 1, -1), 1, 0},
        {"hosted, --sound alone", allOn, run(true, -1, -1, 1), 0, 1},
        {"hosted, --music over a file with music off", "<music value=\"0\"/>", run(true, -1, 1, -1), 1, 0},
        {"hosted with consent, --no-music", allOn, run(true, 1, 0, -1), 0, 1},
    };
    for (const auto& c : cases) {
        const fs::path path = TempDir() / "settings.xml";
        WriteText(path, Document("", "<index value=\"1\"/>", c.fileSwitches));
        // Kept for the comparison below, since reading the file also rewrites it.
        const std::string before = ReadText(path);
        SaverSettings settings;
        ReadSettingsFile(Beside(path), settings);
        ApplySettingsOverrides(c.run, settings);
        EXPECT_EQ(settings.musicEnabled, c.music) << c.name;
        EXPECT_EQ(settings.soundEnabled, c.sound) << c.name;
        // The silence is the run's: the file keeps the user's switches.
        const std::string written = ReadText(path);
        for (const char* element : {"music", "sound"}) {
            // Stops before the closing slash, because the test's own text has no blank there and
            // the rewritten one has. The comparison works both ways: a switch that was on must
            // stay on, and one that was off or absent must not appear as on.
            const std::string on = std::string("<") + element + " value=\"1\"";
            EXPECT_EQ(before.find(on) != std::string::npos, written.find(on) != std::string::npos)
                << c.name << ":\n" << written;
        }
    }
}

// A run goes on whatever becomes of its file, but says why its settings
// were not read or not kept.
TEST(SettingsFile, AFileThatCannotBeReadOrWrittenIsSaid)
{
    const fs::path dir = TempDir();
    // An ordinary file where the path needs a folder, so neither the folder below it nor the
    // settings file can be created.
    WriteText(dir / "a-file", "not a folder");
    struct Case {
        const char* name;
        SettingsFileChoice file;
        const char* broken;  // the file's text, null for none
        const char* said;
        bool written;
    };
    // The first row can be read as having no settings yet, so its one note is about the writing.
    // The second stops at the reading, and nothing is written over the broken text. For the reason
    // in brackets only the opening is compared there.
    const Case cases[] = {
        {"a folder that is a file", {SettingsFilePlace::PerUser, (dir / "a-file" / "velmora" / "settings.xml").string(), ""},
         nullptr, "cannot be written (Not a directory)", false},
        {"a file that does not parse", Beside(dir / "broken.xml"), "<settings><scene>", "cannot be read (", false},
        {"a readable file", Beside(dir / "settings.xml"), "<settings/>", nullptr, true},
    };
    for (const Case& c : cases) {
        if (c.broken != nullptr) {
            WriteText(c.file.path, c.broken);
        }
        SaverSettings settings;
        const SettingsOutcome outcome = ReadSettingsFile(c.file, settings);
        EXPECT_EQ(outcome.written, c.written) << c.name;
        EXPECT_EQ(settings.sceneIndex, SaverSettings{}.sceneIndex) << c.name;
        if (c.said == nullptr) {
            // The streamed notes[0] is evaluated only when the check fails, which means that there
            // is a note to print.
            EXPECT_TRUE(outcome.notes.empty()) << c.name << ": " << outcome.notes[0];
            continue;
        }
        ASSERT_EQ(outcome.notes.size(), 1u) << c.name;
        EXPECT_NE(outcome.notes[0].find(c.said), std::string::npos) << c.name << ": " << outcome.notes[0];
        // Only the row that does not parse gets this far with a text of its own; the readable one
        // has left the loop already, and its file is allowed to change.
        if (c.broken != nullptr) {
            EXPECT_EQ(ReadText(c.file.path), c.broken) << c.name;
        }
    }
}

// Unlike the music, sound, owl and bat switches this one is off by default. The run's option wins
// over the file in both directions, and a value that is no number, such as "moon", leaves the
// default 0.
TEST(SettingsFile, TonightsMoonIsOffUnlessTheFileOrTheRunTurnsItOn)
{
    const struct {
        const char* name;
        std::string fileSwitches;
        int option;   // --tonights-moon (1), --no-tonights-moon (0), neither (-1)
        int expected;
    } cases[] = {
        {"without the element", "", -1, 0},
        {"the file turns it on", "<tonights_moon value=\"1\"/>", -1, 1},
        {"the file turns it off", "<tonights_moon value=\"0\"/>", -1, 0},
        {"a broken value keeps the default", "<tonights_moon value=\"moon\"/>", -1, 0},
        {"the option turns it on", "", 1, 1},
        {"the option turns off what the file has on", "<tonights_moon value=\"1\"/>", 0, 0},
    };
    for (const auto& c : cases) {
        const fs::path path = TempDir() / "settings.xml";
        WriteText(path, Document("", "<index value=\"1\"/>", "<music value=\"1\"/>" + c.fileSwitches));
        const std::string before = ReadText(path);
        SaverSettings settings;
        ReadSettingsFile(Beside(path), settings);
        SettingsOverrides run;
        run.tonightsMoon = c.option;
        ApplySettingsOverrides(run, settings);
        EXPECT_EQ(settings.tonightsMoon, c.expected) << c.name;
        // The run's choice is its own: the file keeps what it said.
        const std::string written = ReadText(path);
        // Checked in both directions: the run that turns the moon on must not add it to the file,
        // and the run that turns it off must not clear it there.
        const bool had = before.find("tonights_moon value=\"1\"") != std::string::npos;
        EXPECT_EQ(written.find("tonights_moon value=\"1\"") != std::string::npos, had) << c.name << ":\n" << written;
    }
}

// The new text is written to a file of its own and then put in place of the old one. That makes a
// new inode, so the old permissions have to be carried over explicitly.
TEST(SettingsFile, WriteReplacesTheFileWholeAndKeepsItsPermissions)
{
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    WriteText(path, Document("", "<index value=\"0\"/>", ""));
    ::chmod(path.c_str(), 0640);
    // The word struct is needed because the function of the same name hides the type.
    struct stat before {};
    ::stat(path.c_str(), &before);
    SaverSettings settings;
    ASSERT_TRUE(ReadSettingsFile(Beside(path), settings).written);
    struct stat after {};
    ::stat(path.c_str(), &after);
    // A new file was renamed over the old one: a reader of the old one
    // never sees half of the new text.
    EXPECT_NE(before.st_ino, after.st_ino);
    // The mask removes the file type bits that st_mode holds as well, leaving the permissions set
    // above.
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    // After a successful write the file used in between must be gone, so settings.xml is the only
    // entry.
    for (const auto& item : fs::directory_iterator(dir)) {
        EXPECT_EQ(item.path().filename(), "settings.xml") << "left behind: " << item.path();
    }
    // TinyXML's own layout.
    EXPECT_EQ(ReadText(path),
              "<?xml version=\"1.0\" ?>\n<settings>\n    <scene>\n        <index value=\"0\" last=\"1\" />\n"
              "    </scene>\n    <settings />\n</settings>\n");
}

// Renaming over the path as given would replace the link with an ordinary file and leave the real
// one outdated. The writer therefore has to replace the file the link leads to.
TEST(SettingsFile, ALinkKeepsPointingAtTheRewrittenFile)
{
    const fs::path dir = TempDir();
    fs::create_directories(dir / "real");
    WriteText(dir / "real" / "settings.xml", Document("", "<index value=\"0\"/>", ""));
    fs::create_symlink(dir / "real" / "settings.xml", dir / "settings.xml");
    SaverSettings settings;
    ASSERT_TRUE(ReadSettingsFile(Beside(dir / "settings.xml"), settings).written);
    EXPECT_TRUE(fs::is_symlink(dir / "settings.xml"));
    EXPECT_NE(ReadText(dir / "real" / "settings.xml").find("last=\"1\""), std::string::npos);
}

// A file that cannot be read in full is left byte for byte as it was, so that the user can still
// mend it, and none of its values are applied.
TEST(SettingsFile, FilesThatDoNotParseAreLeftUntouched)
{
    // TinyXML descends by recursion, one level for each open element, so a depth like this has to
    // be refused before the text reaches the parser or the stack runs out.
    std::string deep;
    for (int i = 0; i < 200000; ++i) {
        deep += "<a>";
    }
    // This one is closed properly, so nothing but its depth speaks against it: 100 levels, where
    // PrepareXmlText takes no more than 64.
    std::string deepClosed;
    for (int i = 0; i < 100; ++i) {
        deepClosed += "<a>";
    }
    for (int i = 0; i < 100; ++i) {
        deepClosed += "</a>";
    }
    // Well-formed as well, so only the size is wrong: the blanks alone reach the limit and the two
    // tags add 21 bytes.
    const std::string big = "<settings>" + std::string(kXmlTextMaxSize, ' ') + "</settings>";
    struct Case {
        const char* name;
        std::string text;
    };
    // A declaration that names no encoding still makes the file UTF-8, which is why the Latin-1
    // byte is refused there. The binary row gives its length, 3 + 11 = 14, because the leading
    // zero byte would otherwise end the string at once. An empty file counts as Unreadable and not
    // as Missing, so it is not replaced with defaults.
    const Case cases[] = {
        {"unclosed root", "<settings><scene><index value=\"0\"/></scene>"},
        {"ends in a truncated UTF-8 sequence", "<settings><scene/></settings>\xE2\x82"},
        {"truncated UTF-8 in a UTF-8 file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><settings a=\"\xF0\x9F\"/>"},
        {"truncated UTF-8 after a byte-order mark", "\xEF\xBB\xBF<settings a=\"\xF0\x9F\"/>"},
        {"Latin-1 in a file declared without an encoding", "<?xml version=\"1.0\"?><settings a=\"caf\xE9\"/>"},
        {"200,000 nested elements", deep},
        {"100 nested elements, closed", deepClosed},
        {"larger than 1 MiB", big},
        {"binary", std::string("\x00\x01\x02<settings/>", 14)},
        {"empty", ""},
        {"mismatched end tag", "<settings></setting>"},
        // TinyXML would stop quietly at these and the rest would be lost.
        {"text after the root", "<settings/>junk<settings><scene><index value=\"2\"/></scene></settings>"},
        {"a DOCTYPE with an internal subset", "<!DOCTYPE s [ <!ENTITY e \"x\"> ]><settings/>"},
        {"a repeated attribute", "<settings><scene><index value=\"2\" value=\"3\"/></scene></settings>"},
        {"a declaration it cannot read", "<?xml version=1\"?><settings/>"},
        {"an unclosed processing instruction", "<settings/><?php"},
    };
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    for (const Case& c : cases) {
        WriteText(path, c.text);
        SaverSettings settings;
        // Neither the default nor a scene the rotation can reach, so a 5 afterwards shows that the
        // settings passed in were not touched.
        settings.sceneIndex = 5;
        const SettingsOutcome outcome = ReadSettingsFile(Beside(path), settings);
        EXPECT_EQ(outcome.state, SettingsFileState::Unreadable) << c.name;
        EXPECT_FALSE(outcome.written) << c.name;
        EXPECT_EQ(ReadText(path), c.text) << c.name;
        EXPECT_EQ(settings.sceneIndex, 5) << c.name;
        EXPECT_EQ(settings.displayWidth, 800) << c.name;
    }
}

// Files written by other programs that TinyXML reads safely are used, and
// what is written back reads the same way again.
TEST(SettingsFile, ForeignButReadableFilesAreUsed)
{
    struct Case {
        const char* name;
        std::string text;
        int scene;
        int music;
    };
    // Where a row has no music element the default 1 is expected. The row with ISO-8859-1 and the
    // one without a declaration both hold bytes that are not valid UTF-8; they are accepted
    // because nothing in those files says UTF-8.
    const Case cases[] = {
        {"another encoding with a byte above ASCII",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<settings><!-- caf\xE9 --><scene><index value=\"2\"/>"
         "</scene><settings><music value=\"0\"/></settings><note text=\"\xE9t\xE9\"/></settings>",
         2, 0},
        {"no declaration and a byte above ASCII", "<settings><scene><index value=\"3\" x=\"\xE9\"/></scene></settings>",
         3, 1},
        {"a DOCTYPE", "<!DOCTYPE settings>\n<settings><scene><index value=\"2\"/></scene></settings>", 2, 1},
        {"a processing instruction", "<?xml-stylesheet href=\"s.css\"?><?app x?><settings><?app y?><scene>"
                                     "<index value=\"3\"/></scene></settings>",
         3, 1},
        {"unquoted attributes", "<settings><scene><index value=2/></scene><settings><music value=0 /></settings>"
                                "</settings>",
         2, 0},
        {"a < inside a value", "<settings><scene><index value=\"3\" note=\"a<b\"/></scene></settings>", 3, 1},
    };
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    for (const Case& c : cases) {
        WriteText(path, c.text);
        SaverSettings settings;
        const SettingsOutcome outcome = ReadSettingsFile(Beside(path), settings);
        EXPECT_EQ(outcome.state, SettingsFileState::Loaded) << c.name;
        EXPECT_TRUE(outcome.written) << c.name;
        EXPECT_EQ(settings.sceneIndex, c.scene) << c.name;
        EXPECT_EQ(settings.musicEnabled, c.music) << c.name;
        // Taken before the second read, which rewrites the file again. The rows all have a fixed
        // scene, so no rotation changes the text between the runs and the two versions can be
        // compared byte for byte.
        const std::string written = ReadText(path);
        SaverSettings again;
        EXPECT_EQ(ReadSettingsFile(Beside(path), again).state, SettingsFileState::Loaded) << c.name << ":\n" << written;
        EXPECT_EQ(again.sceneIndex, c.scene) << c.name;
        EXPECT_EQ(ReadText(path), written) << c.name << ": a second run writes the same bytes";
    }
}

// TinyXML reads the text as UTF-8 on the strength of this mark, so losing it in the rewrite could
// change how the next run reads the file. The scene shows that the mark did not disturb the
// reading: last 1 gives 2.
TEST(SettingsFile, AByteOrderMarkIsKept)
{
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    WriteText(path, "\xEF\xBB\xBF" + Document("", "<index value=\"0\" last=\"1\"/>", ""));
    SaverSettings settings;
    ASSERT_EQ(ReadSettingsFile(Beside(path), settings).state, SettingsFileState::Loaded);
    EXPECT_EQ(settings.sceneIndex, 2);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // that the text begins with the mark.
    EXPECT_EQ(ReadText(path).rfind("\xEF\xBB\xBF", 0), 0u);
}

// The question here is not whether a text is well-formed XML but whether TinyXML reads it without
// losing or misreading a part. That is why two roots or a stray end tag pass, while text beside
// the root does not.
TEST(XmlText, AcceptsPlainXmlAndRefusesWhatTinyXmlMisreads)
{
    // Starting from an empty string, each pass wraps one more element around the last, which gives
    // 64 levels. One more makes 65, so the two rows pin the limit exactly.
    std::string depth64, depth65;
    for (int i = 0; i < 64; ++i) {
        depth64 = "<e>" + depth64 + "</e>";
    }
    depth65 = "<e>" + depth64 + "</e>";
    struct Case {
        const char* name;
        std::string text;
        XmlTextStatus status;
    };
    // Tags inside comments, CDATA and quoted values are plain text and must not count towards the
    // nesting. In UTF-8 the byte E0 announces a sequence of three, so a parser that trusts it
    // would swallow the "<b" that follows; read byte by byte it does no harm. C0 BC is the
    // overlong form of 3C, the character <, and is refused for that. The last row gives its
    // length, 3 + 1 + 4 = 8, to keep the zero byte inside.
    const Case cases[] = {
        {"settings", Document("", "<index value=\"0\"/>", ""), XmlTextStatus::Ok},
        {"comment with tags", "<a><!-- <b><b><b> --></a>", XmlTextStatus::Ok},
        {"cdata with tags", "<a><![CDATA[<b><b>]]></a>", XmlTextStatus::Ok},
        {"self-closing inside a value", "<a x=\"/>\"><b/></a>", XmlTextStatus::Ok},
        {"quotes of both kinds", "<a x='\"' y=\"'\"/>", XmlTextStatus::Ok},
        {"text with > and entities", "<a>1 &gt; 0 &amp; 2 > 1</a>", XmlTextStatus::Ok},
        {"UTF-8 names and text", "<caf\xC3\xA9>\xE2\x82\xAC</caf\xC3\xA9>", XmlTextStatus::Ok},
        {"two roots", "<a/><b/>", XmlTextStatus::Ok},
        {"64 levels", depth64, XmlTextStatus::Ok},
        {"65 levels", depth65, XmlTextStatus::TooDeep},
        {"unclosed comment", "<a><!-- </a>", XmlTextStatus::Malformed},
        {"unclosed CDATA", "<a><![CDATA[ </a>", XmlTextStatus::Malformed},
        {"< inside a value", "<a x=\"<b>\"/>", XmlTextStatus::Ok},
        // TinyXML reads byte by byte unless the file is UTF-8 by its
        // declaration or byte-order mark.
        {"lead byte before < without a declaration", "<a>\xE0<b></b></a>", XmlTextStatus::Ok},
        {"lead byte before < in UTF-8", "\xEF\xBB\xBF<a>\xE0<b></b></a>", XmlTextStatus::Malformed},
        {"Latin-1 text without a declaration", "<a>caf\xE9</a>", XmlTextStatus::Ok},
        {"Latin-1 text declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>",
         XmlTextStatus::Ok},
        {"Latin-1 text declared UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>caf\xE9</a>",
         XmlTextStatus::Malformed},
        {"overlong UTF-8 in a declared file", "<?xml version=\"1.0\"?><a>\xC0\xBC</a>", XmlTextStatus::Malformed},
        {"processing instruction", "<?php x ?><a/>", XmlTextStatus::Ok},
        {"DOCTYPE", "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", XmlTextStatus::Ok},
        {"DOCTYPE with an internal subset", "<!DOCTYPE a [ <!ENTITY e \"x\"> ]><a/>", XmlTextStatus::Malformed},
        {"unquoted attributes", "<a x=1 y=two/>", XmlTextStatus::Ok},
        {"unquoted value with a quote", "<a x=b\"c/>", XmlTextStatus::Malformed},
        {"repeated attribute", "<a x=\"1\" x=\"2\"/>", XmlTextStatus::Malformed},
        {"text at the top", "<a/>text", XmlTextStatus::Malformed},
        {"declaration with > in a value", "<?xml version=\">\"?><a/>", XmlTextStatus::Ok},
        {"declaration without its end", "<?xml version=\"1.0\"", XmlTextStatus::Malformed},
        {"declaration with an unreadable value", "<?xml version=1\"?><a/>", XmlTextStatus::Malformed},
        // TinyXML would print the decoded quote back raw: a file we could
        // not read on the next run.
        {"declaration with an entity", "<?xml version=\"1&quot;0\"?><a/>", XmlTextStatus::Malformed},
        {"declaration with a double quote in single ones", "<?xml version='1\"0'?><a/>", XmlTextStatus::Malformed},
        {"declaration with a single quote in double ones", "<?xml version=\"1'0\"?><a/>", XmlTextStatus::Ok},
        // TinyXML keeps these as nodes of their own, printed back as read.
        {"end tag without start", "</a>", XmlTextStatus::Ok},
        {"digit after <", "<1/>", XmlTextStatus::Ok},
        {"zero byte inside", std::string("<a>\0</a>", 8), XmlTextStatus::Malformed},
    };
    for (const Case& c : cases) {
        // Not empty at the start, so the checks below show that a refusal clears the buffer and
        // that a success replaces its content instead of adding to it.
        std::vector<char> text{'x'};
        EXPECT_EQ(PrepareXmlText(reinterpret_cast<const BYTE*>(c.text.data()), c.text.size(), text), c.status)
            << c.name << ": " << XmlTextStatusName(c.status);
        if (c.status == XmlTextStatus::Ok) {
            // The size is settled first because the loop and the comparison below read up to it.
            ASSERT_EQ(text.size(), c.text.size() + kXmlTextPadding) << c.name;
            EXPECT_EQ(std::string(text.data(), c.text.size()), c.text) << c.name;
            // Parse gets a pointer without a length, so the zeros behind the text are what stops
            // it.
            for (std::size_t i = c.text.size(); i < text.size(); ++i) {
                EXPECT_EQ(text[i], '\0') << c.name;
            }
            // Holds the checker against the real parser: a text it lets through must also parse
            // without an error.
            TiXmlDocument document;
            document.Parse(text.data(), nullptr, TIXML_DEFAULT_ENCODING);
            EXPECT_FALSE(document.Error()) << c.name << ": " << document.ErrorDesc();
        } else {
            EXPECT_TRUE(text.empty()) << c.name;
        }
    }
}

// The caller has to tell a file that is not there, which may be created, from one that is there
// but cannot be used, which must not be overwritten.
TEST(XmlText, FileReadingStatuses)
{
    const fs::path dir = TempDir();
    std::vector<char> text;
    EXPECT_EQ(ReadCappedXmlText((dir / "none.xml").string(), text), XmlTextStatus::Missing);
    // A missing folder on the way counts as Missing just like a missing file.
    EXPECT_EQ(ReadCappedXmlText((dir / "no" / "such" / "dir.xml").string(), text), XmlTextStatus::Missing);
    // A directory exists but has no text to read, so this is an error and not a missing file.
    EXPECT_EQ(ReadCappedXmlText(dir.string(), text), XmlTextStatus::ReadError);
    WriteText(dir / "ok.xml", "<a/>");
    EXPECT_EQ(ReadCappedXmlText((dir / "ok.xml").string(), text), XmlTextStatus::Ok);
    // Comparing as a C string works only because the buffer ends in the zero padding.
    EXPECT_STREQ(text.data(), "<a/>");
    // One byte above the limit, the smallest size that has to be refused.
    WriteText(dir / "big.xml", std::string(kXmlTextMaxSize + 1, ' '));
    EXPECT_EQ(ReadCappedXmlText((dir / "big.xml").string(), text), XmlTextStatus::TooLarge);
}

}  // namespace
