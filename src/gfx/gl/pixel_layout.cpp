/*
 * Converts rows of packed RGB pixels to and from 8-bit RGBA and holds the fixed tables of colour,
 * texture and depth formats. LayoutOf checks a DDPIXELFORMAT once and reduces it to a byte count
 * and four masks; DecodeRow and EncodeRow then work from those masks without checking again, so
 * they need a layout whose valid() is true. The tables stay constant after start-up, and
 * SameFormat is the test that matches a caller's format against them.
 */
#include "gfx/gl/pixel_layout.h"

#include <array>
#include <bit>

namespace gfxgl {
namespace {

// Shifted down to bit 0, an unbroken run of ones plus one is a power of two: 0x07E0 gives 0x3F,
// then 0x40. Zero is tested first because it has 32 trailing zeros, and a shift by 32 is
// undefined.
bool Contiguous(DWORD mask) { return mask == 0 || std::has_single_bit((mask >> std::countr_zero(mask)) + 1u); }

// Assembles the value low byte first, whatever the processor's own byte order. The byte count must
// be 2, 3 or 4; a 24-bit pixel does not touch its neighbour's byte.
DWORD ReadPixel(const std::uint8_t* p, DWORD bytes)
{
    DWORD v = p[0] | (DWORD{p[1]} << 8);
    if (bytes >= 3) v |= DWORD{p[2]} << 16;
    if (bytes == 4) v |= DWORD{p[3]} << 24;
    return v;
}

void WritePixel(std::uint8_t* p, DWORD bytes, DWORD v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    if (bytes >= 3) p[2] = static_cast<std::uint8_t>(v >> 16);
    if (bytes == 4) p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Scales a channel to 0..255, with max / 2 added so that the division rounds: level 16 of 5 bits
// gives (16 * 255 + 15) / 31 = 132. A zero mask has to return early, since max would be 0 and the
// division undefined.
std::uint8_t Expand(DWORD value, DWORD mask, std::uint8_t missing)
{
    if (mask == 0) return missing;
    const int shift = std::countr_zero(mask);
    const DWORD max = mask >> shift;
    const DWORD v = (value & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255u + max / 2) / max);
}

// The inverse of Expand, rounded by the 127: 200 in 5 bits gives (200 * 31 + 127) / 255 = 24, and
// 132 goes back to level 16. A channel without a mask adds no bits to the pixel.
DWORD Compress(std::uint8_t channel, DWORD mask)
{
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const DWORD max = mask >> shift;
    return ((DWORD{channel} * max + 127u) / 255u) << shift;
}

// Positions matter: kEnumeratedTextures and DisplayFormat pick entries by index. This table must
// also stay above kEnumeratedTextures, which copies from it while statics are initialised in order
// of definition.
const std::array kColorFormats = {
    MakeRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
    MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0),
    MakeRgbFormat(16, 0x001F, 0x07E0, 0xF800, 0),
    MakeRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0),
    MakeRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
    MakeRgbFormat(24, 0xFF0000, 0x00FF00, 0x0000FF, 0),
    MakeRgbFormat(24, 0x0000FF, 0x00FF00, 0xFF0000, 0),
    MakeRgbFormat(32, 0xFF0000, 0x00FF00, 0x0000FF, 0),
    MakeRgbFormat(32, 0x0000FF, 0x00FF00, 0xFF0000, 0),
    MakeRgbFormat(32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000),
    MakeRgbFormat(32, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000),
};

// The order a DirectX 6 board of the time reported: the 16-bit formats
// first, then 24 and 32 bits. The selectors of the texture manager rely on
// ties going to the earliest entry: "fewest bytes without alpha" gives
// X1R5G5B5 and "most bytes with alpha" A8R8G8B8.
const std::array kEnumeratedTextures = {
    kColorFormats[3], // X1R5G5B5
    kColorFormats[4], // A1R5G5B5
    kColorFormats[0], // A4R4G4B4
    kColorFormats[1], // R5G6B5
    kColorFormats[5], // R8G8B8
    kColorFormats[7], // X8R8G8B8
    kColorFormats[9], // A8R8G8B8
};

// Starts from zeros so that the fields not set here compare equal in SameFormat, which looks at
// dwRGBAlphaBitMask for depth formats too.
DDPIXELFORMAT MakeDepthFormat(DWORD bits, DWORD zMask, DWORD stencilBits, DWORD stencilMask)
{
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_ZBUFFER | (stencilBits != 0 ? DDPF_STENCILBUFFER : 0);
    f.dwZBufferBitDepth = bits;
    f.dwStencilBitDepth = stencilBits;
    f.dwZBitMask = zMask;
    f.dwStencilBitMask = stencilMask;
    return f;
}

// 16-bit depth first, as the boards of the time listed it, then 24 bits of
// depth in 32 without and with 8 stencil bits.
const std::array kEnumeratedDepths = {
    MakeDepthFormat(16, 0xFFFF, 0, 0),
    MakeDepthFormat(32, 0xFFFFFF00, 0, 0),
    MakeDepthFormat(32, 0xFFFFFF00, 8, 0xFF),
};

} // namespace

DDPIXELFORMAT MakeRgbFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha)
{
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_RGB | (alpha != 0 ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = red;
    f.dwGBitMask = green;
    f.dwBBitMask = blue;
    f.dwRGBAlphaBitMask = alpha;
    return f;
}

// Compares by the RGB names, which in the DirectDraw structure share storage with the depth and
// stencil fields, so depth formats are covered too. Without an alpha or depth flag the alpha mask
// is ignored: leftover bits there do not stop an X8R8G8B8 format from matching.
bool SameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b)
{
    const DWORD kKind = DDPF_RGB | DDPF_ALPHAPIXELS | DDPF_ZBUFFER | DDPF_STENCILBUFFER | DDPF_FOURCC;
    return (a.dwFlags & kKind) == (b.dwFlags & kKind) && a.dwRGBBitCount == b.dwRGBBitCount &&
           a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask && a.dwBBitMask == b.dwBBitMask &&
           ((a.dwFlags & (DDPF_ALPHAPIXELS | DDPF_ZBUFFER)) == 0 || a.dwRGBAlphaBitMask == b.dwRGBAlphaBitMask);
}

