// Starting the settings program, and the velmora program's modes that end
// at once.
#include "platform/instance_lock.h"
#include "platform/process.h"
#include "shell/settings_program.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_files::TempDir;
using test_files::ReadText;

void WriteScript(const fs::path& path, const std::string& body)
{
    std::ofstream(path, std::ios::trunc) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

TEST(StartProgram, RunsThePathItselfWithoutWaitingOrAShell)
{
    // The directory's name holds characters a shell would act on.
    const fs::path dir = TempDir() / "a b;touch injected";
    fs::create_directories(dir);
    const fs::path fifo = dir / "go";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteScript(dir / "settings.dat",
                "read line < \"$(dirname \"$0\")/go\"\n"
                "echo \"args=$#\" > \"$(dirname \"$0\")/ran\"\n");
    pid_t child = 0;
    ASSERT_EQ(StartProgram((dir / "settings.dat").c_str(), &child), S_OK);
    // The program is blocked on the fifo, so returning here proves the
    // launch did not wait for it.
    EXPECT_FALSE(fs::exists(dir / "ran"));
    {
        std::ofstream go(fifo);
        go << "x\n";
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(ReadText(dir / "ran"), "args=0\n");
    EXPECT_FALSE(fs::exists(fs::path(VELMORA_BINARY_DIR) / "injected"));
    EXPECT_FALSE(fs::exists("injected"));
}

TEST(StartProgram, FailuresAreReported)
{
    const fs::path dir = TempDir();
    EXPECT_LT(StartProgram((dir / "missing").c_str()), 0);
    std::ofstream(dir / "plain.txt") << "not a program";
    EXPECT_LT(StartProgram((dir / "plain.txt").c_str()), 0);
    EXPECT_LT(StartProgram(""), 0);
    EXPECT_LT(StartProgram(nullptr), 0);
    EXPECT_LT(LaunchSettingsProgram(dir.string()), 0);
}

struct Exit {
    int status;
    std::string out;
};

// Runs a copy of velmora that lives in dir, so that dir is its install
// directory.
// `environment` is put before the program, as `env` takes it.
Exit RunVelmora(const fs::path& dir, const std::string& arguments, const std::string& environment = "")
{
    const fs::path program = dir / "velmora";
    if (!fs::exists(program)) {
        fs::copy_file(fs::path(VELMORA_BINARY_DIR) / "velmora", program);
    }
    const std::string command = "cd '" + dir.string() + "' && env " + environment + " timeout 30 '" +
                                program.string() + "' " + arguments + " 2>&1";
    Exit exit{-1, {}};
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char chunk[512];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        exit.out.append(chunk, got);
    }
    const int raw = ::pclose(pipe);
    exit.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return exit;
}

TEST(Velmora, SwitchesThatEndAtOnce)
{
    const fs::path dir = TempDir();
    WriteScript(dir / "settings.dat", "echo started > \"$(dirname \"$0\")/started\"\n");
    for (const char* arguments : {"/a 77", "/t", "/m", "-A", "/T 5"}) {
        const Exit exit = RunVelmora(dir, arguments);
        EXPECT_EQ(exit.status, 0) << arguments;
        EXPECT_EQ(exit.out, "") << arguments;
    }
    EXPECT_FALSE(fs::exists(dir / "started"));
    EXPECT_FALSE(fs::exists(dir / "settings.xml")) << "only a full-screen run touches the settings";
}

TEST(Velmora, ConfigureStartsSettingsDatInTheInstallDirectory)
{
    const fs::path dir = TempDir();
    const fs::path elsewhere = dir / "cwd";
    fs::create_directories(elsewhere / "sub");
    // The program must be found by the program's own directory, not the
    // working directory.
    WriteScript(dir / "settings.dat", "echo \"$#\" > \"$(dirname \"$0\")/started\"\n");
    fs::copy_file(fs::path(VELMORA_BINARY_DIR) / "velmora", dir / "velmora");
    const std::string command = "cd '" + elsewhere.string() + "' && '" + (dir / "velmora").string() + "' /c:5678";
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (int i = 0; i < 500 && ReadText(dir / "started").empty(); ++i) {
        ::usleep(10000);  // it was not waited for
    }
    EXPECT_EQ(ReadText(dir / "started"), "0\n");
    // Without a settings program the switch still ends quietly with 0.
    fs::remove(dir / "settings.dat");
    EXPECT_EQ(RunVelmora(dir, "/c").status, 0);
}

TEST(Velmora, ASecondFullScreenRunEndsAtOnce)
{
    const fs::path dir = TempDir();
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    InstanceLock first;
    ASSERT_EQ(first.Acquire("Mutex_Quensaver"), InstanceLock::Result::Acquired);
    // Were the lock not seen, this run would go full screen until input;
    // timeout turns that into a failure instead of a hang.
    fs::copy_file(fs::path(VELMORA_BINARY_DIR) / "velmora", dir / "velmora");
    const std::string command = "cd '" + dir.string() + "' && XDG_RUNTIME_DIR='" + runtime.string() +
                                "' SDL_VIDEODRIVER=offscreen timeout 60 ./velmora /s";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_FALSE(fs::exists(dir / "settings.xml")) << "the second run went on to read its settings";
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(Velmora, CommandLinesThatEndAtOnce)
{
    // None of these may ever reach a run: a wrong line ends with 2 before
    // anything is opened, so no window, lock or settings file is touched.
    const struct {
        const char* arguments;
        int status;
        const char* said;
    } cases[] = {
        {"--version", 0, "velmora " VELMORA_TEST_VERSION "\n"},
        {"--no-such-option /s", 2, "unknown option --no-such-option"},
        {"-x", 2, "unknown option -x"},
        {"-installed", 2, "unknown option -installed"},
        {"-delay 20ms", 2, "-delay wants a whole number of microseconds, got \"20ms\""},
        {"-delay -1", 2, "-delay wants a whole number"},
        {"-delay", 2, "option -delay needs a value"},
        {"-display", 2, "option -display needs a value"},
        {"-mono=1", 2, "option -mono takes no value"},
        {"-scene 2", 2, "unknown option -scene"},
        {"-no-music", 2, "unknown option -no-music"},
        {"--no-root", 2, "unknown option --no-root"},
        {"--music=1", 2, "--music takes no value"},
        {"--scene", 2, "--scene needs a value"},
        {"--scene 4", 2, "--scene takes 0"},
        {"--scene -1", 2, "--scene takes 0"},
        {"--scene 1x", 2, "--scene takes 0"},
        {"--window-id zz", 2, "bad window id 'zz'"},
        {"-window-id 0", 2, "bad window id '0'"},
        {"--window-id 0x100000000", 2, "bad window id"},
        // The id wins over --root, as the settings dialog's preview adds it.
        {"--root --window-id zz", 2, "bad window id 'zz'"},
        {"--root /p 5", 2, "do not go with /p"},
        {"-window-id 5 /c", 2, "do not go with /p"},
        {"--snapshot x.png --scene 0", 2, "--scene takes 1, 2 or 3"},
    };
    const fs::path dir = TempDir();
    for (const auto& c : cases) {
        const Exit exit = RunVelmora(dir, c.arguments);
        EXPECT_EQ(exit.status, c.status) << c.arguments << ": " << exit.out;
        EXPECT_NE(exit.out.find(c.said), std::string::npos) << c.arguments << ": " << exit.out;
    }
    EXPECT_FALSE(fs::exists(dir / "settings.xml"));
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST(Velmora, HelpNamesEveryOption)
{
    const Exit help = RunVelmora(TempDir(), "--help");
    EXPECT_EQ(help.status, 0);
    for (const char* name : {"/s", "/p N", "/c", "--root", "--window-id VALUE", "--window ", "--fps", "--scene VALUE",
                             "--[no-]music", "--[no-]sound", "--[no-]owl", "--[no-]bat", "--version", "--help",
                             "--snapshot VALUE", "--capture-sound VALUE"}) {
        EXPECT_NE(help.out.find(name), std::string::npos) << name << " is missing from:\n" << help.out;
    }
}

TEST(Velmora, WithoutADisplayARunSaysSoAndEnds)
{
    // No X11, no Wayland and no driver named: SDL would otherwise draw off
    // screen, and the saver would run unseen for ever.
    const fs::path dir = TempDir();
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    const std::string noDisplay =
        "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR='" + runtime.string() + "'";
    for (const char* arguments : {"/s", "", "--root", "--window", "--window-id 0x400001", "/p 77"}) {
        const Exit exit = RunVelmora(dir, arguments, noDisplay);
        EXPECT_EQ(exit.status, 1) << arguments << ": " << exit.out;
        EXPECT_NE(exit.out.find("no display"), std::string::npos) << arguments << ": " << exit.out;
    }
    const Exit gone = RunVelmora(dir, "/s", "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:987 XDG_RUNTIME_DIR='" +
                                                runtime.string() + "'");
    EXPECT_EQ(gone.status, 1) << gone.out;
    EXPECT_NE(gone.out.find("cannot open the X11 display \":987\""), std::string::npos) << gone.out;
    EXPECT_FALSE(fs::exists(dir / "settings.xml")) << "a run nobody could see read its settings";
    // The snapshot mode needs no display at all.
    const Exit snapshot = RunVelmora(dir, "--help", noDisplay);
    EXPECT_EQ(snapshot.status, 0);
}

}  // namespace
