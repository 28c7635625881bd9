// The platform window layer under SDL's offscreen driver: classes, creation
// messages, properties, translation of SDL events into Win32 messages, the
// queue's filters and order, painting, cursor, priority and the desktop
// screensaver switch.
#include "platform/system_params.h"
#include "platform/thread_priority.h"
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// One call of the window procedure. lParam is kept as a bare number, so a pointer in it, such as
// the CREATESTRUCTA of WM_CREATE, must not be followed once the call has returned.
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// A window procedure is a plain function, so its log is global and outlives each fixture. SetUp
// clears it, because TearDown's DestroyWindow calls still add to it after a test has ended.
std::vector<Seen> g_seen;
// RecordingProc's answer to WM_CREATE; -1 makes the creation fail. SetUp puts it back to 0, so a
// test that changes it need not.
LRESULT g_createResult = 0;
void* g_createParam = nullptr;

// Logs a message before it handles it, so messages that DefWindowProcA sends in turn stand after
// the one that caused them. DefaultCloseDestroysAndAltF4Closes reads its chain in that order.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back(Seen{hwnd, message, wParam, lParam});
    if (message == WM_CREATE) {
        // Copied out now because the structure behind lParam belongs to the creating call.
        g_createParam = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
        return g_createResult;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Reduces the log to message numbers, so a whole sequence fits one comparison. Positions match
// g_seen: once the list is known to be right, g_seen[2] is the message at index 2.
std::vector<UINT> Messages()
{
    std::vector<UINT> out;
    for (const Seen& s : g_seen) {
        out.push_back(s.message);
    }
    return out;
}

// Gives each test a freshly registered class and an empty queue, and destroys what Make created
// before the class goes.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_createResult = 0;
        WNDCLASSA cls{};
        cls.lpfnWndProc = &RecordingProc;
        // The paint test reads this brush back as a pixel of 0.
        cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        cls.lpszClassName = "VelmoraTestClass";
        ASSERT_NE(RegisterClassA(&cls), 0);
        MSG drop{};
        // The queue belongs to the thread and not to the fixture, so what an earlier test left
        // would be picked up by this one's peeks.
        while (PeekMessageA(&drop, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        }
    }
    void TearDown() override
    {
        // Windows go first, because a class with a living window cannot be unregistered. A test
        // may already have destroyed one of them: DestroyWindow then just returns FALSE, which is
        // ignored here.
        for (HWND w : made) {
            DestroyWindow(w);
        }
        EXPECT_EQ(UnregisterClassA("VelmoraTestClass", nullptr), TRUE);
    }
    // Passes the address of marker as the creation parameter, so that a test can recognise it in
    // WM_CREATE. Returns null when creation fails, and then leaves nothing for TearDown.
    HWND Make(int width = 320, int height = 240, DWORD style = WS_POPUP | WS_VISIBLE)
    {
        HWND w = CreateWindowExA(WS_EX_TOPMOST, "VelmoraTestClass", "test", style, 0, 0, width, height, nullptr,
                                 nullptr, nullptr, &marker);
        if (w != nullptr) {
            made.push_back(w);
        }
        return w;
    }
    // Pushes an SDL event for the window and returns the messages it became.
    std::vector<MSG> Translate(SDL_Event event, HWND window)
    {
        // The builders below leave windowID at 0. It is filled in here, through the union member
        // that fits the event's type.
        const Uint32 id = SDL_GetWindowID(SdlWindowOf(window));
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: event.key.windowID = id; break;
        case SDL_MOUSEMOTION: event.motion.windowID = id; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: event.button.windowID = id; break;
        case SDL_WINDOWEVENT: event.window.windowID = id; break;
        default: break;
        }
        EXPECT_EQ(SDL_PushEvent(&event), 1);
        std::vector<MSG> out;
        MSG msg{};
        // Peeking both fetches the SDL event and drains the window's queue, so the result would
        // include older messages too. The exact counts in the tests rely on Make leaving nothing
        // but a paint queued.
        while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE) != FALSE) {
            // A new visible window may still be due a paint, which has nothing to do with the
            // event. The loop ends although nobody paints, because PeekMessageA hands out a
            // WM_PAINT once and not until BeginPaint.
            if (msg.message != WM_PAINT) {
                out.push_back(msg);
            }
        }
        return out;
    }
    // Only its address matters: as the creation parameter, and as a handle that is not a window.
    int marker = 0;
    std::vector<HWND> made;
};