PixelLayout LayoutOf(const DDPIXELFORMAT& format)
{
    PixelLayout layout;
    if ((format.dwFlags & DDPF_RGB) == 0 || (format.dwFlags & (DDPF_ZBUFFER | DDPF_FOURCC | DDPF_PALETTEINDEXED8 |
                                                               DDPF_PALETTEINDEXED4)) != 0) {
        return layout;
    }
    const DWORD bits = format.dwRGBBitCount;
    if (bits != 16 && bits != 24 && bits != 32) return layout;
    const DWORD alpha = (format.dwFlags & DDPF_ALPHAPIXELS) != 0 ? format.dwRGBAlphaBitMask : 0;
    const DWORD masks[] = {format.dwRBitMask, format.dwGBitMask, format.dwBBitMask, alpha};
    // 32 bits are handled apart because shifting a 32-bit one by 32 is undefined; 16 bits give
    // 0xFFFF.
    const DWORD limit = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    DWORD seen = 0;
    for (DWORD m : masks) {
        // The masks accepted so far gather in seen, so a bit claimed by two channels fails. The
        // early returns leave bytes at 0, which marks the layout invalid.
        if (!Contiguous(m) || (m & ~limit) != 0 || (seen & m) != 0) return layout;
        seen |= m;
    }
    if ((format.dwRBitMask | format.dwGBitMask | format.dwBBitMask) == 0) return layout;
    layout.bytes = bits / 8;
    layout.red = masks[0];
    layout.green = masks[1];
    layout.blue = masks[2];
    layout.alpha = masks[3];
    return layout;
}

void DecodePixel(const PixelLayout& layout, DWORD v, std::uint8_t rgba[4])
{
    rgba[0] = Expand(v, layout.red, 0);
    rgba[1] = Expand(v, layout.green, 0);
    rgba[2] = Expand(v, layout.blue, 0);
    rgba[3] = Expand(v, layout.alpha, 255);
}

void DecodeRow(const PixelLayout& layout, const std::uint8_t* source, std::uint8_t* rgba, std::size_t count)
{
    // The common 32-bit layouts are plain byte moves.
    if (layout.bytes == 4 && layout.red == 0xFF0000 && layout.green == 0xFF00 && layout.blue == 0xFF) {
        // In memory the bytes run blue, green, red, alpha: 0x80FF4020 lies as 20 40 FF 80 and
        // becomes FF 40 20 80.
        const bool hasAlpha = layout.alpha == 0xFF000000u;
        for (std::size_t i = 0; i < count; ++i, source += 4, rgba += 4) {
            rgba[0] = source[2];
            rgba[1] = source[1];
            rgba[2] = source[0];
            rgba[3] = hasAlpha ? source[3] : 255;
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i, source += layout.bytes, rgba += 4) {
        DecodePixel(layout, ReadPixel(source, layout.bytes), rgba);
    }
}

void EncodeRow(const PixelLayout& layout, const std::uint8_t* rgba, std::uint8_t* target, std::size_t count)
{
    if (layout.bytes == 4 && layout.red == 0xFF0000 && layout.green == 0xFF00 && layout.blue == 0xFF) {
        const bool hasAlpha = layout.alpha == 0xFF000000u;
        for (std::size_t i = 0; i < count; ++i, target += 4, rgba += 4) {
            target[0] = rgba[2];
            target[1] = rgba[1];
            target[2] = rgba[0];
            target[3] = hasAlpha ? rgba[3] : 0xFF;
        }
        return;
    }
    // Bits outside every mask (the X of X1R5G5B5) are written as ones, as
    // the boards of the time did.
    const DWORD used = layout.red | layout.green | layout.blue | layout.alpha;
    // For X1R5G5B5 this is 0xFFFF and used is 0x7FFF, so unused is 0x8000 and pure red is written
    // as 0xFC00.
    const DWORD all = layout.bytes == 4 ? 0xFFFFFFFFu : ((1u << (layout.bytes * 8)) - 1u);
    const DWORD unused = all & ~used;
    for (std::size_t i = 0; i < count; ++i, target += layout.bytes, rgba += 4) {
        const DWORD v = Compress(rgba[0], layout.red) | Compress(rgba[1], layout.green) |
                        Compress(rgba[2], layout.blue) | Compress(rgba[3], layout.alpha) | unused;
        WritePixel(target, layout.bytes, v);
    }
}

std::span<const DDPIXELFORMAT> ColorFormats() { return kColorFormats; }
std::span<const DDPIXELFORMAT> EnumeratedTextureFormats() { return kEnumeratedTextures; }
std::span<const DDPIXELFORMAT> EnumeratedDepthFormats() { return kEnumeratedDepths; }

bool IsSupportedColorFormat(const DDPIXELFORMAT& format)
{
    for (const DDPIXELFORMAT& f : kColorFormats) {
        if (SameFormat(f, format)) return true;
    }
    return false;
}

// Leaves *format untouched when it returns false.
bool DisplayFormat(DWORD bitsPerPixel, DDPIXELFORMAT* format)
{
    switch (bitsPerPixel) {
    case 16: *format = kColorFormats[1]; return true;
    case 24: *format = kColorFormats[5]; return true;
    case 32: *format = kColorFormats[7]; return true;
    default: return false;
    }
}

} // namespace gfxgl
