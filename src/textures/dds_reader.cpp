/*
 * Turns a DDS file in memory into a list of 8-bit RGBA mip levels. ReadDds checks the header, has
 * ChooseFormat translate the pixel format record into a Format, and adds up the bytes of the whole
 * mip chain before it decodes anything. Each level then goes through the block decoder or the
 * mask-based one, and LevelBytes moves the read position on to the next. The helpers after
 * ChooseFormat do no bounds checks of their own, so they rely on those checks having run first.
 * Results reach the caller's vector only when every level is done.
 */
#include "textures/image_readers.h"

#include <squish.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Header values of the DDS container (public DirectDraw surface file layout).
constexpr std::uint32_t kMagic = 0x20534444;   // "DDS "
// Counts the header without the 4 magic bytes before it, so pixel data starts at 4 + 124 = 128.
constexpr std::uint32_t kHeaderSize = 124;
constexpr std::uint32_t kPixelFormatSize = 32;
constexpr std::size_t kDataOffset = 4 + kHeaderSize;

// The prefix tells which header word a bit belongs to, and equal values differ in meaning between
// words: 0x20000 is the mip count bit in the header flags but luminance in the pixel format flags.
constexpr std::uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr std::uint32_t DDSD_DEPTH = 0x800000;
constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr std::uint32_t DDPF_ALPHA = 0x2;
constexpr std::uint32_t DDPF_FOURCC = 0x4;
constexpr std::uint32_t DDPF_RGB = 0x40;
constexpr std::uint32_t DDPF_LUMINANCE = 0x20000;
constexpr std::uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr std::uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr std::uint32_t DDSCAPS2_VOLUME = 0x200000;

