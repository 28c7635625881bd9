// Surface pixel formats: conversion to and from 8-bit RGBA, format checks,
// and the fixed enumeration orders the texture manager and device creation
// choose from.
#include "gfx/gl/pixel_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace gfxgl {
namespace {

// `pixel` is the raw value as the surface holds it; `rgba` is what it must decode to, in the order
// red, green, blue, alpha.
struct FormatCase {
    const char* name;
    DDPIXELFORMAT format;
    DWORD pixel;
    std::array<std::uint8_t, 4> rgba;
};

// Narrow channels are widened so that full stays full. In 0x8F42 the four-bit values 8, 15, 4 and
// 2 times 17 give alpha 136, red 255, green 68 and blue 34; a five-bit 16 gives 16 * 255 / 31,
// about 132. Formats without an alpha mask decode as opaque, whatever their spare bits hold.
TEST(PixelLayoutTest, EveryColourFormatConvertsBothWays)
{
    const FormatCase cases[] = {
        {"A4R4G4B4", MakeRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 0x8F42, {255, 68, 34, 136}},
        {"R5G6B5", MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0), (31u << 11) | (32u << 5) | 8u, {255, 130, 66, 255}},
        {"B5G6R5", MakeRgbFormat(16, 0x001F, 0x07E0, 0xF800, 0), (8u << 11) | (63u << 5) | 31u, {255, 255, 66, 255}},
        {"X1R5G5B5", MakeRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0), 0x8000u | (16u << 10) | 1u, {132, 0, 8, 255}},
        {"A1R5G5B5", MakeRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000), (31u << 10) | 4u, {255, 0, 33, 0}},
        {"R8G8B8", MakeRgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0), 0x102030, {0x10, 0x20, 0x30, 255}},
        {"B8G8R8", MakeRgbFormat(24, 0xFF, 0xFF00, 0xFF0000, 0), 0x102030, {0x30, 0x20, 0x10, 255}},
        {"X8R8G8B8", MakeRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0), 0xFF102030, {0x10, 0x20, 0x30, 255}},
        {"X8B8G8R8", MakeRgbFormat(32, 0xFF, 0xFF00, 0xFF0000, 0), 0xFF102030, {0x30, 0x20, 0x10, 255}},
        {"A8R8G8B8", MakeRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x80102030, {0x10, 0x20, 0x30, 0x80}},
        {"A8B8G8R8", MakeRgbFormat(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 0x80102030, {0x30, 0x20, 0x10, 0x80}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsSupportedColorFormat(c.format));
        const PixelLayout layout = LayoutOf(c.format);
        ASSERT_TRUE(layout.valid());
        std::uint8_t bytes[4] = {};
        // Takes the low bytes of the DWORD, which come first on a little-endian processor: three
        // of them for a 24-bit pixel, so 0x102030 is laid out as 30 20 10.
        std::memcpy(bytes, &c.pixel, layout.bytes);
        std::uint8_t rgba[4] = {};
        DecodeRow(layout, bytes, rgba, 1);
        EXPECT_EQ((std::array<std::uint8_t, 4>{rgba[0], rgba[1], rgba[2], rgba[3]}), c.rgba);
        // Back again gives the same pixel (unused bits come out as ones).
        std::uint8_t encoded[4] = {};
        EncodeRow(layout, rgba, encoded, 1);
        DWORD value = 0;
        std::memcpy(&value, encoded, layout.bytes);
        // Only bits that belong to a channel are compared. For X1R5G5B5 this leaves out 0x8000;
        // for a 24-bit format it leaves out the top byte, which `value` keeps at zero.
        const DWORD used = layout.red | layout.green | layout.blue | layout.alpha;
        EXPECT_EQ(value & used, c.pixel & used);
    }
}

