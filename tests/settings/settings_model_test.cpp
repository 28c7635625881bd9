// The model the saver and the settings dialog share: choices read, changed,
// saved and read again; what it does not edit kept; bad values replaced.
#include "settings/settings_model.h"

#include "support/test_files.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_files::ReadText;
using test_files::TempDir;
using test_files::WriteText;

// Names the file directly, with no seed, so these tests don't depend on how ChooseSettingsFile
// judges the directory.
SettingsFileChoice Beside(const fs::path& path)
{
    return SettingsFileChoice{SettingsFilePlace::BesideProgram, path.string(), ""};
}

// Puts the choices in one line. The four digits after "switches" are music, sound, owl and bat in
// that order, so 5101 is music 5, sound on, owl off, bat on. The frame rate, hosted sound and moon
// are left out and are checked on their own.
std::string Describe(const SaverSettings& s)
{
    return std::to_string(s.displayWidth) + "x" + std::to_string(s.displayHeight) + "x" +
           std::to_string(s.displayBitDepth) + " scene " + std::to_string(s.sceneIndex) + " switches " +
           std::to_string(s.musicEnabled) + std::to_string(s.soundEnabled) + std::to_string(s.owlEnabled) +
           std::to_string(s.batEnabled);
}

// A run's notes on its settings: none when `expected` is empty, else one
// sentence containing it.
void ExpectOneNoteOrNone(const std::vector<std::string>& notes, const char* expected, const char* name)
{
    // The count is asserted before notes[0] is read, so an empty list can't be indexed. That
    // ASSERT leaves this helper alone, which is why callers ask HasFatalFailure afterwards.
    if (*expected == '\0') {
        EXPECT_TRUE(notes.empty()) << name << ": " << (notes.empty() ? "" : notes[0]);
    } else {
        ASSERT_EQ(notes.size(), 1u) << name;
        EXPECT_NE(notes[0].find(expected), std::string::npos) << name << ": " << notes[0];
    }
}

// The videomode value counts from 0, so 1 selects 1024x768x32. The comment, the future element and
// the other element stand for content the model does not edit. The layout is already the one the
// writer produces, which lets tests compare whole files byte for byte.
const std::string kUserFile =
    "<?xml version=\"1.0\" ?>\n"
    "<!-- mine -->\n"
    "<settings>\n"
    "    <videomode value=\"1\">\n"
    "        <mode width=\"640\" height=\"480\" colordepth=\"16\" />\n"
    "        <mode width=\"1024\" height=\"768\" colordepth=\"32\" />\n"
    "    </videomode>\n"
    "    <scene>\n"
    "        <index value=\"0\" last=\"2\" />\n"
    "    </scene>\n"
    "    <settings>\n"
    "        <music value=\"5\" />\n"
    "        <sound value=\"1\" />\n"
    "        <owl value=\"0\" />\n"
    "        <bat value=\"1\" />\n"
    "        <future value=\"x\" />\n"
    "    </settings>\n"
    "    <other program=\"theirs\" />\n"
    "</settings>\n";

