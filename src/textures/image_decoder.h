// Decoding of the archive's pictures from memory: DDS (uncompressed RGB,
// luminance and alpha layouts, DXT1, DXT3, DXT5) through our own checked
// container reader and libsquish, baseline and progressive JPEG through
// TurboJPEG. Every image ends up as 8-bit R, G, B, A rows, top row first,
// with its mip levels (from the file, or built by halving on request).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Sets the decoder up once per run (the application start calls it); the
// decoder also sets itself up on first use, so calling it is optional.
void InitImageDecoder();

// Neither side of a picture may exceed this, so a damaged or hostile
// header never makes the decoder allocate more than 256 MiB of pixels.
constexpr int kMaxImageDimension = 8192;

enum class ImageType { Unknown, Dds, Jpeg };

// What the first bytes say the data is.
ImageType DetectImageType(const void* bytes, std::size_t count);

// One mip level: width × height pixels of R, G, B, A bytes, rows top first.
struct ImageLevel {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class ChannelOrder { Bgra, Rgba };

class DecodedImage {
public:
    // Decodes the bytes, the type detected from them. On failure the image
    // is empty and Error() says why.
    bool Decode(const void* bytes, std::size_t count);
    void Clear();

    bool Empty() const { return levels_.empty(); }
    ImageType Type() const { return type_; }
    int Width() const { return levels_.empty() ? 0 : levels_[0].width; }
    int Height() const { return levels_.empty() ? 0 : levels_[0].height; }
    int LevelCount() const { return static_cast<int>(levels_.size()); }
    // Mip level `index` (0 is the full picture), or null when absent.
    const ImageLevel* Level(int index) const;

    // Extends the chain by halving from its smallest level down to 1 × 1;
    // levels read from the file are kept.
    void BuildMipLevels();

    // Copies the rectangle (x, y, w, h) of a level as 4-byte pixels in the
    // given channel order, rows packed. False when the rectangle is not
    // inside the level.
    bool CopyPixels(int level, int x, int y, int w, int h, ChannelOrder order, std::uint8_t* dst) const;

    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string message);

    ImageType type_ = ImageType::Unknown;
    std::vector<ImageLevel> levels_;
    std::string error_;
};

// The next mip level of `source`: each side halved (at least 1), each
// pixel the average of the source pixels it covers.
ImageLevel HalveLevel(const ImageLevel& source);
