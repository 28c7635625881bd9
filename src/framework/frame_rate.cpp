/*
 * Settles the frame-rate limit from user text, a process-wide request and the renderer's name. The
 * two parsers write their result only on success, so a caller's value survives bad input. A
 * request of 0 or more wins over the renderer; the negative unset value leaves the choice to it.
 */
#include "framework/frame_rate.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {
int gRequested = kFrameRateUnset;
} // namespace

bool IsSoftwareRenderer(std::string_view glRenderer)
{
    std::string lower(glRenderer);
    // The cast to unsigned char matters: tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
        if (lower.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int ChooseFrameRateLimit(int requested, std::string_view glRenderer)
{
    if (requested >= 0) {
        return std::min(requested, kMaxFrameRateLimit);
    }
    return IsSoftwareRenderer(glRenderer) ? kSoftwareFrameRate : 0;
}

bool ParseFrameRateLimit(std::string_view text, int* framesPerSecond)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Trailing characters, as in "30x", leave ptr short of end; a number too large for int sets
    // ec.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < 0 || value > kMaxFrameRateLimit) {
        return false;
    }
    *framesPerSecond = value;
    return true;
}

void SetRequestedFrameRateLimit(int framesPerSecond) { gRequested = framesPerSecond; }

int RequestedFrameRateLimit() { return gRequested; }

bool FrameRateLimitOfDelay(std::string_view text, int* framesPerSecond)
{
    constexpr long long kMaxDelay = 100LL * 1000 * 1000;
    long long delay = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, delay);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || delay < 0 || delay > kMaxDelay) {
        return false;
    }
    if (delay == 0) {
        *framesPerSecond = 0;
        return true;
    }
    // Adding half the delay rounds to nearest: 30000 gives 1015000 / 30000 = 33. A delay of
    // 3000000 gives 0, raised to 1.
    const long long rate = (1000000LL + delay / 2) / delay;
    *framesPerSecond = static_cast<int>(std::clamp<long long>(rate, 1, kMaxFrameRateLimit));
    return true;
}