// Each row changes one choice, saves, and checks the result twice: as read back by a second model
// and as text in the file.
TEST(SettingsModel, ChangesEachChoiceSavesAndReadsItBack)
{
    struct Case {
        const char* name;
        std::function<void(SaverSettings&)> change;
        const char* expected;  // Describe of the choices read back
        const char* inFile;    // text the saved file holds
    };
    // A mode already in the list is selected by its position, so 640x480x16 gives videomode value
    // 0. One that is not there is added after the two existing modes: 0x0 at 32 bits becomes entry
    // 2.
    const Case cases[] = {
        {"nothing", [](SaverSettings&) {}, "1024x768x32 scene 0 switches 5101", "<music value=\"5\" />"},
        {"scene 3", [](SaverSettings& c) { c.sceneIndex = 3; }, "1024x768x32 scene 3 switches 5101",
         "<index value=\"3\" last=\"2\" />"},
        {"music off", [](SaverSettings& c) { c.musicEnabled = 0; }, "1024x768x32 scene 0 switches 0101",
         "<music value=\"0\" />"},
        {"sound off", [](SaverSettings& c) { c.soundEnabled = 0; }, "1024x768x32 scene 0 switches 5001",
         "<sound value=\"0\" />"},
        {"owl on", [](SaverSettings& c) { c.owlEnabled = 1; }, "1024x768x32 scene 0 switches 5111",
         "<owl value=\"1\" />"},
        {"bat off", [](SaverSettings& c) { c.batEnabled = 0; }, "1024x768x32 scene 0 switches 5100",
         "<bat value=\"0\" />"},
        {"a mode of the list", [](SaverSettings& c) { c.displayWidth = 640, c.displayHeight = 480, c.displayBitDepth = 16; },
         "640x480x16 scene 0 switches 5101", "<videomode value=\"0\">"},
        {"a new mode",
         [](SaverSettings& c) { c.displayWidth = 1920, c.displayHeight = 1080, c.displayBitDepth = 32; },
         "1920x1080x32 scene 0 switches 5101", "<mode width=\"1920\" height=\"1080\" colordepth=\"32\" />"},
        {"the screen's own size", [](SaverSettings& c) { c.displayWidth = 0, c.displayHeight = 0; },
         "0x0x32 scene 0 switches 5101", "<videomode value=\"2\">"},
    };
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    for (const Case& c : cases) {
        // Written afresh for each row, since the row before saved its change to the same path.
        WriteText(path, kUserFile);
        SettingsModel model;
        ASSERT_EQ(model.Load(Beside(path)), SettingsFileState::Loaded) << c.name << ": " << model.Problem();
        // Starting from the loaded choices means that a row's change is the one difference; a
        // default-constructed SaverSettings would alter the other values too.
        SaverSettings choices = model.Choices();
        c.change(choices);
        model.SetChoices(choices);
        ASSERT_EQ(model.Save(Beside(path)), S_OK) << c.name;
        // A second model has nothing but the file to go by, so a change held in memory and not
        // saved would show up here.
        SettingsModel again;
        ASSERT_EQ(again.Load(Beside(path)), SettingsFileState::Loaded) << c.name;
        EXPECT_EQ(Describe(again.Choices()), c.expected) << c.name;
        const std::string text = ReadText(path);
        // The whole file is printed on failure, since a missing piece of text says little by
        // itself.
        EXPECT_NE(text.find(c.inFile), std::string::npos) << c.name << ":\n" << text;
        // Whatever the change, the rest of the document stays.
        for (const char* kept : {"<!-- mine -->", "last=\"2\"", "<future value=\"x\" />", "<other program=\"theirs\" />",
                                 "<mode width=\"640\" height=\"480\" colordepth=\"16\" />"}) {
            // The last="2" among these also shows that choosing and saving leave the rotation
            // where it is; no BeginRun is called in this test.
            EXPECT_NE(text.find(kept), std::string::npos) << c.name << ": lost " << kept << ":\n" << text;
        }
    }
}

TEST(SettingsModel, NothingChangedWritesTheSameBytes)
{
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    WriteText(path, kUserFile);
    SettingsModel model;
    ASSERT_EQ(model.Load(Beside(path)), SettingsFileState::Loaded);
    // Handing back unchanged choices must not add elements for values the file leaves out, such as
    // the frame rate, or the bytes below would differ.
    model.SetChoices(model.Choices());
    ASSERT_EQ(model.Save(Beside(path)), S_OK);
    EXPECT_EQ(ReadText(path), kUserFile);
}

