// A review sheet: every picture of a generated tree as a thumbnail over a
// checkerboard, beside its alpha, with its archive path and size.
#pragma once

#include <filesystem>
#include <string>

namespace assetgen {

// One DDS or JPEG picture at full size, alpha laid over a checkerboard.
bool WritePicturePng(const std::filesystem::path& picture, const std::filesystem::path& png, std::string& error);

// A still of one scene (1..3) composed from the tree's pictures roughly as
// the scene layers them, the moon at fraction `f` of its crossing, `width`
// layer units wide (1024 is the 4:3 frame; wider shows the wide margins).
bool WriteScenePreview(const std::filesystem::path& tree, int scene, double f, const std::filesystem::path& png,
                       std::string& error, int width = 1024);

bool WriteContactSheet(const std::filesystem::path& tree, const std::filesystem::path& png, std::string& error);

} // namespace assetgen
