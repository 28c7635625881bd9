// Phase pictures made as the file format describes them (alpha alone, the
// colour black) cut the moon's shape as ours do and leave its colour.
#include "scene/headless_run.h"

#include "archive/vfs_writer.h"
#include "gfx/gl/gl_backend.h"
#include "scene/moon_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDdsHeader = 128;

std::vector<BYTE> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The generated 32-bit phase picture with its colour made black.
std::vector<BYTE> AlphaOnly(std::vector<BYTE> dds)
{
    std::uint32_t bitCount = 0;
    std::memcpy(&bitCount, dds.data() + 88, 4);
    EXPECT_EQ(bitCount, 32u) << "the phase pictures are no longer 32 bits a texel";
    for (std::size_t i = kDdsHeader; i + 3 < dds.size(); i += 4) {
        dds[i] = dds[i + 1] = dds[i + 2] = 0;
    }
    return dds;
}

// An install of scene 3's pictures and the shared ones, the phase pictures
// with their colour black when alphaOnly.
void MakeInstall(const fs::path& root, bool alphaOnly)
{
    VfsWriter writer({});
    const fs::path tree(VELMORA_ASSET_TREE);
    for (const auto& item : fs::recursive_directory_iterator(tree)) {
        if (!item.is_regular_file()) {
            continue;
        }
        const std::string path = fs::relative(item.path(), tree).generic_string();
        if (path.size() > 3 && path[0] == '0' && path[2] == '/' && path.compare(0, 3, "03/") != 0) {
            continue;
        }
        std::vector<BYTE> bytes = ReadBytes(item.path());
        if (alphaOnly && path.starts_with("moon_phase")) {
            bytes = AlphaOnly(std::move(bytes));
        }
        std::string error;
        ASSERT_TRUE(writer.AddFile(path, std::move(bytes), error)) << error;
    }
    std::string error;
    ASSERT_TRUE(writer.Write((root / "resources").string(), error)) << error;
}

double Luminance(const gfxgl::Image& image, int x, int y)
{
    const std::uint8_t* p = image.at(x, y);
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// The lit pixels in the moon's square at the middle of its crossing (the
// moon at (512, 100), side 100, in scene 3 where no branch hangs there).
int LitMoonPixels(bool alphaOnly)
{
    char pattern[] = "/tmp/velmora-phases-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return -1;
    }
    const fs::path root = pattern;
    MakeInstall(root, alphaOnly);
    int lit = -1;
    HeadlessRunOptions options;
    options.scene = 3;
    options.startMs = 0.5 * scene::kMoonCrossingMs;
    HeadlessSceneRun run;
    std::string error;
    gfxgl::Image frame;
    if (!run.Start(root.string(), options, &error)) {
        ADD_FAILURE() << error;
    } else if (FAILED(run.DrawFrame(16.67)) || FAILED(run.ReadFrame(&frame))) {
        ADD_FAILURE() << "the frame could not be drawn";
    } else {
        EXPECT_TRUE(run.Scene().MoonShown());
        const auto at = scene::MoonPositionAt(options.startMs);
        const int cx = static_cast<int>(std::lround(at.x));
        const int cy = static_cast<int>(std::lround(at.y));
        lit = 0;
        for (int y = cy - 50; y < cy + 50; ++y) {
            for (int x = cx - 50; x < cx + 50; ++x) {
                lit += Luminance(frame, x, y) > 120.0 ? 1 : 0;
            }
        }
    }
    fs::remove_all(root);
    return lit;
}

TEST(PhasePictures, PicturesOfAlphaAloneLeaveTheMoonItsColour)
{
    const int ours = LitMoonPixels(false);
    const int alphaOnly = LitMoonPixels(true);
    EXPECT_GT(ours, 1200) << "our own pictures no longer light the moon";
    // The same shape, its unlit part now the moon's colour too: at least as
    // much of the square lit, never a black disc.
    EXPECT_GE(alphaOnly, ours) << "pictures of alpha alone darken the moon: " << alphaOnly << " against " << ours;
}

} // namespace