TEST_F(WindowTest, ClassesAreUniqueByNameWithoutRegardToCase)
{
    WNDCLASSA cls{};
    cls.lpfnWndProc = &RecordingProc;
    cls.lpszClassName = "velmoratestCLASS";
    // SetUp has registered the same name in other letter case, so 0 is the expected refusal. The
    // null name below must be refused as well.
    EXPECT_EQ(RegisterClassA(&cls), 0);
    cls.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClassA(&cls), 0);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    HWND w = Make();
    ASSERT_NE(w, nullptr);
    // The refusal must leave the class registered, since TearDown unregisters it and expects TRUE.
    EXPECT_EQ(UnregisterClassA("VelmoraTestClass", nullptr), FALSE) << "a window of the class still exists";
}

TEST_F(WindowTest, CreationSendsCreateSizeMoveAndActivatesAVisibleTopLevelWindow)
{
    HWND w = Make(320, 240);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_createParam, &marker);
    // These are sent during CreateWindowExA, not posted, so they are in the log without any
    // message loop.
    const std::vector<UINT> expected = {WM_NCCREATE, WM_CREATE,     WM_SIZE,  WM_MOVE,
                                        WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS};
    EXPECT_EQ(Messages(), expected);
    // Index 2 is WM_SIZE, with the width in the low word and the height in the high one: 320 and
    // 240 give 0x00F00140. Index 5 is WM_ACTIVATEAPP.
    EXPECT_EQ(g_seen[2].lParam, MAKELPARAM(320, 240));
    EXPECT_EQ(g_seen[5].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(GetActiveWindow(), w);
    RECT client{};
    ASSERT_EQ(GetClientRect(w, &client), TRUE);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    EXPECT_NE(SdlWindowOf(w), nullptr);
}

// After the -1 no WM_SIZE, WM_SHOWWINDOW or activation may slip in: WM_DESTROY follows WM_CREATE
// directly, and WM_NCDESTROY is the last message of all.
TEST_F(WindowTest, CreateReturningMinusOneFailsAndDestroys)
{
    g_createResult = -1;
    EXPECT_EQ(Make(), nullptr);
    const std::vector<UINT> got = Messages();
    // Stops the test here if the log is short, because the lines below index it.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[1], WM_CREATE);
    EXPECT_EQ(got[2], WM_DESTROY);
    EXPECT_EQ(got.back(), WM_NCDESTROY);
}

TEST_F(WindowTest, PropertiesBelongToTheirWindowAndDieWithIt)
{
    HWND a = Make();
    HWND b = Make();
    int x = 0;
    int y = 0;
    ASSERT_EQ(SetPropA(a, "DX6APPPTR", &x), TRUE);
    ASSERT_EQ(SetPropA(b, "DX6APPPTR", &y), TRUE);
    EXPECT_EQ(GetPropA(a, "DX6APPPTR"), &x);
    EXPECT_EQ(GetPropA(b, "DX6APPPTR"), &y);
    EXPECT_EQ(GetPropA(a, "other"), nullptr);
    // Setting a name that exists replaces its value; the window b keeps its own under the same
    // name.
    ASSERT_EQ(SetPropA(a, "DX6APPPTR", &y), TRUE);
    EXPECT_EQ(GetPropA(a, "DX6APPPTR"), &y);
    // Removing hands back the stored pointer, so the caller can still free what it points to.
    EXPECT_EQ(RemovePropA(b, "DX6APPPTR"), &y);
    EXPECT_EQ(GetPropA(b, "DX6APPPTR"), nullptr);
    DestroyWindow(a);
    EXPECT_EQ(IsWindow(a), FALSE);
    EXPECT_EQ(GetPropA(a, "DX6APPPTR"), nullptr);
    // A dead handle refuses new properties as well as losing the old ones.
    EXPECT_EQ(SetPropA(a, "DX6APPPTR", &x), FALSE);
}

// Builds a key event for Translate, with state derived from type so that the two cannot disagree.
SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode scan, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scan;
    e.key.keysym.mod = mod;
    return e;
}

