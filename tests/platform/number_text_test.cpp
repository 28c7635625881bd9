// Numbers from outside text: whole-text numbers for the command line, atof's
// leading-number reading for model descriptions; neither follows the locale.
#include "platform/number_text.h"

#include "support/comma_locale.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

// For refused texts the value field is only a filler; the check then expects the variable to be
// unchanged.
struct FiniteCase {
    const char* text;
    bool accepted;
    double value;
};

// The whole text has to be the number: blanks, a leading plus, a comma, a hex prefix or trailing
// letters refuse it. So do the spellings of nan and infinity, and 1e400, which is beyond the range
// of a double.
const FiniteCase kFiniteCases[] = {
    {"0", true, 0.0},
    {"12", true, 12.0},
    {"-0.5", true, -0.5},
    {"1e3", true, 1000.0},
    {"120000.25", true, 120000.25},
    {"", false, 0},
    {" 1", false, 0},
    {"1 ", false, 0},
    {"+1", false, 0},
    {"1,5", false, 0},
    {"0x10", false, 0},
    {"12abc", false, 0},
    {"nan", false, 0},
    {"-nan", false, 0},
    {"NAN", false, 0},
    {"inf", false, 0},
    {"-infinity", false, 0},
    {"1e400", false, 0},
};

// Kept apart from its test so that the same table can run again under another locale.
void ExpectFiniteCases()
{
    for (const FiniteCase& c : kFiniteCases) {
        // No case has -7 as its result, so finding it afterwards proves that nothing was written.
        double value = -7.0;
        EXPECT_EQ(ParseFiniteNumber(c.text, value), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(value, c.accepted ? c.value : -7.0) << '"' << c.text << "\": refused text leaves the value";
    }
}

TEST(NumberText, WholeTextIsAFiniteDecimalNumber) { ExpectFiniteCases(); }

TEST(NumberText, WholeNumbersInBothBases)
{
    // The largest 64-bit number, 18446744073709551615, is accepted and the next one refused
    // instead of wrapping to 0. Hex digits may have either case, but a 0x prefix is refused even
    // in base 16.
    struct Case {
        const char* text;
        int base;
        bool accepted;
        std::uint64_t value;
    } cases[] = {
        {"0", 10, true, 0},
        {"640", 10, true, 640},
        {"18446744073709551615", 10, true, std::numeric_limits<std::uint64_t>::max()},
        {"1c00007", 16, true, 0x1c00007},
        {"1C00007", 16, true, 0x1c00007},
        {"18446744073709551616", 10, false, 0},
        {"", 10, false, 0},
        {"-1", 10, false, 0},
        {"+1", 10, false, 0},
        {" 1", 10, false, 0},
        {"1.0", 10, false, 0},
        {"0x1c", 16, false, 0},
        {"12f", 10, false, 0},
    };
    for (const auto& c : cases) {
        // None of the accepted values is 7, so a refused text that still wrote its result would
        // show.
        std::uint64_t value = 7;
        EXPECT_EQ(ParseWholeNumber(c.text, c.base, value), c.accepted) << '"' << c.text << "\" base " << c.base;
        EXPECT_EQ(value, c.accepted ? c.value : 7u) << '"' << c.text << '"';
    }
}

struct LeadingCase {
    const char* text;
    bool usable;
    float value;
};

// Here only the start of the text has to be a number: "1.5m" gives 1.5, and text without a number,
// such as "wide" or "--1", gives a usable 0. Unusable are nan, infinity and numbers too large for
// a float, such as 1e39, even though a double could hold that one.
const LeadingCase kLeadingCases[] = {
    {"2", true, 2.0f},
    {"0.5", true, 0.5f},
    {"  +0.25", true, 0.25f},
    {"\t-3", true, -3.0f},
    {"1.5m", true, 1.5f},
    {"2e-1", true, 0.2f},
    {"", true, 0.0f},
    {"wide", true, 0.0f},
    {"--1", true, 0.0f},
    {"+-1", true, 0.0f},
    {".", true, 0.0f},
    {"nan", false, 0},
    {"-inf", false, 0},
    {"infinity", false, 0},
    {"1e39", false, 0},
    {"-1e300", false, 0},
    {"1e400", false, 0},
    // Too small for a float, and for a double: a tiny value, read as 0.
    {"1e-400", true, 0.0f},
    {"-2.5e-400m", true, 0.0f},
    {"0.000001e-399", true, 0.0f},
    {"100000e-400", true, 0.0f},
    {"1e-50", true, 0.0f},
};

void ExpectLeadingCases()
{
    for (const LeadingCase& c : kLeadingCases) {
        float value = -7.0f;
        EXPECT_EQ(ReadLeadingFloat(c.text, value), c.usable) << '"' << c.text << '"';
        // The tolerant comparison is for values such as 0.2, which have no exact binary form.
        EXPECT_FLOAT_EQ(value, c.usable ? c.value : -7.0f) << '"' << c.text << '"';
    }
}

TEST(NumberText, LeadingNumberAsAtofReadsItWithoutNanOrInfinity)
{
    ExpectLeadingCases();
    float value = -7.0f;
    // A null pointer counts as empty text: it is usable and overwrites the -7 with 0.
    EXPECT_TRUE(ReadLeadingFloat(nullptr, value));
    EXPECT_EQ(value, 0.0f);
}

TEST(NumberText, CommaDecimalLocaleChangesNothing)
{
    // The locale has to be in force before the tables run again, and the two asserts that follow
    // make sure it really is; without them the repeat could pass while proving nothing.
    test_locale::CommaDecimalLocale locale(test_files::TempDir());
    ASSERT_TRUE(locale.active()) << "the comma-decimal locale could not be built with localedef";
    // The C library's own reading now stops at the point...
    ASSERT_EQ(std::atof("0.5"), 0.0);
    // ...ours does not.
    ExpectFiniteCases();
    ExpectLeadingCases();
}

} // namespace