// Documents that parse but lack the expected elements count as Loaded, and saving creates what is
// needed to hold the choices.
TEST(SettingsModel, BuildsWhatAFileLacks)
{
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    struct Case {
        const char* name;
        const char* text;
    };
    // The third text has the word "scene" as character data, which a search by node name alone
    // could mistake for the element. Its videomode is present but holds no mode.
    const Case cases[] = {
        {"empty root", "<settings/>"},
        {"another root", "<other/>"},
        {"a text node named like the element", "<settings>scene<videomode/></settings>"},
    };
    for (const Case& c : cases) {
        WriteText(path, c.text);
        SettingsModel model;
        ASSERT_EQ(model.Load(Beside(path)), SettingsFileState::Loaded) << c.name;
        // Defaults with four fields changed, not the loaded choices. The untouched ones show in
        // the expected text: 32 bits, music, sound and bat on, with the owl as the 0 in 1101.
        SaverSettings choices;
        choices.sceneIndex = 2;
        choices.owlEnabled = 0;
        choices.displayWidth = 1280;
        choices.displayHeight = 720;
        model.SetChoices(choices);
        ASSERT_EQ(model.Save(Beside(path)), S_OK) << c.name;
        SettingsModel again;
        ASSERT_EQ(again.Load(Beside(path)), SettingsFileState::Loaded) << c.name;
        // Read back by a new model, so elements written to a place where Load does not look would
        // fail here.
        EXPECT_EQ(Describe(again.Choices()), "1280x720x32 scene 2 switches 1101") << c.name << ":\n" << ReadText(path);
    }
}

TEST(SettingsModel, AFileThatDoesNotParseIsNotOverwrittenUntilAsked)
{
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    // The closing tag of the root is missing, so the text does not parse although the scene in it
    // could be made out.
    const std::string broken = "<settings><scene><index value=\"3\"/></scene>";
    WriteText(path, broken);
    SettingsModel model;
    EXPECT_EQ(model.Load(Beside(path)), SettingsFileState::Unreadable);
    EXPECT_FALSE(model.Problem().empty());
    // These are the defaults. Scene 1 and not 3 shows that nothing is picked out of the broken
    // text.
    EXPECT_EQ(Describe(model.Choices()), "800x600x32 scene 1 switches 1111");
    EXPECT_FALSE(model.MayWrite());
    // Save itself refuses, so a caller that does not ask MayWrite still leaves the user's text as
    // it was.
    EXPECT_TRUE(FAILED(model.Save(Beside(path))));
    EXPECT_EQ(ReadText(path), broken);
    // This call lifts the refusal. Without it the Save below would fail like the one above.
    model.StartFromDefaults();
    SaverSettings choices = model.Choices();
    choices.sceneIndex = 3;
    model.SetChoices(choices);
    ASSERT_EQ(model.Save(Beside(path)), S_OK);
    SettingsModel again;
    ASSERT_EQ(again.Load(Beside(path)), SettingsFileState::Loaded);
    EXPECT_EQ(again.Choices().sceneIndex, 3);
}

