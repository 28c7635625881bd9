// Helpers for end-to-end runs in a private X server: an Xvfb started by the
// test on a free display (and ended by its PID), child processes with their
// own environment, exit waits with a deadline, and pixels read back from the
// server's root window.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

bool Near(const Rgb& a, const Rgb& b, int tolerance);
std::string Describe(const Rgb& c);

// A child process. Destruction kills it (SIGKILL) if it still runs.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // Starts argv[0] (a path) with `env` and, unless `env` sets them, the
    // sanitizer variables of the test's own environment (ASAN_OPTIONS, ...),
    // so that a sanitized child reports as the suite was asked to; standard
    // output and error go to `logPath` when it is not empty. False when the
    // start failed.
    bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& logPath = "");
    // The exit status once the process ended within timeoutMs; -1000 - signal
    // for a death by signal; nullopt while it still runs.
    std::optional<int> WaitExit(int timeoutMs);
    bool Running();
    void Kill();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// An Xvfb of the given screen size on the first free display, from
// -displayfd. Stopped by its PID on destruction.
class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();

    // `screens` X screens of the same size (":N.0", ":N.1", ...);
    // extraArguments go to Xvfb as they are, e.g. {"-fp", "built-ins"}.
    bool Start(int width, int height, int screens = 1, const std::vector<std::string>& extraArguments = {});
    const std::string& Display() const { return display_; }
    // The colour at (x, y) of the root window, or nullopt without a server.
    std::optional<Rgb> Pixel(int x, int y) const;
    // The root window's colours, row by row, read in one request and so
    // from one moment; empty without a server.
    std::vector<Rgb> Screen() const;
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Maps a small window of the test's own, raises it and gives it the
    // input focus, as another program taking over would. False on failure.
    bool FocusAnotherWindow();
    // Cuts the screen into RandR monitors of these rectangles (x, y, width,
    // height), as several monitors side by side would be. The server keeps
    // them while this object's connection lasts. False without RandR 1.5.
    struct Area {
        int x, y, width, height;
    };
    bool AddMonitors(const std::vector<Area>& monitors);

    // The colours of a rectangle of a screen's root window (what is shown
    // there, windows on it included), row by row, in one request.
    std::vector<Rgb> Rectangle(int screen, int x, int y, int width, int height) const;
    // A plain mapped window of the test's own on a screen, as a host would
    // make it for a saver to draw into; 0 on failure.
    unsigned long CreateHostWindow(int screen, int x, int y, int width, int height);
    bool ResizeWindow(unsigned long window, int width, int height);
    bool DestroyWindow(unsigned long window);

private:
    Child server_;
    std::string display_;
    int width_ = 0;
    int height_ = 0;
    void* connection_ = nullptr; // Display*
};

// Runs a program to completion (at most timeoutMs); its exit status or -1.
int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             int timeoutMs, std::string* output = nullptr);

// Polls `condition` every 50 ms until it holds or timeoutMs pass.
template <typename Condition>
bool WaitFor(int timeoutMs, Condition condition);

// Frames of the lake are on the server's screen: its night sky is blue
// across the width (not the black of an empty display) and it moves, since
// the stars twinkle from frame to frame, which the still splash shown while
// loading does not. Looks every 400 ms for up to two seconds, each look a
// grab of the whole screen.
bool ShowsLakeFrames(const XServer& server);

// The same for a rectangle of one screen (a host window): the sky blue
// across its width, the left and right columns included, so that bars at
// the sides fail it, and moving from one look to the next.
struct Region {
    int screen = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
bool ShowsLakeFramesIn(const XServer& server, const Region& region, std::string* why = nullptr);

// The sanitizer variables a child inherits from the test's environment.
extern const char* const kSanitizerVariables[4];

// Finds a program on PATH; empty when missing.
std::string FindProgram(const std::string& name);

} // namespace e2e

#include <chrono>
#include <thread>

template <typename Condition>
bool e2e::WaitFor(int timeoutMs, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
