// The preview run end to end in a real X server: the test starts Xvfb,
// makes a host window as a settings panel would, runs `velmora /p <id>`,
// takes a screenshot of the host, then destroys the host and expects the
// program to end with status 0.
#include "archive/vfs_writer.h"
#include "textures/image_fixtures.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using Rgb = std::array<int, 3>;
using Clock = std::chrono::steady_clock;

// Xvfb on a display number it chooses itself (-displayfd), so parallel
// test runs never collide; ended by its PID.
class XServer {
public:
    // Forks Xvfb and reads its display number from a pipe. When a step fails, display_ stays null,
    // which SetUp turns into a skip instead of a failed test.
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // The write end survives the exec because pipe sets no close-on-exec flag, so its
            // number can be passed on the command line.
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                   static_cast<char*>(nullptr));
            // Reached only when the exec fails; _exit skips the exit handlers and stream flushes
            // inherited from the test process.
            _exit(127);
        }
        // With this copy closed, a dead Xvfb shows up as end of file, so read returns 0 and the
        // loop breaks instead of running to the deadline.
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        // The number may arrive in pieces; only the newline proves that it is complete. The 200 ms
        // poll keeps the deadline checked while nothing comes.
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 200) > 0) {
                char buffer[16];
                const ssize_t n = read(fds[0], buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                number.append(buffer, static_cast<std::size_t>(n));
            }
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos) {
            name_ = ":" + number.substr(0, number.find('\n'));
            display_ = XOpenDisplay(name_.c_str());
        }
    }
    ~XServer()
    {
        // The connection goes first: Xlib's default reaction to a lost server is to end the whole
        // process.
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        // The guard matters, since kill with -1, the value left by a failed fork, would signal
        // every process this user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Display* display() const { return display_; }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

// An install directory of its own: a copy of the program (whose own
// directory is the install path when no InstallPath is configured) and a
// `resources` archive.
class InstallDir {
public:
    explicit InstallDir(const std::vector<std::pair<std::string, Bytes>>& files)
    {
        char templ[] = "/tmp/velmora-preview-XXXXXX";
        path_ = mkdtemp(templ);
        fs::copy_file(VELMORA_PROGRAM, path_ / "velmora");
        VfsWriter writer(VfsWriterOptions{});
        std::string error;
        for (const auto& [name, bytes] : files) {
            // Non-fatal checks, as GoogleTest's ASSERT macros return from the function and cannot
            // be used in a constructor.
            EXPECT_TRUE(writer.AddFile(name, bytes, error)) << error;
        }
        EXPECT_TRUE(writer.Write((path_ / "resources").string(), error)) << error;
    }
    // Both tests declare the Program after its InstallDir, so the process is destroyed first and
    // no longer runs when its directory goes.
    ~InstallDir() { fs::remove_all(path_); }
    fs::path Program() const { return path_ / "velmora"; }

private:
    fs::path path_;
};

// Owns one child process started with DISPLAY set to the test's server, and sees to it that the
// process is ended and reaped when the object goes out of scope.
class Program {
public:
    Program(const fs::path& program, const std::string& display, const std::vector<std::string>& args)
    {
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            std::vector<char*> argv;
            std::string name = program.string();
            argv.push_back(name.data());
            // execv takes pointers to modifiable characters, while args is const. The copies must
            // not be resized once argv points into them.
            std::vector<std::string> copies = args;
            for (std::string& a : copies) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(name.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Program()
    {
        // A reaped pid may already belong to another process, so it must not be signalled again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once the program has ended within `seconds`, or -1.
    int WaitForExit(double seconds)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A signal maps to 128 plus its number, so a crash with signal 11 gives 139 and
                // cannot pass for status 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // Polls without blocking. Once it returns false the child is reaped and its status dropped, so
    // WaitForExit has nothing left to report.
    bool Running()
    {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
        }
        return !exited_;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Pixels are stored row by row, and an empty vector means that the capture failed. At does no
// bounds check, so callers test for that first.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    void SavePpm(const fs::path& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (const Rgb& p : pixels) {
            out.put(static_cast<char>(p[0])).put(static_cast<char>(p[1])).put(static_cast<char>(p[2]));
        }
    }
};

Screenshot Capture(Display* display, Window window, int width, int height)
{
    Screenshot shot;
    // Reading the host also returns what its visible child windows show, which is how the
    // preview's picture gets into the shot.
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        return shot;
    }
    shot.width = width;
    shot.height = height;
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        // Moves the mask down to bit 0 and counts the shift. A five-bit mask 0xF800 becomes 31, so
        // a field value of 16 scales to 16 * 255 / 31 = 131. A zero mask ends the loop and yields
        // 0 rather than a division by zero.
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return mask == 0 ? 0 : static_cast<int>(((pixel >> shift) & mask) * 255 / mask);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            shot.pixels.push_back({channel(p, image->red_mask), channel(p, image->green_mask),
                                   channel(p, image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return shot;
}

bool Near(const Rgb& a, const Rgb& b, int tolerance)
{
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

std::string Describe(const Rgb& p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

// Red, green, blue and white quadrants, as the picture test uses.
Bytes QuadrantSplash(int w, int h)
{
    Bytes rgba = fixtures::Solid(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                             static_cast<std::size_t>(x)) * 4;
            const bool right = x >= w / 2;
            const bool bottom = y >= h / 2;
            p[0] = static_cast<std::uint8_t>((!right && !bottom) || (right && bottom) ? 255 : 0);
            p[1] = static_cast<std::uint8_t>(right ? 255 : 0);
            p[2] = static_cast<std::uint8_t>(bottom ? 255 : 0);
        }
    }
    return fixtures::MakeJpeg(w, h, rgba);
}

Window MakeHost(Display* display, int width, int height)
{
    const int screen = DefaultScreen(display);
    // Black is none of the quadrant colours, so a bare host does not pass for a painted one. At
    // (20, 20) a 200 × 150 window lies fully inside the 320 × 240 screen, which XGetImage needs.
    Window host = XCreateSimpleWindow(display, RootWindow(display, screen), 20, 20, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                      BlackPixel(display, screen));
    XMapWindow(display, host);
    // Waits until the server has handled the requests, because another client is about to use the
    // window id.
    XSync(display, False);
    return host;
}

int ChildCount(Display* display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return -1;
    }
    if (children != nullptr) {
        XFree(children);
    }
    return static_cast<int>(count);
}

class PreviewEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server_.display()) {
            GTEST_SKIP() << "no Xvfb could be started";
        }
    }
    // GoogleTest builds a fixture per test, so each test gets its own server; as a member it
    // outlives the programs declared in the test body.
    XServer server_;
};

