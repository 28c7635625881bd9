/*
 * Writes and reads 8-bit RGBA pictures through libpng's simplified API, whose png_image struct
 * carries size, format and error text between calls. Both functions return false on failure and,
 * when error is given, fill it.
 */
#include "platform/png_file.h"

#include <png.h>

#include <cstring>

bool WritePngRgba(const std::string& path, int width, int height, const std::uint8_t* rgba, std::size_t stride,
                  std::string* error)
{
    // Stride counts bytes per row: a picture 100 wide needs at least 400, and more is allowed for
    // padded rows.
    if (width <= 0 || height <= 0 || rgba == nullptr || stride < static_cast<std::size_t>(width) * 4) {
        if (error != nullptr) *error = "invalid picture";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgba, static_cast<png_int_32>(stride), nullptr);
    if (!ok && error != nullptr) *error = image.message;
    png_image_free(&image);
    return ok != 0;
}

bool ReadPngRgba(const std::string& path, int* width, int* height, std::vector<std::uint8_t>* rgba, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error != nullptr) *error = image.message;
        png_image_free(&image);
        return false;
    }
    // Set after the header is read, which fills in the file's own format; replacing it makes
    // libpng convert any PNG to RGBA.
    image.format = PNG_FORMAT_RGBA;
    // Refuse sizes whose pixel buffer would not fit comfortably in memory.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        if (error != nullptr) *error = "picture too large";
        png_image_free(&image);
        return false;
    }
    // The size follows from the format just set, so 16384 by 16384 takes 1 GiB at most.
    rgba->assign(PNG_IMAGE_SIZE(image), 0);
    // Row stride 0 means tightly packed rows of width * 4 bytes. A successful finish also frees
    // libpng's state, hence no png_image_free on that path. On failure rgba is already resized,
    // but width and height stay untouched.
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
        if (error != nullptr) *error = image.message;
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}
