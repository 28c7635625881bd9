/*
 * Shows text on the X display as filled rectangles: box_font wraps the message and turns its lines
 * into rectangles, a layout step places them, ToX converts them for Xlib, and a draw lambda paints
 * them when the window is exposed. One entry point creates its own window with an OK button, the
 * other paints into a window owned by another client. Each works on its own connection and puts
 * Xlib's process-wide error handler back before closing it. Both loops empty Xlib's queue before
 * WaitEndsTheBox blocks, because events already read into the process would not wake a poll on the
 * socket.
 */
#include "platform/x11/x11_message_box.h"

#include "platform/box_font.h"
#include "platform/termination.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <vector>

namespace {

using box_font::PixelRect;

// kScale multiplies the font's dots and kMaxColumns counts characters; the other sizes are in
// pixels.
constexpr int kScale = 2;
constexpr int kMargin = 24;
constexpr int kMaxColumns = 60;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 36;
constexpr int kButtonGap = 20;

// Positions are relative to the box's window. The button rectangle serves both the drawing and the
// hit test, so the two cannot drift apart.
struct BoxLayout {
    int width = 0;
    int height = 0;
    std::vector<PixelRect> text;
    PixelRect button;
    std::vector<PixelRect> buttonLabel;
};

// Stacks margin, text lines, gap, button and margin from the top down, so n lines give a height of
// 104 pixels plus n line heights. The width is at least 2 * 96 + 2 * 24 = 240, however short the
// text.
BoxLayout Lay(const std::string& message)
{
    BoxLayout layout;
    const std::vector<std::string> lines = box_font::WrapText(message, kMaxColumns);
    std::size_t columns = 1;
    for (const std::string& line : lines) {
        columns = std::max(columns, line.size());
    }
    const int textWidth = static_cast<int>(columns) * box_font::kAdvance * kScale;
    const int lineHeight = box_font::kLineHeight * kScale;
    layout.width = std::max(textWidth, kButtonWidth * 2) + 2 * kMargin;
    int y = kMargin;
    for (const std::string& line : lines) {
        box_font::AppendLine(line, kMargin, y, kScale, layout.text);
        y += lineHeight;
    }
    layout.button = PixelRect{(layout.width - kButtonWidth) / 2, y + kButtonGap, kButtonWidth, kButtonHeight};
    layout.height = layout.button.y + kButtonHeight + kMargin;
    const char* label = "OK";
    // The last character's advance is cut by one scaled dot, so that the space after it does not
    // push the label off centre. The height is taken as 7 dots, 14 pixels at scale 2, which puts
    // the label (36 - 14) / 2 = 11 pixels below the button's top.
    const int labelWidth = 2 * box_font::kAdvance * kScale - kScale;
    box_font::AppendLine(label, layout.button.x + (kButtonWidth - labelWidth) / 2,
                         layout.button.y + (kButtonHeight - 7 * kScale) / 2, kScale, layout.buttonLabel);
    return layout;
}

// XRectangle has 16-bit fields, so positions must stay within 32767 to survive the casts.
std::vector<XRectangle> ToX(const std::vector<PixelRect>& rects)
{
    std::vector<XRectangle> out;
    out.reserve(rects.size());
    for (const PixelRect& r : rects) {
        out.push_back(XRectangle{static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
                                 static_cast<unsigned short>(r.height)});
    }
    return out;
}

// X channels run from 0 to 65535, so a grey of 0xE0E0 is about 88% of full brightness. When the
// colormap has no cell to give, the caller's fallback pixel is used.
unsigned long Colour(Display* display, int screen, unsigned short grey, unsigned long fallback)
{
    XColor colour{};
    colour.red = colour.green = colour.blue = grey;
    colour.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, DefaultColormap(display, screen), &colour) != 0) {
        return colour.pixel;
    }
    return fallback;
}

