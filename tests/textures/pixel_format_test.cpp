/*
 * Checks two pixel conversion paths against worked-out bytes and against each other: ConvertPixel
 * for a single pixel and WriteRgbaRow for a row of RGBA pixels. A table of named cases drives
 * ConvertPixel through a parameterised test that also guards the bytes after the pixel. Further
 * tests cover the format widths, 16-bit reads and rows. The last test sends 256 pixels through
 * both paths, so a change to one has to be matched in the other.
 */
#include "textures/pixel_format.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian bytes of a pixel value.
Bytes Le(std::uint32_t value, int count)
{
    Bytes b;
    for (int i = 0; i < count; ++i) {
        // The cast keeps only the low eight bits of each shift, so Le(0x7C01, 2) gives 0x01, 0x7C.
        // The count must not exceed 4, since shifting a 32-bit value by 32 is undefined.
        b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return b;
}

struct ConvertCase {
    const char* name;
    std::uint32_t source;
    int from;
    int to;
    // Its length is also the return value the test expects; empty means that no byte may be
    // written.
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the struct's bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class ConvertPixelTable : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertPixelTable, WritesTheExpectedBytes)
{
    const ConvertCase& c = GetParam();
    const Bytes src = Le(c.source, 4);
    std::array<std::uint8_t, 8> dst;
    // A filler other than 0 lets the test tell an untouched byte from one that was written as
    // zero.
    dst.fill(0xCD);
    const int written = ConvertPixel(src.data(), c.from, dst.data(), c.to);
    ASSERT_EQ(written, static_cast<int>(c.expected.size()));
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(dst[i], c.expected[i]) << "byte " << i;
    }
    // Nothing past the destination's own bytes is touched.
    for (std::size_t i = c.expected.size(); i < dst.size(); ++i) {
        EXPECT_EQ(dst[i], 0xCD) << "byte " << i << " beyond the pixel";
    }
}

// HalfAlphaToA1R5G5B5 traced: alpha 0x7F has its top bit clear and gives 0, red 0xFF gives 31 <<
// 10 = 0x7C00, blue 0x08 >> 3 gives 1, together 0x7C01. TopBitsKept shows truncation: 0x0F becomes
// 1 in five bits and 3 in six.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConvertPixelTable,
    testing::Values(
        ConvertCase{"WhiteToR5G6B5", 0xFFFFFFFF, PF_A8R8G8B8, PF_R5G6B5, Le(0xFFFF, 2)},
        ConvertCase{"WhiteToA4R4G4B4", 0xFFFFFFFF, PF_A8R8G8B8, PF_A4R4G4B4, Le(0xFFFF, 2)},
        ConvertCase{"HalfAlphaToA1R5G5B5", 0x7FFF0008, PF_A8R8G8B8, PF_A1R5G5B5, Le(0x7C01, 2)},
        ConvertCase{"HalfAlphaToA4R4G4B4", 0x7FFF0008, PF_A8R8G8B8, PF_A4R4G4B4, Le(0x7F00, 2)},
        ConvertCase{"AlphaAt128SetsTheOneBit", 0x80000000, PF_A8R8G8B8, PF_A1R5G5B5, Le(0x8000, 2)},
        ConvertCase{"SameFormatCopies", 0x12345678, PF_A8R8G8B8, PF_A8R8G8B8, Le(0x12345678, 4)},
        ConvertCase{"ToR8G8B8WritesBlueGreenRed", 0xFF112233, PF_A8R8G8B8, PF_R8G8B8, Bytes{0x33, 0x22, 0x11}},
        ConvertCase{"ToB8G8R8WritesRedGreenBlue", 0xFF112233, PF_A8R8G8B8, PF_B8G8R8, Bytes{0x11, 0x22, 0x33}},
        ConvertCase{"ToA8B8G8R8SwapsRedAndBlue", 0x80112233, PF_A8R8G8B8, PF_A8B8G8R8, Le(0x80332211, 4)},
        ConvertCase{"ToX8R8G8B8DropsAlpha", 0x80112233, PF_A8R8G8B8, PF_X8R8G8B8, Le(0x00112233, 4)},
        ConvertCase{"RedToB5G6R5LandsLow", 0xFFFF0000, PF_A8R8G8B8, PF_B5G6R5, Le(0x001F, 2)},
        ConvertCase{"GreenToR5G5B5HasFiveBits", 0xFF00FF00, PF_A8R8G8B8, PF_R5G5B5, Le(0x03E0, 2)},
        ConvertCase{"TopBitsKept", 0xFF0F0F0F, PF_A8R8G8B8, PF_R5G6B5, Le((1u << 11) | (3u << 5) | 1u, 2)},
        // Widening multiplies without replicating bits, and a source with
        // no alpha channel gives alpha 0.
        ConvertCase{"R5G6B5ToA8R8G8B8", 0xF800, PF_R5G6B5, PF_A8R8G8B8, Le(0x00F80000, 4)},
        ConvertCase{"A4R4G4B4ToA8R8G8B8", 0xF00F, PF_A4R4G4B4, PF_A8R8G8B8, Le(0xF00000F0, 4)},
        ConvertCase{"B8G8R8ToR5G6B5", 0x0000FF, PF_B8G8R8, PF_R5G6B5, Le(0xF800, 2)},
        ConvertCase{"UnknownDestinationWritesNothing", 0xFFFFFFFF, PF_A8R8G8B8, 12, Bytes{}},
        ConvertCase{"UnknownSourceGivesZero", 0xFFFFFFFF, 0, PF_R5G6B5, Le(0, 2)}),
    [](const testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

TEST(PixelFormat, BytesPerPixelFollowTheFormatWidths)
{
    // Indexed by format id; the entries for 0 and 12 sit just outside the known ids 1 to 11 and
    // must give 0.
    const int expected[] = {0, 2, 2, 2, 2, 2, 3, 3, 4, 4, 4, 4, 0};
    for (int id = 0; id <= 12; ++id) {
        EXPECT_EQ(BytesPerPixel(id), expected[id]) << "id " << id;
    }
    EXPECT_EQ(BytesPerPixel(-1), 0);
}

TEST(PixelFormat, SixteenBitSourceIsReadFromItsOwnTwoBytes)
{
    // The bytes after a 16-bit pixel belong to the next pixel (or to no one
    // at the end of a row); they must not leak into the result.
    const std::uint8_t src[4] = {0x1F, 0x00, 0xFF, 0xFF};
    std::uint8_t dst[4] = {};
    // The first two bytes read as 0x001F, blue 31, which widens to 31 * 8 = 0xF8 in the lowest
    // byte; alpha stays 0 because R5G6B5 has none.
    ASSERT_EQ(ConvertPixel(src, PF_R5G6B5, dst, PF_A8R8G8B8), 4);
    EXPECT_EQ(dst[0], 0xF8);
    EXPECT_EQ(dst[1], 0x00);
    EXPECT_EQ(dst[2], 0x00);
    EXPECT_EQ(dst[3], 0x00);
}

struct RowCase {
    int id;
    Bytes expected;   // two pixels: opaque red, then half-transparent blue
};

TEST(PixelFormat, RowsOfEveryFormatPackPixelsAtTheirWidth)
{
    const std::uint8_t rgba[8] = {255, 0, 0, 255, 0, 0, 255, 128};
    // Half-transparent blue in A4R4G4B4: alpha 128 >> 4 = 8 and blue 15 make 0x800F, stored low
    // byte first as 0x0F, 0x80. The X8 formats expect the alpha in their fourth byte here.
    const RowCase cases[] = {
        {PF_A4R4G4B4, {0x00, 0xFF, 0x0F, 0x80}},
        {PF_R5G6B5, {0x00, 0xF8, 0x1F, 0x00}},
        {PF_B5G6R5, {0x1F, 0x00, 0x00, 0xF8}},
        {PF_R5G5B5, {0x00, 0x7C, 0x1F, 0x00}},
        {PF_A1R5G5B5, {0x00, 0xFC, 0x1F, 0x80}},
        {PF_R8G8B8, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
        {PF_B8G8R8, {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF}},
        {PF_X8R8G8B8, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80}},
        {PF_X8B8G8R8, {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80}},
        {PF_A8R8G8B8, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80}},
        {PF_A8B8G8R8, {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80}},
    };
    for (const RowCase& c : cases) {
        std::uint8_t out[8] = {};
        ASSERT_EQ(WriteRgbaRow(rgba, 2, c.id, out), c.expected.size()) << "id " << c.id;
        EXPECT_EQ(Bytes(out, out + c.expected.size()), c.expected) << "id " << c.id;
    }
    std::uint8_t out[8] = {};
    EXPECT_EQ(WriteRgbaRow(rgba, 2, 0, out), 0u);
}

TEST(PixelFormat, RowsAgreeWithConvertPixelFromA8R8G8B8ForEveryFormat)
{
    // Every channel value in every position, through both paths.
    std::vector<std::uint8_t> rgba;
    for (int v = 0; v < 256; ++v) {
        const std::uint8_t b = static_cast<std::uint8_t>(v);
        // Multiplying by the odd number 7 modulo 256 hits each value once, as do 255 - v and the
        // exclusive or below, so 256 pixels cover the full range of the four channels.
        const std::uint8_t rot = static_cast<std::uint8_t>((v * 7 + 13) & 0xFF);
        rgba.insert(rgba.end(), {b, rot, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v ^ 0x5A)});
    }
    const int width = static_cast<int>(rgba.size() / 4);
    for (int id = 1; id <= kPixelFormatCount; ++id) {
        std::vector<std::uint8_t> row(rgba.size());
        ASSERT_EQ(WriteRgbaRow(rgba.data(), width, id, row.data()),
                  static_cast<std::size_t>(width * BytesPerPixel(id)));
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgba[static_cast<std::size_t>(x) * 4];
            // A8R8G8B8 lies in memory as blue, green, red, alpha, so the RGBA source is reordered
            // before ConvertPixel sees it.
            const std::uint8_t bgra[4] = {p[2], p[1], p[0], p[3]};
            std::uint8_t expected[4] = {};
            const int n = ConvertPixel(bgra, PF_A8R8G8B8, expected, id);
            // Ids 8 and 9 carry the alpha in their fourth byte; the
            // conversion leaves it 0.
            const int compared = (id == PF_X8R8G8B8 || id == PF_X8B8G8R8) ? 3 : n;
            for (int i = 0; i < compared; ++i) {
                ASSERT_EQ(row[static_cast<std::size_t>(x * n + i)], expected[i]) << "id " << id << " pixel " << x;
            }
        }
    }
}

} // namespace
