// PNG files of 8-bit RGBA pictures, for read-backs of rendered frames
// (tests, the snapshot mode) and for reference pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes width x height RGBA pixels (rows top first, `stride` bytes apart).
// False with a reason in `error` when the file cannot be written.
bool WritePngRgba(const std::string& path, int width, int height, const std::uint8_t* rgba, std::size_t stride,
                  std::string* error);

// Reads a PNG file of any colour type as RGBA, rows top first, no padding.
// False with a reason in `error` for a missing or broken file.
bool ReadPngRgba(const std::string& path, int* width, int* height, std::vector<std::uint8_t>* rgba,
                 std::string* error);