// Requests that a window manager may refuse (the focus before it maps the
// box) must not end the program through Xlib's default error handler.
int IgnoreXError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// Must run before the window is mapped, since a window manager reads these properties when it
// first handles the window.
void Describe(Display* display, Window window, const std::string& caption, const BoxLayout& layout)
{
    XStoreName(display, window, caption.c_str());
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
    // XClassHint takes non-const pointers, hence the arrays; the call copies them into a property,
    // so they need not outlive it.
    char name[] = "velmora";
    char className[] = "Velmora";
    XClassHint classHint{name, className};
    XSetClassHint(display, window, &classHint);

    XSizeHints* size = XAllocSizeHints();
    if (size != nullptr) {
        // Equal minimum and maximum sizes ask the window manager to keep the box fixed; the layout
        // is computed once and would not follow a resize.
        size->flags = PPosition | PMinSize | PMaxSize;
        size->min_width = size->max_width = layout.width;
        size->min_height = size->max_height = layout.height;
        XSetWMNormalHints(display, window, size);
        XFree(size);
    }
    const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // For format 32 Xlib expects an array of longs, even where a long has 64 bits; an Atom is an
    // unsigned long, so its address can be passed directly.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
}

// The right and bottom edges are exclusive: a button at x 72 and 96 wide takes clicks from 72 to
// 167.
bool Inside(const PixelRect& r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

// Waits for the next X event or a termination signal; true when the box
// must end (the signal came, or the display went away).
bool WaitEndsTheBox(Display* display)
{
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {TerminationDescriptor(), POLLIN, 0}};
    // Without a termination descriptor only the X connection is watched.
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    // A failed poll, for instance one interrupted by a signal, does not end the box: the caller
    // looks at its queue and waits again.
    if (poll(fds, count, -1) < 0) {
        return false;
    }
    return (count == 2 && (fds[1].revents & POLLIN) != 0) || (fds[0].revents & (POLLHUP | POLLERR)) != 0;
}

} // namespace

bool ShowX11MessageBox(const std::string& caption, const std::string& text)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    // Answers true although nothing was shown, because false tells the caller that there is no
    // display.
    if (TerminationRequested()) {
        XCloseDisplay(display);
        return true;
    }
    auto* previousHandler = XSetErrorHandler(IgnoreXError);
    const int screen = DefaultScreen(display);
    const BoxLayout layout = Lay(text);
    const unsigned long black = BlackPixel(display, screen);
    const unsigned long white = WhitePixel(display, screen);
    const unsigned long face = Colour(display, screen, 0xE0E0, white);
    const unsigned long buttonFace = Colour(display, screen, 0xC8C8, white);

    // A box larger than the screen starts at 0, keeping the beginning of the text visible. A
    // 240-pixel box on a 1920-pixel screen starts at 840.
    const int x = std::max(0, (DisplayWidth(display, screen) - layout.width) / 2);
    const int y = std::max(0, (DisplayHeight(display, screen) - layout.height) / 2);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                              static_cast<unsigned>(layout.width),
                                              static_cast<unsigned>(layout.height), 1, black, face);
    Describe(display, window, caption, layout);
    // Without this protocol a window manager closes the box by cutting the connection, and Xlib
    // then ends the program.
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    // Selected before mapping, or the first Expose and the MapNotify could be missed.
    XSelectInput(display, window, ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    std::vector<XRectangle> textRects = ToX(layout.text);
    std::vector<XRectangle> labelRects = ToX(layout.buttonLabel);
    XMapRaised(display, window);

    auto draw = [&] {
        XSetForeground(display, gc, black);
        XFillRectangles(display, window, gc, textRects.data(), static_cast<int>(textRects.size()));
        XSetForeground(display, gc, buttonFace);
        XFillRectangle(display, window, gc, layout.button.x, layout.button.y, static_cast<unsigned>(layout.button.width),
                       static_cast<unsigned>(layout.button.height));
        XSetForeground(display, gc, black);
        // XDrawRectangle covers one pixel more than the size it is given, hence the - 1. The
        // outline also keeps the button visible when both greys fell back to white.
        XDrawRectangle(display, window, gc, layout.button.x, layout.button.y,
                       static_cast<unsigned>(layout.button.width - 1), static_cast<unsigned>(layout.button.height - 1));
        XFillRectangles(display, window, gc, labelRects.data(), static_cast<int>(labelRects.size()));
    };

    bool done = false;
    bool pressed = false;
    KeySym armedKey = 0;
    while (!done) {
        // With an empty queue XPending also sends the buffered requests, so the drawing reaches
        // the server before the wait.
        while (!done && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case Expose:
                // A count above zero announces more Expose events of the same series; one redraw
                // at the last covers them.
                if (event.xexpose.count == 0) {
                    draw();
                }
                break;
            case MapNotify:
                // Without a window manager nobody else gives the box the keyboard.
                XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
                break;
            case KeyPress: {
                const KeySym key = XLookupKeysym(&event.xkey, 0);
                // Pressing another key disarms. A Return already held down when the box appeared
                // does not close it by its release alone.
                armedKey = key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape ? key : 0;
                break;
            }
            case KeyRelease:
                // On the release, as a button acts: the window is still there
                // for the release that follows the press.
                done = armedKey != 0 && XLookupKeysym(&event.xkey, 0) == armedKey;
                break;
            case ButtonPress:
                pressed = event.xbutton.button == Button1 && Inside(layout.button, event.xbutton.x, event.xbutton.y);
                break;
            case ButtonRelease:
                // Press and release must both fall on the button, so dragging off it before
                // letting go cancels the click.
                done = pressed && event.xbutton.button == Button1 &&
                       Inside(layout.button, event.xbutton.x, event.xbutton.y);
                pressed = false;
                break;
            case ClientMessage:
                done = static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow;
                break;
            default:
                break;
            }
        }
        if (done) {
            break;
        }
        done = WaitEndsTheBox(display);
    }
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    // Collects errors of the last requests while IgnoreXError is still installed.
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return true;
}

