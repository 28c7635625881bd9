/*
 * Builds small DDS and JPEG files in memory, decodes them and compares the resulting pixels, sizes
 * and mip levels with values worked out by hand. Good DDS pictures are compared exactly, because
 * their expected bytes can be computed, while colours that went through JPEG are compared with a
 * tolerance or against another decode of the same data. The later tests turn to refusal: damaged
 * files must fail, give a reason and leave the image empty. One test reads its inputs from a
 * folder in the source tree instead of making them.
 */
#include "textures/image_decoder.h"

#include "textures/image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using fixtures::Bytes;
using fixtures::Compressed;
using fixtures::DdsHeader;
using fixtures::MakeDds;
using fixtures::MakeJpeg;
using Rgba = std::array<int, 4>;

// Rows are packed without padding, four bytes a pixel, so in a picture 2 wide pixel (1, 1) starts
// at byte (1 * 2 + 1) * 4 = 12. Nothing checks the range: x and y must lie inside the level.
Rgba PixelAt(const ImageLevel& level, int x, int y)
{
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(level.width) +
                            static_cast<std::size_t>(x)) * 4;
    return {level.rgba[at], level.rgba[at + 1], level.rgba[at + 2], level.rgba[at + 3]};
}

// Returns an AssertionResult rather than a bool so that a failed EXPECT_TRUE prints both colours.
// The tolerance is inclusive: a difference of exactly 3 passes with tolerance 3.
testing::AssertionResult Near(const Rgba& got, const Rgba& expected, int tolerance)
{
    for (int c = 0; c < 4; ++c) {
        if (std::abs(got[c] - expected[c]) > tolerance) {
            return testing::AssertionFailure() << "expected (" << expected[0] << ", " << expected[1] << ", "
                                               << expected[2] << ", " << expected[3] << ") got (" << got[0] << ", "
                                               << got[1] << ", " << got[2] << ", " << got[3] << ")";
        }
    }
    return testing::AssertionSuccess();
}

// Writes the lowest byte first, whatever the host's byte order. 0xFFFF0000 becomes 00 00 FF FF,
// which is blue, green, red, alpha in an A8R8G8B8 file.
Bytes Le32(std::initializer_list<std::uint32_t> values)
{
    Bytes b;
    for (std::uint32_t v : values) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    return b;
}

TEST(ImageDecoder, TypeComesFromTheBytes)
{
    const Bytes jpeg = MakeJpeg(2, 2, fixtures::Solid(2, 2, 1, 2, 3));
    // The default header describes 4 x 4 pixels of 32 bits, hence 64 data bytes.
    const Bytes dds = MakeDds(DdsHeader{}, Bytes(64, 0));
    EXPECT_EQ(DetectImageType(jpeg.data(), jpeg.size()), ImageType::Jpeg);
    EXPECT_EQ(DetectImageType(dds.data(), dds.size()), ImageType::Dds);
    const char bmp[] = "BM\x36\x00";
    // The length is given by hand because the text holds a zero byte: strlen would stop at 3 and
    // sizeof would count the terminator as well.
    EXPECT_EQ(DetectImageType(bmp, 4), ImageType::Unknown);
    EXPECT_EQ(DetectImageType(nullptr, 0), ImageType::Unknown);
}

