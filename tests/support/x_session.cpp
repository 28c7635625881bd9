/*
 * Starts programs and a private Xvfb for a test, then looks at that server's pixels through an
 * Xlib connection. Child spawns a process and keeps its exit status; XServer holds one Child for
 * Xvfb together with the connection, which its drawing, window and monitor methods need, so Start
 * comes first. The pixel readers share ReadRectangle, and an empty result is their sign of
 * failure. Both lake checks build on those grabs: they judge the colours of one picture, then
 * compare later pictures with the first.
 */
#include "support/x_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace e2e {

// The tolerance applies to each channel by itself and is inclusive; 0 asks for equal colours,
// which is how the lake checks detect movement.
bool Near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(const Rgb& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

namespace {

// The pointers lead into the strings' own buffers, so the vector must outlive them and stay
// unchanged until the spawn is done. The closing null marks the end of the list, as exec expects
// for arguments and environment.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

} // namespace

Child::~Child() { Kill(); }

const char* const kSanitizerVariables[4] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"};

bool Child::Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                  const std::string& logPath)
{
    std::vector<std::string> args = argv;
    std::map<std::string, std::string> full = env;
    for (const char* name : kSanitizerVariables) {
        // A value given by the caller wins over the inherited one.
        if (const char* value = std::getenv(name); value != nullptr && full.count(name) == 0) {
            full[name] = value;
        }
    }
    std::vector<std::string> vars;
    for (const auto& [key, value] : full) {
        vars.push_back(key + "=" + value);
    }
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(vars);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives the child end of file at once instead of taking input meant for
    // the test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!logPath.empty()) {
        // Standard error is a duplicate of standard output, so both share one open file and their
        // text lands in the order it was written. Appending keeps what the log already holds.
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path and does not search PATH; it returns the error number
    // itself, so any value but 0 is a failure.
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    pid_ = pid;
    // Drops the status of an earlier process, which WaitExit would otherwise return for the new
    // one.
    status_.reset();
    return true;
}

std::optional<int> Child::WaitExit(int timeoutMs)
{
    // A process can be reaped only once, so later calls answer from the stored status.
    if (status_) {
        return status_;
    }
    if (pid_ <= 0) {
        return std::nullopt;
    }
    // WaitFor tries the condition before it looks at the clock, so a timeout of 0 still makes one
    // check; Running relies on that. An exit with 3 is stored as 3, a death by SIGKILL (9) as
    // -1009.
    WaitFor(timeoutMs, [&] {
        int raw = 0;
        const pid_t got = waitpid(pid_, &raw, WNOHANG);
        if (got == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1000 - WTERMSIG(raw);
            return true;
        }
        return got < 0;
    });
    return status_;
}

bool Child::Running() { return pid_ > 0 && !WaitExit(0).has_value(); }

void Child::Kill()
{
    if (Running()) {
        kill(pid_, SIGKILL);
        // The wait after the signal reaps the process, so that no zombie stays behind.
        WaitExit(5000);
    }
}

XServer::~XServer()
{
    // The connection closes while the server still lives: closing talks to the server, and Xlib's
    // default answer to a broken connection is to end the whole process.
    if (connection_ != nullptr) {
        XCloseDisplay(static_cast<::Display*>(connection_));
    }
    if (server_.Running()) {
        // SIGTERM gives the server five seconds to shut down in order before SIGKILL.
        kill(server_.Pid(), SIGTERM);
        if (!server_.WaitExit(5000)) {
            server_.Kill();
        }
    }
}