TEST_F(PreviewEndToEnd, SplashCoversTheHostAndTheProgramEndsWithIt)
{
    Display* display = server_.display();
    const int width = 200;
    const int height = 150;
    const Window host = MakeHost(display, width, height);
    InstallDir install({{"splash_small.jpg", QuadrantSplash(64, 48)}});
    Program program(install.Program(), server_.name(), {"/p", std::to_string(host)});

    // The program paints when its child is exposed; wait for the picture.
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
    const int tolerance = 24;
    Screenshot shot;
    bool painted = false;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Stops early when the program dies, so a crash does not cost the full 20 seconds.
    while (Clock::now() < deadline && program.Running()) {
        shot = Capture(display, host, width, height);
        if (!shot.pixels.empty() && Near(shot.At(2, 2), red, tolerance) &&
            Near(shot.At(width - 3, height - 3), white, tolerance)) {
            painted = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Saved before the assertion, so the picture is there to look at when the test fails.
    shot.SavePpm(fs::path(VELMORA_BINARY_DIR) / "tests" / "preview_e2e_host.ppm");
    ASSERT_TRUE(painted) << "the host never showed the splash; top-left "
                         << (shot.pixels.empty() ? "none" : Describe(shot.At(2, 2)));
    EXPECT_EQ(ChildCount(display, host), 1) << "the preview is one child window of the host";
    // Stretched over the whole host, upright: each quadrant in its corner,
    // the edges meeting at the centre.
    EXPECT_TRUE(Near(shot.At(width - 3, 2), green, tolerance)) << Describe(shot.At(width - 3, 2));
    EXPECT_TRUE(Near(shot.At(2, height - 3), blue, tolerance)) << Describe(shot.At(2, height - 3));
    // Eight pixels off the centre keep clear of blending at the seams: one splash pixel covers
    // about 200 / 64 = 3 host pixels.
    EXPECT_TRUE(Near(shot.At(width / 2 - 8, height / 2 - 8), red, tolerance));
    EXPECT_TRUE(Near(shot.At(width / 2 + 8, height / 2 + 8), white, tolerance));
    EXPECT_TRUE(program.Running()) << "the preview ended while its host was still there";

    // A covered and uncovered host is painted again.
    const int screen = DefaultScreen(display);
    // Covers the whole 320 × 240 screen and, being the newest window, lies on top. Destroying it
    // makes the server send Expose events for the area it hid.
    Window cover = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 320, 240, 0,
                                       BlackPixel(display, screen), BlackPixel(display, screen));
    XMapWindow(display, cover);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XDestroyWindow(display, cover);
    XSync(display, False);
    bool repainted = false;
    const auto again = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < again) {
        shot = Capture(display, host, width, height);
        if (!shot.pixels.empty() && Near(shot.At(width - 3, 2), green, tolerance) &&
            Near(shot.At(2, height - 3), blue, tolerance)) {
            repainted = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(repainted) << "not repainted after being exposed";

    // Destroying the host destroys the program's child window with it; the test gives the program
    // no other sign to stop.
    XDestroyWindow(display, host);
    XSync(display, False);
    EXPECT_EQ(program.WaitForExit(10), 0) << "the program did not end with its host";
}

struct EarlyEnd {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files;
    bool withHost;
    std::string argument;   // after /p; "<host>" is the host's id
};

TEST_F(PreviewEndToEnd, WithoutAUsableWindowOrPictureTheProgramEndsAtOnce)
{
    const Bytes splash = QuadrantSplash(16, 12);
    Bytes cut = splash;
    // Half the file still begins like a JPEG, unlike the four bytes of the undecodable case.
    cut.resize(cut.size() / 2);
    const std::vector<EarlyEnd> cases = {
        {"NoWindowNumber", {{"splash_small.jpg", splash}}, false, ""},
        {"NoSuchWindow", {{"splash_small.jpg", splash}}, false, "123456789"},
        {"MissingSplash", {{"splash.jpg", splash}}, true, "<host>"},
        {"UndecodableSplash", {{"splash_small.jpg", Bytes{'n', 'o', 'p', 'e'}}}, true, "<host>"},
        {"TruncatedSplash", {{"splash_small.jpg", cut}}, true, "<host>"},
    };
    Display* display = server_.display();
    for (const EarlyEnd& c : cases) {
        // 0 is never a valid X window id, so it marks a case without a host.
        const Window host = c.withHost ? MakeHost(display, 80, 60) : 0;
        InstallDir install(c.files);
        std::vector<std::string> args{"/p"};
        // An empty argument is left out altogether, so the program sees /p alone rather than /p
        // and an empty string.
        if (!c.argument.empty()) {
            args.push_back(c.argument == "<host>" ? std::to_string(host) : c.argument);
        }
        Program program(install.Program(), server_.name(), args);
        EXPECT_EQ(program.WaitForExit(10), 0) << c.name;
        if (host != 0) {
            EXPECT_EQ(ChildCount(display, host), 0) << c.name << ": a child window was left behind";
            XDestroyWindow(display, host);
            XSync(display, False);
        }
    }
}

} // namespace