TEST(ImageDecoder, Uncompressed32BitDdsKeepsEveryPixelTopRowFirst)
{
    DdsHeader h;
    h.width = 2;
    h.height = 2;
    // A8R8G8B8 values, rows top first as the file stores them.
    const Bytes data = Le32({0xFFFF0000, 0x8000FF00, 0x400000FF, 0x00123456});
    DecodedImage image;
    // The file is a temporary that dies with this statement, so the checks below also need the
    // image to hold pixels of its own. The 128 is the magic plus the 124-byte header.
    ASSERT_TRUE(image.Decode(MakeDds(h, data).data(), 128 + data.size())) << image.Error();
    EXPECT_EQ(image.Type(), ImageType::Dds);
    ASSERT_EQ(image.Width(), 2);
    ASSERT_EQ(image.Height(), 2);
    ASSERT_EQ(image.LevelCount(), 1);
    const ImageLevel& l = *image.Level(0);
    EXPECT_EQ(PixelAt(l, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(l, 1, 0), (Rgba{0, 255, 0, 128}));
    EXPECT_EQ(PixelAt(l, 0, 1), (Rgba{0, 0, 255, 64}));
    // Alpha 0 must not wipe the colour: the stored 0x123456 has to come back unchanged.
    EXPECT_EQ(PixelAt(l, 1, 1), (Rgba{0x12, 0x34, 0x56, 0}));
}

// One row of the layout table: a header for a 1 x 1 picture, its single pixel in file byte order,
// and the colour expected as R, G, B, A.
struct LayoutCase {
    const char* name;
    DdsHeader header;
    Bytes pixel;   // one pixel as stored
    Rgba expected;
};

// Keeps the picture at 1 x 1, so the data is just one pixel of bits / 8 bytes. fourCc and mipCount
// stay at their zero defaults.
DdsHeader Layout(std::uint32_t flags, std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                 std::uint32_t a)
{
    DdsHeader h;
    h.width = 1;
    h.height = 1;
    h.pfFlags = flags;
    h.bitCount = bits;
    h.red = r;
    h.green = g;
    h.blue = b;
    h.alpha = a;
    return h;
}

TEST(ImageDecoder, UncompressedLayoutsScaleEachChannelToEightBits)
{
    // Narrow channels must be scaled to the full range, not just shifted. In A4R4G4B4 the bytes 00
    // 8F read as 0x8F00: red 15 becomes 255 and alpha 8 becomes 8 * 17 = 136. A layout without an
    // alpha mask comes back opaque, luminance is repeated in red, green and blue, and an
    // alpha-only pixel is white.
    const LayoutCase cases[] = {
        {"X8R8G8B8", Layout(0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0), {0x30, 0x20, 0x10, 0x00}, {0x10, 0x20, 0x30, 255}},
        {"A8B8G8R8", Layout(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), {0x10, 0x20, 0x30, 0x40},
         {0x10, 0x20, 0x30, 0x40}},
        {"R8G8B8", Layout(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0), {0x03, 0x02, 0x01}, {1, 2, 3, 255}},
        {"R5G6B5", Layout(0x40, 16, 0xF800, 0x07E0, 0x001F, 0), {0x1F, 0xF8}, {255, 0, 255, 255}},
        {"A1R5G5B5", Layout(0x41, 16, 0x7C00, 0x03E0, 0x001F, 0x8000), {0xE0, 0x03}, {0, 255, 0, 0}},
        {"A4R4G4B4", Layout(0x41, 16, 0x0F00, 0x00F0, 0x000F, 0xF000), {0x00, 0x8F}, {255, 0, 0, 136}},
        {"L8", Layout(0x20000, 8, 0xFF, 0, 0, 0), {0x80}, {128, 128, 128, 255}},
        {"A8L8", Layout(0x20001, 16, 0xFF, 0, 0, 0xFF00), {0x40, 0xC0}, {64, 64, 64, 192}},
        {"A8", Layout(0x2, 8, 0, 0, 0, 0xFF), {0x7F}, {255, 255, 255, 127}},
    };
    for (const LayoutCase& c : cases) {
        DecodedImage image;
        const Bytes file = MakeDds(c.header, c.pixel);
        // The name goes into the message because all layouts share this line. A failed ASSERT ends
        // the whole test, which keeps the next line from using a level that is not there.
        ASSERT_TRUE(image.Decode(file.data(), file.size())) << c.name << ": " << image.Error();
        EXPECT_EQ(PixelAt(*image.Level(0), 0, 0), c.expected) << c.name;
    }
}

// One 4 x 4 DXT1 block: rows 0, 2 and 3 red, row 1 blue.
Bytes Dxt1RedBlueBlock() { return Bytes{0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x00, 0x00}; }

// The block's endpoints are 0xF800 (red) and 0x001F (blue). Each following byte holds one row of
// 2-bit indices, so 0x55, which is 01 01 01 01, makes row 1 take the second endpoint across its
// whole width.
TEST(ImageDecoder, Dxt1BlocksDecodeToTheirColours)
{
    const Bytes file = MakeDds(Compressed("DXT1", 4, 4), Dxt1RedBlueBlock());
    DecodedImage image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << image.Error();
    const ImageLevel& l = *image.Level(0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(PixelAt(l, x, 0), (Rgba{255, 0, 0, 255})) << "x " << x;
        EXPECT_EQ(PixelAt(l, x, 1), (Rgba{0, 0, 255, 255})) << "x " << x;
        EXPECT_EQ(PixelAt(l, x, 3), (Rgba{255, 0, 0, 255})) << "x " << x;
    }
}

TEST(ImageDecoder, Dxt1ThreeColourModeHasTransparentBlack)
{
    // colour0 <= colour1 selects the mode in which index 3 is transparent.
    const Bytes block{0x1F, 0x00, 0x00, 0xF8, 0xFF, 0x00, 0x00, 0x00};
    // Here the endpoints are 0x001F and then 0xF800, so the first is the smaller one. The index
    // byte 0xFF gives index 3 to all of row 0; the zero bytes give the other rows index 0, which
    // is blue.
    const Bytes file = MakeDds(Compressed("DXT1", 4, 4), block);
    DecodedImage image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << image.Error();
    EXPECT_EQ(PixelAt(*image.Level(0), 2, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(*image.Level(0), 2, 1), (Rgba{0, 0, 255, 255}));
}

TEST(ImageDecoder, Dxt3CarriesExplicitFourBitAlpha)
{
    // Each byte holds two alphas, the low half first, and two bytes make a row. Byte 4 therefore
    // starts row 2, and its 7 widens to 7 * 17 = 119, or 0x77.
    Bytes block{0xF0, 0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF};   // pixel 0: 0, pixel 1: 15, pixel 8: 7
    const Bytes colour{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};   // white
    // The 8 alpha bytes come before the 8 colour bytes in a block, so the colour is appended.
    block.insert(block.end(), colour.begin(), colour.end());
    const Bytes file = MakeDds(Compressed("DXT3", 4, 4), block);
    DecodedImage image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << image.Error();
    const ImageLevel& l = *image.Level(0);
    EXPECT_EQ(PixelAt(l, 0, 0), (Rgba{255, 255, 255, 0}));
    EXPECT_EQ(PixelAt(l, 1, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(l, 0, 2), (Rgba{255, 255, 255, 0x77}));
}

TEST(ImageDecoder, Dxt5InterpolatedAlphaUsesItsIndices)
{
    // alpha0 255, alpha1 0; pixel 0 takes index 0 (255), all others index 1 (0).
    Bytes block{0xFF, 0x00};
    std::uint64_t indices = 0;
    // Each texel has a 3-bit index, with texel 0 in the lowest bits. Starting at 1 leaves texel 0
    // with index 0 and sets the other fifteen to 1.
    for (int i = 1; i < 16; ++i) {
        indices |= std::uint64_t{1} << (3 * i);
    }
    // Sixteen indices of 3 bits fill 48 bits, stored as six bytes from the lowest up. With the two
    // endpoints they complete the 8-byte alpha half.
    for (int i = 0; i < 6; ++i) {
        block.push_back(static_cast<std::uint8_t>(indices >> (8 * i)));
    }
    const Bytes colour{0xE0, 0x07, 0xE0, 0x07, 0x00, 0x00, 0x00, 0x00};   // green
    block.insert(block.end(), colour.begin(), colour.end());
    const Bytes file = MakeDds(Compressed("DXT5", 4, 4), block);
    DecodedImage image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << image.Error();
    const ImageLevel& l = *image.Level(0);
    EXPECT_EQ(PixelAt(l, 0, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(l, 1, 0), (Rgba{0, 255, 0, 0}));
    EXPECT_EQ(PixelAt(l, 3, 3), (Rgba{0, 255, 0, 0}));
}

TEST(ImageDecoder, PremultipliedDxt2AndDxt4ComeBackToStraightAlpha)
{
    // One colour (RGB565 8,16,4: decoded 66,65,33) under alpha 119 and 255.
    const Bytes colour{0x04, 0x42, 0x04, 0x42, 0x00, 0x00, 0x00, 0x00};
    // In the first byte the low half is F (texel 0, alpha 255) and the high half is 7 (texel 1, 7
    // * 17 = 119).
    Bytes explicitAlpha{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // texel 1: 119, the rest 255
    explicitAlpha.insert(explicitAlpha.end(), colour.begin(), colour.end());
    Bytes interpolated{119, 119, 0, 0, 0, 0, 0, 0};  // every texel alpha 119
    interpolated.insert(interpolated.end(), colour.begin(), colour.end());
    // Each pair of formats shares the same block bytes, so only the four-character code can cause
    // a different result. Dividing by alpha gives 66 * 255 / 119 = 141.4, 65 * 255 / 119 = 139.3
    // and 33 * 255 / 119 = 70.7, rounded to 141, 139 and 71. Under alpha 255 the colour stays as
    // it is.
    struct Case {
        const char* fourCc;
        const Bytes* block;
        Rgba first;
        Rgba second;
    } cases[] = {
        {"DXT3", &explicitAlpha, {66, 65, 33, 255}, {66, 65, 33, 119}},
        {"DXT2", &explicitAlpha, {66, 65, 33, 255}, {141, 139, 71, 119}},
        {"DXT5", &interpolated, {66, 65, 33, 119}, {66, 65, 33, 119}},
        {"DXT4", &interpolated, {141, 139, 71, 119}, {141, 139, 71, 119}},
    };
    for (const Case& c : cases) {
        const Bytes file = MakeDds(Compressed(c.fourCc, 4, 4), *c.block);
        DecodedImage image;
        ASSERT_TRUE(image.Decode(file.data(), file.size())) << c.fourCc << ": " << image.Error();
        EXPECT_EQ(PixelAt(*image.Level(0), 0, 0), c.first) << c.fourCc;
        EXPECT_EQ(PixelAt(*image.Level(0), 1, 0), c.second) << c.fourCc;
    }
    // A bright colour under little alpha cannot pass 255.
    Bytes bright{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // The alpha value 1 widens to 17, and 255 * 255 / 17 is 3825. Without a limit that would wrap
    // when stored in a byte.
    const Bytes file = MakeDds(Compressed("DXT2", 4, 4), bright);
    DecodedImage image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << image.Error();
    EXPECT_EQ(PixelAt(*image.Level(0), 0, 0), (Rgba{255, 255, 255, 17}));
}

// A JPEG with bytes put in before its first marker of the given kind.
Bytes WithStrayBytesBefore(Bytes file, std::uint8_t marker, const Bytes& stray)
{
    // Starts at 2 to step over the start-of-image marker and takes the first match. The file is a
    // by-value copy, so the caller's bytes stay as they were.
    for (std::size_t i = 2; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == marker) {
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(i), stray.begin(), stray.end());
            return file;
        }
    }
    // A fatal ASSERT needs a function returning void, so the failure is only recorded and the
    // unchanged file goes back.
    ADD_FAILURE() << "no marker " << int{marker} << " in the fixture";
    return file;
}

TEST(ImageDecoder, JpegWithWarningsDecodesToTheSamePixels)
{
    Bytes pixels;
    // The 256 pixels run red through each byte value once, green in reverse and blue in wrapping
    // steps of 7. A flat picture could hide a decode that lost its place.
    for (int i = 0; i < 16 * 16; ++i) {
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                     static_cast<std::uint8_t>(i * 7), 255});
    }
    const Bytes clean = MakeJpeg(16, 16, pixels, 90);
    DecodedImage reference;
    ASSERT_TRUE(reference.Decode(clean.data(), clean.size())) << reference.Error();
    Bytes trailing = clean;
    // Appended after the end-of-image marker, where no picture data is expected.
    trailing.insert(trailing.end(), {'e', 'x', 't', 'r', 'a'});
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"stray bytes before the scan", WithStrayBytesBefore(clean, 0xDA, {0x12, 0x34})},
        {"stray bytes before a table", WithStrayBytesBefore(clean, 0xDB, {0x00})},
        {"stray bytes before the end", WithStrayBytesBefore(clean, 0xD9, {0x00, 0x01, 0x02})},
        {"bytes after the end", trailing},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        ASSERT_TRUE(image.Decode(c.file.data(), c.file.size())) << c.name << ": " << image.Error();
        ASSERT_EQ(image.Width(), 16) << c.name;
        // Exact equality is right even for JPEG: both files carry the same compressed data, so the
        // loss is the same on both sides.
        EXPECT_EQ(image.Level(0)->rgba, reference.Level(0)->rgba) << c.name;
    }
    // A picture whose data stops short is still refused, whatever else it holds.
    const Bytes stray = WithStrayBytesBefore(clean, 0xDA, {0x12, 0x34});
    // The same stray bytes decode above, so the refusal has to come from the 40 bytes taken off
    // the end, the end marker among them.
    const Bytes cut(stray.begin(), stray.begin() + static_cast<std::ptrdiff_t>(stray.size() - 40));
    DecodedImage image;
    EXPECT_FALSE(image.Decode(cut.data(), cut.size()));
}

