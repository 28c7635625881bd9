#include "catalogue.h"

namespace assetgen {

void AddModels(std::vector<AssetFile>&) {}

} // namespace assetgen
