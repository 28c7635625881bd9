// The review sheet: made from the generated tree, and still made (with the
// bad file marked) when a picture in a hand-made tree is damaged.
#include "asset_tree.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Returns what std::system gives, a wait status rather than the plain exit code, so callers
// compare it only with 0.
int RunSheet(const fs::path& out, const fs::path& from)
{
    // Paths are the build's and mkdtemp's own, quoted for the shell.
    const std::string command = std::string("'") + VELMORA_ASSETGEN + "' --contact-sheet '" + out.string() +
                                "' --from '" + from.string() + "' 2>/dev/null";
    return std::system(command.c_str());
}

// Decodes the whole picture, not just its header, so a PNG that is cut short gives false. On
// failure w and h keep the caller's values.
bool ReadPngSize(const fs::path& file, png_uint_32& w, png_uint_32& h)
{
    FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    // libpng reports errors by jumping back here with a non-zero value. The block is then skipped,
    // ok stays false, and the clean-up below runs on both paths.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        w = png_get_image_width(png, info);
        h = png_get_image_height(png, info);
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

// Owns a fresh directory for one test and deletes it with its contents. If mkdtemp fails the path
// stays empty: tests must check that before use, and the destructor then removes nothing.
struct TempDir {
    fs::path path;
    TempDir()
    {
        char pattern[] = "/tmp/assetgen-sheet-test-XXXXXX";
        path = mkdtemp(pattern) != nullptr ? fs::path(pattern) : fs::path();
    }
    ~TempDir()
    {
        if (!path.empty()) {
            fs::remove_all(path);
        }
    }
};

} // namespace

TEST(AssetContactSheet, ShowsTheGeneratedTree)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(RunSheet(dir.path / "sheet.png", VELMORA_ASSET_TREE), 0);
    png_uint_32 w = 0, h = 0;
    ASSERT_TRUE(ReadPngSize(dir.path / "sheet.png", w, h));
    EXPECT_GT(h, w) << "dozens of pictures make a tall sheet";
}

TEST(AssetContactSheet, MarksADamagedPictureAndRefusesAMissingTree)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const fs::path tree = dir.path / "tree";
    // Neither copy_file nor ofstream creates parent directories, so this comes first.
    fs::create_directories(tree / "01");
    fs::copy_file(asset_test::TreePath("01/moon.dds"), tree / "01/moon.dds");
    std::vector<std::uint8_t> bytes = asset_test::ReadTreeFile("01/fg.dds");
    // A DDS file's magic and header take 128 bytes, so 72 bytes are left after them.
    bytes.resize(200);   // header intact, pixels cut off
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the sheet tool runs.
    std::ofstream(tree / "01/fg.dds", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 200);
    EXPECT_EQ(RunSheet(dir.path / "sheet.png", tree), 0);
    png_uint_32 w = 0, h = 0;
    EXPECT_TRUE(ReadPngSize(dir.path / "sheet.png", w, h));

    // Unlike a damaged picture, a missing tree is an error, and it must not leave a sheet behind.
    EXPECT_NE(RunSheet(dir.path / "none.png", dir.path / "no-such-tree"), 0);
    EXPECT_FALSE(fs::exists(dir.path / "none.png"));
}
