/*
 * Holds the generated asset tree, the packed archive and the scenes' list of names against one
 * another. LoadedNames gives the names the scenes ask for, ModelTextures adds those written inside
 * the model files, and TreeFiles lists what is on disk. The tests compare these sets, then the
 * bytes behind them. The tree, the archive and the tools must be built beforehand; their paths
 * arrive as VELMORA_ macros.
 */
#include "asset_tree.h"

#include "archive/vfs_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include <unistd.h>

namespace fs = std::filesystem;
using asset_test::LoadedNames;
using asset_test::ReadTreeFile;

namespace {

// Texture files named by the models' materials.
std::set<std::string> ModelTextures()
{
    // Searches the models as plain text, so it relies on the .x files being in text form. A model
    // that cannot be opened reads as empty and adds no names.
    std::set<std::string> names;
    const std::regex texture(R"(TextureFilename\s*\{\s*\"([^\"]+)\")");
    for (const char* model : {"bat.x", "owl_fly.x", "boat.x"}) {
        const std::vector<std::uint8_t> bytes = ReadTreeFile(model);
        const std::string text(bytes.begin(), bytes.end());
        // The iterator refers to both the text and the regex, so each must outlive the loop. Group
        // 1 is the name between the quotes.
        for (std::sregex_iterator it(text.begin(), text.end(), texture), end; it != end; ++it) {
            names.insert((*it)[1].str());
        }
    }
    return names;
}

// Paths are relative to the root with forward slashes, such as "01/moon.dds", so they compare
// directly with LoadedNames. Directories themselves are left out.
std::set<std::string> TreeFiles(const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            files.insert(fs::relative(e.path(), root).generic_string());
        }
    }
    return files;
}

} // namespace

TEST(AssetCatalogue, EveryNameTheScenesLoadIsPackedWithTheTreesBytes)
{
    VfsArchive archive;
    ASSERT_EQ(archive.Open(VELMORA_RESOURCES), 0);
    ASSERT_TRUE(archive.IsArchiveMode()) << VELMORA_RESOURCES << " is missing";
    std::vector<std::string> names = LoadedNames();
    for (const std::string& t : ModelTextures()) {
        names.push_back(t);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        DWORD stored = 0;
        ASSERT_NE(archive.FindEntry(name.c_str(), &stored, nullptr), nullptr) << "not in the archive";
        FileBuffer file;
        ASSERT_GE(archive.Read(name.c_str(), file), 0);
        const std::vector<std::uint8_t> tree = ReadTreeFile(name);
        ASSERT_FALSE(tree.empty()) << "not in the generated tree";
        // Has to stop the test on a mismatch: the comparison below reads tree.size() bytes from
        // file.data.
        ASSERT_EQ(file.size, tree.size());
        EXPECT_TRUE(std::equal(tree.begin(), tree.end(), file.data));
        // Pictures, models and descriptions are packed with LZMA; JPEG and
        // Ogg, already compressed, are stored as they are.
        const bool compressed = name.ends_with(".dds") || name.ends_with(".x") || name.ends_with(".ani");
        if (compressed) {
            EXPECT_LT(stored, file.size);
        } else {
            EXPECT_EQ(stored, file.size);
        }
    }
}

TEST(AssetCatalogue, VfstoolListsEveryNameTheScenesLoad)
{
    // Paths come from the build, quoted for the shell.
    const std::string command = std::string("'") + VELMORA_VFSTOOL + "' list '" + VELMORA_RESOURCES + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> listed;
    char line[1024];
    // Reads to the end before pclose, so the tool can finish its output. The first word of each
    // line counts as the name; error text also lands in the set through 2>&1, but only lookups of
    // known names follow.
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        listed.insert(text.substr(0, text.find_first_of(" \t\n")));
    }
    // pclose gives the tool's wait status, which is 0 only for a normal exit with code 0.
    ASSERT_EQ(pclose(pipe), 0);
    for (const std::string& name : LoadedNames()) {
        EXPECT_EQ(listed.count(name), 1u) << name << " is not listed";
    }
}

TEST(AssetCatalogue, TreeHoldsNothingTheScenesDoNotUse)
{
    const std::vector<std::string> names = LoadedNames();
    std::set<std::string> expected(names.begin(), names.end());
    for (const std::string& t : ModelTextures()) {
        expected.insert(t);
    }
    // Equality works both ways: a stray file in the tree fails here just as a missing one does.
    EXPECT_EQ(TreeFiles(VELMORA_ASSET_TREE), expected);
    // The models ask for textures of their own, not for scene pictures.
    EXPECT_EQ(ModelTextures(), (std::set<std::string>{"bat.dds", "boat.dds", "owl.dds"}));
}

TEST(AssetCatalogue, ArchiveStaysUnderFortyMegabytes)
{
    const auto size = fs::file_size(VELMORA_RESOURCES);
    EXPECT_LT(size, 40u * 1024 * 1024);
    EXPECT_GT(size, 1u * 1024 * 1024) << "suspiciously small for three scenes of pictures and sound";
}

TEST(AssetCatalogue, TwoRunsMakeTheSameBytes)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/assetgen-again-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Removes the second tree from its destructor, so it also goes when an ASSERT returns early.
    struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{pattern};
    const fs::path again = fs::path(pattern) / "tree";
    // Both paths are ours (the build's and mkdtemp's), quoted for the shell.
    const std::string command = std::string("'") + VELMORA_ASSETGEN + "' '" + again.string() + "' --jobs 2";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::set<std::string> first = TreeFiles(VELMORA_ASSET_TREE), second = TreeFiles(again);
    // Only the names are compared here; the loop then compares contents, where a file missing from
    // the second run reads as empty.
    EXPECT_EQ(first, second);
    for (const std::string& name : first) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> a = ReadTreeFile(name);
        std::ifstream f(again / name, std::ios::binary);
        const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(a == b) << "differs between runs";
    }
}
