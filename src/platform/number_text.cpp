#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

bool ParseFiniteNumber(std::string_view text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (error != std::errc() || end != last || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseWholeNumber(std::string_view text, int base, std::uint64_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed, base);
    if (text.empty() || error != std::errc() || end != last) {
        return false;
    }
    value = parsed;
    return true;
}

namespace {

// Whether the decimal number text (digits, an optional point and
// exponent, as from_chars matched it) lies below 1 in magnitude: the place
// of its first non-zero digit against the point, moved by the exponent.
bool BelowOne(const char* first, const char* last)
{
    long long place = 0;  // digits before the point, from the first non-zero one
    bool seenNonZero = false;
    bool afterPoint = false;
    const char* p = first;
    for (; p != last && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (!seenNonZero && *p == '0') {
            if (afterPoint) {
                --place;
            }
        } else if (!seenNonZero) {
            seenNonZero = true;
            if (!afterPoint) {
                ++place;
            }
        } else if (!afterPoint) {
            ++place;
        }
    }
    if (!seenNonZero) {
        return true;
    }
    long long exponent = 0;
    if (p != last) {
        ++p;
        bool negative = false;
        if (p != last && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        for (; p != last && exponent < 100000; ++p) {
            exponent = exponent * 10 + (*p - '0');
        }
        exponent = negative ? -exponent : exponent;
    }
    return place + exponent <= 0;
}

} // namespace

bool ReadLeadingFloat(const char* text, float& value)
{
    const char* p = text != nullptr ? text : "";
    // atof's white space: the C locale's isspace set, fixed here.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // A second sign ("--1", "+-1") makes no number for atof either.
    if (*p == '+' || *p == '-') {
        value = 0.0f;
        return true;
    }
    const char* last = p + std::strlen(p);
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(p, last, parsed, std::chars_format::general);
    if (error == std::errc::invalid_argument || end == p) {
        value = 0.0f;
        return true;
    }
    if (error == std::errc::result_out_of_range && BelowOne(p, end)) {
        // Too small for any float: the zero that atof gives, with its sign.
        value = negative ? -0.0f : 0.0f;
        return true;
    }
    if (error == std::errc::result_out_of_range || !std::isfinite(parsed) ||
        std::fabs(parsed) > static_cast<double>(std::numeric_limits<float>::max())) {
        return false;
    }
    value = static_cast<float>(negative ? -parsed : parsed);
    return true;
}
