// A settings.xml value the program cannot use no longer ends every run at
// once without a word: the run shows the lake, says what it replaced in
// one line on standard error, and writes back a usable value.
#include "saver_install.h"

#include <string>

namespace {

using BadSettings = SaverInstall;
using test_files::ReadText;
using test_files::WriteText;

TEST_F(BadSettings, AnUnusableValueFallsBackWithOneLineAndIsMended)
{
    struct Case {
        const char* name;
        const char* mode;
        const char* index;
        const char* said;
        const char* mended;  // in the file written back
    };
    const Case cases[] = {
        {"huge mode", "width=\"100000\" height=\"100000\" colordepth=\"32\"", "value=\"1\"",
         "display mode 100000x100000 at 32 bits cannot be used; using 800x600 at 32 bits",
         "<mode width=\"800\" height=\"600\" colordepth=\"32\" />"},
        {"scene 99", "width=\"800\" height=\"600\" colordepth=\"32\"", "value=\"99\"", "scene 99 does not exist",
         "<index value=\"0\" last=\"1\" />"},
    };
    unprivileged::GiveToTestUser(install_);
    for (const Case& c : cases) {
        const std::string text = std::string("<settings><videomode value=\"0\"><mode ") + c.mode +
                                 "/></videomode><scene><index " + c.index + "/></scene></settings>\n";
        WriteText(install_ / "settings.xml", text);
        unprivileged::GiveToTestUser(install_ / "settings.xml");
        std::string log;
        RunOnce(&log);
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_NE(log.find(c.said), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(log.find('\n'), log.size() - 1) << c.name << ": one line: " << log;
        // The next run would read the default back (the model's tests run it).
        EXPECT_NE(ReadText(install_ / "settings.xml").find(c.mended), std::string::npos)
            << c.name << ": " << ReadText(install_ / "settings.xml");
    }
}

} // namespace
