// Windows of the platform layer: an HWND is a PlatformWindow, a top-level
// or child window backed by an SDL window (or, for a child of a foreign X11
// window, by an X11 child window of our own). The graphics layer renders
// into `sdl`; window classes, properties, the window procedure and the main
// thread's message queue are the Win32 calls below, with Windows' message
// numbers and parameter packing so that handlers read as they do there.
//
// Threading: windows, classes, properties and the message loop belong to the
// main thread. PostMessageA and PostQuitMessage may be called from any thread.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_Surface;
struct WindowDetail;

struct PlatformWindow {
    SDL_Window* sdl = nullptr;
    // Bookkeeping of the platform layer (class, procedure, properties).
    WindowDetail* detail = nullptr;
};

inline SDL_Window* SdlWindowOf(HWND window) { return window != nullptr ? window->sdl : nullptr; }

using HINSTANCE = void*;
using HMODULE = HINSTANCE;
using HMENU = void*;
using HICON = void*;
using HCURSOR = void*;
using ATOM = WORD;
using COLORREF = DWORD;
struct PlatformBrush;
using HBRUSH = PlatformBrush*;
using HGDIOBJ = PlatformBrush*;
struct PlatformPaintTarget;
using HDC = PlatformPaintTarget*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_THICKFRAME = 0x00040000; // a sizing border: resizable
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Window messages, with Windows' numbers.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE kinds, WM_ACTIVATE states, WM_SYSCOMMAND commands, hit codes.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WORD HTCLIENT = 1;

// Mouse-message key state in wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual-key codes (wParam of key messages). Letters and digits are their
// upper-case ASCII codes, as on Windows. Keys without a code of their own
// arrive as VK_UNKNOWN, so that every key still produces a key message.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_PAUSE = 0x13;
constexpr WPARAM VK_CAPITAL = 0x14;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_SNAPSHOT = 0x2C;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_LWIN = 0x5B;
constexpr WPARAM VK_RWIN = 0x5C;
constexpr WPARAM VK_APPS = 0x5D;
constexpr WPARAM VK_NUMPAD0 = 0x60;
constexpr WPARAM VK_MULTIPLY = 0x6A;
constexpr WPARAM VK_ADD = 0x6B;
constexpr WPARAM VK_SUBTRACT = 0x6D;
constexpr WPARAM VK_DECIMAL = 0x6E;
constexpr WPARAM VK_DIVIDE = 0x6F;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_F4 = 0x73;
constexpr WPARAM VK_F10 = 0x79;
constexpr WPARAM VK_F12 = 0x7B;
constexpr WPARAM VK_F24 = 0x87;
constexpr WPARAM VK_NUMLOCK = 0x90;
constexpr WPARAM VK_SCROLL = 0x91;
constexpr WPARAM VK_OEM_1 = 0xBA;
constexpr WPARAM VK_OEM_PLUS = 0xBB;
constexpr WPARAM VK_OEM_COMMA = 0xBC;
constexpr WPARAM VK_OEM_MINUS = 0xBD;
constexpr WPARAM VK_OEM_PERIOD = 0xBE;
constexpr WPARAM VK_OEM_2 = 0xBF;
constexpr WPARAM VK_OEM_3 = 0xC0;
constexpr WPARAM VK_OEM_4 = 0xDB;
constexpr WPARAM VK_OEM_5 = 0xDC;
constexpr WPARAM VK_OEM_6 = 0xDD;
constexpr WPARAM VK_OEM_7 = 0xDE;
constexpr WPARAM VK_UNKNOWN = 0xFF;

// PeekMessageA options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// Stock objects for GetStockObject.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;

// The one cursor shape the system asks for by name.
inline HCURSOR const IDC_ARROW = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(32512));

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// What WM_CREATE's lParam points at, in Windows' field order.
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// Classes. Names compare without regard to case, as Windows' do. Returns 0
// when a class of that name is already registered or the record is bad.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Creates a window of a registered class. Without a parent (or WS_POPUP) it
// is a top-level SDL window, OpenGL-capable, borderless for WS_POPUP and
// kept above others for WS_EX_TOPMOST; (x, y, width, height) are its screen
// position and size. With WS_CHILD and a parent it is a child at (x, y) in
// the parent's client area; the parent may be one of ours or a foreign X11
// window from ForeignWindow (the preview box of a settings panel).
// Sends WM_CREATE (with the CREATESTRUCTA; a result of -1 fails creation and
// destroys the window), WM_SIZE and WM_MOVE; with WS_VISIBLE a top-level
// window is then shown and activated (WM_ACTIVATEAPP with TRUE, WM_ACTIVATE,
// WM_SETFOCUS), as Windows does for a new visible top-level window.
// Null on failure: unknown class, no display, bad parent.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Deactivates the window if it is the active one, sends WM_DESTROY to it and
// then to its children, then WM_NCDESTROY, and frees its system window. The
// HWND stays a distinct dead handle: IsWindow is FALSE and calls fail.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL IsIconic(HWND window);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
HWND GetActiveWindow();
// Marks the window for a WM_PAINT, which comes when its queue is otherwise empty.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);