// Starting from the defaults over a file that cannot be read replaces
// what stands at the path (a link itself, never what it points at) and
// keeps it beside as settings.xml.unreadable.
TEST(SettingsModel, StartingFromTheDefaultsKeepsTheUnreadableFileAndReplacesALinkItself)
{
    const fs::path dir = TempDir();
    const std::string broken = "<settings><scene>";
    WriteText(dir / "broken.xml", broken);
    // The target for the link case; it must still be a FIFO at the end.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        // The exact text of Problem, or "" where the wording is left open because it comes from
        // the parser's complaint about the text.
        const char* problem;
        fs::path target;  // what a link points at, which must stay as it was
    };
    const Case cases[] = {
        {"a file that does not parse", [&](const fs::path& p) { WriteText(p, broken); }, "", {}},
        {"a link to a file that does not parse", [&](const fs::path& p) { fs::create_symlink(dir / "broken.xml", p); },
         "", dir / "broken.xml"},
        {"a FIFO", [&](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file", {}},
        {"a link to a FIFO", [&](const fs::path& p) { fs::create_symlink(dir / "pipe", p); }, "not a regular file",
         dir / "pipe"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path for each row, such as settings1.xml, since a row leaves both its new file and the
        // kept old one behind.
        const fs::path path = dir / ("settings" + std::to_string(++n) + ".xml");
        c.make(path);
        // symlink_status looks at the link and not at its target, so the type noted for the link
        // rows is symlink.
        const fs::file_status before = fs::symlink_status(path);
        SettingsModel model;
        // Opening a FIFO for reading normally waits for a writer, so a Load that opened it plainly
        // would hang the test here.
        ASSERT_EQ(model.Load(Beside(path)), SettingsFileState::Unreadable);
        if (*c.problem != '\0') {
            EXPECT_EQ(model.Problem(), c.problem);
        }
        EXPECT_EQ(model.Problem().find("cannot be read"), std::string::npos) << model.Problem();
        model.StartFromDefaults();
        ASSERT_EQ(model.Save(Beside(path)), S_OK);
        // Again without following links: a link that was still in place and led to a regular file
        // would otherwise pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        SettingsModel again;
        EXPECT_EQ(again.Load(Beside(path)), SettingsFileState::Loaded);
        // For settings1.xml this is settings1.xml.unreadable in the same directory.
        const fs::path aside = UnreadableCopyPath(path.string());
        EXPECT_EQ(aside.filename().string(), path.filename().string() + ".unreadable");
        // The kept entry has the type of the old one, be it file, link or FIFO. Copying the
        // contents would have turned a link into a regular file.
        EXPECT_EQ(fs::symlink_status(aside).type(), before.type()) << "the old file was not kept whole";
        if (!c.target.empty()) {
            EXPECT_EQ(fs::read_symlink(aside), c.target);
        }
        // Read where there is text to compare: a regular file, or the link that leads to
        // broken.xml. Reading a FIFO with no writer would block.
        if (fs::is_regular_file(fs::symlink_status(aside)) || c.target == dir / "broken.xml") {
            EXPECT_EQ(ReadText(aside), broken);
        }
        // Saving again writes the new file as any other.
        ASSERT_EQ(model.Save(Beside(path)), S_OK);
        // The second save must not move the new regular file over the kept one, which would change
        // the type in the link and FIFO rows.
        EXPECT_EQ(fs::symlink_status(aside).type(), before.type());
    }
    // Checked after all rows: the targets of the links still hold what they held at the start.
    EXPECT_EQ(ReadText(dir / "broken.xml"), broken) << "written through the link";
    EXPECT_TRUE(fs::is_fifo(dir / "pipe")) << "written through the link";
}

TEST(SettingsModel, ReadOnlyInstallFallsBackToTheUsersFile)
{
    const fs::path base = TempDir();
    const fs::path install = base / "install";
    WriteText(install / "settings.xml", kUserFile);
    ::chmod((install / "settings.xml").c_str(), 0444);
    ::chmod(install.c_str(), 0555);
    const auto scratch = unprivileged::MakeScratchHome(base / "user");
    // Choosing, loading, changing and saving all run as the test user with one and the same
    // choice, so Load takes the text from the seed and Save writes to the per-user path.
    const std::string said = unprivileged::RunAsTestUser(scratch.env, [&] {
        const SettingsFileChoice file = ChooseSettingsFile(install.string());
        SettingsModel model;
        model.Load(file);
        SaverSettings choices = model.Choices();
        choices.sceneIndex = 3;
        model.SetChoices(choices);
        // The outcome comes back as text together with the path, so one comparison covers both.
        return std::string(SUCCEEDED(model.Save(file)) ? "saved " : "failed ") + file.path;
    });
    EXPECT_EQ(said, "saved " + (scratch.home / ".config/velmora/settings.xml").string());
    EXPECT_EQ(ReadText(install / "settings.xml"), kUserFile);
    const std::string text = ReadText(scratch.home / ".config/velmora/settings.xml");
    // Value 3 is the change made above, while last 2 comes from the install's copy: the seed was
    // taken over and edited, not replaced by defaults.
    EXPECT_NE(text.find("<index value=\"3\" last=\"2\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<other program=\"theirs\" />"), std::string::npos) << "seeded from the install's copy";
    ::chmod(install.c_str(), 0755);
}

// A value the program cannot use would end every run at once: it falls
// back to its default with one sentence, and the file written back holds
// a usable value, so the next run says nothing.
TEST(SettingsModel, UnusableValuesFallBackAndAreWrittenBackUsable)
{
    // The mode and index attributes are inserted into a small document as they stand, so a row can
    // give any value or leave out last.
    struct Case {
        const char* name;
        const char* mode;   // width, height, colordepth attributes
        const char* index;  // the index element's attributes
        const char* expected;
        const char* note;  // part of the sentence, "" for none
    };
    // Both sides 0 is a valid pair, one side 0 is not, and 8192 is the largest side. A bad scene
    // goes back to rotating: 99 with last 1 gives scene 2, and -1 with no last gives scene 1.
    const Case cases[] = {
        {"0x0 is the screen's own size", "width=\"0\" height=\"0\" colordepth=\"32\"", "value=\"1\"",
         "0x0x32 scene 1", ""},
        {"huge", "width=\"100000\" height=\"100000\" colordepth=\"32\"", "value=\"1\"", "800x600x32 scene 1",
         "display mode 100000x100000 at 32 bits cannot be used; using 800x600 at 32 bits"},
        {"width 0 only", "width=\"0\" height=\"600\" colordepth=\"32\"", "value=\"1\"", "800x600x32 scene 1",
         "display mode 0x600"},
        {"negative", "width=\"-640\" height=\"480\" colordepth=\"32\"", "value=\"1\"", "800x600x32 scene 1",
         "display mode -640x480"},
        {"depth 13", "width=\"1024\" height=\"768\" colordepth=\"13\"", "value=\"2\"", "800x600x32 scene 2",
         "at 13 bits cannot be used"},
        {"largest side", "width=\"8192\" height=\"8192\" colordepth=\"16\"", "value=\"3\"", "8192x8192x16 scene 3", ""},
        {"one past it", "width=\"8193\" height=\"600\" colordepth=\"24\"", "value=\"3\"", "800x600x32 scene 3",
         "display mode 8193x600 at 24 bits"},
        {"scene 99", "width=\"800\" height=\"600\" colordepth=\"32\"", "value=\"99\" last=\"1\"", "800x600x32 scene 2",
         "scene 99 does not exist"},
        {"scene -1", "width=\"800\" height=\"600\" colordepth=\"32\"", "value=\"-1\"", "800x600x32 scene 1",
         "scene -1 does not exist"},
    };
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    for (const Case& c : cases) {
        // The list has a single mode and value 0 selects it, so the row's mode is the one in use.
        // The switches are absent and take their defaults.
        WriteText(path, std::string("<settings><videomode value=\"0\"><mode ") + c.mode +
                            "/></videomode><scene><index " + c.index + "/></scene></settings>");
        SettingsModel model;
        ASSERT_EQ(model.Load(Beside(path)), SettingsFileState::Loaded) << c.name;
        SaverSettings settings;
        // BeginRun fills in what this run uses, with the scene already picked from the rotation,
        // and returns the sentences about replaced values.
        const std::vector<std::string> notes = model.BeginRun(settings);
        // Compares just the start of the description, as the expected texts stop before the
        // switches.
        EXPECT_EQ(Describe(settings).substr(0, std::string(c.expected).size()), c.expected) << c.name;
        ExpectOneNoteOrNone(notes, c.note, c.name);
        // A failed ASSERT in the helper does not end this test by itself, so the loop is left
        // here.
        if (HasFatalFailure()) {
            return;
        }
        // Saved after BeginRun, so the file now holds the replacement and not the value that could
        // not be used.
        ASSERT_EQ(model.Save(Beside(path)), S_OK) << c.name;
        SettingsModel next;
        ASSERT_EQ(next.Load(Beside(path)), SettingsFileState::Loaded) << c.name;
        SaverSettings again;
        // Only the absence of notes is checked. The scene may differ from the first run where the
        // rotation has moved on.
        EXPECT_TRUE(next.BeginRun(again).empty()) << c.name << ": the file written back is usable:\n"
                                                  << ReadText(path);
    }
}

} // namespace

namespace {

// The frame rate is the one value whose default is the element's absence:
// a chosen rate is read, written and kept; none (or one the program cannot
// use) leaves the renderer to choose, and the file without the element.
TEST(SettingsModel, FrameRateIsReadWrittenAndFallsBackToTheRenderers)
{
    struct Case {
        const char* name;
        const char* element;  // inside settings / settings, "" for none
        // The limit the run gets. It is kFrameRateFromRenderer where the element is absent or
        // unusable, which is not the same as 0, the explicit choice of no limit.
        int read;             // the run's frameRateLimit
        const char* note;     // part of the sentence, "" for none
        bool keptInFile;      // the element is still there after the run
    };
    // Whole numbers from 0 to 1000 are accepted, with blanks around them allowed. An element that
    // can't be used is both noted and removed, so those rows have a note and keptInFile false; the
    // absent row has neither.
    const Case cases[] = {
        {"absent", "", kFrameRateFromRenderer, "", false},
        {"20 frames a second", "<fps_limit value=\"20\"/>", 20, "", true},
        {"no limit", "<fps_limit value=\"0\"/>", 0, "", true},
        {"the highest", "<fps_limit value=\"1000\"/>", 1000, "", true},
        {"one too many", "<fps_limit value=\"1001\"/>", kFrameRateFromRenderer, "frame rate \"1001\" cannot be used",
         false},
        {"negative", "<fps_limit value=\"-1\"/>", kFrameRateFromRenderer, "frame rate \"-1\" cannot be used", false},
        {"not a number", "<fps_limit value=\"fast\"/>", kFrameRateFromRenderer, "frame rate \"fast\"", false},
        {"no value", "<fps_limit/>", kFrameRateFromRenderer, "a frame rate without a value", false},
        // Our own element is read whole: a number followed by more, a
        // fraction or a number beyond an int is no frame rate.
        {"blanks around digits", "<fps_limit value=\" 24 \"/>", 24, "", true},
        {"digits and more", "<fps_limit value=\"30fps\"/>", kFrameRateFromRenderer,
         "frame rate \"30fps\" cannot be used", false},
        {"a fraction", "<fps_limit value=\"2.5\"/>", kFrameRateFromRenderer, "frame rate \"2.5\" cannot be used",
         false},
        {"an exponent", "<fps_limit value=\"1e300\"/>", kFrameRateFromRenderer,
         "frame rate \"1e300\" cannot be used", false},
        {"beyond an int", "<fps_limit value=\"99999999999\"/>", kFrameRateFromRenderer,
         "frame rate \"99999999999\" cannot be used", false},
    };
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    for (const Case& c : cases) {
        // The element sits beside music in the inner settings element, so removing a bad one can
        // be seen to leave its neighbour alone.
        WriteText(path, std::string("<settings><settings><music value=\"1\"/>") + c.element +
                            "</settings></settings>");
        SettingsModel model;
        ASSERT_EQ(model.Load(Beside(path)), SettingsFileState::Loaded) << c.name;
        SaverSettings settings;
        const std::vector<std::string> notes = model.BeginRun(settings);
        // Checked before saving, so this is the value taken from the text as the row gives it.
        EXPECT_EQ(settings.frameRateLimit, c.read) << c.name;
        ExpectOneNoteOrNone(notes, c.note, c.name);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(model.Save(Beside(path)), S_OK) << c.name;
        const std::string text = ReadText(path);
        // Both sides are truth values: the name must be found exactly when the row says the
        // element is kept.
        EXPECT_EQ(text.find("fps_limit") != std::string::npos, c.keptInFile) << c.name << ":\n" << text;
        EXPECT_NE(text.find("<music value=\"1\" />"), std::string::npos) << c.name << ":\n" << text;
        SettingsModel next;
        ASSERT_EQ(next.Load(Beside(path)), SettingsFileState::Loaded) << c.name;
        SaverSettings again;
        EXPECT_TRUE(next.BeginRun(again).empty()) << c.name << ": the file written back is usable:\n" << text;
        // A valid rate survives the save. A rejected one gives the renderer's choice again, now
        // from the element's absence and so without a note.
        EXPECT_EQ(again.frameRateLimit, c.read) << c.name;
    }
}

TEST(SettingsModel, FrameRateChosenInTheDialogIsSavedAndOneLeftToTheRendererIsDropped)
{
    const fs::path dir = TempDir();
    const fs::path path = dir / "settings.xml";
    WriteText(path, kUserFile);
    SettingsModel model;
    ASSERT_EQ(model.Load(Beside(path)), SettingsFileState::Loaded);
    SaverSettings choices = model.Choices();
    // The file has no fps_limit element, and its absence is read as the choice left to the
    // renderer.
    EXPECT_EQ(choices.frameRateLimit, kFrameRateFromRenderer);
    // Setting a rate makes Save create the element in a file that had none.
    choices.frameRateLimit = 15;
    model.SetChoices(choices);
    ASSERT_EQ(model.Save(Beside(path)), S_OK);
    const std::string chosen = ReadText(path);
    EXPECT_NE(chosen.find("<fps_limit value=\"15\" />"), std::string::npos) << chosen;

    SettingsModel again;
    ASSERT_EQ(again.Load(Beside(path)), SettingsFileState::Loaded);
    choices = again.Choices();
    EXPECT_EQ(choices.frameRateLimit, 15);
    // Going back to the renderer's choice has to remove the element, as there is no value that
    // could stand for it in the file.
    choices.frameRateLimit = kFrameRateFromRenderer;
    again.SetChoices(choices);
    ASSERT_EQ(again.Save(Beside(path)), S_OK);
    // Equal bytes mean that the element went together with its line and indentation, leaving no
    // blank line behind.
    EXPECT_EQ(ReadText(path), kUserFile) << "back to the file as it was";
}

TEST(SettingsModel, TheDefaultFileLeavesTheFrameRateToTheRenderer)
{
    // No file is loaded, so Text and Choices show the document a new model starts with.
    SettingsModel model;
    EXPECT_EQ(model.Text().find("fps_limit"), std::string::npos) << model.Text();
    EXPECT_EQ(model.Choices().frameRateLimit, kFrameRateFromRenderer);
}

TEST(SettingsModel, TheHostedSoundChoiceIsWrittenOnceChosen)
{
    SettingsModel model;
    SaverSettings choices = model.Choices();
    EXPECT_EQ(choices.hostedSound, 0);
    // Passing the default along must not create an element, so a file says nothing about a choice
    // that was not made.
    model.SetChoices(choices);
    EXPECT_EQ(model.Text().find("hosted_sound"), std::string::npos) << "an unchosen default is not written";
    choices.hostedSound = 1;
    model.SetChoices(choices);
    EXPECT_NE(model.Text().find("<hosted_sound value=\"1\" />"), std::string::npos) << model.Text();
    EXPECT_EQ(model.Choices().hostedSound, 1);
    // Back to 0 the element stays and says 0. The frame rate differs here: its element goes when
    // the choice returns to the default.
    choices.hostedSound = 0;
    model.SetChoices(choices);
    EXPECT_NE(model.Text().find("<hosted_sound value=\"0\" />"), std::string::npos) << model.Text();
    EXPECT_EQ(model.Choices().hostedSound, 0);
}

TEST(SettingsModel, TonightsMoonIsWrittenOnceChosen)
{
    SettingsModel model;
    SaverSettings choices = model.Choices();
    EXPECT_EQ(choices.tonightsMoon, 0) << "off by default";
    // The same rule as for hosted sound: a value equal to the default adds nothing while the
    // element is absent.
    model.SetChoices(choices);
    EXPECT_EQ(model.Text().find("tonights_moon"), std::string::npos) << "an unchosen default is not written";
    choices.tonightsMoon = 1;
    model.SetChoices(choices);
    EXPECT_NE(model.Text().find("<tonights_moon value=\"1\" />"), std::string::npos) << model.Text();
    EXPECT_EQ(model.Choices().tonightsMoon, 1);
    // Once the element exists, turning the choice off is written as value 0 and read back as such,
    // not expressed by removing the element.
    choices.tonightsMoon = 0;
    model.SetChoices(choices);
    EXPECT_NE(model.Text().find("<tonights_moon value=\"0\" />"), std::string::npos) << model.Text();
    EXPECT_EQ(model.Choices().tonightsMoon, 0);
}

} // namespace
