#include "platform/x11/x11_display.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace {

// The one connection of the checks below, kept until SDL has its own: an X
// server with no other client resets when its last one closes, and a
// connection opened meanwhile fails (a bare Xvfb, a display manager's
// server before the session's clients).
Display* g_checkDisplay = nullptr;

Display* CheckDisplay()
{
    if (g_checkDisplay == nullptr) {
        g_checkDisplay = XOpenDisplay(nullptr);
    }
    return g_checkDisplay;
}

} // namespace

bool X11DisplayOpens() { return CheckDisplay() != nullptr; }

std::uint64_t DefaultRootWindowId()
{
    Display* display = CheckDisplay();
    return display != nullptr ? DefaultRootWindow(display) : 0;
}

void ReleaseDisplayChecks()
{
    if (g_checkDisplay != nullptr) {
        XCloseDisplay(g_checkDisplay);
        g_checkDisplay = nullptr;
    }
}

namespace {

int g_windowCheckError = 0;

int RecordWindowCheckError(Display* /*display*/, XErrorEvent* error)
{
    g_windowCheckError = error->error_code;
    return 0;
}

} // namespace

bool CheckX11Window(std::uint64_t id, std::string* problem)
{
    char name[32];
    std::snprintf(name, sizeof(name), "0x%llx", static_cast<unsigned long long>(id));
    Display* display = CheckDisplay();
    if (display == nullptr) {
        *problem = std::string("window ") + name + " needs an X11 display, and none opens";
        return false;
    }
    // A window that does not exist is an error reply, which Xlib's own
    // handler would answer by ending the program.
    XSync(display, False);
    g_windowCheckError = 0;
    auto* previous = XSetErrorHandler(RecordWindowCheckError);
    XWindowAttributes attributes{};
    const Status found = XGetWindowAttributes(display, static_cast<Window>(id), &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    const std::string where = DisplayString(display);
    if (found == 0 || g_windowCheckError != 0) {
        *problem = std::string("no X11 window ") + name + " on display " + where;
        return false;
    }
    if (attributes.c_class != InputOutput) {
        *problem = std::string("X11 window ") + name + " is input-only and cannot be drawn into";
        return false;
    }
    return true;
}
