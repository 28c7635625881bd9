// The 4:3 frame does not depend on how wide the layer pictures are: the
// build's archive (whose layers reach beyond the frame) and the same files
// cropped to the frame's part give the same 1024 x 768 picture. Not to the
// last bit: at the frame's outer columns the ripples and the filtering of a
// wide picture reach a few texels of its continuation where a cropped one
// repeats its edge, and the water's texture coordinates over a wider
// reflection round differently here and there.
#include "scene/headless_run.h"

#include "archive/vfs_archive.h"
#include "gfx/gl/gl_backend.h"
#include "scene/wide_layers.h"
#include "textures/image_decoder.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kInstallDir = VELMORA_BINARY_DIR;

std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// An uncompressed 32-bit DDS of BGRA rows.
std::vector<std::uint8_t> EncodeDds32(int width, int height, const std::vector<std::uint8_t>& bgra)
{
    std::vector<std::uint8_t> out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    Put32(out, 4, 124);
    Put32(out, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    Put32(out, 12, static_cast<std::uint32_t>(height));
    Put32(out, 16, static_cast<std::uint32_t>(width));
    Put32(out, 20, static_cast<std::uint32_t>(width * 4));
    Put32(out, 76, 32);
    Put32(out, 80, 0x41); // RGB with alpha
    Put32(out, 88, 32);
    Put32(out, 92, 0x00FF0000u);
    Put32(out, 96, 0x0000FF00u);
    Put32(out, 100, 0x000000FFu);
    Put32(out, 104, 0xFF000000u);
    Put32(out, 108, 0x1000); // texture
    out.insert(out.end(), bgra.begin(), bgra.end());
    return out;
}

// The middle `keepUnits` layer units of a picture `rectUnits` wide plus its
// extensions: `side` texels off each side.
int SideTexels(int width, int height, const scene::LayerRect& rect, float texelsPerUnit)
{
    const float extension = scene::ExtensionEachSide(width, height, rect, texelsPerUnit);
    const float density = texelsPerUnit > 0 ? texelsPerUnit : static_cast<float>(height) / (rect.bottom - rect.top);
    return static_cast<int>(extension * density + 0.5f);
}

// Crops a DDS to its middle, written uncompressed (the same texels).
bool CropDds(const fs::path& path, const scene::LayerRect& rect, std::string* error)
{
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    DecodedImage image;
    if (!image.Decode(bytes.data(), bytes.size())) {
        *error = path.string() + ": " + image.Error();
        return false;
    }
    const int side = SideTexels(image.Width(), image.Height(), rect, 0.0f);
    if (side == 0) {
        *error = path.string() + " is not a wide picture";
        return false;
    }
    const int width = image.Width() - 2 * side;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * image.Height() * 4);
    if (!image.CopyPixels(0, side, 0, width, image.Height(), ChannelOrder::Bgra, bgra.data())) {
        *error = path.string() + ": the middle could not be copied";
        return false;
    }
    WriteAll(path, EncodeDds32(width, image.Height(), bgra));
    return true;
}

// Crops a JPEG to its middle without decoding it again (a lossless cut on
// block boundaries), so that the texels kept are the wide file's own.
bool CropJpeg(const fs::path& path, const scene::LayerRect& rect, float texelsPerUnit, std::string* error)
{
    std::vector<std::uint8_t> bytes = ReadAll(path);
    tjhandle transformer = tjInitTransform();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(transformer, bytes.data(), bytes.size(), &width, &height, &subsampling, &colourspace) != 0) {
        *error = path.string() + ": not a JPEG";
        tjDestroy(transformer);
        return false;
    }
    const int side = SideTexels(width, height, rect, texelsPerUnit);
    tjtransform crop{};
    crop.r = {side, 0, width - 2 * side, height};
    crop.op = TJXOP_NONE;
    crop.options = TJXOPT_CROP | TJXOPT_PERFECT;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool ok = side > 0 &&
                    tjTransform(transformer, bytes.data(), bytes.size(), 1, &out, &outSize, &crop, 0) == 0;
    if (ok) {
        WriteAll(path, std::vector<std::uint8_t>(out, out + outSize));
    } else {
        *error = path.string() + (side == 0 ? " is not a wide picture" : ": " + std::string(tjGetErrorStr2(transformer)));
    }
    tjFree(out);
    tjDestroy(transformer);
    return ok;
}

bool Render(const std::string& installDir, int sceneNumber, gfxgl::Image* image, std::string* error)
{
    HeadlessRunOptions options;
    options.scene = sceneNumber;
    options.startMs = 0.27 * 240000.0;
    options.seed = 5;
    HeadlessSceneRun run;
    if (!run.Start(installDir, options, error)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (FAILED(run.DrawFrame(16.67)) || (i < 2 && FAILED(run.Present()))) {
            *error = "frame " + std::to_string(i) + " failed";
            return false;
        }
    }
    return SUCCEEDED(run.ReadFrame(image));
}

TEST(WideFrame, FourThreeFrameIsTheSameFromWideAndCroppedPictures)
{
    char pattern[] = "/tmp/velmora-cropped-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path loose = root / "resources";
    const std::string extract = "'" + kInstallDir + "/vfstool' extract '" + kInstallDir + "/resources' '" +
                                loose.string() + "' > /dev/null";
    ASSERT_EQ(std::system(extract.c_str()), 0) << extract;

    struct Wide {
        const char* file;
        scene::LayerRect rect;
        float texelsPerUnit; // 0: square texels
    };
    const scene::LayerRect frame{0, 0, 1024, 768};
    const Wide wide[] = {
        {"01/bg.jpg", frame, 0},           {"02/bg.jpg", frame, 0},
        {"03/bg.jpg", frame, 0},           {"01/water_reflection.jpg", frame, 0.5f},
        {"02/water_reflection.jpg", frame, 0.5f}, {"03/water_reflection.jpg", frame, 0.5f},
        {"01/fg.dds", frame, 0},           {"02/fg.dds", frame, 0},
        {"03/fg.dds", {180, 0, 1024, 768}, 0}, {"02/bg_mountains.dds", {0, 139, 1024, 501}, 0},
        {"03/bg_forest.dds", {0, 169, 1024, 499}, 0}, {"01/water_stencil.dds", {0, 445, 1024, 768}, 0},
        {"02/water_stencil.dds", {0, 445, 1024, 768}, 0}, {"03/water_stencil.dds", {0, 500, 1024, 768}, 0},
    };
    for (const Wide& w : wide) {
        std::string error;
        const fs::path path = loose / w.file;
        const bool jpeg = path.extension() == ".jpg";
        ASSERT_TRUE(jpeg ? CropJpeg(path, w.rect, w.texelsPerUnit, &error) : CropDds(path, w.rect, &error)) << error;
    }

    for (int sceneNumber = 1; sceneNumber <= 3; ++sceneNumber) {
        SCOPED_TRACE("scene " + std::to_string(sceneNumber));
        gfxgl::Image fromWide;
        gfxgl::Image fromCropped;
        std::string error;
        ASSERT_TRUE(Render(kInstallDir, sceneNumber, &fromWide, &error)) << error;
        ASSERT_TRUE(Render(root.string(), sceneNumber, &fromCropped, &error)) << error;
        ASSERT_EQ(fromWide.width, 1024);
        ASSERT_EQ(fromCropped.height, 768);
        int differing = 0;
        int largest = 0;
        int largestInside = 0; // away from the four outer columns on each side
        int firstX = -1, firstY = -1;
        for (int y = 0; y < 768; ++y) {
            for (int x = 0; x < 1024; ++x) {
                const std::uint8_t* a = fromWide.at(x, y);
                const std::uint8_t* b = fromCropped.at(x, y);
                int d = 0;
                for (int c = 0; c < 3; ++c) {
                    d = std::max(d, std::abs(a[c] - b[c]));
                }
                if (d > 0) {
                    if (differing++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                    largest = std::max(largest, d);
                    if (x >= 4 && x < 1020) {
                        largestInside = std::max(largestInside, d);
                    }
                }
            }
        }
        const std::string what = std::to_string(differing) + " pixels differ, by up to " + std::to_string(largest) +
                                 ", the first at (" + std::to_string(firstX) + ", " + std::to_string(firstY) + ")";
        // A squeezed or shifted picture would differ almost everywhere.
        EXPECT_LT(differing, 1024 * 768 / 1000) << what;
        EXPECT_LE(largestInside, 16) << what;
    }
    fs::remove_all(root);
}

} // namespace
