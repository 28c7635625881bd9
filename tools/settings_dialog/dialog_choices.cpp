/*
 * Builds the lists a settings dialog offers for screen size and colour depth, and the command line
 * that previews the chosen settings. Sizes and depths outside the built-in depth list are filtered
 * through IsUsableDisplayMode, so a current value that fails it is not offered. The functions keep
 * no state between calls and work only from their arguments and the constant size table.
 */
#include "dialog_choices.h"

#include "settings/settings_model.h"

#include <algorithm>

namespace {

// Sizes a screen of the last thirty years may show; the back buffer takes
// the screen's shape from the height, so the list need not match it.
constexpr std::pair<int, int> kCommonSizes[] = {
    {640, 480},   {800, 600},   {1024, 768},  {1280, 720},  {1280, 1024},
    {1366, 768},  {1600, 900},  {1920, 1080}, {2560, 1440}, {3840, 2160},
};

std::string SizeLabel(int width, int height) { return std::to_string(width) + " \u00d7 " + std::to_string(height); }

}  // namespace

std::vector<OfferedSize> OfferedSizes(const std::vector<std::pair<int, int>>& monitorSizes, int currentWidth,
                                      int currentHeight)
{
    std::vector<OfferedSize> sizes;
    // Merges one size into the list, dropping unusable ones and keeping each width and height pair
    // once.
    auto add = [&sizes](int width, int height, bool monitor) {
        if (width <= 0 || height <= 0 || !IsUsableDisplayMode(width, height, 32)) {
            return;
        }
        for (OfferedSize& size : sizes) {
            if (size.width == width && size.height == height) {
                // The parenthesis shows that the label is already marked. If 1920 by 1080 comes
                // from the common list and the monitor then reports it twice, the suffix is added
                // only the first time.
                if (monitor && size.label.find('(') == std::string::npos) {
                    size.label += " (this monitor)";
                }
                return;
            }
        }
        sizes.push_back({width, height, SizeLabel(width, height) + (monitor ? " (this monitor)" : "")});
    };
    for (const auto& [width, height] : kCommonSizes) {
        add(width, height, false);
    }
    for (const auto& [width, height] : monitorSizes) {
        add(width, height, true);
    }
    add(currentWidth, currentHeight, false);
    std::sort(sizes.begin(), sizes.end(), [](const OfferedSize& a, const OfferedSize& b) {
        // Equal areas fall back to width: 1200 by 1200 and 1600 by 900 both give 1440000, so the
        // narrower comes first.
        const long long areaA = static_cast<long long>(a.width) * a.height;
        const long long areaB = static_cast<long long>(b.width) * b.height;
        return areaA != areaB ? areaA < areaB : a.width < b.width;
    });
    // Inserted directly because add refuses zero sizes; a current size of 0 by 0 is therefore
    // covered by this entry alone.
    sizes.insert(sizes.begin(), OfferedSize{0, 0, "The screen's own size"});
    return sizes;
}

std::vector<int> OfferedDepths(int currentDepth)
{
    std::vector<int> depths = {32, 16};
    if (currentDepth != 32 && currentDepth != 16 && IsUsableDisplayMode(800, 600, currentDepth)) {
        depths.push_back(currentDepth);
    }
    return depths;
}

std::vector<std::string> PreviewCommand(const std::string& velmoraPath, const SaverSettings& choices,
                                        bool hasRunOptions)
{
    if (!hasRunOptions) {
        return {velmoraPath, "/s"};
    }
    // Any nonzero value gives "--music", zero gives "--no-music", so both states are passed
    // explicitly.
    auto flag = [](int on, const char* name) { return std::string(on != 0 ? "--" : "--no-") + name; };
    return {velmoraPath,
            "--window",
            "--scene",
            std::to_string(choices.sceneIndex),
            flag(choices.musicEnabled, "music"),
            flag(choices.soundEnabled, "sound"),
            flag(choices.owlEnabled, "owl"),
            flag(choices.batEnabled, "bat")};
}
