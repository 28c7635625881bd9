#include "textures/image_readers.h"

#include <turbojpeg.h>

namespace {

// One decompressor per thread: TurboJPEG handles are not shareable, and
// the saver decodes on its main thread only, so this is one in practice.
class JpegHandle {
public:
    ~JpegHandle()
    {
        if (handle_ != nullptr) {
            tjDestroy(handle_);
        }
    }
    // libjpeg-turbo 2.1 leaves a handle unusable for the next picture
    // after some errors (the next header then reads as 0 x 0), so a failed
    // decode starts the next one on a fresh handle.
    void Reset()
    {
        if (handle_ != nullptr) {
            tjDestroy(handle_);
            handle_ = nullptr;
        }
    }
    tjhandle Get()
    {
        if (handle_ == nullptr) {
            handle_ = tjInitDecompress();
        }
        return handle_;
    }

private:
    tjhandle handle_ = nullptr;
};

thread_local JpegHandle jpegHandle;

// Whether the marker stream runs from its start to an end-of-image marker:
// segments are stepped over by their lengths (so a thumbnail inside an
// APP segment does not count), scan data up to the next marker other than
// a restart. Bytes after the end marker are ignored, as decoders do.
bool ReachesEndOfImage(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t at = 2;  // past the start-of-image marker
    while (at + 1 < count) {
        if (bytes[at] != 0xFF) {
            ++at;  // stray bytes before a marker: the decoder passes over them
            continue;
        }
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0xD9) {
            return true;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x00) {
            at += 2;
            continue;
        }
        if (at + 3 >= count) {
            return false;
        }
        const std::size_t length = (static_cast<std::size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2) {
            return false;
        }
        at += 2 + length;
        if (marker == 0xDA) {
            // Entropy-coded data: FF 00 is a data byte, FF D0..D7 a restart.
            while (at + 1 < count &&
                   !(bytes[at] == 0xFF && bytes[at + 1] != 0x00 && !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7))) {
                ++at;
            }
        }
    }
    return false;
}

} // namespace

void PrepareJpegReader() { jpegHandle.Get(); }

bool ReadJpeg(const std::uint8_t* bytes, std::size_t count, std::vector<ImageLevel>& levels, std::string& error)
{
    tjhandle handle = jpegHandle.Get();
    if (handle == nullptr) {
        error = "the JPEG decoder could not be set up";
        return false;
    }
    if (count > 0xFFFFFFFFu) {
        error = "JPEG data larger than 4 GiB";
        return false;
    }
    const auto size = static_cast<unsigned long>(count);
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    // A warning (stray bytes before a marker, as some writers leave) is no
    // reason to refuse a picture that decodes whole: only errors and data
    // that ends before the picture does are refused.
    if (tjDecompressHeader3(handle, bytes, size, &width, &height, &subsampling, &colorspace) != 0 &&
        (tjGetErrorCode(handle) != TJERR_WARNING || width <= 0 || height <= 0)) {
        error = std::string("JPEG header: ") + tjGetErrorStr2(handle);
        jpegHandle.Reset();
        return false;
    }
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
        error = "JPEG size " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1 to " +
                std::to_string(kMaxImageDimension);
        jpegHandle.Reset();
        return false;
    }
    // A cut file would decode with its missing part grey; it is refused
    // rather than shown half painted.
    if (!ReachesEndOfImage(bytes, count)) {
        error = "JPEG data ends before the picture does";
        jpegHandle.Reset();
        return false;
    }
    ImageLevel level;
    level.width = width;
    level.height = height;
    level.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Rows top first. The scan limit keeps a hostile progressive file from
    // taking minutes.
    if (tjDecompress2(handle, bytes, size, level.rgba.data(), width, 0, height, TJPF_RGBA, TJFLAG_LIMITSCANS) != 0 &&
        tjGetErrorCode(handle) != TJERR_WARNING) {
        error = std::string("JPEG data: ") + tjGetErrorStr2(handle);
        jpegHandle.Reset();
        return false;
    }
    if (tjGetErrorCode(handle) == TJERR_WARNING) {
        jpegHandle.Reset();  // a warned handle is not trusted with the next picture
    }
    levels.clear();
    levels.push_back(std::move(level));
    return true;
}
