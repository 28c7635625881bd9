// What the settings dialog offers and starts, apart from GTK so that it can
// be tested without a display: the display sizes and depths of its lists,
// and the command line of its Preview button.
#pragma once

#include "settings/settings.h"

#include <string>
#include <utility>
#include <vector>

struct OfferedSize {
    int width = 0;  // 0 x 0: the screen's own size
    int height = 0;
    std::string label;
};

// The screen's own size first, then every size of the list of common sizes
// and of the monitors (marked as a monitor's), smallest first without
// repeats, and the file's current size when none of these is it. Sizes the
// program cannot use are left out.
std::vector<OfferedSize> OfferedSizes(const std::vector<std::pair<int, int>>& monitorSizes, int currentWidth,
                                      int currentHeight);

// 32 and 16 bits, and the file's current depth when it is another one the
// program can use.
std::vector<int> OfferedDepths(int currentDepth);

// `velmora --window` with the choices as options, so that the preview shows
// what is not saved yet; `velmora /s` (the saved choices) for a velmora
// without those options.
std::vector<std::string> PreviewCommand(const std::string& velmoraPath, const SaverSettings& choices,
                                        bool hasRunOptions);
