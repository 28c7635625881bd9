// The window demo in a real X server: the test starts its own Xvfb on a free
// display, runs the demo in it, moves the input focus away and back with
// Xlib, and asks the window to close as a window manager would. Every
// process it starts it ends by its PID.
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
// After gtest: Xlib's None/Bool/Status macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A child process whose standard output is read line by line on a thread.
class Child {
public:
    // Starts args[0], looked up through PATH, with env added to the inherited environment. If the
    // pipe or the fork fails, pid_ is -1, so callers check Pid() before they go on.
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // Standard output becomes a copy of the pipe's write end. Both original descriptors
            // can then be closed, and the pipe ends when the program does.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            for (const std::string& e : env) {
                // putenv keeps the pointer it is given. The strings live in the forked copy of the
                // parent's memory, which lasts until execvp replaces it.
                putenv(const_cast<char*>(e.c_str()));
            }
            std::vector<char*> argv;
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // Reached only when execvp fails. _exit skips the exit handlers and buffered output
            // copied from the test process; 127 is the shell's code for a command not found.
            _exit(127);
        }
        // The parent must give up its write end: while it is open, read never reports the end of
        // the output, and the join in the destructor would wait forever.
        close(out[1]);
        // fd is captured by value because out is gone when the constructor returns.
        reader_ = std::thread([this, fd = out[0]] {
            std::string partial;
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                // A read may stop in the middle of a line: "fra" and then "me 3\n" must give the
                // one line "frame 3". Text after the last newline is not reported.
                partial.append(buffer, static_cast<std::size_t>(n));
                std::size_t end = 0;
                while ((end = partial.find('\n')) != std::string::npos) {
                    std::lock_guard<std::mutex> lock(lock_);
                    lines_.push_back(partial.substr(0, end));
                    partial.erase(0, end + 1);
                }
            }
            close(fd);
        });
    }
    // Stop comes before the join, because the reader ends only when the child has closed its
    // output.
    ~Child()
    {
        Stop();
        if (reader_.joinable()) {
            reader_.join();
        }
    }
    pid_t Pid() const { return pid_; }
    // Returns a copy, so a caller can index it without the lock while the reader adds lines. Lines
    // are only appended, so an index found once stays valid in later copies.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return lines_;
    }
    // Index of the first line starting with prefix at or after `from`, waiting up to timeout.
    long WaitFor(const std::string& prefix, std::size_t from, std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        // Looks at least once, even with a timeout of 0.
        do {
            const std::vector<std::string> lines = Lines();
            for (std::size_t i = from; i < lines.size(); ++i) {
                // Matches at the start of a line only, and as a prefix: "frame 10" is also met by
                // "frame 100".
                if (lines[i].rfind(prefix, 0) == 0) {
                    return static_cast<long>(i);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (Clock::now() < deadline);
        return -1;
    }
    // Waits for the exit; -1 when it did not end in time.
    int Wait(std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        // Polls with WNOHANG, since waitpid has no timeout of its own. Returns -1 also when there
        // is no child, or when it has already been waited for.
        while (pid_ > 0) {
            int status = 0;
            const pid_t got = waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                // Forgotten once reaped, since the system may give the number to another process,
                // which Stop would then signal.
                pid_ = -1;
                // A death by signal is reported as the shell does it: SIGTERM, 15, gives 143.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // -1 with pid_ still set means that the child outlived its three seconds. SIGKILL
            // cannot be ignored, so the waitpid after it may block.
            if (Wait(std::chrono::milliseconds(3000)) == -1 && pid_ > 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
    }

private:
    pid_t pid_ = -1;
    std::thread reader_;
    // Guards lines_, which the reader thread fills while the test reads it. pid_ needs no lock, as
    // the reader does not touch it.
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// Xvfb on a display it picks itself (-displayfd), so parallel runs never collide.
class Xvfb {
public:
    // Starts the server and blocks until it has written its display number to the pipe, or until
    // that fails. Display() is empty after a failure, which callers must check.
    Xvfb()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // The server inherits the write end across exec and learns its number as text from the
            // command line.
            const std::string fd = std::to_string(fds[1]);
            const int null = open("/dev/null", O_WRONLY);
            // Keeps the server's own messages out of the test's output.
            dup2(null, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        // With this copy closed, a server that dies early ends the pipe, and the loop below stops
        // at once instead of using up its timeout.
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        // The ten seconds apply to each wait for a byte, not to the whole number. The bytes '9',
        // '9' and a newline give the display ":99".
        while (poll(&p, 1, 10000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~Xvfb()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Reaps the server, so no process of the test's is left when the destructor returns.
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The shell's own lookup: status 0 means that Xvfb is on the PATH. The tests skip themselves
// otherwise.
bool HaveXvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

// Asks politely, through the WM_DELETE_WINDOW protocol, instead of destroying the window, so the
// program gets to run its own shutdown.
void SendClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // With format 32 Xlib takes the data as longs, even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent waits for no reply, so without the flush the request could stay in Xlib's buffer.
    XFlush(display);
}

// Counts in the half-open range from..to, cut off at the end of the list.
long CountFrom(const std::vector<std::string>& lines, std::size_t from, std::size_t to, const std::string& prefix)
{
    long n = 0;
    for (std::size_t i = from; i < to && i < lines.size(); ++i) {
        n += lines[i].rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

TEST(XvfbRun, DemoPresentsStopsWhileInactiveAndEndsOnClose)
{
    if (!HaveXvfb()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
    }
    // Declared before demo and therefore destroyed after it, so the demo is ended while its server
    // still runs.
    Xvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);

    // Forces SDL onto X11 in the new server. The dummy audio driver spares the run a sound device.
    Child demo({VELMORA_WINDOW_DEMO}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    ASSERT_GT(demo.Pid(), 0);
    const long windowLine = demo.WaitFor("window ", 0, std::chrono::seconds(20));
    ASSERT_GE(windowLine, 0) << ::testing::PrintToString(demo.Lines());
    // Skips the seven characters of "window ", so "window 2097153" yields 2097153. The id is
    // printed in decimal.
    const Window window = std::strtoul(demo.Lines()[static_cast<std::size_t>(windowLine)].c_str() + 7, nullptr, 10);
    ASSERT_NE(window, 0u);
    ASSERT_GE(demo.WaitFor("frame 10", 0, std::chrono::seconds(20)), 0) << "frames are presented while active";
    // What was presented is on the screen: the demo clears to green 40, blue 90
    // (red counts the frames), scaled onto the whole screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // One pixel from the middle of the 1024x768 screen, read from the root window, so it shows
    // what is really visible there.
    XImage* image = XGetImage(display, DefaultRootWindow(display), 512, 384, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Green is in bits 8 to 15 and blue in 0 to 7. With red at 40 the pixel would be 0x28285A,
    // giving 40 and 90; the tolerance of 2 allows for rounding on the way.
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 40, 2) << std::hex << pixel;
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 90, 2) << std::hex << pixel;

    // Focus moves to another program's window: the demo becomes inactive.
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    // Focus goes to the demo explicitly first, so that moving it to the other window is a real
    // loss. No window manager runs here to do it.
    XSetInputFocus(display, window, RevertToNone, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XSetInputFocus(display, other, RevertToNone, CurrentTime);
    XSync(display, False);
    const long off = demo.WaitFor("active 0", static_cast<std::size_t>(windowLine), std::chrono::seconds(10));
    ASSERT_GE(off, 0) << ::testing::PrintToString(demo.Lines());
    // Gives the demo half a second in which a wrongly drawn frame would show up in its output.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t whileOff = demo.Lines().size();
    // Counting starts at the "active 0" line, so frames drawn before it do not matter.
    EXPECT_EQ(CountFrom(demo.Lines(), static_cast<std::size_t>(off), whileOff, "frame "), 0)
        << "no frame is drawn while inactive";

    // Focus comes back: drawing resumes.
    XSetInputFocus(display, window, RevertToNone, CurrentTime);
    XSync(display, False);
    // Searches from the loss onwards, because an "active 1" from the first activation may stand
    // earlier in the output.
    const long on = demo.WaitFor("active 1", static_cast<std::size_t>(off), std::chrono::seconds(10));
    ASSERT_GE(on, 0) << ::testing::PrintToString(demo.Lines());
    ASSERT_GE(demo.WaitFor("frame ", static_cast<std::size_t>(on), std::chrono::seconds(10)), 0);

    // A window manager's close request ends the run cleanly.
    SendClose(display, window);
    const long exitLine = demo.WaitFor("exit ", 0, std::chrono::seconds(20));
    ASSERT_GE(exitLine, 0) << ::testing::PrintToString(demo.Lines());
    // The demo returns 0 only when its stopped flag is not set, so this and the flag parsed below
    // must agree.
    EXPECT_EQ(demo.Wait(std::chrono::seconds(10)), 0);
    const std::vector<std::string> lines = demo.Lines();
    unsigned presented = 0;
    // -1 is a value the demo does not print, so a line that failed to parse cannot pass as 0.
    int stopped = -1;
    std::sscanf(lines[static_cast<std::size_t>(exitLine)].c_str(), "exit %u %d", &presented, &stopped);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(static_cast<long>(presented), CountFrom(lines, 0, lines.size(), "frame ")) << "one flip per frame";
    // Nothing may be drawn after the exit line, which the demo prints once Run has returned.
    EXPECT_EQ(CountFrom(lines, static_cast<std::size_t>(exitLine), lines.size(), "frame "), 0);

    XDestroyWindow(display, other);
    // Closed here while the server is still running; the destructors end the demo and then the
    // server.
    XCloseDisplay(display);
}

// The preview's path: a child of a foreign X11 window (the settings panel's
// preview box), painted through BeginPaint/EndPaint, and destroyed with its
// parent, which its procedure hears as WM_DESTROY.
struct PreviewLog {
    int paints = 0;
    int destroys = 0;
    int creates = 0;
};
// Global because the window procedure is a plain function; the test reads the counts between its
// message loops.
PreviewLog g_preview;

LRESULT PreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        ++g_preview.creates;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(hwnd, &paint);
        // Without a surface the fill is skipped, but EndPaint still has to match BeginPaint.
        if (SDL_Surface* surface = SurfaceOfDC(dc)) {
            // Left half red; the right half keeps the class brush.
            SDL_Rect left{0, 0, surface->w / 2, surface->h};
            // For the 152 pixels of the preview box this covers x from 0 to 75. The test probes x
            // = 10 for red and x = 140 for the brush.
            SDL_FillRect(surface, &left, SDL_MapRGB(surface->format, 255, 0, 0));
        }
        EndPaint(hwnd, &paint);
        ++g_preview.paints;
        return 0;
    }
    case WM_DESTROY:
        ++g_preview.destroys;
        // Turns the loss of the window into the end of the message loop, which is what the test
        // waits for.
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

unsigned long PixelAt(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        // Cannot be mistaken for a colour: real results are masked to 24 bits, and this value has
        // bits above them.
        return 0xDEADBEEF;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

TEST(XvfbRun, ChildOfAForeignWindowPaintsAndDiesWithItsParent)
{
    if (!HaveXvfb()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
    }
    Xvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    // The window layer opens its own connection from DISPLAY.
    setenv("DISPLAY", server.Display().c_str(), 1);
    // A connection of its own, separate from the window layer's, which lets the test play the
    // foreign program.
    Display* panel = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(panel, nullptr);
    const Window box = XCreateSimpleWindow(panel, DefaultRootWindow(panel), 40, 30, 152, 112, 0, 0, 0);
    XMapWindow(panel, box);
    // Waits until the server has handled the requests. Otherwise the window layer, on its other
    // connection, could ask for a box that does not exist yet.
    XSync(panel, False);

    EXPECT_EQ(ForeignWindow(0), nullptr);
    EXPECT_EQ(ForeignWindow(0x7FFFFFF0), nullptr) << "no such window";
    HWND parent = ForeignWindow(box);
    ASSERT_NE(parent, nullptr);
    // The same X11 window must give the same handle, not a second one beside it.
    EXPECT_EQ(ForeignWindow(box), parent);
    RECT rect{};
    ASSERT_EQ(GetWindowRect(parent, &rect), TRUE);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 30);
    // The box has no border, so the rectangle is exactly the 152 by 112 it was created with.
    EXPECT_EQ(rect.right - rect.left, 152);
    EXPECT_EQ(rect.bottom - rect.top, 112);

    WNDCLASSA cls{};
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = &PreviewProc;
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    cls.lpszClassName = "PreviewTestClass";
    ASSERT_NE(RegisterClassA(&cls), 0);
    HWND child = CreateWindowExA(0, "PreviewTestClass", "", WS_CHILD, 0, 0, rect.right - rect.left,
                                 rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(g_preview.creates, 1);
    ShowWindow(child, SW_SHOWNORMAL);
    const Window childId = static_cast<Window>(NativeWindowIdOf(child));
    ASSERT_NE(childId, 0u);

    MSG msg{};
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Polls instead of blocking in GetMessageA, so a paint that never comes fails the test after
    // ten seconds rather than hanging it.
    while (g_preview.paints == 0 && Clock::now() < deadline) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            DispatchMessageA(&msg);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_EQ(g_preview.paints, 1);
    XSync(panel, False);
    EXPECT_EQ(PixelAt(panel, childId, 10, 50), 0xFF0000u) << "painted";
    // The light gray brush is 192 in each channel, 0xC0C0C0. It shows where PreviewProc did not
    // draw.
    EXPECT_EQ(PixelAt(panel, childId, 140, 50), 0xC0C0C0u) << "the class brush";

    // Without SDL's video the loop sleeps on the X connection and a wake
    // pipe: a post from another thread still reaches a blocked GetMessageA.
    std::thread poster([child] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageA(child, WM_USER + 1, 5, 6);
    });
    // The range keeps paints and other messages out, so only the post from the other thread can
    // end this wait.
    ASSERT_EQ(GetMessageA(&msg, nullptr, WM_USER, WM_USER + 1), TRUE);
    poster.join();
    EXPECT_EQ(msg.hwnd, child);
    EXPECT_EQ(msg.wParam, 5u);

    // The panel closes its preview box, from another program: the blocked
    // loop wakes on the X event and ends through WM_DESTROY.
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Destroying the box makes the X server destroy the windows inside it too. This thread
        // alone uses panel until the join below.
        XDestroyWindow(panel, box);
        XSync(panel, False);
    });
    int result = 1;
    BOOL got = TRUE;
    // Tests for > 0 because GetMessageA returns 0 for WM_QUIT and -1 for an error; both end the
    // loop, and the check after it tells them apart.
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        DispatchMessageA(&msg);
    }
    closer.join();
    if (got == 0 && msg.message == WM_QUIT) {
        result = 0;
    }
    EXPECT_EQ(result, 0) << "WM_QUIT after the parent went";
    // Exactly one WM_DESTROY, though both the box and the child inside it were destroyed.
    EXPECT_EQ(g_preview.destroys, 1);
    EXPECT_EQ(IsWindow(child), FALSE);
    // The parent's own destruction may reach us just after the child's.
    const auto parentDeadline = Clock::now() + std::chrono::seconds(2);
    while (IsWindow(parent) != FALSE && Clock::now() < parentDeadline) {
        // The peek is there to let the layer take in pending X events; the message itself is
        // dropped.
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(IsWindow(parent), FALSE) << "the foreign window's handle died with it";
    EXPECT_EQ(GetWindowRect(parent, &rect), FALSE);
    // Succeeds only because the child is gone: a class with a living window would be refused.
    EXPECT_EQ(UnregisterClassA("PreviewTestClass", nullptr), TRUE);
    XCloseDisplay(panel);
}

} // namespace
