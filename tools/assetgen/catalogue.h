// Every file of the default archive, each with the function that makes it.
#pragma once

#include "formats.h"

#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct AssetFile {
    std::string path;   // archive path, folders separated by "/"
    std::function<Bytes()> make;
};

// The wide pictures (backgrounds, foregrounds, distant layers, the water's
// stencil and reflection) hold the 4:3 frame in their middle and this many
// layer units more on each side, at their own texels per unit: enough for a
// 21:9 screen.
constexpr int kWideMargin = 384;

// Texels per layer unit across of a wide picture, by its archive path; 0
// for the others (stars and clouds repeat instead, sprites stay in the frame).
double WideTexelsPerUnit(const std::string& path);

// The whole tree, in a fixed order.
std::vector<AssetFile> Catalogue();

// The makers, grouped by the kind of file they write.
void AddPictures(std::vector<AssetFile>& out);
void AddSounds(std::vector<AssetFile>& out);
void AddModels(std::vector<AssetFile>& out);

// Stroke lettering used on the splash and the contact sheet: draws `text`
// (capitals, digits and . _ / - : ( ) , %) with its top-left at (x, y), the
// letters `size` pixels tall. Returns the width drawn.
class Mask;
double DrawText(Mask& mask, const std::string& text, double x, double y, double size, double weight);
double TextWidth(const std::string& text, double size);

} // namespace assetgen
