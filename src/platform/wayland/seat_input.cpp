// The seat's keyboard and pointer as window messages of the hosted window:
// a key press as WM_KEYDOWN, a button as its WM_*BUTTONDOWN, pointer motion
// as WM_MOUSEMOVE, so that the run ends on input as a full-screen one does.
#include "platform/wayland/layer_state.h"

#include "platform/window_system.h"

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cmath>

namespace {

// The seat is bound at no more than this version, and its keyboard and pointer inherit it. That
// decides which events can arrive, so raising it means filling further listener slots below.
constexpr std::uint32_t kSeatVersion = 5;
// The compositor tells a client nothing of the pointer until it enters one
// of its surfaces; positions are given relative to where it first entered,
// around the middle of lParam's 16-bit halves, so that a move either way
// stays a small difference.
constexpr double kPointerOrigin = 16384.0;

// Queues the message instead of calling the window procedure, so a Wayland listener does not run
// window code in the middle of dispatching. Input that comes while there is no hosted window is
// dropped.
void Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = HostedWindow();
    if (window != nullptr) {
        window_system::Enqueue(window, message, wParam, lParam);
    }
}

// Windows' key codes for the keys a run may care about; every other key is
// still a key press.
WPARAM VirtualKey(std::uint32_t code)
{
    // The kernel's codes for 1 to 9 are consecutive, so an offset is enough: KEY_3 is 4, KEY_1 is
    // 2, and '1' + 2 gives '3'. KEY_0 follows KEY_9 there and would come out as the character
    // after '9', hence its own case.
    if (code >= KEY_1 && code <= KEY_9) {
        return '1' + (code - KEY_1);
    }
    switch (code) {
    case KEY_0: return '0';
    case KEY_ESC: return VK_ESCAPE;
    case KEY_SPACE: return VK_SPACE;
    case KEY_ENTER: return VK_RETURN;
    case KEY_TAB: return VK_TAB;
    case KEY_BACKSPACE: return VK_BACK;
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT: return VK_SHIFT;
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL: return VK_CONTROL;
    case KEY_LEFTALT:
    case KEY_RIGHTALT: return VK_MENU;
    case KEY_LEFT: return VK_LEFT;
    case KEY_RIGHT: return VK_RIGHT;
    case KEY_UP: return VK_UP;
    case KEY_DOWN: return VK_DOWN;
    default: return VK_UNKNOWN;
    }
}

// ---- keyboard ----

void KeyboardKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t)
{
    // No keymap is needed to know that a key was pressed.
    close(fd);
}

// These handlers do nothing but must exist: libwayland aborts when an event arrives whose listener
// slot is null.
void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

void KeyboardKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t pressed)
{
    // The key is the kernel's code for a physical key, not a symbol, so the result does not depend
    // on the keyboard layout.
    const WPARAM vk = VirtualKey(key);
    // lParam carries the scan code in bits 16-23, as Windows packs it.
    const LPARAM lParam = static_cast<LPARAM>(1 | ((key & 0xFF) << 16));
    if (pressed == WL_KEYBOARD_KEY_STATE_PRESSED) {
        Post(WM_KEYDOWN, vk, lParam);
    } else {
        // Bits 30 and 31 mark a key that was down and is now being released. Escape has code 1, so
        // its press carries 0x00010001 and its release 0xC0010001.
        Post(WM_KEYUP, vk, lParam | static_cast<LPARAM>(0xC0000000u));
    }
}

void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                                KeyboardKey,    KeyboardModifiers, KeyboardRepeat};

// ---- pointer ----

LayerOutput* OutputOfSurface(LayerHost::State* state, wl_surface* surface)
{
    for (auto& o : state->outputs) {
        // Outputs without a surface are skipped explicitly; otherwise a null argument would match
        // the first of them.
        if (o->surface != nullptr && o->surface == surface) {
            return o.get();
        }
    }
    return nullptr;
}

// Turns a surface position into a layout position by adding the output's logical origin, so that
// crossing to another output is not seen as a jump. With the pointer first met at layout x 100, x
// 10 on an output placed at 1920 is 1930, reported as 16384 + 1930 - 100 = 18214.
void PostMotion(LayerHost::State* state, double x, double y)
{
    const double layoutX = x + (state->pointerOutput != nullptr ? state->pointerOutput->logicalX : 0);
    const double layoutY = y + (state->pointerOutput != nullptr ? state->pointerOutput->logicalY : 0);
    // Reached only when no enter has fixed the origin yet; this first motion is then reported at
    // the origin itself.
    if (!state->pointerSeen) {
        state->pointerSeen = true;
        state->pointerOriginX = layoutX;
        state->pointerOriginY = layoutY;
    }
    // The clamp keeps the value within the 16 bits MAKELPARAM keeps of each coordinate; a larger
    // or negative one would wrap round to the other side.
    const int px = static_cast<int>(std::lround(std::clamp(kPointerOrigin + layoutX - state->pointerOriginX, 0.0, 65535.0)));
    const int py = static_cast<int>(std::lround(std::clamp(kPointerOrigin + layoutY - state->pointerOriginY, 0.0, 65535.0)));
    // Stored before posting, because Enqueue stamps this position into the message and
    // PointerButton reads it later.
    window_system::System().cursor = POINT{px, py};
    Post(WM_MOUSEMOVE, 0, MAKELPARAM(px, py));
}

void PointerEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    auto* state = static_cast<LayerHost::State*>(data);
    state->pointerOutput = OutputOfSurface(state, surface);
    // No cursor over the picture.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    const double layoutX = wl_fixed_to_double(x) + (state->pointerOutput != nullptr ? state->pointerOutput->logicalX : 0);
    const double layoutY = wl_fixed_to_double(y) + (state->pointerOutput != nullptr ? state->pointerOutput->logicalY : 0);
    // Later enters leave the origin alone and post nothing; any distance covered in between shows
    // in the next motion.
    if (!state->pointerSeen) {
        // Entering is not a move: it only fixes where the pointer starts.
        state->pointerSeen = true;
        state->pointerOriginX = layoutX;
        state->pointerOriginY = layoutY;
    }
}

void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*)
{
    // pointerSeen and the origin are kept, so a pointer that comes back, on this output or
    // another, is still measured from where it was first met.
    static_cast<LayerHost::State*>(data)->pointerOutput = nullptr;
}

void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    PostMotion(static_cast<LayerHost::State*>(data), wl_fixed_to_double(x), wl_fixed_to_double(y));
}

void PointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t pressed)
{
    // Wayland's button event has no position, so the last one reported is used.
    const POINT at = window_system::System().cursor;
    const LPARAM where = MAKELPARAM(at.x, at.y);
    const bool down = pressed == WL_POINTER_BUTTON_STATE_PRESSED;
    switch (button) {
    case BTN_LEFT: Post(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0, where); break;
    case BTN_RIGHT: Post(down ? WM_RBUTTONDOWN : WM_RBUTTONUP, down ? MK_RBUTTON : 0, where); break;
    case BTN_MIDDLE: Post(down ? WM_MBUTTONDOWN : WM_MBUTTONUP, down ? MK_MBUTTON : 0, where); break;
    default: Post(down ? WM_XBUTTONDOWN : WM_XBUTTONUP, 0, where); break;
    }
}

void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

// The last slot belongs to an event newer than kSeatVersion, so it can stay null.
const wl_pointer_listener kPointerListener = {PointerEnter, PointerLeave,      PointerMotion,
                                              PointerButton, PointerAxis,      PointerFrame,
                                              PointerAxisSource, PointerAxisStop, PointerAxisDiscrete,
                                              nullptr};

// ---- seat ----

void SeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    // Sent after binding and again whenever a device class comes or goes. Comparing the bits with
    // the objects already held makes a repeated announcement harmless and takes up a keyboard
    // plugged in later.
    auto* state = static_cast<LayerHost::State*>(data);
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (keyboard && state->keyboard == nullptr) {
        state->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(state->keyboard, &kKeyboardListener, state);
    } else if (!keyboard && state->keyboard != nullptr) {
        wl_keyboard_release(state->keyboard);
        state->keyboard = nullptr;
    }
    if (pointer && state->pointer == nullptr) {
        state->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(state->pointer, &kPointerListener, state);
    } else if (!pointer && state->pointer != nullptr) {
        wl_pointer_release(state->pointer);
        state->pointer = nullptr;
        // A released pointer sends no leave, so the output has to be forgotten here.
        state->pointerOutput = nullptr;
    }
}

void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

} // namespace

void BindSeat(LayerHost::State* state, wl_registry* registry, std::uint32_t name, std::uint32_t version)
{
    state->seatName = name;
    // Binding a higher version than the compositor offers is a protocol error, hence the smaller
    // of the two: an offer of 8 binds 5, an offer of 3 binds 3.
    state->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
    wl_seat_add_listener(state->seat, &kSeatListener, state);
}

// Lets go of the devices before the seat they came from. Each pointer is nulled once released, so
// a second call finds nothing to do.
void ReleaseSeat(LayerHost::State* state)
{
    if (state->keyboard != nullptr) {
        wl_keyboard_release(state->keyboard);
        state->keyboard = nullptr;
    }
    if (state->pointer != nullptr) {
        wl_pointer_release(state->pointer);
        state->pointer = nullptr;
    }
    state->pointerOutput = nullptr;
    if (state->seat != nullptr) {
        wl_seat_release(state->seat);
        state->seat = nullptr;
    }
}
