// The .ani model description: a small XML text that lists model files to
// load into one model and the size to fit it to. Read apart from the scene
// so that its reading can be tested and fuzzed on bytes alone.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct ModelDescription {
    // The "value" of each "animation" element that has one, in document order.
    std::vector<std::string> files;
    // The first "width", "height" and "depth" elements' sizes; none when the
    // element is absent or its number is one no fit can use (NaN, infinite).
    std::optional<float> width;
    std::optional<float> height;
    std::optional<float> depth;
};

// False when the bytes are not well-formed XML (or fail the checked XML
// reading); a document whose first node is not an element describes nothing.
bool ParseModelDescription(const BYTE* data, std::size_t size, ModelDescription& description);