namespace {

// The text's lit rectangles centred in a window of that size: twice the
// font's size where a line of 40 characters fits, else its own size.
std::vector<XRectangle> LayInWindow(const std::string& text, int width, int height)
{
    int scale = width >= 40 * box_font::kAdvance * 2 + 2 * kMargin ? 2 : 1;
    // A window narrower than the two margins would give zero or fewer columns, so at least one is
    // kept.
    const int columns = std::max(1, (width - 2 * kMargin) / (box_font::kAdvance * scale));
    const std::vector<std::string> lines = box_font::WrapText(text, columns);
    const int lineHeight = box_font::kLineHeight * scale;
    // Text taller than the window gives a negative y and is cut equally at top and bottom.
    int y = (height - static_cast<int>(lines.size()) * lineHeight) / 2;
    std::vector<PixelRect> rects;
    for (const std::string& line : lines) {
        const int lineWidth = static_cast<int>(line.size()) * box_font::kAdvance * scale;
        box_font::AppendLine(line, (width - lineWidth) / 2, y, scale, rects);
        y += lineHeight;
    }
    return ToX(rects);
}

} // namespace

bool ShowX11MessageInWindow(unsigned long window, const std::string& text)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    // The window is the host's: it may go at any moment, and a request on
    // a window that is gone must not end the program.
    auto* previousHandler = XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        XSetErrorHandler(previousHandler);
        XCloseDisplay(display);
        return false;
    }
    // Our own selection beside the host's: each client has its own.
    XSelectInput(display, window, ExposureMask | StructureNotifyMask);
    // Pixel values belong to a screen, so they come from the window's own one, not the display's
    // default.
    const int screen = XScreenNumberOfScreen(attributes.screen);
    const unsigned long dark = BlackPixel(display, screen);
    const unsigned long light = Colour(display, screen, 0xE0E0, WhitePixel(display, screen));
    const GC gc = XCreateGC(display, window, 0, nullptr);
    int width = attributes.width;
    int height = attributes.height;
    std::vector<XRectangle> textRects = LayInWindow(text, width, height);
    auto draw = [&] {
        XSetForeground(display, gc, dark);
        XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSetForeground(display, gc, light);
        XFillRectangles(display, window, gc, textRects.data(), static_cast<int>(textRects.size()));
        XFlush(display);
    };
    // The window may have been visible for some time, in which case no Expose would prompt the
    // first drawing.
    draw();

    bool done = TerminationRequested();
    while (!done) {
        while (!done && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.xany.window != window) {
                continue;
            }
            if (event.type == Expose && event.xexpose.count == 0) {
                draw();
            } else if (event.type == ConfigureNotify &&
                       (event.xconfigure.width != width || event.xconfigure.height != height)) {
                // ConfigureNotify also reports plain moves, which the size comparison filters out.
                // A new size can change the scale as well as the line breaks, so the text is laid
                // out afresh; draw reads these variables by reference.
                width = event.xconfigure.width;
                height = event.xconfigure.height;
                textRects = LayInWindow(text, width, height);
                draw();
            } else if (event.type == DestroyNotify) {
                done = true;
            }
        }
        if (done) {
            break;
        }
        done = WaitEndsTheBox(display);
    }
    // Only our own context is freed; the window stays with its owner.
    XFreeGC(display, gc);
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return true;
}