// One row of the key table: the event and the message it must become. flagBits is already in place
// within lParam: bit 24 marks an extended key, 29 Alt held, 30 a key that was down before, 31 a
// release.
struct KeyCase {
    const char* what;
    SDL_Event event;
    UINT message;
    WPARAM vk;
    std::uint32_t flagBits; // bits 24..31 of lParam
};

TEST_F(WindowTest, KeyEventsBecomeKeyMessagesWithWindowsParameters)
{
    HWND w = Make();
    const KeyCase cases[] = {
        {"letter down", Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), WM_KEYDOWN, 'A', 0},
        {"letter up", Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A), WM_KEYUP, 'A', (1u << 30) | (1u << 31)},
        {"auto-repeat", Key(SDL_KEYDOWN, SDLK_z, SDL_SCANCODE_Z, KMOD_NONE, 1), WM_KEYDOWN, 'Z', 1u << 30},
        {"digit", Key(SDL_KEYDOWN, SDLK_7, SDL_SCANCODE_7), WM_KEYDOWN, '7', 0},
        {"function key", Key(SDL_KEYDOWN, SDLK_F5, SDL_SCANCODE_F5), WM_KEYDOWN, VK_F1 + 4, 0},
        {"F10 is a system key", Key(SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10), WM_SYSKEYDOWN, VK_F10, 0},
        {"with Alt", Key(SDL_KEYDOWN, SDLK_x, SDL_SCANCODE_X, KMOD_LALT), WM_SYSKEYDOWN, 'X', 1u << 29},
        {"escape", Key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), WM_KEYDOWN, VK_ESCAPE, 0},
        {"arrow is extended", Key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT), WM_KEYDOWN, VK_LEFT, 1u << 24},
        {"keypad", Key(SDL_KEYDOWN, SDLK_KP_3, SDL_SCANCODE_KP_3), WM_KEYDOWN, VK_NUMPAD0 + 3, 0},
        {"shift", Key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), WM_KEYDOWN, VK_SHIFT, 0},
        {"a key without a code still counts", Key(SDL_KEYDOWN, SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY), WM_KEYDOWN,
         VK_UNKNOWN, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<MSG> got = Translate(c.event, w);
        // One key event must give exactly one message. No WM_CHAR joins it, since nothing here
        // calls TranslateMessage.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].hwnd, w);
        EXPECT_EQ(got[0].message, c.message);
        EXPECT_EQ(got[0].wParam, c.vk);
        const auto lp = static_cast<std::uint32_t>(got[0].lParam);
        EXPECT_EQ(lp & 0xFFFFu, 1u) << "repeat count";
        // The two masks leave out bits 16 to 23, the scan code, which this test does not check.
        // The release of A must show 0xC0000000 here, the repeated Z 0x40000000.
        EXPECT_EQ(lp & 0xFF000000u, c.flagBits);
    }
}

SDL_Event Motion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event Button(Uint32 type, Uint8 button, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

TEST_F(WindowTest, MouseEventsBecomeMouseMessagesWithPackedPositions)
{
    HWND w = Make();
    std::vector<MSG> got = Translate(Motion(30, 400), w);
    // One motion gives two messages, with WM_SETCURSOR ahead of the move so that the cursor's
    // shape can be chosen first. Its low word is the hit-test code, not a position.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_SETCURSOR);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(got[0].lParam)), HTCLIENT);
    EXPECT_EQ(got[1].message, WM_MOUSEMOVE);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(got[1].lParam)), 30);
    // 400 lies below the window's 240 rows and must arrive unclipped. The packed value is 400 *
    // 65536 + 30 = 0x0190001E.
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(got[1].lParam)), 400);
    POINT cursor{};
    // The window stands at 0,0, so the client position of the event is also the screen position.
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 30);
    EXPECT_EQ(cursor.y, 400);

    struct ButtonCase {
        Uint32 type;
        Uint8 button;
        UINT message;
    };
    const ButtonCase buttons[] = {
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, WM_LBUTTONDOWN},   {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, WM_LBUTTONUP},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, WM_RBUTTONDOWN},  {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, WM_RBUTTONUP},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, WM_MBUTTONDOWN}, {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, WM_MBUTTONUP},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, WM_XBUTTONDOWN},
    };
    for (const ButtonCase& b : buttons) {
        SCOPED_TRACE(b.message);
        got = Translate(Button(b.type, b.button, 5, 6), w);
        ASSERT_FALSE(got.empty());
        // Only the last message is compared, so others such as WM_SETCURSOR may come before the
        // button's own.
        const MSG& last = got.back();
        EXPECT_EQ(last.message, b.message);
        EXPECT_EQ(last.lParam, MAKELPARAM(5, 6));
    }
}

