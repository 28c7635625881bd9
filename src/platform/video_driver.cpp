#include "platform/video_driver.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool X11DisplayOpens()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

bool WaylandSocketAnswers()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path;
    if (name != nullptr && name[0] == '/') {
        path = name;
    } else if (runtime != nullptr && runtime[0] == '/') {
        path = std::string(runtime) + "/" + (name != nullptr && name[0] != '\0' ? name : "wayland-0");
    } else {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answered;
}

} // namespace

bool ChooseVisibleVideoDriver(std::string* problem)
{
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && chosen[0] != '\0') {
        return true;
    }
    if (X11DisplayOpens()) {
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        return true;
    }
    if (WaylandSocketAnswers()) {
        ::setenv("SDL_VIDEODRIVER", "wayland", 1);
        return true;
    }
    const char* display = std::getenv("DISPLAY");
    *problem = display != nullptr && display[0] != '\0'
                   ? std::string("cannot open the X11 display \"") + display + "\", and no Wayland display answers"
                   : "no display: DISPLAY is not set, and no Wayland display answers";
    return false;
}

std::uint64_t DefaultRootWindowId()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 0;
    }
    const std::uint64_t root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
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
    Display* display = XOpenDisplay(nullptr);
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
    XCloseDisplay(display);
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