// Puts the first character in the lowest byte, the order ReadU32 gives: DXT1 becomes 0x31545844.
// The casts through unsigned char keep a negative char from spreading its sign bit over the other
// bytes.
constexpr std::uint32_t FourCc(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// Assembled byte by byte, so p needs no alignment and the host's byte order does not matter. The
// caller must make sure four bytes are there.
std::uint32_t ReadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A channel mask of an uncompressed layout, turned into a shift and the
// largest value, so any mask width scales to 8 bits.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit MaskChannel(std::uint32_t m) : mask(m)
    {
        // A zero mask must skip this: countr_zero would give 32, and shifting a 32-bit value by 32
        // is undefined. Example: mask 0x07E0 gives shift 5 and max 63.
        if (m != 0) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    // max is a single run of ones exactly when max + 1 shares no bit with it: 0x3F + 1 = 0x40
    // passes, while mask 0x0505 gives 0x506 & 0x505 = 0x504 and fails. For a full 32-bit mask max
    // + 1 wraps to 0, which passes as well.
    bool Contiguous() const { return mask == 0 || ((max + 1) & max) == 0; }
    std::uint8_t Read(std::uint32_t pixel, std::uint8_t absent) const
    {
        // A channel the format lacks gets the caller's default; this also keeps a max of 0 out of
        // the division below.
        if (mask == 0) {
            return absent;
        }
        // Held in 64 bits because a wide mask times 255 would overflow 32. Adding max / 2 rounds
        // to nearest: 32 out of 63 gives (8160 + 31) / 63 = 130.
        const std::uint64_t value = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
    }
};

enum class Layout { Dxt1, Dxt3, Dxt5, Rgb, Luminance, Alpha };

struct Format {
    Layout layout;
    int bitCount;   // uncompressed only
    bool premultiplied = false;  // DXT2 and DXT4: colour stored times alpha
    // A zero mask means the channel is absent. Luminance keeps its single mask in red.
    MaskChannel red{0}, green{0}, blue{0}, alpha{0};
};

// Blocks cover 4 x 4 pixels and partial ones are stored whole: a 5 x 3 DXT1 level takes 2 x 1
// blocks, 16 bytes. Uncompressed rows are taken as packed, with no padding. ReadDds uses this both
// for its size check and for stepping through the data, so the two cannot disagree.
std::size_t LevelBytes(const Format& format, int width, int height)
{
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    switch (format.layout) {
    case Layout::Dxt1:
        return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case Layout::Dxt3:
    case Layout::Dxt5:
        return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    default:
        return w * h * static_cast<std::size_t>(format.bitCount / 8);
    }
}

// pf must point at the 32 bytes of the pixel format record. A compression code wins over the other
// flags, then RGB, luminance and alpha in that order. On false, error is set and format may be
// half filled.
bool ChooseFormat(const std::uint8_t* pf, Format& format, std::string& error)
{
    const std::uint32_t size = ReadU32(pf);
    const std::uint32_t flags = ReadU32(pf + 4);
    const std::uint32_t fourCc = ReadU32(pf + 8);
    const std::uint32_t bits = ReadU32(pf + 12);
    if (size != kPixelFormatSize) {
        error = "DDS pixel format record has size " + std::to_string(size) + ", not 32";
        return false;
    }
    if ((flags & DDPF_FOURCC) != 0) {
        // DXT2 and DXT4 are the blocks of DXT3 and DXT5 holding colour
        // already multiplied by alpha.
        if (fourCc == FourCc('D', 'X', 'T', '1')) {
            format.layout = Layout::Dxt1;
        } else if (fourCc == FourCc('D', 'X', 'T', '2') || fourCc == FourCc('D', 'X', 'T', '3')) {
            format.layout = Layout::Dxt3;
            format.premultiplied = fourCc == FourCc('D', 'X', 'T', '2');
        } else if (fourCc == FourCc('D', 'X', 'T', '4') || fourCc == FourCc('D', 'X', 'T', '5')) {
            format.layout = Layout::Dxt5;
            format.premultiplied = fourCc == FourCc('D', 'X', 'T', '4');
        } else {
            // The fifth byte stays 0 and ends the string. Unprintable bytes become question marks
            // so the message stays readable.
            char code[5] = {};
            std::memcpy(code, pf + 8, 4);
            for (char& c : code) {
                if (c != 0 && (c < 0x20 || c > 0x7E)) {
                    c = '?';
                }
            }
            error = std::string("DDS compression \"") + code + "\" is not supported (DXT1 to DXT5 are)";
            return false;
        }
        format.bitCount = 0;
        return true;
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        error = "DDS pixel size of " + std::to_string(bits) + " bits is not supported";
        return false;
    }
    format.bitCount = static_cast<int>(bits);
    // 32 bits needs its own case, since shifting 1u by 32 is undefined; 16 bits gives 0xFFFF.
    const std::uint32_t usable = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    // Without an alpha flag the mask field is ignored whatever it holds, and the picture comes out
    // opaque.
    const std::uint32_t alphaMask = (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0 ? ReadU32(pf + 28) : 0;
    if ((flags & DDPF_RGB) != 0) {
        format.layout = Layout::Rgb;
        format.red = MaskChannel(ReadU32(pf + 16));
        format.green = MaskChannel(ReadU32(pf + 20));
        format.blue = MaskChannel(ReadU32(pf + 24));
    } else if ((flags & DDPF_LUMINANCE) != 0) {
        format.layout = Layout::Luminance;
        format.red = MaskChannel(ReadU32(pf + 16));
    } else if ((flags & DDPF_ALPHA) != 0) {
        format.layout = Layout::Alpha;
    } else {
        error = "DDS pixel format is neither compressed, RGB, luminance nor alpha";
        return false;
    }
    format.alpha = MaskChannel(alphaMask);
    const MaskChannel* channels[] = {&format.red, &format.green, &format.blue, &format.alpha};
    for (const MaskChannel* channel : channels) {
        // A mask bit above the pixel size would select bits that DecodeUncompressed does not load:
        // 0xFF0000 is refused for 16-bit pixels.
        if ((channel->mask & ~usable) != 0 || !channel->Contiguous()) {
            error = "DDS channel mask does not fit the pixel size";
            return false;
        }
    }
    // One colour mask is enough; RGB channels without a mask decode as 0. For luminance this
    // amounts to a test of the red mask.
    if (format.layout != Layout::Alpha && format.red.mask == 0 && format.green.mask == 0 && format.blue.mask == 0) {
        error = "DDS pixel format has no colour channel";
        return false;
    }
    if (format.layout == Layout::Alpha && format.alpha.mask == 0) {
        error = "DDS alpha-only format has no alpha mask";
        return false;
    }
    return true;
}

// level.rgba must already have its full size, and data must hold LevelBytes bytes for the level.
void DecodeUncompressed(const Format& format, const std::uint8_t* data, ImageLevel& level)
{
    const int bytes = format.bitCount / 8;
    const std::size_t pixels = static_cast<std::size_t>(level.width) * static_cast<std::size_t>(level.height);
    std::uint8_t* out = level.rgba.data();
    for (std::size_t i = 0; i < pixels; ++i, data += bytes, out += 4) {
        std::uint32_t pixel = 0;
        // The first byte is the lowest: bytes 10 20 30 (hex) make 0x302010, where a red mask of
        // 0xFF0000 reads 0x30.
        for (int b = 0; b < bytes; ++b) {
            pixel |= static_cast<std::uint32_t>(data[b]) << (8 * b);
        }
        switch (format.layout) {
        case Layout::Luminance: {
            const std::uint8_t l = format.red.Read(pixel, 0);
            out[0] = out[1] = out[2] = l;
            break;
        }
        case Layout::Alpha:
            // Alpha-only pictures carry no colour, so they become white with varying alpha.
            out[0] = out[1] = out[2] = 255;
            break;
        default:
            out[0] = format.red.Read(pixel, 0);
            out[1] = format.green.Read(pixel, 0);
            out[2] = format.blue.Read(pixel, 0);
            break;
        }
        out[3] = format.alpha.Read(pixel, 255);
    }
}

// Block by block rather than with squish::DecompressImage: Debian builds
// that with OpenMP, whose idle worker threads spin for a while after each
// picture and cost the start of a run more processor time than the
// decoding itself.
void DecompressBlocks(ImageLevel& level, const std::uint8_t* blocks, int flags)
{
    // DXT1 blocks take 8 bytes; the other two formats put 8 more bytes of alpha in each block.
    const int blockBytes = (flags & squish::kDxt1) != 0 ? 8 : 16;
    std::uint8_t texels[16 * 4];
    for (int by = 0; by < level.height; by += 4) {
        for (int bx = 0; bx < level.width; bx += 4) {
            squish::Decompress(texels, blocks, flags);
            blocks += blockBytes;
            // squish writes all 16 texels, so those beyond the picture are dropped here. In a
            // level 5 wide the second block of a row supplies only its first column.
            for (int y = 0; y < 4 && by + y < level.height; ++y) {
                for (int x = 0; x < 4 && bx + x < level.width; ++x) {
                    std::memcpy(level.rgba.data() + (static_cast<std::size_t>(by + y) * level.width + bx + x) * 4,
                                texels + (y * 4 + x) * 4, 4);
                }
            }
        }
    }
}

// Colour stored multiplied by alpha, brought back to straight alpha as the
// rest of the decoder hands it on; a fully transparent texel keeps colour 0.
void UndoPremultipliedAlpha(ImageLevel& level)
{
    for (std::size_t i = 0; i + 3 < level.rgba.size(); i += 4) {
        std::uint8_t* texel = level.rgba.data() + i;
        const unsigned alpha = texel[3];
        // Alpha 0 would divide by zero, and alpha 255 leaves the colour as it is.
        if (alpha == 0 || alpha == 255) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // Stored 64 at alpha 128 gives (16320 + 64) / 128 = 128. Lossy blocks can hold a
            // colour larger than its alpha, and the clamp keeps such a result from wrapping in 8
            // bits.
            texel[c] = static_cast<std::uint8_t>(std::min(255u, (texel[c] * 255u + alpha / 2) / alpha));
        }
    }
}

} // namespace

