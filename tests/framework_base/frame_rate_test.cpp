// The frame rate a run keeps to: the user's choice, else the renderer's.
#include "framework/frame_rate.h"

#include <gtest/gtest.h>

namespace {

// Checks the choice of a frame rate limit and the two text forms it can be given in.
// ChooseFrameRateLimit takes an explicit request, 0 included, before it looks at the renderer's
// name. ParseFrameRateLimit reads a limit directly, while FrameRateLimitOfDelay derives one from a
// delay. Both parsers report success and write their output only for accepted text.
TEST(FrameRate, SoftwareRenderersGetALowerDefaultAndAChoiceWins)
{
    struct Case {
        const char* renderer;
        int requested;
        int expected;
    };
    // Software renderers are found anywhere in the name and in either case. The Radeon row also
    // contains "LLVM", so matching that word alone would slow down real hardware.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", kFrameRateUnset, kSoftwareFrameRate},
        {"softpipe", kFrameRateUnset, kSoftwareFrameRate},
        {"Mesa DRI swrast", kFrameRateUnset, kSoftwareFrameRate},
        {"LLVMPIPE", kFrameRateUnset, kSoftwareFrameRate},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", kFrameRateUnset, 0},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", kFrameRateUnset, 0},
        {"", kFrameRateUnset, 0},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 60, 60},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 0, 0},
        {"AMD Radeon RX 6600", 20, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseFrameRateLimit(c.requested, c.renderer), c.expected)
            << "renderer \"" << c.renderer << "\", asked for " << c.requested;
    }
}

TEST(FrameRate, LimitsAreWholeNumbersUpToTheMaximum)
{
    struct Case {
        const char* text;
        bool valid;
        int value;
    };
    const Case cases[] = {
        {"30", true, 30},   {"0", true, 0},    {"1000", true, 1000}, {"1001", false, 0}, {"-1", false, 0},
        {"", false, 0},     {"30fps", false, 0}, {" 30", false, 0},  {"2.5", false, 0},  {"99999999999", false, 0},
    };
    for (const Case& c : cases) {
        // A value that no accepted text gives, so a parser that writes before it refuses is
        // caught.
        int value = -7;
        EXPECT_EQ(ParseFrameRateLimit(c.text, &value), c.valid) << "\"" << c.text << "\"";
        EXPECT_EQ(value, c.valid ? c.value : -7) << "\"" << c.text << "\": a refused text changes nothing";
    }
}

TEST(FrameRate, AHacksDelayBecomesALimit)
{
    struct Case {
        const char* text;
        bool valid;
        int value;
    };
    // Accepted rows follow 1,000,000 / delay, kept within 1 to 1000: 50000 gives 20, 33333 gives
    // 30, 999 would give 1001 and is cut to 1000, and 2000000 would give 0.5 and is raised to 1. A
    // delay of 0 stays 0 and does not divide.
    const Case cases[] = {
        {"50000", true, 20},      {"20000", true, 50},     {"10000", true, 100},  {"33333", true, 30},
        {"0", true, 0},           {"1", true, 1000},       {"999", true, 1000},   {"2000000", true, 1},
        {"100000000", true, 1},   {"100000001", false, 0}, {"-5", false, 0},      {"", false, 0},
        {"20ms", false, 0},       {"1e4", false, 0},       {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        int value = -7;
        EXPECT_EQ(FrameRateLimitOfDelay(c.text, &value), c.valid) << "\"" << c.text << "\"";
        EXPECT_EQ(value, c.valid ? c.value : -7) << "\"" << c.text << "\"";
    }
}

} // namespace
