// Copies of the saver started together agree on the rotation's scene. Each
// copy is a child process of its own, as a host starts them, which reads
// the settings as a run does and then keeps running until it is let go.
#include "settings/settings.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_files::ReadText;
using test_files::TempDir;
using test_files::WriteText;

// A copy of the saver that read its settings and runs until Release.
class Copy {
public:
    // With `go`, the copy waits for a byte or the end of that pipe before
    // it reads its settings, so that several start at the same moment.
    explicit Copy(const fs::path& settingsPath, int go = -1)
    {
        int result[2];
        int release[2];
        if (pipe(result) != 0 || pipe(release) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(result[0]);
            close(release[1]);
            if (go >= 0) {
                char byte = 0;
                [[maybe_unused]] const ssize_t started = read(go, &byte, 1);
            }
            SaverSettings settings;
            settings.shareRotation = true;
            ReadSettingsFile(SettingsFileChoice{SettingsFilePlace::BesideProgram, settingsPath.string(), ""},
                             settings);
            const char scene = static_cast<char>('0' + settings.sceneIndex);
            [[maybe_unused]] const ssize_t sent = write(result[1], &scene, 1);
            char byte = 0;
            [[maybe_unused]] const ssize_t got = read(release[0], &byte, 1);
            _exit(0);
        }
        close(result[1]);
        close(release[0]);
        result_ = result[0];
        release_ = release[1];
    }
    ~Copy() { Release(); }

    // The scene the copy chose, once it has read its settings.
    int Scene()
    {
        if (result_ >= 0) {
            char scene = 0;
            scene_ = read(result_, &scene, 1) == 1 ? scene - '0' : -1;
            close(result_);
            result_ = -1;
        }
        return scene_;
    }

    void Release()
    {
        if (release_ >= 0) {
            // A byte, not the pipe's end: copies started later hold the
            // write end too.
            [[maybe_unused]] const ssize_t sent = write(release_, "x", 1);
            close(release_);
            release_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int result_ = -1;
    int release_ = -1;
    int scene_ = -1;
};

class RotationShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TempDir();
        fs::create_directories(dir_ / "run");
        chmod((dir_ / "run").c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        oldRuntime_ = old != nullptr ? old : "";
        hadRuntime_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        settings_ = dir_ / "settings.xml";
        WriteText(settings_, "<settings><scene><index value=\"0\" last=\"1\"/></scene></settings>\n");
    }
    void TearDown() override
    {
        if (hadRuntime_) {
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // A record as a copy would leave it, held (as by a copy that runs) or not.
    int WriteRecord(const std::string& text, bool hold)
    {
        const int fd = open((dir_ / "run" / "velmora-rotation").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        if (hold) {
            EXPECT_EQ(flock(fd, LOCK_SH), 0);
        }
        return fd;
    }

    fs::path dir_;
    fs::path settings_;
    std::string oldRuntime_;
    bool hadRuntime_ = false;
};

TEST_F(RotationShareTest, CopiesStartedTogetherShowOneSceneAndTheNextStartAdvances)
{
    {
        Copy first(settings_);
        EXPECT_EQ(first.Scene(), 2);
        Copy second(settings_);
        Copy third(settings_);
        EXPECT_EQ(second.Scene(), 2) << "a second screen showed another scene";
        EXPECT_EQ(third.Scene(), 2);
        EXPECT_NE(ReadText(settings_).find("last=\"2\""), std::string::npos)
            << "the rotation advanced more than once:\n" << ReadText(settings_);
    }
    // All three ended: the next blank shows the next scene.
    Copy later(settings_);
    EXPECT_EQ(later.Scene(), 3);
    EXPECT_NE(ReadText(settings_).find("last=\"3\""), std::string::npos) << ReadText(settings_);
}

TEST_F(RotationShareTest, CopiesStartedAtTheSameMomentAdvanceTheRotationOnce)
{
    for (int round = 0; round < 5; ++round) {
        WriteText(settings_, "<settings><scene><index value=\"0\" last=\"1\"/></scene></settings>\n");
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        {
            std::vector<std::unique_ptr<Copy>> copies;
            for (int i = 0; i < 4; ++i) {
                copies.push_back(std::make_unique<Copy>(settings_, go[0]));
            }
            // All start at once (each copy holds the pipe's write end too,
            // so a byte each, not its end, lets them go).
            ASSERT_EQ(write(go[1], "gggg", 4), 4);
            close(go[1]);
            for (auto& copy : copies) {
                EXPECT_EQ(copy->Scene(), 2) << "round " << round;
            }
            // No copy wrote back the `last` it read before another advanced it.
            EXPECT_NE(ReadText(settings_).find("last=\"2\""), std::string::npos) << "round " << round << ":\n"
                                                                               << ReadText(settings_);
        }
        close(go[0]);
    }
}

TEST_F(RotationShareTest, OnlyARecentRecordOfACopyThatRunsIsShared)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    const struct {
        const char* name;
        std::string record;
        bool held;
        int scene;  // the file's last is 1
    } cases[] = {
        {"recent, its copy runs", "3 " + std::to_string(now) + "\n", true, 3},
        {"a minute old, its copy still runs", "3 " + std::to_string(now - 60) + "\n", true, 2},
        {"recent, its copy has ended", "3 " + std::to_string(now) + "\n", false, 2},
        {"from the future", "3 " + std::to_string(now + 3600) + "\n", true, 2},
        {"not a scene", "7 " + std::to_string(now) + "\n", true, 2},
        {"garbage", "three o'clock", true, 2},
        {"empty", "", true, 2},
    };
    for (const auto& c : cases) {
        WriteText(settings_, "<settings><scene><index value=\"0\" last=\"1\"/></scene></settings>\n");
        const int fd = WriteRecord(c.record, c.held);
        Copy copy(settings_);
        EXPECT_EQ(copy.Scene(), c.scene) << c.name;
        const std::string after = ReadText(settings_);
        EXPECT_NE(after.find(c.scene == 3 ? "last=\"1\"" : "last=\"2\""), std::string::npos)
            << c.name << ": a shared scene leaves the rotation, another advances it\n" << after;
        copy.Release();
        close(fd);
    }
}

TEST_F(RotationShareTest, AFixedSceneTouchesNoRecord)
{
    WriteText(settings_, "<settings><scene><index value=\"2\"/></scene></settings>\n");
    Copy copy(settings_);
    EXPECT_EQ(copy.Scene(), 2);
    EXPECT_FALSE(fs::exists(dir_ / "run" / "velmora-rotation"));
}

TEST_F(RotationShareTest, ARecordThatIsALinkIsNotFollowed)
{
    const fs::path elsewhere = dir_ / "elsewhere";
    WriteText(elsewhere, "keep");
    fs::create_symlink(elsewhere, dir_ / "run" / "velmora-rotation");
    Copy copy(settings_);
    EXPECT_EQ(copy.Scene(), 2) << "the rotation goes on alone";
    EXPECT_EQ(ReadText(elsewhere), "keep");
}

} // namespace
