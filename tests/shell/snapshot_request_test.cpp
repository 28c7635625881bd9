// The snapshot options as given on the command line: what is taken, what is
// refused, whatever the locale.
#include "shell/snapshot.h"

#include "support/comma_locale.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The option values as typed. A member left out is empty, which the parser takes as not given and
// replaces with the default.
struct Options {
    std::string scene, timeMs, frames, size, seed;
};

// Fixes the output name and passes the fields in the order the parser expects, so a test varies
// only the values.
bool Parse(const Options& o, SnapshotRequest& request, std::string& error)
{
    return ParseSnapshotRequest("out.png", o.scene, o.timeMs, o.frames, o.size, o.seed, &request, &error);
}

TEST(SnapshotRequest, ValuesTakenAsWritten)
{
    SnapshotRequest request;
    std::string error;
    ASSERT_TRUE(Parse({"3", "120000.5", "60", "1920x1080", "4294967295"}, request, error)) << error;
    EXPECT_EQ(request.scene, 3);
    // 120000.5 has an exact binary form, so comparing with == is fair; the same holds for 1500.75
    // further down.
    EXPECT_EQ(request.timeMs, 120000.5);
    EXPECT_EQ(request.frames, 60);
    EXPECT_EQ(request.width, 1920);
    EXPECT_EQ(request.height, 1080);
    EXPECT_EQ(request.seed, 4294967295u);

    // A second, untouched request, so values from the first parse cannot pass for defaults.
    SnapshotRequest defaults;
    ASSERT_TRUE(Parse({}, defaults, error)) << error;
    EXPECT_EQ(defaults.scene, 1);
    EXPECT_EQ(defaults.timeMs, 0.0);
    EXPECT_EQ(defaults.width, 1024);
}

TEST(SnapshotRequest, RefusedValuesNameTheirOption)
{
    // Each row has one bad value and leaves the rest empty, so the message can only concern that
    // option. The whole text must be a number: units, hex, spaces and a leading plus are refused,
    // as are nan and inf. Several rows sit just outside a limit: 15 and 8193 for a width,
    // 4294967296 for the time and the seed, 0 for the scene and the frames.
    struct Case {
        Options options;
        const char* option;
    } cases[] = {
        {{"nan", "", "", "", ""}, "--scene"},
        {{"inf", "", "", "", ""}, "--scene"},
        {{"0", "", "", "", ""}, "--scene"},
        {{"2.5", "", "", "", ""}, "--scene"},
        {{" 2", "", "", "", ""}, "--scene"},
        {{"", "nan", "", "", ""}, "--time-ms"},
        {{"", "-nan", "", "", ""}, "--time-ms"},
        {{"", "inf", "", "", ""}, "--time-ms"},
        {{"", "-1", "", "", ""}, "--time-ms"},
        {{"", "4294967296", "", "", ""}, "--time-ms"},
        {{"", "0x10", "", "", ""}, "--time-ms"},
        {{"", "12ms", "", "", ""}, "--time-ms"},
        {{"", "", "nan", "", ""}, "--frames"},
        {{"", "", "0", "", ""}, "--frames"},
        {{"", "", "1e9", "", ""}, "--frames"},
        {{"", "", "", "640", ""}, "--size"},
        {{"", "", "", "640x", ""}, "--size"},
        {{"", "", "", "x480", ""}, "--size"},
        {{"", "", "", "640x480x", ""}, "--size"},
        {{"", "", "", " 640x480", ""}, "--size"},
        {{"", "", "", "640x 480", ""}, "--size"},
        {{"", "", "", "+640x480", ""}, "--size"},
        {{"", "", "", "99999999999x480", ""}, "--size"},
        {{"", "", "", "8193x480", ""}, "--size"},
        {{"", "", "", "15x480", ""}, "--size"},
        {{"", "", "", "", "nan"}, "--seed"},
        {{"", "", "", "", "-inf"}, "--seed"},
        {{"", "", "", "", "-1"}, "--seed"},
        {{"", "", "", "", "4294967296"}, "--seed"},
        {{"", "", "", "", "1.5"}, "--seed"},
    };
    for (const auto& c : cases) {
        SnapshotRequest request;
        std::string error;
        const Options& o = c.options;
        EXPECT_FALSE(Parse(o, request, error))
            << "scene '" << o.scene << "' time '" << o.timeMs << "' frames '" << o.frames << "' size '" << o.size
            << "' seed '" << o.seed << "'";
        // Searching backwards from position 0 can match only at the very start, so the message has
        // to begin with the option's name.
        EXPECT_EQ(error.rfind(c.option, 0), 0u) << "message: " << error;
    }
}

TEST(SnapshotRequest, CommaDecimalLocaleReadsTheSameClock)
{
    // Under such a locale strtod stops at the point and would read 1500.75 as 1500, so the parser
    // must not follow the locale.
    test_locale::CommaDecimalLocale locale(test_files::TempDir());
    ASSERT_TRUE(locale.active()) << "the comma-decimal locale could not be built with localedef";
    SnapshotRequest request;
    std::string error;
    ASSERT_TRUE(Parse({"2", "1500.75", "", "", ""}, request, error)) << error;
    EXPECT_EQ(request.timeMs, 1500.75);
    // The comma form is refused even where the locale would accept it, so a command line means the
    // same everywhere.
    EXPECT_FALSE(Parse({"", "1500,75", "", "", ""}, request, error));
}

} // namespace
