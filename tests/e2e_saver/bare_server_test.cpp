// Starts of `velmora --root` on an X server that has no other client, as a
// display manager's server or a bare Xvfb is: such a server resets (here,
// with -terminate, ends) when its last client closes, so a start that
// opened and closed the display before SDL held it lost the server.
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An Xvfb that ends with its last client, on a free display; "" on failure.
std::string StartBareServer(e2e::Child& server)
{
    const std::string xvfb = e2e::FindProgram("Xvfb");
    int fds[2];
    if (xvfb.empty() || pipe(fds) != 0) {
        return "";
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::map<std::string, std::string> env;
    if (const char* path = std::getenv("PATH")) {
        env["PATH"] = path;
    }
    const bool started = server.Start(
        {xvfb, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-terminate", "-screen", "0", "320x240x24"},
        env);
    close(fds[1]);
    std::string number;
    pollfd waitFd{fds[0], POLLIN, 0};
    while (started && poll(&waitFd, 1, 10000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
}

// Pixels of the root window that are not black, read over a connection of
// the test's own (opened only once the saver holds the display).
int LitPixels(const std::string& display)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return -1;
    }
    int lit = 0;
    XImage* image = XGetImage(connection, DefaultRootWindow(connection), 0, 0, 320, 240, AllPlanes, ZPixmap);
    if (image != nullptr) {
        for (int y = 0; y < 240; y += 4) {
            for (int x = 0; x < 320; x += 4) {
                lit += (XGetPixel(image, x, y) & 0xFFFFFF) != 0 ? 1 : 0;
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(connection);
    return lit;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ServerWithoutClients, ThirtyStartsOfRootAllDraw)
{
    const fs::path program = fs::path(VELMORA_BINARY_DIR) / "velmora";
    const fs::path resources = fs::path(VELMORA_BINARY_DIR) / "resources";
    ASSERT_TRUE(fs::exists(program) && fs::exists(resources)) << "build velmora and its resources first";
    char pattern[] = "/tmp/velmora-bare-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "install");
    fs::copy_file(program, root / "install" / "velmora");
    fs::copy_file(resources, root / "install" / "resources");
    fs::create_directories(root / "run");
    chmod((root / "run").c_str(), 0700);

    constexpr int kStarts = 30;
    constexpr int kAtOnce = 5;
    int drawn = 0;
    for (int first = 0; first < kStarts; first += kAtOnce) {
        std::vector<std::unique_ptr<e2e::Child>> servers;
        std::vector<std::unique_ptr<e2e::Child>> savers;
        std::vector<std::string> displays;
        std::vector<std::string> logs;
        for (int i = first; i < first + kAtOnce; ++i) {
            servers.push_back(std::make_unique<e2e::Child>());
            displays.push_back(StartBareServer(*servers.back()));
            ASSERT_FALSE(displays.back().empty()) << "Xvfb could not be started";
            std::map<std::string, std::string> env = {
                {"DISPLAY", displays.back()},
                {"HOME", root.string()},
                {"XDG_RUNTIME_DIR", (root / "run").string()},
                {"XDG_CONFIG_HOME", (root / "config").string()},
                {"SDL_AUDIODRIVER", "dummy"},
            };
            logs.push_back((root / ("start" + std::to_string(i) + ".log")).string());
            savers.push_back(std::make_unique<e2e::Child>());
            // --fps says on standard error when frames are drawn, so that
            // the test's own look waits for the saver's connection.
            ASSERT_TRUE(savers.back()->Start({(root / "install" / "velmora").string(), "--root", "--fps"}, env,
                                             logs.back()));
        }
        for (std::size_t i = 0; i < savers.size(); ++i) {
            const bool framed = e2e::WaitFor(90000, [&] {
                return ReadAll(logs[i]).find(" fps ") != std::string::npos || !savers[i]->Running();
            });
            const bool running = savers[i]->Running();
            const int lit = running ? LitPixels(displays[i]) : -1;
            EXPECT_TRUE(framed && running && lit > 100)
                << "start " << first + static_cast<int>(i) << ": " << (running ? "" : "ended, ") << lit
                << " lit pixels; it said:\n"
                << ReadAll(logs[i]);
            drawn += framed && running && lit > 100 ? 1 : 0;
            kill(savers[i]->Pid(), SIGTERM);
            savers[i]->WaitExit(10000);
        }
    }
    EXPECT_EQ(drawn, kStarts);
    fs::remove_all(root);
}

} // namespace
