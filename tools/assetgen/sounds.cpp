#include "catalogue.h"

namespace assetgen {

void AddSounds(std::vector<AssetFile>&) {}

} // namespace assetgen