TEST(ImageDecoder, CompressedSidesThatAreNoMultipleOfFourUseWholeBlocks)
{
    // 6 x 5 needs 2 x 2 blocks; the picture is cut to its own size.
    Bytes blocks;
    // Both sides round up, 6 / 4 and 5 / 4 to 2, so four blocks are stored although most of the
    // last ones lies outside the picture.
    for (int i = 0; i < 4; ++i) {
        const Bytes b = Dxt1RedBlueBlock();
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    const Bytes file = MakeDds(Compressed("DXT1", 6, 5), blocks);
    DecodedImage image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << image.Error();
    EXPECT_EQ(image.Width(), 6);
    EXPECT_EQ(image.Height(), 5);
    // Pixel (5, 4) is texel (1, 0) of the fourth block, so it is red; (5, 1) is texel (1, 1) of
    // the second block, in its blue row.
    EXPECT_EQ(PixelAt(*image.Level(0), 5, 4), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*image.Level(0), 5, 1), (Rgba{0, 0, 255, 255}));
}

TEST(ImageDecoder, MipLevelsOfTheFileAreReadAndMissingOnesBuiltByHalving)
{
    // 4 x 4 red, 2 x 2 green from the file; 1 x 1 is built from the green level.
    DdsHeader h;
    // Two levels of the default 4 x 4 picture: 16 pixels, then 4, which is 64 + 16 bytes of data.
    h.mipCount = 2;
    Bytes data;
    for (int i = 0; i < 16; ++i) {
        const Bytes p = Le32({0xFFFF0000});
        data.insert(data.end(), p.begin(), p.end());
    }
    for (int i = 0; i < 4; ++i) {
        const Bytes p = Le32({0xFF00FF00});
        data.insert(data.end(), p.begin(), p.end());
    }
    const Bytes file = MakeDds(h, data);
    DecodedImage image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << image.Error();
    ASSERT_EQ(image.LevelCount(), 2);
    EXPECT_EQ(image.Level(1)->width, 2);
    EXPECT_EQ(PixelAt(*image.Level(1), 1, 1), (Rgba{0, 255, 0, 255}));
    // An index past the last level gives null, not a level built on demand.
    EXPECT_EQ(image.Level(2), nullptr);

    image.BuildMipLevels();
    ASSERT_EQ(image.LevelCount(), 3);
    // The two levels differ in colour on purpose: had this one been rebuilt from level 0, it would
    // be red.
    EXPECT_EQ(PixelAt(*image.Level(1), 0, 0), (Rgba{0, 255, 0, 255})) << "the file's level was replaced";
    EXPECT_EQ(image.Level(2)->width, 1);
    EXPECT_EQ(PixelAt(*image.Level(2), 0, 0), (Rgba{0, 255, 0, 255}));
}

