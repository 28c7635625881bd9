/*
 * Recognises a picture by its first bytes, has the matching reader decode it and keeps the
 * resulting RGBA mip levels in a DecodedImage. Decode replaces whatever the object held, and after
 * a failure only the error text remains. BuildMipLevels then lengthens the chain by running
 * HalveLevel on its last level, and CopyPixels hands out rectangles of a level in the byte order
 * the caller wants.
 */
#include "textures/image_decoder.h"

#include "textures/image_readers.h"

#include <algorithm>
#include <cstring>
#include <new>

// libjpeg keeps no global state and the DDS reader none at all: each
// picture sets up its own decoder.
void InitImageDecoder() {}

// Looks only at the leading bytes, each read guarded by count, so a recognised type can still fail
// in its reader.
ImageType DetectImageType(const void* bytes, std::size_t count)
{
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    if (b == nullptr) {
        return ImageType::Unknown;
    }
    if (count >= 4 && std::memcmp(b, "DDS ", 4) == 0) {
        return ImageType::Dds;
    }
    // Start-of-image marker followed by the start of another marker.
    if (count >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        return ImageType::Jpeg;
    }
    return ImageType::Unknown;
}

// Clear also wipes error_, so the message has to be stored after it. The result is always false,
// which lets Decode return the call directly.
bool DecodedImage::Fail(std::string message)
{
    Clear();
    error_ = std::move(message);
    return false;
}

void DecodedImage::Clear()
{
    type_ = ImageType::Unknown;
    levels_.clear();
    error_.clear();
}

bool DecodedImage::Decode(const void* bytes, std::size_t count)
{
    Clear();
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    const ImageType type = DetectImageType(bytes, count);
    std::vector<ImageLevel> levels;
    std::string error;
    bool ok = false;
    try {
        switch (type) {
        case ImageType::Dds:
            ok = ReadDds(data, count, levels, error);
            break;
        case ImageType::Jpeg:
            ok = ReadJpeg(data, count, levels, error);
            break;
        case ImageType::Unknown:
            error = count == 0 ? "no image data" : "image data is neither DDS nor JPEG";
            break;
        }
    } catch (const std::bad_alloc&) {
        // Within the size caps this needs a very full machine; it is still
        // a failed decode, not an exception through the caller.
        ok = false;
        error = "not enough memory for the picture";
    }
    if (!ok) {
        return Fail(std::move(error));
    }
    // Reached only on success, so type_ and levels_ change together.
    type_ = type;
    levels_ = std::move(levels);
    return true;
}

// The pointer refers into levels_: a later Decode, Clear or BuildMipLevels can leave it dangling.
const ImageLevel* DecodedImage::Level(int index) const
{
    if (index < 0 || index >= LevelCount()) {
        return nullptr;
    }
    return &levels_[static_cast<std::size_t>(index)];
}

void DecodedImage::BuildMipLevels()
{
    if (levels_.empty()) {
        return;
    }
    try {
        // A 5 x 3 level is followed by 2 x 1 and 1 x 1. The loop adds nothing when the file
        // already brought a full chain.
        while (levels_.back().width > 1 || levels_.back().height > 1) {
            ImageLevel next = HalveLevel(levels_.back());
            levels_.push_back(std::move(next));
        }
    } catch (const std::bad_alloc&) {
        // The chain stays as far as it got; callers stop at a missing level.
    }
}

bool DecodedImage::CopyPixels(int level, int x, int y, int w, int h, ChannelOrder order, std::uint8_t* dst) const
{
    const ImageLevel* source = Level(level);
    // Comparing x with width - w avoids the overflow that x + w could have: at width 8 and w 4, x
    // may be at most 4. An empty rectangle inside the level succeeds and writes nothing. dst must
    // have room for w * h * 4 bytes.
    if (source == nullptr || dst == nullptr || x < 0 || y < 0 || w < 0 || h < 0 || x > source->width - w ||
        y > source->height - h) {
        return false;
    }
    const auto rowBytes = static_cast<std::size_t>(w) * 4;
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* in =
            source->rgba.data() + (static_cast<std::size_t>(y + row) * static_cast<std::size_t>(source->width) +
                                   static_cast<std::size_t>(x)) * 4;
        std::uint8_t* out = dst + static_cast<std::size_t>(row) * rowBytes;
        if (order == ChannelOrder::Rgba) {
            std::memcpy(out, in, rowBytes);
            continue;
        }
        // Levels are stored as R, G, B, A, so BGRA only swaps bytes 0 and 2.
        for (int i = 0; i < w; ++i) {
            out[4 * i + 0] = in[4 * i + 2];
            out[4 * i + 1] = in[4 * i + 1];
            out[4 * i + 2] = in[4 * i + 0];
            out[4 * i + 3] = in[4 * i + 3];
        }
    }
    return true;
}

ImageLevel HalveLevel(const ImageLevel& source)
{
    ImageLevel out;
    out.width = std::max(1, source.width / 2);
    out.height = std::max(1, source.height / 2);
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    // Box filter over the source pixels each target pixel covers, so odd
    // sides lose no row or column.
    for (int ty = 0; ty < out.height; ++ty) {
        // Height 5 becomes 2: target row 0 covers source rows 0 and 1, row 1 covers rows 2 to 4.
        // Each range starts where the one before it ended.
        const int y0 = ty * source.height / out.height;
        const int y1 = std::max(y0 + 1, (ty + 1) * source.height / out.height);
        for (int tx = 0; tx < out.width; ++tx) {
            const int x0 = tx * source.width / out.width;
            const int x1 = std::max(x0 + 1, (tx + 1) * source.width / out.width);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t* p =
                    source.rgba.data() + (static_cast<std::size_t>(sy) * static_cast<std::size_t>(source.width) +
                                          static_cast<std::size_t>(x0)) * 4;
                for (int sx = x0; sx < x1; ++sx, p += 4) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    sum[3] += p[3];
                }
            }
            // Each side of the box is 1 to 3 pixels, so n is 1 to 9 and the sums stay small.
            const auto n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
            std::uint8_t* q = out.rgba.data() + (static_cast<std::size_t>(ty) * static_cast<std::size_t>(out.width) +
                                                 static_cast<std::size_t>(tx)) * 4;
            for (int c = 0; c < 4; ++c) {
                // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
                // Alpha is averaged like the colours and does not weight them.
                q[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
            }
        }
    }
    return out;
}
