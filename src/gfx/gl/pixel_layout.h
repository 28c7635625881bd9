// Colour surfaces keep their pixels in their own format; this converts rows
// between that format and 8-bit RGBA (bytes R, G, B, A), which is what the
// GL textures hold. Any packed RGB format with contiguous masks works; the
// formats a surface may be created in are the eleven of kColorFormats.
#pragma once

#include "gfx/ddraw.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace gfxgl {

struct PixelLayout {
    DWORD bytes = 0; // 2, 3 or 4; 0 when the format is not a packed RGB format
    DWORD red = 0, green = 0, blue = 0, alpha = 0;
    bool valid() const { return bytes != 0; }
};

// The layout of an RGB pixel format, or an invalid one for anything else
// (depth, palette, FOURCC, masks that overlap, are not contiguous or exceed
// the bit count).
PixelLayout LayoutOf(const DDPIXELFORMAT& format);

// One colour of the format as 8-bit RGBA; a channel missing from the format
// reads as 255 for alpha and 0 otherwise. Each channel is scaled exactly
// (v * 255 / max, rounded), as a texture unit expands it.
void DecodeRow(const PixelLayout& layout, const std::uint8_t* source, std::uint8_t* rgba, std::size_t count);
// 8-bit RGBA to the format, each channel rounded to its nearest level.
void EncodeRow(const PixelLayout& layout, const std::uint8_t* rgba, std::uint8_t* target, std::size_t count);
// A single pixel value (as DDBLT_COLORFILL passes it) to RGBA.
void DecodePixel(const PixelLayout& layout, DWORD value, std::uint8_t rgba[4]);

// The colour formats a surface can be created in, by the texture manager's
// numbering: A4R4G4B4, R5G6B5, B5G6R5, X1R5G5B5, A1R5G5B5, R8G8B8, B8G8R8,
// X8R8G8B8, X8B8G8R8, A8R8G8B8, A8B8G8R8.
std::span<const DDPIXELFORMAT> ColorFormats();
// True when the format is one of ColorFormats() (flags, bit count and masks).
bool IsSupportedColorFormat(const DDPIXELFORMAT& format);
// The texture formats as EnumTextureFormats reports them, in its fixed order.
std::span<const DDPIXELFORMAT> EnumeratedTextureFormats();
// The depth formats as EnumZBufferFormats reports them, in its fixed order.
std::span<const DDPIXELFORMAT> EnumeratedDepthFormats();
// The pixel format of the flip chain for a display depth of 16, 24 or 32
// bits; false for any other depth.
bool DisplayFormat(DWORD bitsPerPixel, DDPIXELFORMAT* format);

DDPIXELFORMAT MakeRgbFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha);
bool SameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b);

} // namespace gfxgl
