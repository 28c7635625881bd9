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
