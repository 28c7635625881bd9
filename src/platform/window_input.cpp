// SDL's keyboard, mouse and window events as the messages Windows sends:
// virtual keys and their flags, packed positions, activation and closing.
#include "platform/window_system.h"

using namespace window_system;

namespace {

// Looks a key up in three passes: ranges of SDL keycodes, then scancodes for the keypad, then the
// remaining keycodes one by one. Keycodes follow the user's keyboard layout, so a letter gets the
// code of what the key stands for, not of where it sits. A key that no pass knows gives
// VK_UNKNOWN, so the caller always has a code to send.
WPARAM VirtualKeyOf(const SDL_Keysym& key)
{
    const SDL_Keycode code = key.sym;
    // SDL's letter keycodes are lower-case ASCII: SDLK_c is 2 past SDLK_a and gives 'A' + 2, which
    // is 'C'.
    if (code >= SDLK_a && code <= SDLK_z) {
        return static_cast<WPARAM>('A' + (code - SDLK_a));
    }
    if (code >= SDLK_0 && code <= SDLK_9) {
        return static_cast<WPARAM>('0' + (code - SDLK_0));
    }
    if (code >= SDLK_F1 && code <= SDLK_F12) {
        return VK_F1 + static_cast<WPARAM>(code - SDLK_F1);
    }
    // SDL's keycodes for F13 to F24 don't follow on from F12, so they need a range of their own,
    // while the virtual keys run on without a gap: F24 is 0x70 + 12 + 11 = 0x87, VK_F24.
    if (code >= SDLK_F13 && code <= SDLK_F24) {
        return VK_F1 + 12 + static_cast<WPARAM>(code - SDLK_F13);
    }
    // The keypad is told apart by scancode, and Num Lock is not consulted. SDL numbers keypad 1 to
    // 9 in a row with 0 after 9, so 0 can't join the range and has its own case below.
    const SDL_Scancode scan = key.scancode;
    if (scan >= SDL_SCANCODE_KP_1 && scan <= SDL_SCANCODE_KP_9) {
        return VK_NUMPAD0 + 1 + static_cast<WPARAM>(scan - SDL_SCANCODE_KP_1);
    }
    switch (scan) {
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    default: break;
    }
    switch (code) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return VK_UNKNOWN;
    }
}

// Tells apart keys that share a virtual key. Both Enter keys arrive as VK_RETURN and both Ctrl
// keys as VK_CONTROL; the flag TranslateKey sets from this result marks the keypad Enter and the
// right-hand Ctrl.
bool IsExtendedKey(SDL_Scancode scan)
{
    switch (scan) {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
        return true;
    default:
        return false;
    }
}

// Builds the low word of a mouse message's wParam. The buttons come from the caller's SDL mask,
// but Shift and Ctrl are read from SDL at the moment of the call, not from the event. Left button
// with Ctrl held gives 0x0001 | 0x0008 = 0x0009.
WPARAM MouseKeyState(Uint32 buttons)
{
    WPARAM state = 0;
    if ((buttons & SDL_BUTTON_LMASK) != 0) {
        state |= MK_LBUTTON;
    }
    if ((buttons & SDL_BUTTON_RMASK) != 0) {
        state |= MK_RBUTTON;
    }
    if ((buttons & SDL_BUTTON_MMASK) != 0) {
        state |= MK_MBUTTON;
    }
    const SDL_Keymod mods = SDL_GetModState();
    if ((mods & KMOD_SHIFT) != 0) {
        state |= MK_SHIFT;
    }
    if ((mods & KMOD_CTRL) != 0) {
        state |= MK_CONTROL;
    }
    return state;
}

// Keeps the last known screen position, which wheel messages use later. A window without an SDL
// window counts as sitting at (0, 0), so its client position is stored unchanged. The window must
// not be null.
void TrackCursor(HWND window, int clientX, int clientY)
{
    int wx = 0;
    int wy = 0;
    if (window->sdl != nullptr) {
        SDL_GetWindowPosition(window->sdl, &wx, &wy);
    }
    System().cursor = POINT{wx + clientX, wy + clientY};
}

void TranslateKey(const SDL_KeyboardEvent& key)
{
    HWND window = WindowOfSdlId(key.windowID);
    // A key event that names none of our windows goes to the active window, provided that one is
    // still live; with neither, the key is dropped.
    if (window == nullptr) {
        window = Live(System().active) != nullptr ? System().active : nullptr;
    }
    if (window == nullptr) {
        return;
    }
    const bool down = key.type == SDL_KEYDOWN;
    const WPARAM vk = VirtualKeyOf(key.keysym);
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // Windows reports keys pressed with Alt held, and F10, as system keys.
    const bool system = alt || vk == VK_F10;
    UINT message = 0;
    if (down) {
        message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    } else {
        message = system ? WM_SYSKEYUP : WM_KEYUP;
    }
    // Packs lParam as Windows does: repeat count in bits 0-15, scan code in 16-23, extended key in
    // 24, Alt in 29, previous state in 30, release in 31. The count stays 1, as each SDL repeat
    // becomes a message of its own. The scan code is SDL's number: A is 4, so its first press
    // gives 0x00040001 and its release 0xC0040001.
    std::uint32_t bits = 1u; // repeat count
    bits |= (static_cast<std::uint32_t>(key.keysym.scancode) & 0xFFu) << 16;
    if (IsExtendedKey(key.keysym.scancode)) {
        bits |= 1u << 24;
    }
    if (alt) {
        bits |= 1u << 29;
    }
    if (!down || key.repeat != 0) {
        bits |= 1u << 30; // the key was down before this message
    }
    if (!down) {
        bits |= 1u << 31;
    }
    Enqueue(window, message, vk, static_cast<LPARAM>(bits));
}

