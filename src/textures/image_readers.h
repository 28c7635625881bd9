// The decoders behind DecodedImage; private to the textures library.
#pragma once

#include "textures/image_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads a DDS file: the header is checked against the file's size (sides
// capped, every level's bytes present, only formats we decode) before any
// pixel is touched. On failure `error` says why and `levels` is untouched.
bool ReadDds(const std::uint8_t* bytes, std::size_t count, std::vector<ImageLevel>& levels, std::string& error);

// Decodes a JPEG into one level; refuses empty and oversize pictures, data
// the library cannot decode and data that ends before the picture does.
bool ReadJpeg(const std::uint8_t* bytes, std::size_t count, std::vector<ImageLevel>& levels, std::string& error);
