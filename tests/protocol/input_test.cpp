/*
 * Checks the decision whether a window message ends the run. The decision depends on the message
 * and on a small state: whether the device is ready, whether the window is active, and the last
 * mouse position. Each test starts from a ready, active state and changes one thing, so a failure
 * points to a single rule. Keys, clicks and larger mouse moves end the run by themselves, while a
 * lost activation makes otherwise harmless messages end it too.
 */
#include "protocol/input.h"

#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

// The default position equals the one in the click and release messages of the tests, so the
// distance moved is 0 and cannot be what ends the run.
InputTestState Running(int mouseX = 100, int mouseY = 100)
{
    InputTestState state;
    state.deviceReady = true;
    state.windowActive = true;
    state.mouseX = mouseX;
    state.mouseY = mouseY;
    return state;
}

struct MessageCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool ends;
};

TEST(InputTest, WhichMessagesEndTheRun)
{
    // Any WM_KEYDOWN ends the run, even with key code 0, but the system key and all releases do
    // not. Of the buttons, only left and right count.
    const MessageCase cases[] = {
        {"key press", WM_KEYDOWN, 'A', 0, true},
        {"escape", WM_KEYDOWN, VK_ESCAPE, 0, true},
        {"function key", WM_KEYDOWN, VK_F1, 0, true},
        {"key without a code", WM_KEYDOWN, 0, 0, true},
        {"key release", WM_KEYUP, 'A', 0, false},
        {"system key", WM_SYSKEYDOWN, VK_MENU, 0, false},
        {"left click", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100), true},
        {"right click", WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100), true},
        {"middle click", WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(100, 100), false},
        {"left release", WM_LBUTTONUP, 0, MAKELPARAM(100, 100), false},
        {"wheel", WM_MOUSEWHEEL, 0, MAKELPARAM(100, 100), false},
        {"paint", WM_PAINT, 0, 0, false},
        {"activation", WM_ACTIVATEAPP, TRUE, 0, false},
    };
    for (const MessageCase& c : cases) {
        EXPECT_EQ(InputEndsRun(Running(), c.message, c.wParam, c.lParam), c.ends) << c.name;
    }
}

TEST(InputTest, MouseMovesBeyondFivePixelsInOneAxisEndTheRun)
{
    struct MoveCase {
        int x;
        int y;
        bool ends;
    };
    // Five pixels are still tolerated and six are not, on each axis separately: (105, 105) is
    // about 7 pixels away in a straight line, yet the run goes on.
    const MoveCase cases[] = {
        {106, 100, true},  {94, 100, true},  {100, 106, true}, {100, 94, true},
        {105, 105, false}, {95, 95, false},  {105, 95, false}, {100, 100, false},
        {106, 106, true},  {300, 100, true}, {101, 99, false},
    };
    for (const MoveCase& c : cases) {
        EXPECT_EQ(InputEndsRun(Running(100, 100), WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y)), c.ends)
            << "from (100, 100) to (" << c.x << ", " << c.y << ")";
    }
}

TEST(InputTest, MouseCoordinatesAreReadAsUnsignedHalves)
{
    // An X server can report a position left of or above the window; the
    // base handler records it as the unsigned 16-bit value, so a jitter of a
    // pixel around such a position must not count as a 65535-pixel jump.
    const InputTestState state = Running(65535, 65534);
    // The halves read as 65535 and 65533, so the differences from the state are 0 and 1.
    EXPECT_FALSE(InputEndsRun(state, WM_MOUSEMOVE, 0, MAKELPARAM(-1, -3)));
    // Read as signed, -1 would be only 3 pixels from 2 and the run would go on; as 65535 it is far
    // beyond the limit.
    EXPECT_TRUE(InputEndsRun(Running(2, 2), WM_MOUSEMOVE, 0, MAKELPARAM(-1, -1)));
}

TEST(InputTest, LosingActivationEndsTheRunOnAnyMessage)
{
    InputTestState away = Running();
    away.windowActive = false;
    // The mouse move goes to the recorded position, so only the lost activation can end the run
    // here.
    for (UINT message : {WM_PAINT, WM_KEYUP, WM_MOUSEMOVE, WM_NULL, WM_MBUTTONDOWN}) {
        EXPECT_TRUE(InputEndsRun(away, message, 0, MAKELPARAM(100, 100))) << "message " << message;
    }
    // Before the device exists the window is not yet ours to lose.
    InputTestState starting = away;
    starting.deviceReady = false;
    EXPECT_FALSE(InputEndsRun(starting, WM_PAINT, 0, 0));
    // A missing device suspends only the activation rule; a key press still ends the run.
    EXPECT_TRUE(InputEndsRun(starting, WM_KEYDOWN, 'A', 0));
}

} // namespace
