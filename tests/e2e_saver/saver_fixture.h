// The fixture of the end-to-end runs of `velmora /s`: a private X server
// without a window manager, the program copied into a test install
// directory (so that the install path falls back to that directory), its
// own lock, config and home directories, and xdotool to act as a user.
#pragma once

#include "support/scratch_install.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& path, const std::vector<char>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

class SaverEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        xdotool_ = e2e::FindProgram("xdotool");
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is needed (scripts/debian-packages.txt)";
        ASSERT_TRUE(server_.Start(1024, 768, 1, ServerArguments())) << "Xvfb could not be started";
        const std::string problem =
            MakeScratchInstall("velmora-e2e", InstallContents::Program, InstallAccess::Private, &made_);
        ASSERT_TRUE(problem.empty()) << problem;
        root_ = made_.root;
        install_ = made_.install;
        log_ = (root_ / "velmora.log").string();
        env_ = ScratchEnvironment(made_, server_.Display());
        env_["LIBGL_ALWAYS_SOFTWARE"] = "1";
    }

    // Extra arguments of the X server; the default one has its usual fonts.
    virtual std::vector<std::string> ServerArguments() const { return {}; }

    void TearDown() override
    {
        saver_.Kill();
        if (HasFailure()) {
            std::ifstream in(log_);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!text.empty()) {
                std::printf("velmora's output:\n%s\n", text.c_str());
            }
        }
        RemoveScratchInstall(made_);
    }

    // The default install: the build's own resources archive.
    void InstallArchive()
    {
        const fs::path resources = fs::path(VELMORA_BINARY_DIR) / "resources";
        ASSERT_TRUE(fs::exists(resources)) << "build the default resources first";
        fs::copy_file(resources, install_ / "resources");
    }

    // The same files as loose files in a directory named "resources".
    void InstallLooseFiles()
    {
        const std::string vfstool = (fs::path(VELMORA_BINARY_DIR) / "vfstool").string();
        const std::string archive = (fs::path(VELMORA_BINARY_DIR) / "resources").string();
        std::string output;
        ASSERT_EQ(e2e::RunToEnd({vfstool, "extract", archive, (install_ / "resources").string()}, env_, 60000, &output),
                  0)
            << output;
    }

    bool StartSaver() { return saver_.Start({(install_ / "velmora").string(), "/s"}, env_, log_); }

    int Xdotool(const std::vector<std::string>& args, std::string* output = nullptr)
    {
        std::vector<std::string> argv{xdotool_};
        argv.insert(argv.end(), args.begin(), args.end());
        return e2e::RunToEnd(argv, env_, 20000, output);
    }

    // Waits for a window of the given name and gives the ids found. A
    // search asks every window for its name, and one destroyed meanwhile
    // (the saver's own, as a message box takes its place) ends xdotool with
    // an X error: such a search is tried again.
    bool WaitForWindowNamed(const std::string& pattern, std::string* ids = nullptr)
    {
        return e2e::WaitFor(20000, [&] {
            std::string found;
            if (Xdotool({"search", "--name", pattern}, &found) != 0) {
                return false;
            }
            if (ids != nullptr) {
                *ids = found;
            }
            return true;
        });
    }

    std::string PixelText(int x, int y) const
    {
        const auto c = server_.Pixel(x, y);
        return c ? e2e::Describe(*c) : "none";
    }

    // Frames of the lake are on screen, over the whole screen: its night
    // sky is blue across the width, not the black of an empty display.
    bool ShowsFrames() const { return e2e::ShowsLakeFrames(server_); }

    void ExpectFramesSoon()
    {
        const bool shown = e2e::WaitFor(60000, [&] { return ShowsFrames() || !saver_.Running(); });
        ASSERT_TRUE(shown && saver_.Running())
            << "no frames: across the sky " << PixelText(100, 350) << ", " << PixelText(500, 350) << ", "
            << PixelText(900, 350) << (saver_.Running() ? "" : ", and the saver has ended");
    }

    void ExpectStillRunning(int forMs)
    {
        EXPECT_FALSE(saver_.WaitExit(forMs).has_value()) << "the saver ended on input that must not end it";
    }

    void ExpectEndsWithZero()
    {
        const auto status = saver_.WaitExit(15000);
        ASSERT_TRUE(status.has_value()) << "the saver did not end";
        EXPECT_EQ(*status, 0);
    }

    e2e::XServer server_;
    e2e::Child saver_;
    std::string xdotool_;
    ScratchInstall made_;
    fs::path root_;
    fs::path install_;
    std::string log_;
    std::map<std::string, std::string> env_;
};

} // namespace e2e