// a and b become data1 and data2, which for SDL_WINDOWEVENT_MOVED are the new x and y. The close
// and focus events here leave them 0.
SDL_Event WindowEvent(Uint8 which, int a = 0, int b = 0)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

TEST_F(WindowTest, WindowEventsBecomeCloseMoveAndActivationMessages)
{
    HWND w = Make();
    std::vector<MSG> got = Translate(WindowEvent(SDL_WINDOWEVENT_CLOSE), w);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_CLOSE);
    // Translate takes messages off the queue but does not dispatch them, so DefWindowProcA never
    // gets this WM_CLOSE to act on.
    EXPECT_TRUE(IsWindow(w)) << "WM_CLOSE is only asked for";

    got = Translate(WindowEvent(SDL_WINDOWEVENT_MOVED, 12, 34), w);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_MOVE);
    EXPECT_EQ(got[0].lParam, MAKELPARAM(12, 34));

    got = Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), w);
    ASSERT_EQ(got.size(), 3u);
    // On loss WM_ACTIVATE comes before WM_ACTIVATEAPP; on gain, further down, WM_ACTIVATEAPP comes
    // first. The third message is only counted.
    EXPECT_EQ(got[0].message, WM_ACTIVATE);
    EXPECT_EQ(got[0].wParam, WA_INACTIVE);
    EXPECT_EQ(got[1].message, WM_ACTIVATEAPP);
    EXPECT_EQ(got[1].wParam, static_cast<WPARAM>(FALSE));
    // The active window has changed though no message was dispatched, so the change belongs to the
    // translation of the event.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    // Losing it again changes nothing.
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), w).empty());

    got = Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), w);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(GetActiveWindow(), w);
}

TEST_F(WindowTest, TerminationSignalAsksEveryTopLevelWindowToClose)
{
    HWND a = Make();
    HWND b = Make();
    SDL_Event quit{};
    // SDL_QUIT names no window, so the layer has to spread it over all top-level windows itself.
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    std::vector<HWND> closed;
    MSG msg{};
    // The range from WM_CLOSE to WM_CLOSE leaves other messages queued. The expected list also
    // fixes the order: the window made first is asked first.
    while (PeekMessageA(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE) {
        closed.push_back(msg.hwnd);
    }
    EXPECT_EQ(closed, (std::vector<HWND>{a, b}));
}

TEST_F(WindowTest, QueueFiltersByWindowKeepsOrderAndAlwaysDeliversQuit)
{
    HWND a = Make();
    HWND b = Make();
    ASSERT_EQ(PostMessageA(a, WM_USER, 1, 0), TRUE);
    ASSERT_EQ(PostMessageA(b, WM_USER, 2, 0), TRUE);
    ASSERT_EQ(PostMessageA(a, WM_USER, 3, 0), TRUE);
    // Posted after the three messages, and the peeks for a still get 1 and 3 ahead of it. Its
    // argument comes back as wParam.
    PostQuitMessage(7);
    MSG msg{};
    ASSERT_EQ(PeekMessageA(&msg, a, WM_USER, WM_USER, PM_NOREMOVE), TRUE);
    // PM_NOREMOVE leaves the message in place, so the next peek must return the same 1.
    EXPECT_EQ(msg.wParam, 1u) << "peek without removing";
    ASSERT_EQ(PeekMessageA(&msg, a, WM_USER, WM_USER, PM_REMOVE), TRUE);
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_EQ(PeekMessageA(&msg, a, WM_USER, WM_USER, PM_REMOVE), TRUE);
    EXPECT_EQ(msg.wParam, 3u);
    // Nothing more for a: the quit comes whatever the filter.
    ASSERT_EQ(GetMessageA(&msg, a, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    // The message for b was passed over by the filter on a but not lost, and the quit is used up
    // by now, so GetMessageA returns TRUE again.
    ASSERT_EQ(GetMessageA(&msg, b, WM_USER, WM_USER), TRUE);
    EXPECT_EQ(msg.wParam, 2u);
    // An error is -1 and not FALSE, so a loop that only tests for nonzero would run on; it has to
    // test for > 0.
    EXPECT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(&marker), 0, 0), -1) << "not a window";
}

TEST_F(WindowTest, MessagesPostedFromAnotherThreadReachABlockedGetMessage)
{
    HWND w = Make();
    MSG msg{};
    // Emptied first so that GetMessageA finds nothing and really has to block.
    while (PeekMessageA(&msg, w, 0, 0, PM_REMOVE) != FALSE) {
    }
    // The delay lets this thread reach GetMessageA first. If it is slower than that, the message
    // is already queued and the result is the same.
    std::thread poster([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostMessageA(w, WM_USER + 5, 11, 22);
    });
    const BOOL got = GetMessageA(&msg, w, WM_USER, WM_USER + 10);
    // Joined before the assertion, because an ASSERT that returns with the thread still joinable
    // would end the program.
    poster.join();
    ASSERT_EQ(got, TRUE);
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.message, WM_USER + 5);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 22);
}

