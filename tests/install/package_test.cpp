// `cpack -G DEB` from the build tree: the package holds the installed tree
// under /usr, names the libraries the program links, and its saver and
// desktop entry name the program where the package puts it.
#include "install/install_tree.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using install_tree::RunProgram;
using install_tree::Tool;

// Builds the package once into a scratch folder, then examines that one file three ways: its
// listing against Entries(), its Depends field, and the text of two files unpacked from it. The
// ASSERT checks stop the test where a later step needs the result.
TEST(DebianPackage, HoldsTheInstalledTreeUnderUsrWithItsLibraries)
{
    const std::string dpkgDeb = Tool("dpkg-deb");
    ASSERT_FALSE(dpkgDeb.empty()) << "dpkg-deb is not installed";
    // Only its presence is checked here; the test never runs it, but the Depends check further
    // down counts on its work.
    ASSERT_FALSE(Tool("dpkg-shlibdeps").empty()) << "dpkg-shlibdeps (dpkg-dev) is not installed";
    const fs::path dir = test_files::TempDir();
    const auto env = install_tree::ScratchEnvironment(dir);
    const fs::path out = dir / "package";
    std::string output;
    // Packing gets four minutes instead of RunProgram's default of one, and -B keeps the result
    // out of the build tree.
    ASSERT_EQ(RunProgram({VELMORA_CPACK, "-G", "DEB", "-B", out.string(), "--config",
                   (fs::path(VELMORA_BINARY_DIR) / "CPackConfig.cmake").string()},
                  env, &output, 240000),
              0)
        << output;
    fs::path deb;
    // The package is found by its extension, so the test does not depend on the file name cpack
    // gives it.
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".deb") {
            deb = entry.path();
        }
    }
    ASSERT_FALSE(deb.empty()) << output;

    ASSERT_EQ(RunProgram({dpkgDeb, "--contents", deb.string()}, env, &output), 0) << output;
    std::set<std::string> listed;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // "drwxr-xr-x root/root 0 date time ./usr/bin/velmora -> target"
        const std::size_t at = line.find(" ./");
        if (at != std::string::npos) {
            // Skipping the three characters of " ./" and stopping before " -> " turns the sample
            // line into "usr/bin/velmora"; without an arrow the rest of the line is taken.
            listed.insert(line.substr(at + 3, line.find(" -> ") == std::string::npos
                                                  ? std::string::npos
                                                  : line.find(" -> ") - at - 3));
        }
    }
    // UsrOnlyFile entries are not skipped here, since the package's prefix is /usr.
    for (const install_tree::Entry& entry : install_tree::Entries()) {
        EXPECT_EQ(listed.count(std::string("usr/") + entry.path), 1u) << entry.path << " is not in the package";
    }

    // dpkg-shlibdeps found what the program links; GL is named by hand.
    ASSERT_EQ(RunProgram({dpkgDeb, "--field", deb.string(), "Depends"}, env, &output), 0) << output;
    // Names are matched as substrings, so version bounds in the field do not matter.
    for (const char* library : {"libsdl2-2.0-0", "libepoxy0", "libjpeg62-turbo", "libvorbisfile3", "libc6", "libgl1"}) {
        EXPECT_NE(output.find(library), std::string::npos) << library << " missing from Depends: " << output;
    }

    // Unpacks below the scratch folder without installing, while the paths written inside the
    // files still begin with /usr.
    ASSERT_EQ(RunProgram({dpkgDeb, "-x", deb.string(), (dir / "root").string()}, env, &output), 0) << output;
    EXPECT_NE(test_files::ReadText(dir / "root/usr/libexec/xsecurelock/saver_velmora")
                  .find("exec '/usr/lib/velmora/velmora' --root"),
              std::string::npos);
    // The newlines on both sides demand a whole line, so a TryExec line or extra arguments would
    // not match.
    EXPECT_NE(test_files::ReadText(dir / "root/usr/share/applications/screensavers/velmora.desktop")
                  .find("\nExec=/usr/libexec/xscreensaver/velmora --root\n"),
              std::string::npos);
}

}  // namespace
