// How many frames a second a run draws. Without a GPU every frame is drawn
// by the processor, so a software renderer gets a lower rate unless the
// user chose one (--fps-limit N, or the fps_limit setting).
#pragma once

#include <string>
#include <string_view>

// No choice was made: the renderer decides.
constexpr int kFrameRateUnset = -1;
// Smooth to the eye and within one core for llvmpipe at 1024 x 768.
constexpr int kSoftwareFrameRate = 30;
// The highest limit accepted; 0 means no limit (the display's refresh paces).
constexpr int kMaxFrameRateLimit = 1000;

// GL_RENDERER names a software rasteriser (llvmpipe, softpipe, swrast).
bool IsSoftwareRenderer(std::string_view glRenderer);

// The limit for a run: `requested` when it is 0 or more, else
// kSoftwareFrameRate on a software renderer and 0 (none) on any other.
int ChooseFrameRateLimit(int requested, std::string_view glRenderer);

// Reads a whole number from 0 to kMaxFrameRateLimit; false for anything else.
bool ParseFrameRateLimit(std::string_view text, int* framesPerSecond);

// A hack's -delay (microseconds between frames) as a frame-rate limit: 0
// for no pause (no limit), else a million over the delay rounded, at least
// 1 and at most kMaxFrameRateLimit. False for anything but a whole number
// of microseconds from 0 to 100 seconds.
bool FrameRateLimitOfDelay(std::string_view text, int* framesPerSecond);

// The --fps-limit of this process, set once by the front end.
void SetRequestedFrameRateLimit(int framesPerSecond);
int RequestedFrameRateLimit();
