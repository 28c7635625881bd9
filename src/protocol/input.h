// The user-input test of a full-screen run: which window messages end the
// screensaver. Kept free of the application object so that it can be
// checked with synthetic messages.
#pragma once

#include "platform/win_types.h"

struct InputTestState {
    bool deviceReady = false;  // device, surfaces and viewport exist
    bool windowActive = false; // our window is the active one and not minimised
    int mouseX = 0;            // previous mouse position, client coordinates
    int mouseY = 0;
    // Back-buffer pixels per window pixel: the picture is scaled onto the
    // screen, and a move is judged in the picture's own pixels.
    double backBufferScale = 1.0;
};

// More than this many back-buffer pixels between two consecutive mouse
// positions, in x or in y, is a deliberate move; smaller jitter keeps the
// saver running.
constexpr int kMouseMoveTolerance = 5;

// True when the message, or the loss of activation once the device exists,
// ends the run: any key press, a left or right click, a mouse jump of more
// than kMouseMoveTolerance. Key releases, the middle button and system keys
// do not.
bool InputEndsRun(const InputTestState& state, UINT message, WPARAM wParam, LPARAM lParam);
