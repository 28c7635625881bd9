// The settings dialog as a user meets it: `velmora /c` from an install
// directory brings it up; with the keyboard alone scene 3 and music off are
// chosen, Preview runs them unsaved, and OK is pressed: the file then holds
// them (and keeps what the dialog does not edit) and the saver's next run
// shows scene 3. Escape changes no byte of the file.
#include "saver_install.h"

#include "platform/png_file.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_files::ReadText;
using test_files::WriteText;

const std::string kBefore =
    "<?xml version=\"1.0\" ?>\n<settings>\n    <videomode value=\"0\">\n"
    "        <mode width=\"800\" height=\"600\" colordepth=\"32\" />\n    </videomode>\n"
    "    <scene>\n        <index value=\"1\" last=\"2\" />\n    </scene>\n    <settings>\n"
    "        <music value=\"1\" />\n        <sound value=\"1\" />\n        <owl value=\"1\" />\n"
    "        <bat value=\"1\" />\n    </settings>\n    <future value=\"kept\" />\n</settings>\n";

class SettingsDialog : public SaverInstall {
protected:
    void SetUp() override
    {
        SaverInstall::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const fs::path build(VELMORA_BINARY_DIR);
        ASSERT_TRUE(fs::exists(build / "velmora-settings")) << "build the velmora-settings target first";
        fs::copy_file(build / "velmora-settings", install_ / "velmora-settings");
        fs::create_symlink("velmora-settings", install_ / "settings.dat");
        fs::copy(build / "thumbnails", install_ / "thumbnails");
        WriteText(install_ / "settings.xml", kBefore);
        unprivileged::GiveToTestUser(install_);
        unprivileged::GiveToTestUser(install_ / "settings.xml");
        env_["NO_AT_BRIDGE"] = "1";
        env_["GDK_BACKEND"] = "x11";
    }

    // The dialog's window id once `velmora /c` has brought it up, focused.
    std::string OpenDialog()
    {
        const int started = e2e::RunToEnd(unprivileged::AsTestUser({(install_ / "velmora").string(), "/c"}), env_,
                                          20000);
        EXPECT_EQ(started, 0) << "velmora /c";
        return FocusDialog();
    }

    // A window of the dialog's title other than `previous`, shown and
    // focused. A window is named before it is mapped, and one that is not
    // mapped yet cannot take the focus: keys typed then would go nowhere.
    std::string FocusDialog(const std::string& previous = "")
    {
        std::string window;
        const bool found = e2e::WaitFor(30000, [&] {
            std::string out;
            if (e2e::RunToEnd({xdotool_, "search", "--onlyvisible", "--name", "^Velmora Settings$"}, env_, 5000,
                              &out) != 0) {
                return false;
            }
            std::istringstream ids(out);
            for (std::string id; ids >> id;) {
                if (id != previous &&
                    e2e::RunToEnd({xdotool_, "windowfocus", "--sync", id}, env_, 10000) == 0) {
                    window = id;
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(found) << "no settings dialog appeared";
        return found ? window : std::string();
    }

    void Keys(const std::vector<std::string>& keys)
    {
        for (const std::string& key : keys) {
            ASSERT_EQ(e2e::RunToEnd({xdotool_, "key", "--delay", "100", key}, env_, 10000), 0) << key;
        }
    }

    bool DialogGone()
    {
        return e2e::WaitFor(20000, [&] {
            return e2e::RunToEnd({xdotool_, "search", "--name", "^Velmora Settings$"}, env_, 5000) != 0;
        });
    }

    // The screen as the dialog shows it, for the README.
    void SavePicture(const std::string& window)
    {
        std::string geometry;
        e2e::RunToEnd({xdotool_, "getwindowgeometry", "--shell", window}, env_, 5000, &geometry);
        int width = 0, height = 0;
        std::istringstream lines(geometry);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        const std::vector<e2e::Rgb> screen = server_.Screen();
        if (width <= 0 || height <= 0 || width > server_.Width() || height > server_.Height() || screen.empty()) {
            return;
        }
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const e2e::Rgb& c = screen[static_cast<std::size_t>(y) * server_.Width() + x];
                rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                         static_cast<std::uint8_t>(c.b), 255});
            }
        }
        const fs::path out = fs::path(VELMORA_BINARY_DIR) / "test_tmp" / "settings-dialog.png";
        fs::create_directories(out.parent_path());
        std::string error;
        WritePngRgba(out.string(), width, height, rgba.data(), static_cast<std::size_t>(width) * 4, &error);
    }
};

