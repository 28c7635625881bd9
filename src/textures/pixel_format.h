// The eleven texture pixel formats the texture manager numbers, their
// channel layouts and the per-pixel conversion between them. Nothing here
// depends on the graphics layer, so the conversion is testable on memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Format numbers; 0 is a device format without a number (palettes,
// compressed formats, unusual masks).
enum PixelFormatId : int {
    PF_NONE = 0,
    PF_A4R4G4B4 = 1,
    PF_R5G6B5 = 2,
    PF_B5G6R5 = 3,
    PF_R5G5B5 = 4,
    PF_A1R5G5B5 = 5,
    PF_R8G8B8 = 6,
    PF_B8G8R8 = 7,
    PF_X8R8G8B8 = 8,
    PF_X8B8G8R8 = 9,
    PF_A8R8G8B8 = 10,
    PF_A8B8G8R8 = 11,
};

constexpr int kPixelFormatCount = 11;

// One channel inside a pixel value (the format's bytes read little-endian):
// the shift of its lowest bit and its number of levels (a power of two; 1
// means the format has no such channel).
struct ChannelBits {
    int shift;
    std::uint32_t levels;
};

struct ChannelLayout {
    ChannelBits alpha;
    ChannelBits red;
    ChannelBits green;
    ChannelBits blue;
};

// The layout of a numbered format; ids outside 1..11 have no channels.
const ChannelLayout& LayoutOf(int id);

// Bytes per pixel: 2 for ids 1..5, 3 for 6 and 7, 4 for 8..11, else 0.
int BytesPerPixel(int id);

// Converts one pixel of format `srcId` at `src` into format `dstId` at
// `dst`; returns the bytes written (the destination's bytes per pixel).
// Channels keep their top bits when narrowed and are multiplied without
// bit replication when widened; a channel the source lacks reads as 0.
int ConvertPixel(const void* src, int srcId, void* dst, int dstId);

// Writes `width` pixels of 8-bit R, G, B, A quadruples (`rgba`) into `dst`
// in format `id`, as the conversion from A8R8G8B8 gives them. For ids 8
// and 9 the fourth byte carries the alpha. Returns the bytes written, 0 for
// an id without a layout.
std::size_t WriteRgbaRow(const std::uint8_t* rgba, int width, int id, std::uint8_t* dst);