TEST(PixelLayoutTest, OddFormatsAreRefused)
{
    // Green 0x0FE0 and red 0xF800 both claim bit 11.
    DDPIXELFORMAT overlapping = MakeRgbFormat(16, 0xF800, 0x0FE0, 0x001F, 0);
    DDPIXELFORMAT gappy = MakeRgbFormat(16, 0xF000 | 0x0100, 0x07E0, 0x001F, 0);
    // Red lies in bits 16 to 19, outside a 16-bit pixel.
    DDPIXELFORMAT tooWide = MakeRgbFormat(16, 0xF0000, 0x07E0, 0x001F, 0);
    // These masks are sound in themselves, three, three and two bits side by side; it is the pixel
    // size of one byte that is refused.
    DDPIXELFORMAT eightBit = MakeRgbFormat(8, 0xE0, 0x1C, 0x03, 0);
    DDPIXELFORMAT depth{};
    depth.dwFlags = DDPF_ZBUFFER;
    depth.dwZBufferBitDepth = 16;
    // Both questions must be answered no for each format: a layout that is not valid must not be
    // offered as a supported colour format either.
    for (const DDPIXELFORMAT& f : {overlapping, gappy, tooWide, eightBit, depth}) {
        EXPECT_FALSE(LayoutOf(f).valid());
        EXPECT_FALSE(IsSupportedColorFormat(f));
    }
}

// Whole bytes only, which is enough for the 16, 24 and 32-bit formats compared here.
int BytesOf(const DDPIXELFORMAT& f) { return static_cast<int>(f.dwRGBBitCount / 8); }
// Goes by the flag, not by the alpha mask.
bool HasAlpha(const DDPIXELFORMAT& f) { return (f.dwFlags & DDPF_ALPHAPIXELS) != 0; }

TEST(PixelLayoutTest, TextureEnumerationOffersWhatTheSelectorsAndTheDisplayNeed)
{
    const auto formats = EnumeratedTextureFormats();
    ASSERT_FALSE(formats.empty());
    // The largest format with alpha is A8R8G8B8 (selector 200); the
    // smallest without is a 16-bit one (selector 101); ties go to the first.
    const DDPIXELFORMAT* mostAlpha = nullptr;
    // Both pointers point into `formats`, which is why the loop below takes its elements by
    // reference; the address of a copy would not outlive its turn. The comparisons are strict, so
    // a later format of equal size does not replace an earlier one.
    const DDPIXELFORMAT* fewestOpaque = nullptr;
    for (const DDPIXELFORMAT& f : formats) {
        EXPECT_TRUE(IsSupportedColorFormat(f));
        if (HasAlpha(f) && (mostAlpha == nullptr || BytesOf(f) > BytesOf(*mostAlpha))) mostAlpha = &f;
        if (!HasAlpha(f) && (fewestOpaque == nullptr || BytesOf(f) < BytesOf(*fewestOpaque))) fewestOpaque = &f;
    }
    ASSERT_NE(mostAlpha, nullptr);
    EXPECT_TRUE(SameFormat(*mostAlpha, MakeRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)));
    ASSERT_NE(fewestOpaque, nullptr);
    EXPECT_EQ(BytesOf(*fewestOpaque), 2);
    // Every display depth's own format can be a texture, so the pictures
    // loaded in the display's format find it.
    for (DWORD bits : {16u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        DDPIXELFORMAT display{};
        ASSERT_TRUE(DisplayFormat(bits, &display));
        bool listed = false;
        for (const DDPIXELFORMAT& f : formats) listed = listed || SameFormat(f, display);
        EXPECT_TRUE(listed);
    }
    // There is no display format for 8 bits, so the call must report failure.
    DDPIXELFORMAT unused{};
    EXPECT_FALSE(DisplayFormat(8, &unused));
}

TEST(PixelLayoutTest, DepthEnumerationListsSixteenBitsFirstWithoutStencil)
{
    const auto formats = EnumeratedDepthFormats();
    ASSERT_GE(formats.size(), 2u);
    // Compared for equality, not as a bit test, so a stencil flag on the first entry fails here.
    EXPECT_EQ(formats[0].dwFlags, DDPF_ZBUFFER);
    EXPECT_EQ(formats[0].dwZBufferBitDepth, 16u);
    bool has24 = false, hasStencil = false;
    for (const DDPIXELFORMAT& f : formats) {
        EXPECT_NE(f.dwFlags & DDPF_ZBUFFER, 0u);
        EXPECT_EQ(f.dwSize, sizeof(DDPIXELFORMAT));
        // A mask of 24 depth bits in the upper part of a 32-bit value, with the low byte left
        // over. One entry may satisfy this and the stencil check together.
        has24 = has24 || f.dwZBitMask == 0xFFFFFF00u;
        hasStencil = hasStencil || (f.dwFlags & DDPF_STENCILBUFFER) != 0;
    }
    EXPECT_TRUE(has24);
    EXPECT_TRUE(hasStencil);
}

} // namespace
} // namespace gfxgl