void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    HWND window = WindowOfSdlId(event.windowID);
    WindowDetail* d = Live(window);
    if (d == nullptr) {
        return;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        // Only marks the window; no message is queued here, so several exposures in a row collapse
        // into one flag.
        d->needsPaint = true;
        break;
    case SDL_WINDOWEVENT_MOVED:
        // The stored position changes before the message is queued, so it is already current when
        // a handler runs. Each coordinate takes 16 bits, x in the low word: (100, 50) packs to
        // 0x00320064, and a negative one must be read back as a signed short.
        d->x = event.data1;
        d->y = event.data2;
        Enqueue(window, WM_MOVE, 0, MAKELPARAM(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        d->width = event.data1;
        d->height = event.data2;
        d->needsPaint = true;
        Enqueue(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // The stored width and height are left alone, because the restore case below reports them
        // again.
        Enqueue(window, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        d->needsPaint = true;
        Enqueue(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(d->width, d->height));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SetActive(window, false);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // When focus moves between two of our windows, the gain may be handled before the loss.
        // Without this test the late loss would deactivate the window that has just become active.
        if (System().active == window) {
            SetActive(nullptr, false);
        }
        break;
    // Closing is only requested: the window procedure decides, and DefWindowProcA destroys the
    // window.
    case SDL_WINDOWEVENT_CLOSE:
        Enqueue(window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

} // namespace

namespace window_system {

// Entry point for one SDL event, which becomes zero or more messages. Mouse events for windows
// that aren't ours are dropped, and event types without a case are ignored.
void TranslateSdlEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key);
        break;
    case SDL_MOUSEMOTION: {
        HWND window = WindowOfSdlId(event.motion.windowID);
        if (window == nullptr) {
            break;
        }
        TrackCursor(window, event.motion.x, event.motion.y);
        // Queued ahead of the move, so that the handler can set the cursor shape first. The low
        // word holds the hit code and the high word the message that caused it: 0x02000001 here.
        Enqueue(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        Enqueue(window, WM_MOUSEMOVE, MouseKeyState(event.motion.state), MAKELPARAM(event.motion.x, event.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND window = WindowOfSdlId(event.button.windowID);
        if (window == nullptr) {
            break;
        }
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        UINT message = 0;
        WPARAM extra = 0;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        // Both X buttons share one pair of messages; the high word of wParam, 1 or 2, says which
        // it was.
        case SDL_BUTTON_X1: message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; extra = 1u << 16; break;
        case SDL_BUTTON_X2: message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; extra = 2u << 16; break;
        default: break;
        }
        // A button without a Windows message leaves here, before the tracked cursor position is
        // touched.
        if (message == 0) {
            break;
        }
        TrackCursor(window, event.button.x, event.button.y);
        if (down) {
            Enqueue(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, message));
        }
        // SDL's button event has no mask of the buttons held, so the current state is asked for.
        // Pressing X2 with Shift held gives wParam 0x00020004.
        Enqueue(window, message, MouseKeyState(SDL_GetMouseState(nullptr, nullptr)) | extra,
                MAKELPARAM(event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        HWND window = WindowOfSdlId(event.wheel.windowID);
        if (window == nullptr) {
            break;
        }
        // Each wheel step counts 120. The cast to WORD keeps a negative turn within 16 bits: -1
        // gives -120, or 0xFF88, and the shift below makes it 0xFF880000 with the low word free
        // for the key state.
        const WPARAM delta = static_cast<WORD>(static_cast<short>(event.wheel.y * 120));
        // Wheel messages carry a screen position, unlike the other mouse messages, so the last
        // tracked one is used.
        const POINT at = System().cursor;
        Enqueue(window, WM_MOUSEWHEEL, (delta << 16) | MouseKeyState(SDL_GetMouseState(nullptr, nullptr)),
                MAKELPARAM(at.x, at.y));
        break;
    }
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        break;
    case SDL_QUIT:
        // A termination signal: every top-level window is asked to close, so
        // that the program shuts down the way a user's close would.
        for (const auto& w : System().windows) {
            // Dead handles can't close, children go with their parent, and a foreign window
            // belongs to its host.
            if (w->detail->alive && !w->detail->foreign && w->detail->parent == nullptr) {
                Enqueue(w.get(), WM_CLOSE, 0, 0);
            }
        }
        break;
    default:
        break;
    }
}

} // namespace window_system

// Derives the character from the virtual key and from Shift as it is at the time of this call.
// Letters, unshifted digits and five control or space keys yield one; other key presses post
// nothing but still return TRUE. Key releases return TRUE as well, and a null or any other message
// returns FALSE.
BOOL TranslateMessage(const MSG* message)
{
    if (message == nullptr || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) {
        return message != nullptr && (message->message == WM_KEYUP || message->message == WM_SYSKEYUP) ? TRUE : FALSE;
    }
    const WPARAM vk = message->wParam;
    const bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
    WPARAM ch = 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Letter keys are upper-case ASCII already, so only the unshifted case converts: 0x43
        // becomes 0x63, 'c'.
        ch = shift ? vk : vk - 'A' + 'a';
    } else if (vk >= '0' && vk <= '9' && !shift) {
        ch = vk;
    } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
        ch = vk;
    }
    if (ch != 0) {
        // The character keeps the key press's lParam, and a system key press yields WM_SYSCHAR, so
        // Alt combinations don't reach handlers as typed text.
        Enqueue(message->hwnd, message->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, message->lParam);
    }
    return TRUE;
}