bool XServer::Start(int width, int height, int screens, const std::vector<std::string>& extraArguments)
{
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    // Only the read end is closed on exec. The write end has to survive into Xvfb, which reports
    // its display number there.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::map<std::string, std::string> env;
    if (const char* path = std::getenv("PATH")) {
        env["PATH"] = path;
    }
    // With -noreset the server keeps its state when its last client disconnects, so programs may
    // come and go during a test.
    std::vector<std::string> argv{xvfb, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset"};
    // Zero or a negative count still gives one screen. Each has a depth of 24, as in 1280x800x24.
    for (int i = 0; i < std::max(screens, 1); ++i) {
        argv.insert(argv.end(), {"-screen", std::to_string(i), screen});
    }
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    const bool started = server_.Start(argv, env);
    // The parent's copy of the write end must go: with it open, a server that dies before
    // reporting would not show as end of file, and the loop below would sit out its timeout.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return false;
    }
    std::string number;
    pollfd waitFd{fds[0], POLLIN, 0};
    // Reads byte by byte up to the newline; the ten seconds are allowed for each byte, not for the
    // whole number. The bytes "7" and newline make the display ":7", while end of file or a
    // timeout before any digit leaves number empty and fails the start.
    while (poll(&waitFd, 1, 10000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        return false;
    }
    display_ = ":" + number;
    width_ = width;
    height_ = height;
    connection_ = XOpenDisplay(display_.c_str());
    return connection_ != nullptr;
}

namespace {

// The colours of a rectangle of a root window in one request.
std::vector<Rgb> ReadRectangle(::Display* display, int x, int y, int width, int height, int screen = -1)
{
    std::vector<Rgb> colours;
    const ::Window root = screen < 0 ? DefaultRootWindow(display) : RootWindow(display, screen);
    XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return colours;
    }
    // Scales one channel to 0..255 from its mask, so the result does not depend on the pixel
    // layout. With mask 0xF800 and pixel 0x8000 the shift is 11, the value 16 and the maximum 31,
    // which gives 16 * 255 / 31 = 131. A zero mask returns early, since the search for its lowest
    // set bit would not end.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0) {
            return 0;
        }
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) {
            ++shift;
        }
        const unsigned long value = (pixel & mask) >> shift;
        const unsigned long max = mask >> shift;
        return static_cast<int>(value * 255 / max);
    };
    colours.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            colours.push_back(Rgb{channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                                  channel(pixel, image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return colours;
}

} // namespace

std::optional<Rgb> XServer::Pixel(int x, int y) const
{
    auto* display = static_cast<::Display*>(connection_);
    if (display == nullptr) {
        return std::nullopt;
    }
    const std::vector<Rgb> colours = ReadRectangle(display, x, y, 1, 1);
    if (colours.empty()) {
        return std::nullopt;
    }
    return colours.front();
}

std::vector<Rgb> XServer::Screen() const
{
    auto* display = static_cast<::Display*>(connection_);
    if (display == nullptr) {
        return {};
    }
    return ReadRectangle(display, 0, 0, width_, height_);
}

std::vector<Rgb> XServer::Rectangle(int screen, int x, int y, int width, int height) const
{
    auto* display = static_cast<::Display*>(connection_);
    // The number is checked here because RootWindow indexes the display's screen array without a
    // check of its own.
    if (display == nullptr || screen < 0 || screen >= ScreenCount(display)) {
        return {};
    }
    return ReadRectangle(display, x, y, width, height, screen);
}

unsigned long XServer::CreateHostWindow(int screen, int x, int y, int width, int height)
{
    auto* display = static_cast<::Display*>(connection_);
    if (display == nullptr || screen < 0 || screen >= ScreenCount(display)) {
        return 0;
    }
    const ::Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, BlackPixel(display, screen), BlackPixel(display, screen));
    // Selected before the map request, so that the MapNotify cannot be missed.
    XSelectInput(display, window, StructureNotifyMask);
    XMapRaised(display, window);
    XEvent event;
    // Blocks until this very window is mapped and drops other events on the way. Only then does
    // the caller get an id it can hand to a saver.
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify || event.xmap.window != window);
    // Stops further events of this window from queueing up. FocusAnotherWindow takes the first
    // MapNotify it meets, so one from here must not be left to arrive later.
    XSelectInput(display, window, NoEventMask);
    XSync(display, False);
    return window;
}

bool XServer::ResizeWindow(unsigned long window, int width, int height)
{
    auto* display = static_cast<::Display*>(connection_);
    if (display == nullptr) {
        return false;
    }
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // XSync returns after the server has handled the request, so a grab that follows meets the new
    // size. The true result says no more than that: a bad window id goes to Xlib's error handler.
    XSync(display, False);
    return true;
}

