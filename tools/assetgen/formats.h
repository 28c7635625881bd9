// The file formats the generator writes (DDS, JPEG, PNG, Ogg Vorbis) and the
// two it reads back for the contact sheet (DDS and JPEG).
#pragma once

#include "image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

using Bytes = std::vector<std::uint8_t>;

enum class DdsFormat {
    A8R8G8B8,   // 32 bits, alpha kept
    X8R8G8B8,   // 32 bits, alpha unused (reads as opaque)
    Dxt1,       // 4 bits per pixel, opaque
};

// A DDS container holding one level, written from the public layout of the
// 128-byte header (magic, 124-byte surface description, 32-byte pixel format).
Bytes EncodeDds(const Image& img, DdsFormat format, std::uint32_t ditherSeed, DitherSpan span = {});

// Baseline JPEG, 4:4:4 sampling so small stars and thin lines keep their colour.
Bytes EncodeJpeg(const Image& img, int quality, std::uint32_t ditherSeed, DitherSpan span = {});

// 8-bit RGBA PNG (for the contact sheet).
Bytes EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

// Ogg Vorbis at 44100 Hz, stereo, from interleaved samples in -1..1. The
// stream serial number is fixed, so equal input gives equal bytes.
Bytes EncodeOgg(const std::vector<float>& interleaved, double quality);

// Pixels of a picture read back: RGBA rows, top first. False for a layout
// this tool does not write or a damaged file; `error` says which.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};
bool DecodeDds(const Bytes& bytes, Picture& out, std::string& error);
bool DecodeJpeg(const Bytes& bytes, Picture& out, std::string& error);

bool WriteFile(const std::string& path, const Bytes& bytes, std::string& error);
bool ReadFile(const std::string& path, Bytes& bytes, std::string& error);

} // namespace assetgen
