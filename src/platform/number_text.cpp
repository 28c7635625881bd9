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
    if (error == std::errc::result_out_of_range || !std::isfinite(parsed) ||
        std::fabs(parsed) > static_cast<double>(std::numeric_limits<float>::max())) {
        return false;
    }
    value = static_cast<float>(negative ? -parsed : parsed);
    return true;
}