bool XServer::DestroyWindow(unsigned long window)
{
    auto* display = static_cast<::Display*>(connection_);
    if (display == nullptr) {
        return false;
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    return true;
}

bool XServer::FocusAnotherWindow()
{
    auto* display = static_cast<::Display*>(connection_);
    if (display == nullptr) {
        return false;
    }
    const int screen = DefaultScreen(display);
    const ::Window other = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 200, 150, 0,
                                               BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, other, StructureNotifyMask);
    XMapRaised(display, other);
    // Focus can only go to a viewable window: wait for the map.
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    return true;
}

int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int timeoutMs,
             std::string* output)
{
    // mkstemp creates the file under a unique name and fills that name in. The descriptor is
    // closed at once because the child opens the log by name.
    char logTemplate[] = "/tmp/velmora-e2e-run-XXXXXX";
    const int logFd = mkstemp(logTemplate);
    if (logFd < 0) {
        return -1;
    }
    close(logFd);
    Child child;
    if (!child.Start(argv, env, logTemplate)) {
        unlink(logTemplate);
        return -1;
    }
    const std::optional<int> status = child.WaitExit(timeoutMs);
    // Ends a program that overran its time before the log is read, so that nothing is still being
    // written. The status was taken before this, so a timeout returns -1 and not the code for
    // SIGKILL.
    child.Kill();
    if (output != nullptr) {
        output->clear();
        if (FILE* f = std::fopen(logTemplate, "r")) {
            char buffer[512];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
                output->append(buffer, n);
            }
            std::fclose(f);
        }
    }
    unlink(logTemplate);
    return status.value_or(-1);
}

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The bound is inclusive so that an empty entry after a trailing colon is tried too. An empty
    // entry means the current directory: "/a::/b" tries /a, then ".", then /b.
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return "";
}

bool XServer::AddMonitors(const std::vector<Area>& monitors)
{
    auto* x = static_cast<::Display*>(connection_);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Monitor requests came with RandR 1.5, and major * 100 + minor turns that into 105; version
    // 1.4 gives 104 and is refused.
    if (x == nullptr || !XRRQueryExtension(x, &eventBase, &errorBase) || !XRRQueryVersion(x, &major, &minor) ||
        major * 100 + minor < 105) {
        return false;
    }
    int index = 0;
    for (const Area& a : monitors) {
        // Room for 0 outputs: the monitor is a bare rectangle, tied to no output of the server.
        XRRMonitorInfo* m = XRRAllocateMonitor(x, 0);
        const std::string name = "TEST-" + std::to_string(index++);
        m->name = XInternAtom(x, name.c_str(), False);
        m->x = a.x;
        m->y = a.y;
        m->width = a.width;
        m->height = a.height;
        // About 96 dots an inch.
        m->mwidth = a.width * 254 / 960;
        // 254 / 960 is 25.4 mm an inch over 96 dots, kept in whole numbers: a height of 1080 gives
        // 285 mm.
        m->mheight = a.height * 254 / 960;
        XRRSetMonitor(x, DefaultRootWindow(x), m);
        XRRFreeMonitors(m);
    }
    XSync(x, False);
    int count = 0;
    // Asks the server for its active monitors again, since the calls that set them return no
    // result of their own.
    XRRMonitorInfo* now = XRRGetMonitors(x, DefaultRootWindow(x), True, &count);
    if (now != nullptr) {
        XRRFreeMonitors(now);
    }
    return count >= static_cast<int>(monitors.size());
}