// A foreign X11 window, by its id (the number of the /p switch), as an HWND
// that can be a parent and be measured. Null when there is no X11 display
// or no such window. The same id gives the same handle.
HWND ForeignWindow(std::uint64_t x11WindowId);
// A window of a registered class that draws into a foreign X11 window
// itself (a screensaver host's window, or the root window): no system window
// of ours is made, and OpenGL renders straight into the given one. The
// procedure hears WM_CREATE, WM_SIZE and WM_MOVE, then WM_ACTIVATEAPP with
// TRUE: the window counts as active while it lives, since its host owns the
// input and the focus. Later the procedure hears WM_SIZE when the host
// resizes the window and WM_DESTROY when the host destroys it. DestroyWindow
// lets go of it and leaves the X11 window to its owner. Null, with a reason
// in `problem` when given, when SDL's video is not X11, there is no such
// window, or it cannot take OpenGL.
HWND AdoptForeignWindow(LPCSTR className, std::uint64_t x11WindowId, HINSTANCE instance, LPVOID param,
                        std::string* problem = nullptr);
// The size of what OpenGL draws into for a window of SDL's: for an adopted
// foreign window the size its host last gave it (SDL does not follow those),
// otherwise SDL's drawable size.
void DrawableSizeOf(SDL_Window* sdl, int* width, int* height);

// The native id of a window (X11 window id), or 0 when it has none (the
// offscreen driver) or it is not a window.
std::uint64_t NativeWindowIdOf(HWND window);

// Window properties: one pointer-sized value per name, per window.
BOOL SetPropA(HWND window, LPCSTR name, void* data);
void* GetPropA(HWND window, LPCSTR name);
void* RemovePropA(HWND window, LPCSTR name);

// The message loop of the main thread. Window messages are translated from
// SDL's events (and the X11 events of foreign children) on each call.
// hwnd filters to that window and its children; WM_QUIT is returned whatever
// the filter, so that no loop can miss the end of the program. min/max 0
// means every message. GetMessageA blocks; it returns 0 for WM_QUIT, -1 for
// a bad filter window, else 1. WM_PAINT comes only when nothing else waits.
BOOL GetMessageA(MSG* message, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(MSG* message, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
LRESULT DispatchMessageA(const MSG* message);
// Posts WM_CHAR for a key press that stands for a character; TRUE for key messages.
BOOL TranslateMessage(const MSG* message);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// WM_CLOSE destroys the window, WM_PAINT validates it, Alt+F4 closes it;
// the rest returns 0 (TRUE for WM_NCCREATE and WM_ERASEBKGND).
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Painting. BeginPaint gives a device context whose pixels are an SDL
// surface of the client size (32-bit XRGB), erased with the class brush;
// EndPaint shows it on the window: on a foreign X11 child with XPutImage, on
// a window without OpenGL through SDL's window surface. An OpenGL window
// belongs to the graphics layer, so there EndPaint only validates.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
SDL_Surface* SurfaceOfDC(HDC dc);

// Brushes: a colour. Stock brushes are never freed; DeleteObject frees ours.
HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ GetStockObject(int object);
BOOL DeleteObject(HGDIOBJ object);
COLORREF ColorOfBrush(HBRUSH brush);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
inline HCURSOR LoadCursorA(HINSTANCE instance, HCURSOR stock)
{
    return LoadCursorA(instance, reinterpret_cast<LPCSTR>(stock));
}

// Cursor. ShowCursor keeps Windows' display counter: the cursor is shown
// while it is 0 or more; returns the new count.
int ShowCursor(BOOL show);
// Screen position of the cursor: the X server's where there is one, else the
// last position seen in mouse events or set with SetCursorPos.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// Starts SDL's video subsystem if nobody has (leaving the desktop's own
// screensaver alone, which SDL would otherwise inhibit for every program).
// false when there is no video driver.
bool EnsureVideo();

// Full screen without a window manager: a full-screen request is carried
// out by the window manager, and on an X server without one the window
// keeps its size. Moves and sizes an X11 window to the whole display it is
// on when it does not cover it already. True when it covers its display
// afterwards (or is not an X11 window, where the request is left to the system).
bool CoverWholeDisplay(HWND window);

// A window of a registered class whose surfaces belong to a display host of
// our own (the Wayland layer host, which installs itself with the window
// system): no SDL window is made. Its client size is the first of the host's
// monitors; the procedure hears WM_CREATE, WM_SIZE and WM_MOVE, then
// WM_ACTIVATEAPP with TRUE, and afterwards the input the host turns into
// messages. Null, with a reason, when no host is installed.
HWND CreateHostedWindow(LPCSTR className, HINSTANCE instance, LPVOID param, std::string* problem = nullptr);
// The window CreateHostedWindow made and that still lives; null otherwise.
HWND HostedWindow();
