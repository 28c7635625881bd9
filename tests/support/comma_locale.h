// A numeric locale whose decimal point is a comma, as German or French users
// run with, so that a test can show a number reading that follows the
// locale. Built from a small source with the C library's own localedef
// (no locale package needed) in a directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_locale {

// Sets LC_NUMERIC to the comma locale while it lives; the previous locale
// comes back with its end. `active()` is false when it could not be built.
class CommaDecimalLocale {
public:
    explicit CommaDecimalLocale(const std::filesystem::path& dir)
    {
        std::filesystem::create_directories(dir);
        const std::filesystem::path source = dir / "comma.src";
        std::ofstream(source) << "comment_char %\nescape_char /\nLC_NUMERIC\ndecimal_point \",\"\n"
                                 "thousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        const std::string sourceText = source.string();
        const std::string output = (dir / "comma").string();
        // -c: the other categories are left out on purpose.
        const char* argv[] = {"localedef", "-c", "-i", sourceText.c_str(), output.c_str(), nullptr};
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const char* old = std::setlocale(LC_NUMERIC, nullptr);
        previous_ = old != nullptr ? old : "C";
        const char* oldPath = std::getenv("LOCPATH");
        hadPath_ = oldPath != nullptr;
        oldPath_ = hadPath_ ? oldPath : "";
        setenv("LOCPATH", dir.c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_NUMERIC, previous_.c_str());
        if (hadPath_) {
            setenv("LOCPATH", oldPath_.c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
    bool hadPath_ = false;
    std::string oldPath_;
    std::string previous_ = "C";
};

} // namespace test_locale