bool ShowsLakeFrames(const XServer& server)
{
    // Each look is one grab of the whole screen, so that a picture that
    // appears half-way through a look cannot pass for a moving one.
    auto look = [&server](std::vector<Rgb>& out) {
        const std::vector<Rgb> screen = server.Screen();
        int blue = 0;
        // Six rows (40 to 340) by sixteen columns (40 to 940) make 96 samples. The size check
        // before the first look keeps each index inside the picture. An empty grab skips the loop
        // and returns 0 blue, which fails the look.
        for (int y = 40; y < 400 && !screen.empty(); y += 60) {
            for (int x = 40; x < 1000; x += 60) {
                const Rgb c = screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(server.Width()) +
                                     static_cast<std::size_t>(x)];
                out.push_back(c);
                // Blue must lead red by more than 8 and be above 20 itself, so that black and
                // neutral greys do not count.
                blue += (c.b > c.r + 8 && c.b > 20) ? 1 : 0;
            }
        }
        return blue;
    };
    std::vector<Rgb> first;
    if (server.Width() < 1000 || server.Height() < 400 || look(first) < 20) {
        return false;
    }
    // A saver at idle priority on a busy machine may take a while for its
    // next frame: look again for up to two seconds.
    for (int again = 0; again < 5; ++again) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        std::vector<Rgb> later;
        // A later picture has to pass the same colour test, so that a change to a blank or foreign
        // screen does not count as movement. Passing it also means that later holds as many
        // samples as first.
        if (look(later) < 20) {
            return false;
        }
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (!Near(first[i], later[i], 0)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace e2e

bool e2e::ShowsLakeFramesIn(const XServer& server, const Region& region, std::string* why)
{
    // Returns false, so that a failing path can store its reason and leave in one statement.
    auto say = [why](const std::string& text) {
        if (why != nullptr) {
            *why = text;
        }
        return false;
    };
    const int w = region.width;
    const int h = region.height;
    auto look = [&](std::vector<Rgb>& samples, std::string& problem) {
        const std::vector<Rgb> pixels = server.Rectangle(region.screen, region.x, region.y, w, h);
        // A failed grab comes back empty and misses the expected count. The floor of 16 pixels
        // keeps the edge lines and the sample grid inside the region.
        if (pixels.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) || w < 16 || h < 16) {
            problem = "the screen could not be read";
            return false;
        }
        auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x]; };
        auto lit = [](const Rgb& c) { return c.r + c.g + c.b > 6; };
        // A bar is a whole edge row or column of the black that the
        // presentation clears to; the scene's darkest shadows are not all 0.
        const struct {
            // Each entry is a start point, a step and a length. The lines run one pixel inside the
            // border, at 1 and w - 2 or h - 2.
            const char* name;
            int x0, y0, dx, dy, count;
        } edges[] = {{"left", 1, 0, 0, 1, h}, {"right", w - 2, 0, 0, 1, h}, {"top", 0, 1, 1, 0, w},
                     {"bottom", 0, h - 2, 1, 0, w}};
        for (const auto& edge : edges) {
            int lights = 0;
            for (int i = 0; i < edge.count; ++i) {
                lights += lit(at(edge.x0 + edge.dx * i, edge.y0 + edge.dy * i)) ? 1 : 0;
            }
            // Fewer than a tenth of the pixels lit makes a bar: on an edge 600 pixels long, 59 lit
            // ones fail and 60 pass.
            if (lights * 10 < edge.count) {
                problem = std::string("a black bar at the ") + edge.name + " edge";
                return false;
            }
        }
        int blue = 0;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 12; ++column) {
                // Spreads 12 by 8 samples from 2 to w - 3 and h - 3, so the outer columns lie
                // close to the sides. With w = 640 the last column is 2 + 635 * 11 / 11 = 637.
                const Rgb c = at(2 + (w - 5) * column / 11, 2 + (h - 5) * row / 7);
                samples.push_back(c);
                blue += (c.b > c.r + 8 && c.b > 20) ? 1 : 0;
            }
        }
        // At least a quarter must be blue, which is 24 of the 96 samples.
        if (blue * 4 < static_cast<int>(samples.size())) {
            problem = "not the night lake: " + std::to_string(blue) + " of 96 samples blue, e.g. " +
                      Describe(samples[samples.size() / 2]);
            return false;
        }
        return true;
    };
    std::vector<Rgb> first;
    std::string problem;
    if (!look(first, problem)) {
        return say(problem);
    }
    // A saver at idle priority on a busy machine may take a while for its
    // next frame.
    for (int again = 0; again < 8; ++again) {
        // Eight pauses of 400 ms allow a little over three seconds for a new frame. Each look
        // repeats the edge and colour checks, so a bar that appears later fails the region as
        // well.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        std::vector<Rgb> later;
        if (!look(later, problem)) {
            return say(problem);
        }
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (!Near(first[i], later[i], 0)) {
                return true;
            }
        }
    }
    return say("the picture does not move");
}
