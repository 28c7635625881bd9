// JPEG pictures through libjpeg's own interface, whose error manager tells a
// warning from an error and names each warning: a picture that decodes with
// warnings (stray bytes before a marker, as some writers leave) is kept, one
// whose data ends before the picture does, or that meets an error, is not.
#include "textures/image_readers.h"

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// A hostile progressive file can hold thousands of scans, each a pass over
// the whole picture; real pictures have a dozen at most.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr base;  // first, so that cinfo->err points at the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool incomplete = false;  // a warning that the picture's data ran out
};

[[noreturn]] void OnError(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (level -1) are counted by libjpeg; only the ones that mean a part
// of the picture was never in the file matter here. Nothing is printed.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) {
        return;
    }
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
        errors->incomplete = true;
        (*cinfo->err->format_message)(cinfo, errors->message);
    }
}

void OnProgress(j_common_ptr cinfo)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxScans) {
        auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
        std::longjmp(errors->jump, 1);
    }
}

// The decompressor and its error manager, destroyed on every way out
// (the error path arrives by longjmp, so nothing with a destructor may
// live between setjmp and the jump but this, made before it).
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager errors;
    jpeg_progress_mgr progress{};

    Decompressor()
    {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = OnError;
        errors.base.emit_message = OnMessage;
        progress.progress_monitor = OnProgress;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

} // namespace

bool ReadJpeg(const std::uint8_t* bytes, std::size_t count, std::vector<ImageLevel>& levels, std::string& error)
{
    if (count > 0xFFFFFFFFu) {
        error = "JPEG data larger than 4 GiB";
        return false;
    }
    Decompressor d;
    ImageLevel level;
    if (setjmp(d.errors.jump) != 0) {
        error = std::string("JPEG data: ") + d.errors.message;
        return false;
    }
    jpeg_create_decompress(&d.info);
    d.info.progress = &d.progress;
    jpeg_mem_src(&d.info, bytes, static_cast<unsigned long>(count));
    jpeg_read_header(&d.info, TRUE);
    const auto width = static_cast<int>(d.info.image_width);
    const auto height = static_cast<int>(d.info.image_height);
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
        error = "JPEG size " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1 to " +
                std::to_string(kMaxImageDimension);
        return false;
    }
    // Rows top first, four bytes a pixel, from whatever colour space the file holds.
    d.info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d.info);
    level.width = width;
    level.height = height;
    level.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    while (d.info.output_scanline < d.info.output_height && !d.errors.incomplete) {
        JSAMPROW row = level.rgba.data() + static_cast<std::size_t>(d.info.output_scanline) * width * 4;
        jpeg_read_scanlines(&d.info, &row, 1);
    }
    if (!d.errors.incomplete) {
        jpeg_finish_decompress(&d.info);
    }
    // A cut file would show its missing part grey; it is refused rather
    // than shown half painted.
    if (d.errors.incomplete) {
        error = std::string("JPEG data ends before the picture does: ") + d.errors.message;
        return false;
    }
    levels.clear();
    levels.push_back(std::move(level));
    return true;
}