// A process whose command line begins with argv, or 0.
pid_t FindProcess(const std::vector<std::string>& argv)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string line = ReadText(entry.path() / "cmdline");
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t end; (end = line.find('\0', start)) != std::string::npos; start = end + 1) {
            parts.push_back(line.substr(start, end - start));
        }
        if (parts.size() >= argv.size() && std::equal(argv.begin(), argv.end(), parts.begin())) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return 0;
}

// A coarse grey picture: 32 x 24 cells of an RGBA picture of any size.
std::vector<double> Cells(int width, int height, const std::function<e2e::Rgb(int x, int y)>& pixel)
{
    std::vector<double> cells;
    for (int cy = 0; cy < 24; ++cy) {
        for (int cx = 0; cx < 32; ++cx) {
            const e2e::Rgb c = pixel((2 * cx + 1) * width / 64, (2 * cy + 1) * height / 48);
            cells.push_back(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
        }
    }
    return cells;
}

double Distance(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        sum += std::fabs(a[i] - b[i]);
    }
    return sum;
}

// The scene whose build thumbnail is nearest to what the screen shows; the
// distances to each into *distances.
int SceneOnScreen(const e2e::XServer& server, const fs::path& thumbnails, std::string* distances)
{
    const std::vector<e2e::Rgb> screen = server.Screen();
    const std::vector<double> shown = Cells(server.Width(), server.Height(), [&](int x, int y) {
        return screen[static_cast<std::size_t>(y) * server.Width() + x];
    });
    int nearest = 0;
    double best = 1e300;
    for (int scene = 1; scene <= 3; ++scene) {
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgba;
        std::string error;
        if (!ReadPngRgba((thumbnails / ("scene" + std::to_string(scene) + ".png")).string(), &w, &h, &rgba, &error)) {
            return -1;
        }
        const double d = Distance(shown, Cells(w, h, [&](int x, int y) {
                                      const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
                                      return e2e::Rgb{p[0], p[1], p[2]};
                                  }));
        *distances += "scene " + std::to_string(scene) + ": " + std::to_string(static_cast<long>(d)) + " ";
        if (d < best) {
            best = d;
            nearest = scene;
        }
    }
    return nearest;
}

