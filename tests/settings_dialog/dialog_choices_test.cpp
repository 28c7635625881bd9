/*
 * Checks what the settings dialog offers for screen size and colour depth, and the command line it
 * builds for a preview, by passing plain values to three functions and comparing whole results.
 * Size lists are first flattened to text, so one string comparison covers order, duplicates and
 * the mark on a monitor's own size.
 */
#include "dialog_choices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The trailing space after each size is part of the format, so an expected string needs one too. A
// size whose label contains "this monitor" gets an m, as in "1920x1080m ".
std::string Sizes(const std::vector<OfferedSize>& sizes)
{
    std::string out;
    for (const OfferedSize& size : sizes) {
        out += std::to_string(size.width) + "x" + std::to_string(size.height) +
               (size.label.find("this monitor") != std::string::npos ? "m" : "") + " ";
    }
    return out;
}

TEST(DialogChoices, SizesOfferTheScreenTheMonitorsAndTheFilesOwn)
{
    const std::string common =
        "640x480 800x600 1024x768 1280x720 1366x768 1280x1024 1600x900 1920x1080 2560x1440 3840x2160 ";
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> monitors;
        int width, height;
        std::string expected;
    };
    // Additions are placed by pixel count, not appended: 1000x700 has 700,000 pixels and so falls
    // between 800x600 (480,000) and 1024x768 (786,432). By width alone, 1366x768 could not stand
    // before 1280x1024.
    const Case cases[] = {
        {"no monitor", {}, 800, 600, "0x0 " + common},
        {"a common monitor", {{1920, 1080}}, 800, 600,
         "0x0 640x480 800x600 1024x768 1280x720 1366x768 1280x1024 1600x900 1920x1080m 2560x1440 3840x2160 "},
        {"an odd monitor and an odd file", {{3440, 1440}}, 1000, 700,
         "0x0 640x480 800x600 1000x700 1024x768 1280x720 1366x768 1280x1024 1600x900 1920x1080 2560x1440 "
         "3440x1440m 3840x2160 "},
        {"the screen's own size in the file", {}, 0, 0, "0x0 " + common},
        {"sizes that cannot be used are not offered", {{0, 0}, {9000, 9000}}, 8193, 600, "0x0 " + common},
    };
    for (const Case& c : cases) {
        const std::vector<OfferedSize> sizes = OfferedSizes(c.monitors, c.width, c.height);
        EXPECT_EQ(Sizes(sizes), c.expected) << c.name;
        EXPECT_EQ(sizes.front().label, "The screen's own size") << c.name;
    }
}

TEST(DialogChoices, DepthsAreThirtyTwoAndSixteenAndAUsableCurrentOne)
{
    EXPECT_EQ(OfferedDepths(32), (std::vector<int>{32, 16}));
    EXPECT_EQ(OfferedDepths(16), (std::vector<int>{32, 16}));
    // A usable depth outside the fixed pair is added at the end, while 13 is dropped. 32 and 16
    // are not listed twice.
    EXPECT_EQ(OfferedDepths(24), (std::vector<int>{32, 16, 24}));
    EXPECT_EQ(OfferedDepths(13), (std::vector<int>{32, 16}));
}

TEST(DialogChoices, PreviewPassesTheUnsavedChoicesAsOptions)
{
    SaverSettings choices;
    choices.sceneIndex = 3;
    choices.musicEnabled = 0;
    choices.owlEnabled = 7;  // any value but 0 is on
    choices.batEnabled = 0;
    // The sound choice is left at its default, which is why --sound is expected.
    EXPECT_EQ(PreviewCommand("/opt/v/velmora", choices, true),
              (std::vector<std::string>{"/opt/v/velmora", "--window", "--scene", "3", "--no-music", "--sound",
                                        "--owl", "--no-bat"}));
    // Scene 0 is still written out. Element 3 is the word after --scene.
    choices.sceneIndex = 0;
    EXPECT_EQ(PreviewCommand("/opt/v/velmora", choices, true)[3], "0");
    EXPECT_EQ(PreviewCommand("/opt/v/velmora", choices, false), (std::vector<std::string>{"/opt/v/velmora", "/s"}));
}

} // namespace
