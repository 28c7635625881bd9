#include "catalogue.h"

namespace assetgen {

double WideTexelsPerUnit(const std::string& path)
{
    // The reflection is drawn at half a texel per unit; the others at one.
    for (const char* name : {"/bg.jpg", "/fg.dds", "/water_stencil.dds", "/bg_mountains.dds", "/bg_forest.dds"}) {
        if (path.ends_with(name)) {
            return 1.0;
        }
    }
    return path.ends_with("/water_reflection.jpg") ? 0.5 : 0.0;
}

std::vector<AssetFile> Catalogue()
{
    std::vector<AssetFile> files;
    AddPictures(files);
    AddSounds(files);
    AddModels(files);
    return files;
}

} // namespace assetgen
