/*
 * Settles SDL's video driver by probing in a fixed order and writing the first system that answers
 * into SDL_VIDEODRIVER. It therefore has to run before SDL's video part starts and reads that
 * variable. A driver already named there wins without a probe. The Wayland probe either inspects
 * an inherited descriptor or makes a short trial connection to the compositor's socket.
 */
#include "platform/video_driver.h"

#include "platform/x11/x11_display.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool WaylandSocketAnswers()
{
    // A socket handed down by the compositor is taken as it is: looking
    // would use it up.
    const char* inherited = std::getenv("WAYLAND_SOCKET");
    if (inherited != nullptr && inherited[0] != '\0') {
        char* end = nullptr;
        const long fd = std::strtol(inherited, &end, 10);
        struct stat info {};
        // The whole text must be a number that names an open socket: "5" can pass, "5x" and "-1"
        // do not.
        return end != inherited && *end == '\0' && fd >= 0 && fd <= INT32_MAX &&
               ::fstat(static_cast<int>(fd), &info) == 0 && S_ISSOCK(info.st_mode);
    }
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path;
    // An absolute WAYLAND_DISPLAY is the socket's own path; a bare name such as "wayland-1" is
    // looked up under XDG_RUNTIME_DIR.
    if (name != nullptr && name[0] == '/') {
        path = name;
    } else if (runtime != nullptr && runtime[0] == '/') {
        path = std::string(runtime) + "/" + (name != nullptr && name[0] != '\0' ? name : "wayland-0");
    } else {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 characters is the
    // longest path taken.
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

bool ChooseVisibleVideoDriver(std::string* problem, bool preferWayland)
{
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && chosen[0] != '\0') {
        return true;
    }
    if (preferWayland && WaylandSocketAnswers()) {
        ::setenv("SDL_VIDEODRIVER", "wayland", 1);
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
