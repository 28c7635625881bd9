// Windows of the platform layer: an HWND is a PlatformWindow, a top-level
// or child window backed by an SDL window. The graphics layer renders into
// `sdl`; the window procedure side (messages, properties, classes) is built
// on top of this record.
#pragma once

#include "platform/win_types.h"

struct SDL_Window;

struct PlatformWindow {
    SDL_Window* sdl = nullptr;
};

inline SDL_Window* SdlWindowOf(HWND window) { return window != nullptr ? window->sdl : nullptr; }