TEST_F(WindowTest, PaintComesOnlyWhenNothingElseWaits)
{
    HWND w = Make();
    MSG msg{};
    while (PeekMessageA(&msg, w, 0, 0, PM_REMOVE) != FALSE) {
    }
    // Invalidated before the post, yet WM_USER must come out first: a paint waits until the queue
    // holds nothing else.
    InvalidateRect(w, nullptr, TRUE);
    PostMessageA(w, WM_USER, 0, 0);
    ASSERT_EQ(PeekMessageA(&msg, w, 0, 0, PM_REMOVE), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_EQ(PeekMessageA(&msg, w, 0, 0, PM_REMOVE), TRUE);
    EXPECT_EQ(msg.message, WM_PAINT);
    EXPECT_EQ(PeekMessageA(&msg, w, 0, 0, PM_REMOVE), FALSE) << "retrieved once";

    // A paint surface is the client size, erased with the class brush.
    PAINTSTRUCT paint{};
    // BeginPaint works here outside the handling of WM_PAINT.
    HDC dc = BeginPaint(w, &paint);
    ASSERT_NE(dc, nullptr);
    SDL_Surface* surface = SurfaceOfDC(dc);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 320);
    EXPECT_EQ(surface->h, 240);
    // The first pixel without its top byte, which holds no colour: the black class brush leaves 0.
    EXPECT_EQ(static_cast<const Uint32*>(surface->pixels)[0] & 0xFFFFFFu, 0u);
    EXPECT_EQ(EndPaint(w, &paint), TRUE);
}

TEST_F(WindowTest, DefaultCloseDestroysAndAltF4Closes)
{
    HWND w = Make();
    // Drops the creation messages, so index 0 is the key message sent below.
    g_seen.clear();
    // Stays queued to show that destroying a window also removes its waiting messages.
    PostMessageA(w, WM_USER, 0, 0);
    // Bit 29 says that Alt is held. SendMessageA returns only after the whole chain has run in
    // DefWindowProcA: system command, close, destruction.
    SendMessageA(w, WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(1u << 29));
    const std::vector<UINT> got = Messages();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[1], WM_SYSCOMMAND);
    EXPECT_EQ(got[2], WM_CLOSE);
    EXPECT_EQ(IsWindow(w), FALSE);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    MSG msg{};
    EXPECT_EQ(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE), FALSE) << "a dead window's messages are gone";
    EXPECT_EQ(PostMessageA(w, WM_USER, 0, 0), FALSE);
    EXPECT_EQ(DestroyWindow(w), FALSE);
}