TEST(ImageDecoder, HalvingAveragesEveryCoveredPixel)
{
    // 3 x 2: the odd third column must count in the single 1 x 1 result.
    ImageLevel level;
    level.width = 3;
    level.height = 2;
    // Each row is black, black, (240, 60, 0). The mean over all six pixels is 2 * 240 / 6 = 80 and
    // 2 * 60 / 6 = 20; dropping the third column would give 0.
    level.rgba = {0, 0, 0, 255, 0, 0, 0, 255, 240, 60, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 240, 60, 0, 255};
    const ImageLevel half = HalveLevel(level);
    ASSERT_EQ(half.width, 1);
    ASSERT_EQ(half.height, 1);
    EXPECT_EQ(PixelAt(half, 0, 0), (Rgba{80, 20, 0, 255}));

    DecodedImage image;
    const Bytes file = MakeJpeg(16, 8, fixtures::Solid(16, 8, 200, 100, 50));
    ASSERT_TRUE(image.Decode(file.data(), file.size()));
    image.BuildMipLevels();
    ASSERT_EQ(image.LevelCount(), 5);   // 16x8, 8x4, 4x2, 2x1, 1x1
    // The height reaches 1 before the width does and has to stay there. Halving it to 0 would
    // leave the last level without pixels.
    EXPECT_EQ(image.Level(3)->width, 2);
    EXPECT_EQ(image.Level(3)->height, 1);
    EXPECT_TRUE(Near(PixelAt(*image.Level(4), 0, 0), {200, 100, 50, 255}, 3));
}

TEST(ImageDecoder, JpegDecodesUprightWithOpaqueAlpha)
{
    // Top half red, bottom half blue.
    const int w = 16;
    const int h = 16;
    Bytes rgba = fixtures::Solid(w, h, 255, 0, 0);
    // Half of the buffer is the start of row 8, as rows are stored top first. That is also an 8 x
    // 8 block border, so each JPEG block has one flat colour and the edge does not bleed.
    for (std::size_t i = rgba.size() / 2; i < rgba.size(); i += 4) {
        rgba[i] = 0;
        rgba[i + 2] = 255;
    }
    const Bytes file = MakeJpeg(w, h, rgba);
    DecodedImage image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << image.Error();
    EXPECT_EQ(image.Type(), ImageType::Jpeg);
    EXPECT_EQ(image.Width(), w);
    EXPECT_EQ(image.Height(), h);
    EXPECT_TRUE(Near(PixelAt(*image.Level(0), 3, 2), {255, 0, 0, 255}, 4));
    EXPECT_TRUE(Near(PixelAt(*image.Level(0), 12, 13), {0, 0, 255, 255}, 4));
}

TEST(ImageDecoder, CopyPixelsGivesEitherChannelOrderAndRefusesOutsideRectangles)
{
    DdsHeader h;
    h.width = 2;
    h.height = 2;
    const Bytes data = Le32({0xFF112233, 0xFF445566, 0x80778899, 0x40AABBCC});
    const Bytes file = MakeDds(h, data);
    DecodedImage image;
    ASSERT_TRUE(image.Decode(file.data(), file.size()));
    // Room for two pixels, the largest rectangle copied successfully below.
    std::uint8_t out[8] = {};
    // The arguments are level, x, y, width, height: this copies the whole bottom row. 0x80778899
    // comes out in BGRA order as 99 88 77 80.
    ASSERT_TRUE(image.CopyPixels(0, 0, 1, 2, 1, ChannelOrder::Bgra, out));
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x99, 0x88, 0x77, 0x80, 0xCC, 0xBB, 0xAA, 0x40}));
    ASSERT_TRUE(image.CopyPixels(0, 1, 0, 1, 1, ChannelOrder::Rgba, out));
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x44, 0x55, 0x66, 0xFF}));
    // Starts inside, but 1 + 2 passes the width of 2. The next two calls try a negative x and a
    // level the picture does not have.
    EXPECT_FALSE(image.CopyPixels(0, 1, 1, 2, 1, ChannelOrder::Rgba, out));
    EXPECT_FALSE(image.CopyPixels(0, -1, 0, 1, 1, ChannelOrder::Rgba, out));
    EXPECT_FALSE(image.CopyPixels(1, 0, 0, 1, 1, ChannelOrder::Rgba, out));
}

// A valid JPEG with its frame header's size patched.
Bytes JpegWithSize(int width, int height)
{
    Bytes file = MakeJpeg(8, 8, fixtures::Solid(8, 8, 10, 20, 30));
    // The bound keeps the last size byte, i + 8, inside the file.
    for (std::size_t i = 2; i + 9 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            // After the marker come two length bytes and one precision byte, then height before
            // width, both high byte first. A width of 300 is written as 01 2C. The scan still
            // holds the 8 x 8 picture.
            file[i + 5] = static_cast<std::uint8_t>(height >> 8);
            file[i + 6] = static_cast<std::uint8_t>(height);
            file[i + 7] = static_cast<std::uint8_t>(width >> 8);
            file[i + 8] = static_cast<std::uint8_t>(width);
            return file;
        }
    }
    ADD_FAILURE() << "no baseline frame header in the fixture";
    return file;
}

struct BadCase {
    const char* name;
    Bytes bytes;
};

// Most entries are a good file with one thing wrong, so that the decoder has to notice that very
// thing. The data is given at full length where its size is not the point.
std::vector<BadCase> BadInputs()
{
    const Bytes block = Dxt1RedBlueBlock();
    const Bytes jpeg = MakeJpeg(32, 32, fixtures::Solid(32, 32, 90, 90, 90), 90);
    DdsHeader mips;
    // A 4 x 4 picture has three levels of 64, 16 and 4 bytes; the file below leaves out the last
    // 4.
    mips.mipCount = 3;
    DdsHeader tooManyMips;
    // The chain ends at 1 x 1 after three levels. The data has bytes for a fourth, so the count
    // itself must be refused.
    tooManyMips.mipCount = 4;
    DdsHeader cube;
    cube.caps2 = 0x200 | 0xFC00;
    // The masks fit in 12 bits, which leaves the pixel size as the fault. The next header does the
    // reverse: 16-bit pixels with a red mask above bit 15.
    DdsHeader oddBits = Layout(0x40, 12, 0xF00, 0xF0, 0xF, 0);
    DdsHeader wideMask = Layout(0x40, 16, 0xFF0000, 0xFF00, 0xFF, 0);
    DdsHeader noColour = Layout(0x40, 32, 0, 0, 0, 0);
    DdsHeader zeroWidth = Compressed("DXT1", 0, 4);
    DdsHeader overCap = Compressed("DXT1", kMaxImageDimension + 1, 4);
    Bytes badPfSize = MakeDds(DdsHeader{}, Bytes(64, 0));
    // Offset 76 holds the low byte of the pixel format's size, which MakeDds writes as 32.
    badPfSize[76] = 24;
    Bytes headerCut = MakeDds(DdsHeader{}, {});
    // 100 bytes end inside the 128 that the magic and header take.
    headerCut.resize(100);
    Bytes badHeaderSize = MakeDds(DdsHeader{}, Bytes(64, 0));
    // The size field at offset 4 should be 124, or 0x7C; this makes it 123.
    badHeaderSize[4] = 0x7B;
    return {
        {"Empty", {}},
        {"Garbage", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"BitmapIsNotOffered", Bytes{'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}},
        {"DdsMagicOnly", Bytes{'D', 'D', 'S', ' '}},
        {"DdsHeaderCut", headerCut},
        {"DdsHeaderSizeWrong", badHeaderSize},
        {"DdsPixelFormatSizeWrong", badPfSize},
        {"DdsPixelsCut", MakeDds(DdsHeader{}, Bytes(63, 0))},
        {"DdsDxt1BlocksCut", MakeDds(Compressed("DXT1", 8, 8), block)},
        {"DdsZeroWidth", MakeDds(zeroWidth, block)},
        {"DdsOverCap", MakeDds(overCap, block)},
        {"DdsMipLevelMissing", MakeDds(mips, Bytes(64 + 16, 0))},
        {"DdsMoreMipsThanTheChain", MakeDds(tooManyMips, Bytes(64 + 16 + 4 + 4, 0))},
        {"DdsCubeMap", MakeDds(cube, Bytes(64 * 6, 0))},
        {"DdsUnknownFourCc", MakeDds(Compressed("DX10", 4, 4), Bytes(64, 0))},
        {"DdsTwelveBitPixels", MakeDds(oddBits, Bytes(64, 0))},
        {"DdsMaskWiderThanPixel", MakeDds(wideMask, Bytes(32, 0))},
        {"DdsNoColourChannel", MakeDds(noColour, Bytes(64, 0))},
        {"JpegCutInHalf", Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2))},
        {"JpegMarkersOnly", Bytes{0xFF, 0xD8, 0xFF, 0xD9}},
        {"JpegZeroByZero", JpegWithSize(0, 0)},
        {"JpegOverCap", JpegWithSize(kMaxImageDimension + 8, 8)},
    };
}

