// Feeds arbitrary bytes through the path a picture from the archive takes:
// type detection, decoding, the mip levels the texture manager builds, and
// the copy into surfaces of every numbered format, both into plain memory
// and through CTexManager6 on in-memory surfaces.
#include "textures/fake_ddraw.h"
#include "textures/image_decoder.h"
#include "textures/surface_copy.h"
#include "textures/tex_manager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<DDPIXELFORMAT> DeviceFormats()
{
    return {fake::Rgb(16, 0xF800, 0x07E0, 0x001F), fake::Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
            fake::Rgb(24, 0xFF0000, 0xFF00, 0xFF), fake::Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DecodedImage image;
    if (image.Decode(data, size)) {
        // Pixel conversion of every format for the top level, with a pitch
        // wider than a row.
        const ImageLevel& top = *image.Level(0);
        if (static_cast<std::size_t>(top.width) * static_cast<std::size_t>(top.height) <= 256 * 256) {
            for (int id = 1; id <= kPixelFormatCount; ++id) {
                const long pitch = static_cast<long>(top.width) * BytesPerPixel(id) + 3;
                std::vector<std::uint8_t> memory(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(top.height));
                CopyImageToMemory(top, id, memory.data(), pitch, top.width, top.height);
            }
        }
    }

    static fake::Control control;
    control.created.clear();
    static fake::Device device(DeviceFormats());
    auto* directDraw = new fake::DirectDraw(control);
    {
        CTexManager6 manager;
        manager.Init(directDraw, &device);
        manager.Load("fuzz", data, size, SELECT_ALPHA_WIDEST, POOL_MANAGED, TEXFLAG_MIPMAP);
        manager.Load("fuzz16", data, size, PF_R5G6B5, POOL_MANAGED, 0);
        manager.ReleaseAll();
    }
    directDraw->Release();
    if (fake::liveObjects != 0) {
        __builtin_trap();   // a surface or texture outlived its manager
    }
    return 0;
}
