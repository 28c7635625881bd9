// A scratch install directory (the build's velmora and resources) in a
// private Xvfb, with a scratch HOME for the test user, and full-screen runs
// of it as that user: started, watched until the lake shows, ended by a key.
#pragma once

#include "support/scratch_install.h"
#include "support/test_files.h"
#include "support/unprivileged.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

class SaverInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        xdotool_ = e2e::FindProgram("xdotool");
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is needed (scripts/debian-packages.txt)";
        ASSERT_TRUE(server_.Start(1024, 768)) << "Xvfb could not be started";
        // The test user must reach the install and its home through the root.
        const std::string problem = e2e::MakeScratchInstall(
            "velmora-settings-e2e", e2e::InstallContents::ProgramAndResources, e2e::InstallAccess::Searchable, &made_);
        ASSERT_TRUE(problem.empty()) << problem;
        root_ = made_.root;
        install_ = made_.install;
        scratch_ = unprivileged::MakeScratchHome(root_ / "user");
        env_ = scratch_.env;
        env_["DISPLAY"] = server_.Display();
        env_["SDL_AUDIODRIVER"] = "dummy";
    }

    void TearDown() override { e2e::RemoveScratchInstall(made_); }

    // One run of `velmora /s` as the test user until the lake shows, ended
    // by a key; its standard error into *log when given.
    void RunOnce(std::string* log = nullptr)
    {
        const std::filesystem::path logPath = root_ / "velmora.log";
        std::filesystem::remove(logPath);
        e2e::Child saver;
        ASSERT_TRUE(saver.Start(unprivileged::AsTestUser({(install_ / "velmora").string(), "/s"}), env_,
                                logPath.string()));
        const bool shown = e2e::WaitFor(60000, [&] { return e2e::ShowsLakeFrames(server_) || !saver.Running(); });
        ASSERT_TRUE(shown && saver.Running()) << "the scene did not appear: " << test_files::ReadText(logPath);
        ASSERT_EQ(e2e::RunToEnd({xdotool_, "key", "space"}, env_, 20000), 0);
        const auto status = saver.WaitExit(20000);
        ASSERT_TRUE(status.has_value()) << "the saver did not end on a key press";
        EXPECT_EQ(*status, 0);
        if (log != nullptr) {
            *log = test_files::ReadText(logPath);
        }
    }

    std::filesystem::path UserFile() const { return scratch_.home / ".config" / "velmora" / "settings.xml"; }

    e2e::XServer server_;
    std::string xdotool_;
    e2e::ScratchInstall made_;
    std::filesystem::path root_;
    std::filesystem::path install_;
    unprivileged::ScratchHome scratch_;
    std::map<std::string, std::string> env_;
};