TEST(WindowSystem, CursorDisplayCountsLikeWindows)
{
    // ShowCursor returns the new count, so one less is the count before the test. From 0 the calls
    // give 1, 0, -1 and 0, which leaves the count as it was found.
    const int start = ShowCursor(TRUE) - 1;
    EXPECT_EQ(ShowCursor(FALSE), start);
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_EQ(ShowCursor(TRUE), start);
    ASSERT_EQ(SetCursorPos(300, 200), TRUE);
    POINT p{};
    ASSERT_EQ(GetCursorPos(&p), TRUE);
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 200);
}

TEST(WindowSystem, DesktopScreensaverSwitch)
{
    // Starts as TRUE so that the FALSE read below must have been written by the call. The test
    // ends with the screensaver switched on again.
    BOOL enabled = TRUE;
    ASSERT_EQ(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 0, nullptr, SPIF_SENDWININICHANGE), TRUE);
    ASSERT_EQ(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &enabled, 0), TRUE);
    EXPECT_EQ(enabled, FALSE);
    ASSERT_EQ(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 1, nullptr, SPIF_SENDWININICHANGE), TRUE);
    ASSERT_EQ(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &enabled, 0), TRUE);
    EXPECT_EQ(enabled, TRUE);
    EXPECT_EQ(SystemParametersInfoA(12345, 0, nullptr, 0), FALSE);
}

TEST(ThreadPriority, IdleLowersOnlyTheCallingThread)
{
    // On Linux the nice value belongs to a thread, and getpriority takes a thread id for it.
    // Process id 0 or getpid would not do for naming the worker explicitly.
    const auto niceOf = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); };
    const int mainNice = niceOf();
    // -100 lies outside the nice range of -20 to 19, so a value that was never written shows up as
    // a failure.
    int threadNice = -100;
    int level = 0;
    int childNice = -100;
    int begunNice = -100;
    int stillIdle = -100;
    BOOL set = FALSE;
    BOOL other = TRUE;
    // Runs in a thread of its own because an unprivileged thread usually cannot lower its nice
    // value again: set on the main thread, idle would stay for the tests that follow.
    std::thread worker([&] {
        set = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
        threadNice = niceOf();
        level = GetThreadPriority(GetCurrentThread());
        other = SetThreadPriority(nullptr, THREAD_PRIORITY_IDLE);
        // Linux hands the nice value on to threads started afterwards...
        std::thread child([&] { childNice = niceOf(); });
        child.join();
        // ...but a thread begun as on Windows starts at the normal level.
        DWORD id = 0;
        // The function takes its result's address through the void pointer, since a lambda passed
        // as a plain function pointer cannot capture. begunNice must therefore outlive the thread,
        // hence the wait.
        HANDLE begun = BeginThread(
            [](void* out) -> unsigned {
                *static_cast<int*>(out) = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
                return 0;
            },
            &begunNice, false, &id);
        if (begun != nullptr) {
            WaitForSingleObject(begun, 10000);
            CloseHandle(begun);
        }
        // Read again to show that beginning a thread at normal level did not change the level of
        // the one that began it.
        stillIdle = niceOf();
    });
    worker.join();
    EXPECT_EQ(set, TRUE);
    EXPECT_EQ(threadNice, 19);
    EXPECT_EQ(level, THREAD_PRIORITY_IDLE);
    EXPECT_EQ(other, FALSE) << "only the pseudo handle of the calling thread";
    // Shows that plain threads do inherit 19 here; without that, the next check would prove
    // nothing about BeginThread.
    EXPECT_EQ(childNice, 19);
    EXPECT_EQ(begunNice, mainNice) << "BeginThread starts a thread at normal priority, whoever begins it";
    EXPECT_EQ(stillIdle, 19);
    EXPECT_EQ(niceOf(), mainNice) << "the test's own thread is untouched";
    EXPECT_EQ(SetThreadPriority(GetCurrentThread(), 12345), FALSE);
}

TEST(ThreadPriority, LowerLevelsAreNiceValuesOfTheCallingThread)
{
    int nice = -100;
    int level = 0;
    BOOL set = FALSE;
    std::thread worker([&] {
        set = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        // Read from the kernel, while the level below comes back through the layer, so the mapping
        // is checked in both directions.
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        level = GetThreadPriority(GetCurrentThread());
    });
    worker.join();
    EXPECT_EQ(set, TRUE);
    EXPECT_EQ(nice, 5);
    EXPECT_EQ(level, THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace
