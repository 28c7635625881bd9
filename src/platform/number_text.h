// Numbers read from text that comes from outside (the command line, model
// descriptions): always with std::from_chars, so the process's locale never
// changes what a text means, and never NaN or an infinity.
#pragma once

#include <cstdint>
#include <string_view>

// The whole text as a finite decimal number ("12", "-0.5", "1e3"). False
// for an empty text, white space, a '+', anything after the number, NaN, an
// infinity and a value beyond double's range.
bool ParseFiniteNumber(std::string_view text, double& value);

// The whole text as an unsigned whole number in `base` (10 or 16; no prefix,
// no sign). False for anything else and for a value beyond 64 bits.
bool ParseWholeNumber(std::string_view text, int base, std::uint64_t& value);

// A number at the start of a text as atof reads it: leading white space and
// one sign passed over, the longest decimal number taken, 0 when there is
// none; a value too small for a float reads as 0. False (value untouched)
// for NaN, an infinity or a value beyond float's range, which no caller can
// use.
bool ReadLeadingFloat(const char* text, float& value);
