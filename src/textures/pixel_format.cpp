#include "textures/pixel_format.h"

#include <bit>
#include <cstring>

namespace {

constexpr ChannelBits kNone{0, 1};

// Indexed by id; row 0 stands for every id without a layout.
constexpr ChannelLayout kLayouts[kPixelFormatCount + 1] = {
    {kNone, kNone, kNone, kNone},
    {{12, 16}, {8, 16}, {4, 16}, {0, 16}},     // A4R4G4B4
    {kNone, {11, 32}, {5, 64}, {0, 32}},       // R5G6B5
    {kNone, {0, 32}, {5, 64}, {11, 32}},       // B5G6R5
    {kNone, {10, 32}, {5, 32}, {0, 32}},       // R5G5B5
    {{15, 2}, {10, 32}, {5, 32}, {0, 32}},     // A1R5G5B5
    {kNone, {16, 256}, {8, 256}, {0, 256}},    // R8G8B8
    {kNone, {0, 256}, {8, 256}, {16, 256}},    // B8G8R8
    {kNone, {16, 256}, {8, 256}, {0, 256}},    // X8R8G8B8
    {kNone, {0, 256}, {8, 256}, {16, 256}},    // X8B8G8R8
    {{24, 256}, {16, 256}, {8, 256}, {0, 256}}, // A8R8G8B8
    {{24, 256}, {0, 256}, {8, 256}, {16, 256}}, // A8B8G8R8
};

bool HasLayout(int id) { return id >= 1 && id <= kPixelFormatCount; }

std::uint32_t ConvertChannel(std::uint32_t source, ChannelBits from, ChannelBits to)
{
    if (to.levels <= 1) {
        return 0;
    }
    const std::uint32_t value = from.levels <= 1 ? 0 : (source >> from.shift) & (from.levels - 1);
    const double ratio = static_cast<double>(to.levels) / static_cast<double>(from.levels);
    const auto scaled = static_cast<std::uint32_t>(static_cast<double>(value) * ratio);
    return scaled << to.shift;
}

} // namespace

const ChannelLayout& LayoutOf(int id) { return kLayouts[HasLayout(id) ? id : 0]; }

int BytesPerPixel(int id)
{
    if (id >= 1 && id <= 5) {
        return 2;
    }
    if (id == 6 || id == 7) {
        return 3;
    }
    if (id >= 8 && id <= 11) {
        return 4;
    }
    return 0;
}

int ConvertPixel(const void* src, int srcId, void* dst, int dstId)
{
    const int srcBytes = BytesPerPixel(srcId);
    if (srcId == dstId) {
        std::memcpy(dst, src, static_cast<std::size_t>(srcBytes));
        return srcBytes;
    }
    // Only the source's own bytes are read: every channel lies inside them,
    // and a 2- or 3-byte pixel at the end of a row may be the last in memory.
    const auto* in = static_cast<const std::uint8_t*>(src);
    std::uint32_t source = 0;
    for (int i = 0; i < srcBytes; ++i) {
        source |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    }
    const ChannelLayout& from = LayoutOf(srcId);
    const ChannelLayout& to = LayoutOf(dstId);
    std::uint32_t out = ConvertChannel(source, from.alpha, to.alpha);
    out |= ConvertChannel(source, from.red, to.red);
    out |= ConvertChannel(source, from.green, to.green);
    out |= ConvertChannel(source, from.blue, to.blue);

    const int dstBytes = BytesPerPixel(dstId);
    auto* outBytes = static_cast<std::uint8_t*>(dst);
    for (int i = 0; i < dstBytes; ++i) {
        outBytes[i] = static_cast<std::uint8_t>(out >> (8 * i));
    }
    return dstBytes;
}

std::size_t WriteRgbaRow(const std::uint8_t* rgba, int width, int id, std::uint8_t* dst)
{
    if (!HasLayout(id) || width <= 0) {
        return 0;
    }
    const auto count = static_cast<std::size_t>(width);
    if (id == PF_X8B8G8R8 || id == PF_A8B8G8R8) {
        std::memcpy(dst, rgba, count * 4);
        return count * 4;
    }
    if (id == PF_X8R8G8B8 || id == PF_A8R8G8B8) {
        for (std::size_t x = 0; x < count; ++x) {
            dst[4 * x + 0] = rgba[4 * x + 2];
            dst[4 * x + 1] = rgba[4 * x + 1];
            dst[4 * x + 2] = rgba[4 * x + 0];
            dst[4 * x + 3] = rgba[4 * x + 3];
        }
        return count * 4;
    }
    // The narrower formats: converting an 8-bit channel to 2^k levels is
    // value × 2^k / 256, exact in floating point and truncated, which is
    // the channel's top k bits, so shifts give ConvertPixel's result
    // without its per-pixel arithmetic.
    const ChannelLayout& to = LayoutOf(id);
    const ChannelBits* channels[4] = {&to.red, &to.green, &to.blue, &to.alpha};
    int drop[4];
    int shift[4];
    bool present[4];
    for (int c = 0; c < 4; ++c) {
        present[c] = channels[c]->levels > 1;
        drop[c] = present[c] ? 8 - std::countr_zero(channels[c]->levels) : 0;
        shift[c] = channels[c]->shift;
    }
    const auto bytes = static_cast<std::size_t>(BytesPerPixel(id));
    for (std::size_t x = 0; x < count; ++x) {
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            if (present[c]) {
                out |= (static_cast<std::uint32_t>(rgba[4 * x + static_cast<std::size_t>(c)]) >> drop[c]) << shift[c];
            }
        }
        for (std::size_t i = 0; i < bytes; ++i) {
            dst[x * bytes + i] = static_cast<std::uint8_t>(out >> (8 * i));
        }
    }
    return count * bytes;
}
