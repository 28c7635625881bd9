// present_probe: an LD_PRELOAD library for bench/saver_start. It stands in
// front of libXext's XShmPutImage (how Mesa's software GLX puts a frame on
// an X window), writes the wall-clock time of each of the first calls to
// the file named by PRESENT_PROBE_OUT, one line of nanoseconds each, and
// passes the call on. The program measured is not changed or told.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCallsRecorded = 16;

using PutImage = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int, Bool);

std::atomic<int> g_calls{0};

void Record()
{
    const int call = g_calls.fetch_add(1);
    if (call >= kCallsRecorded) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const char* path = std::getenv("PRESENT_PROBE_OUT");
    if (path == nullptr) {
        return;
    }
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%lld%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // One write per line with O_APPEND: lines never interleave.
        (void)!write(fd, line, static_cast<std::size_t>(length));
        close(fd);
    }
}

} // namespace

extern "C" Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int srcX, int srcY, int dstX,
                             int dstY, unsigned int width, unsigned int height, Bool sendEvent)
{
    static const auto next = reinterpret_cast<PutImage>(dlsym(RTLD_NEXT, "XShmPutImage"));
    const Bool result = next(display, drawable, gc, image, srcX, srcY, dstX, dstY, width, height, sendEvent);
    Record();
    return result;
}