bool ReadDds(const std::uint8_t* bytes, std::size_t count, std::vector<ImageLevel>& levels, std::string& error)
{
    // The length test comes first, so a short input is refused before a byte is read. On failure
    // levels keeps its old content.
    if (count < kDataOffset || ReadU32(bytes) != kMagic) {
        error = count < kDataOffset ? "DDS file of " + std::to_string(count) + " bytes is shorter than its header"
                                    : "not a DDS file";
        return false;
    }
    // Offsets from here on count from after the magic; the pixel format record sits at 72.
    const std::uint8_t* header = bytes + 4;
    if (ReadU32(header) != kHeaderSize) {
        error = "DDS header has size " + std::to_string(ReadU32(header)) + ", not 124";
        return false;
    }
    const std::uint32_t flags = ReadU32(header + 4);
    const std::uint32_t height = ReadU32(header + 8);
    const std::uint32_t width = ReadU32(header + 12);
    const std::uint32_t depth = ReadU32(header + 20);
    const std::uint32_t mipCount = ReadU32(header + 24);
    const std::uint32_t caps = ReadU32(header + 104);
    const std::uint32_t caps2 = ReadU32(header + 108);

    // Checked while still unsigned, so the later casts to int and the size products stay in range.
    if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
        error = "DDS size " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1 to " +
                std::to_string(kMaxImageDimension);
        return false;
    }
    if ((caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) != 0 || ((flags & DDSD_DEPTH) != 0 && depth > 1)) {
        error = "DDS cube maps and volume textures are not supported";
        return false;
    }
    Format format{Layout::Rgb, 0};
    if (!ChooseFormat(header + 72, format, error)) {
        return false;
    }

    // A full chain halves down to 1 x 1; a count beyond it is a damaged header.
    const int fullChain = std::bit_width(std::max(width, height));
    int levelCount = 1;
    // Some writers mark the chain only in the caps, not in the flags.
    if (((flags & DDSD_MIPMAPCOUNT) != 0 || (caps & DDSCAPS_MIPMAP) != 0) && mipCount > 1) {
        // For 256 x 64 the full chain is bit_width(256) = 9 levels, from 256 x 64 down to 1 x 1.
        if (mipCount > static_cast<std::uint32_t>(fullChain)) {
            error = "DDS announces " + std::to_string(mipCount) + " mip levels, more than a " + std::to_string(width) +
                    " x " + std::to_string(height) + " picture has";
            return false;
        }
        levelCount = static_cast<int>(mipCount);
    }

    // Every level's bytes must be present before anything is decoded.
    std::size_t needed = 0;
    for (int i = 0; i < levelCount; ++i) {
        // The shorter side reaches 0 before the longer one does, hence the floor of 1: level 7 of
        // 256 x 64 is 2 x 1.
        const int w = std::max(1, static_cast<int>(width >> i));
        const int h = std::max(1, static_cast<int>(height >> i));
        needed += LevelBytes(format, w, h);
    }
    // count is at least kDataOffset here, so the subtraction cannot wrap. An 8 x 8 DXT1 file with
    // 4 levels needs 32 + 8 + 8 + 8 = 56 bytes; extra bytes at the end are accepted.
    if (count - kDataOffset < needed) {
        error = "DDS file holds " + std::to_string(count - kDataOffset) + " bytes of pixels, its header needs " +
                std::to_string(needed);
        return false;
    }

    // Decoded into a local vector, so an allocation failure midway leaves the caller's levels
    // alone; the exception itself passes on to the caller.
    std::vector<ImageLevel> decoded(static_cast<std::size_t>(levelCount));
    const std::uint8_t* data = bytes + kDataOffset;
    for (int i = 0; i < levelCount; ++i) {
        ImageLevel& level = decoded[static_cast<std::size_t>(i)];
        level.width = std::max(1, static_cast<int>(width >> i));
        level.height = std::max(1, static_cast<int>(height >> i));
        level.rgba.resize(static_cast<std::size_t>(level.width) * static_cast<std::size_t>(level.height) * 4);
        switch (format.layout) {
        case Layout::Dxt1:
            DecompressBlocks(level, data, squish::kDxt1);
            break;
        case Layout::Dxt3:
            DecompressBlocks(level, data, squish::kDxt3);
            break;
        case Layout::Dxt5:
            DecompressBlocks(level, data, squish::kDxt5);
            break;
        default:
            DecodeUncompressed(format, data, level);
            break;
        }
        if (format.premultiplied) {
            UndoPremultipliedAlpha(level);
        }
        data += LevelBytes(format, level.width, level.height);
    }
    levels = std::move(decoded);
    return true;
}
