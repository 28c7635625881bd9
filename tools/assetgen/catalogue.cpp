#include "catalogue.h"

namespace assetgen {

std::vector<AssetFile> Catalogue()
{
    std::vector<AssetFile> files;
    AddPictures(files);
    AddSounds(files);
    AddModels(files);
    return files;
}

} // namespace assetgen
