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
    if (tjDecompressHeader3(handle, bytes, size, &width, &height, &subsampling, &colorspace) != 0) {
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
    ImageLevel level;
    level.width = width;
    level.height = height;
    level.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Rows top first. A warning (truncated or damaged data) stops and fails,
    // so a broken picture is refused rather than shown half grey; the scan
    // limit keeps a hostile progressive file from taking minutes.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle, bytes, size, level.rgba.data(), width, 0, height, TJPF_RGBA, flags) != 0) {
        error = std::string("JPEG data: ") + tjGetErrorStr2(handle);
        jpegHandle.Reset();
        return false;
    }
    levels.clear();
    levels.push_back(std::move(level));
    return true;
}