TEST_F(SettingsDialog, KeyboardChoicesAreSavedWithOKAndShownByTheNextRun)
{
    const std::string window = OpenDialog();
    ASSERT_FALSE(window.empty());
    SavePicture(window);
    // Scene 3, music off, each by its underlined letter; Preview shows
    // them before they are saved.
    Keys({"alt+3", "alt+m", "alt+p"});
    pid_t preview = 0;
    EXPECT_TRUE(e2e::WaitFor(20000, [&] {
        preview = FindProcess({(install_ / "velmora").string(), "--window", "--scene", "3", "--no-music", "--sound"});
        return preview > 0;
    })) << "no preview with the unsaved choices";
    if (preview > 0) {
        ::kill(preview, SIGTERM);
        // Gone before the saver runs, so that its window hides nothing.
        EXPECT_TRUE(e2e::WaitFor(20000, [&] { return !fs::exists("/proc/" + std::to_string(preview)); }));
    }
    EXPECT_EQ(ReadText(install_ / "settings.xml"), kBefore) << "the preview saved nothing";
    e2e::RunToEnd({xdotool_, "windowfocus", "--sync", window}, env_, 10000);
    Keys({"alt+o"});
    ASSERT_TRUE(DialogGone()) << "OK did not close the dialog";
    const std::string after = ReadText(install_ / "settings.xml");
    EXPECT_NE(after.find("<index value=\"3\" last=\"2\" />"), std::string::npos) << after;
    EXPECT_NE(after.find("<music value=\"0\" />"), std::string::npos) << after;
    EXPECT_NE(after.find("<sound value=\"1\" />"), std::string::npos) << after;
    EXPECT_NE(after.find("<future value=\"kept\" />"), std::string::npos) << after;
    EXPECT_NE(after.find("<mode width=\"800\" height=\"600\" colordepth=\"32\" />"), std::string::npos) << after;

    // The saver's next run shows scene 3.
    e2e::Child saver;
    ASSERT_TRUE(saver.Start(unprivileged::AsTestUser({(install_ / "velmora").string(), "/s"}), env_,
                            (root_ / "velmora.log").string()));
    ASSERT_TRUE(e2e::WaitFor(60000, [&] { return e2e::ShowsLakeFrames(server_) || !saver.Running(); }) &&
                saver.Running())
        << ReadText(root_ / "velmora.log");
    // A few looks, for a saver that a busy machine slows between frames.
    std::string distances;
    EXPECT_TRUE(e2e::WaitFor(3000, [&] {
        distances.clear();
        return SceneOnScreen(server_, install_ / "thumbnails", &distances) == 3;
    })) << "the screen does not look like scene 3: " << distances;
    ASSERT_EQ(e2e::RunToEnd({xdotool_, "key", "space"}, env_, 20000), 0);
    EXPECT_TRUE(saver.WaitExit(20000).has_value());
}

TEST_F(SettingsDialog, EscapeChangesNoByte)
{
    const std::string window = OpenDialog();
    ASSERT_FALSE(window.empty());
    // Changes made and then dropped: Escape writes nothing. Each change
    // goes by its mnemonic, so that no key can land on Preview, whose
    // window could take the focus before Escape comes.
    Keys({"alt+2", "alt+b", "alt+m", "Escape"});
    ASSERT_TRUE(DialogGone()) << "Escape did not close the dialog";
    EXPECT_EQ(ReadText(install_ / "settings.xml"), kBefore);
}

// A file the dialog cannot read is only replaced when the user agrees to
// start from the defaults and then presses OK.
TEST_F(SettingsDialog, AnUnreadableFileIsReplacedOnlyWhenTheUserAgrees)
{
    const std::string broken = "<settings><scene><index value=\"3\"/></scene>\n";
    WriteText(install_ / "settings.xml", broken);
    // The question comes first; Escape there leaves without a word written.
    ASSERT_FALSE(OpenDialog().empty());
    Keys({"Escape"});
    ASSERT_TRUE(DialogGone());
    EXPECT_EQ(ReadText(install_ / "settings.xml"), broken);
    // Return takes the offer; the dialog then shows the defaults, and OK
    // writes them.
    const std::string question = OpenDialog();
    ASSERT_FALSE(question.empty());
    Keys({"Return"});
    ASSERT_FALSE(FocusDialog(question).empty());
    EXPECT_EQ(ReadText(install_ / "settings.xml"), broken) << "nothing is written before OK";
    Keys({"alt+o"});
    ASSERT_TRUE(DialogGone());
    const std::string after = ReadText(install_ / "settings.xml");
    EXPECT_NE(after.find("<index value=\"1\" />"), std::string::npos) << after;
    EXPECT_NE(after.find("<music value=\"1\" />"), std::string::npos) << after;
    EXPECT_EQ(ReadText(install_ / "settings.xml.unreadable"), broken) << "the unreadable file was not kept";
}

} // namespace
