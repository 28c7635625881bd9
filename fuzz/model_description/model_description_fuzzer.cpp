// .ani descriptions from arbitrary bytes: each must end in a status, and a
// size it hands on must be one a fit can use.
#include "scene/model_description.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ModelDescription description;
    if (!ParseModelDescription(data, size, description)) {
        if (!description.files.empty() || description.width || description.height || description.depth) {
            __builtin_trap();  // a refused description must describe nothing
        }
        return 0;
    }
    for (const auto* fit : {&description.width, &description.height, &description.depth}) {
        if (fit->has_value() && !std::isfinite(**fit)) {
            __builtin_trap();
        }
    }
    return 0;
}
