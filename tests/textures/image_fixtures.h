// Small pictures made in memory for the textures tests: DDS files with any
// header values, and JPEGs encoded by TurboJPEG.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void PutU32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

inline std::uint32_t FourCc(const char* code)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

struct DdsHeader {
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    std::uint32_t mipCount = 0;     // written with DDSD_MIPMAPCOUNT when non-zero
    std::uint32_t pfFlags = 0x41;   // DDPF_RGB | DDPF_ALPHAPIXELS
    std::uint32_t fourCc = 0;
    std::uint32_t bitCount = 32;
    std::uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF, alpha = 0xFF000000;
    std::uint32_t caps2 = 0;
};

inline DdsHeader Compressed(const char* code, std::uint32_t w, std::uint32_t h)
{
    DdsHeader d;
    d.width = w;
    d.height = h;
    d.pfFlags = 0x4;   // DDPF_FOURCC
    d.fourCc = FourCc(code);
    d.bitCount = 0;
    d.red = d.green = d.blue = d.alpha = 0;
    return d;
}

// "DDS ", the 124-byte header, then `data` as it is.
inline Bytes MakeDds(const DdsHeader& d, const Bytes& data)
{
    Bytes b(128 + data.size(), 0);
    std::memcpy(b.data(), "DDS ", 4);
    PutU32(b, 4, 124);
    PutU32(b, 8, 0x1007 | (d.mipCount != 0 ? 0x20000u : 0u));
    PutU32(b, 12, d.height);
    PutU32(b, 16, d.width);
    PutU32(b, 28, d.mipCount);
    PutU32(b, 76, 32);
    PutU32(b, 80, d.pfFlags);
    PutU32(b, 84, d.fourCc);
    PutU32(b, 88, d.bitCount);
    PutU32(b, 92, d.red);
    PutU32(b, 96, d.green);
    PutU32(b, 100, d.blue);
    PutU32(b, 104, d.alpha);
    PutU32(b, 108, 0x1000 | (d.mipCount > 1 ? 0x400008u : 0u));
    PutU32(b, 112, d.caps2);
    if (!data.empty()) {
        std::memcpy(b.data() + 128, data.data(), data.size());
    }
    return b;
}

// A JPEG of the given R, G, B, A rows (alpha ignored), 4:4:4 at quality 100
// so that flat areas come back within a step or two.
inline Bytes MakeJpeg(int width, int height, const Bytes& rgba, int quality = 100)
{
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle, rgba.data(), width, 0, height, TJPF_RGBA, &out, &size, TJSAMP_444, quality, 0);
    if (rc != 0) {
        std::string message = tjGetErrorStr2(handle);
        tjDestroy(handle);
        throw std::runtime_error("JPEG fixture: " + message);
    }
    Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

inline Bytes Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
{
    Bytes rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

} // namespace fixtures