TEST(ImageDecoder, BadInputsFailWithAReasonAndLeaveNoPicture)
{
    for (const BadCase& c : BadInputs()) {
        DecodedImage image;
        // A picture decoded before must not survive a failed decode.
        const Bytes good = MakeDds(DdsHeader{}, Bytes(64, 0xFF));
        // Has to succeed, or the Empty and Width checks below would pass on an image that held
        // nothing to begin with.
        ASSERT_TRUE(image.Decode(good.data(), good.size()));
        // EXPECT, not ASSERT, so that one accepted input does not hide the results of those after
        // it.
        EXPECT_FALSE(image.Decode(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_TRUE(image.Empty()) << c.name;
        EXPECT_EQ(image.Width(), 0) << c.name;
        EXPECT_FALSE(image.Error().empty()) << c.name;
    }
}

TEST(ImageDecoder, AFailedJpegDoesNotSpoilTheNextOne)
{
    // libjpeg-turbo keeps per-handle state; after a broken header the next
    // good picture once read as 0 x 0.
    const Bytes good = MakeJpeg(8, 8, fixtures::Solid(8, 8, 1, 2, 3));
    Bytes cut = good;
    cut.resize(cut.size() / 2);
    Bytes hang{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xEB, 0x01, 0x0C};
    for (const Bytes* bad : {&cut, &hang, &cut}) {
        // The same object takes the bad file and then the good one, so anything the failure leaves
        // behind would show in the second decode.
        DecodedImage image;
        EXPECT_FALSE(image.Decode(bad->data(), bad->size()));
        ASSERT_TRUE(image.Decode(good.data(), good.size())) << image.Error();
        EXPECT_EQ(image.Width(), 8);
    }
}

TEST(ImageDecoder, InputsThatOnceCrashedOrHungAnotherDecoderAreRefused)
{
    // Built from the source directory set at compile time, so the test does not depend on where it
    // is started.
    const std::filesystem::path folder = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/textures/regressions";
    int seen = 0;
    // Nothing is filtered by name: a file in this folder that decodes makes the test fail.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << entry.path();
        DecodedImage image;
        EXPECT_FALSE(image.Decode(bytes.data(), bytes.size())) << entry.path().filename();
        EXPECT_TRUE(image.Empty()) << entry.path().filename();
        ++seen;
    }
    // With an empty folder the loop would check nothing and the test would pass.
    EXPECT_GT(seen, 0) << "no regression inputs found in " << folder;
}

} // namespace
