#include "protocol/input.h"

#include "platform/window.h"

#include <cstdlib>

bool InputEndsRun(const InputTestState& state, UINT message, WPARAM /*wParam*/, LPARAM lParam)
{
    // Another window took over (or ours was minimised): whatever the message,
    // the run is over once there is a device to give up.
    if (state.deviceReady && !state.windowActive) {
        return true;
    }
    switch (message) {
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        return true;
    case WM_MOUSEMOVE: {
        // Positions are unsigned 16-bit halves of lParam, as recorded by the
        // base handler, so both sides are compared in the same form.
        const int x = LOWORD(static_cast<std::uintptr_t>(lParam));
        const int y = HIWORD(static_cast<std::uintptr_t>(lParam));
        const double dx = std::abs(state.mouseX - x) * state.backBufferScale;
        const double dy = std::abs(state.mouseY - y) * state.backBufferScale;
        return dx > kMouseMoveTolerance || dy > kMouseMoveTolerance;
    }
    default:
        return false;
    }
}
