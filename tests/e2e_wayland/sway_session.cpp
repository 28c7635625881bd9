/*
 * Runs a headless sway as a child of the test and drives it through short-lived client programs:
 * swaymsg, grim, wtype and pointer_move. Start comes first, because it fills home_, whose runtime
 * directory holds both the Wayland socket and the IPC socket and whose environment ClientEnv
 * passes on. Run is the common path for the clients: it puts them under the test user, gives them
 * that environment and hands back their text and exit status. ShowsLake and Differs then judge the
 * screenshots pixel by pixel, inside the rectangle that Outputs read for one output.
 */
#include "sway_session.h"

#include "platform/png_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;

Rgb Shot::At(int x, int y) const
{
    // Four bytes a pixel, rows of width pixels: in a shot 1920 wide, (10, 2) is pixel 3850 and
    // starts at byte 15400. The cast keeps the product out of int. Callers keep x and y inside the
    // shot, since nothing is checked here.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return Rgb{rgba[i], rgba[i + 1], rgba[i + 2]};
}

SwaySession::~SwaySession() { Kill(); }

std::vector<std::string> SwaySession::AsUser(const std::vector<std::string>& argv)
{
    return unprivileged::AsTestUser(argv);
}

bool SwaySession::Start(const fs::path& base, int width, int height, const std::vector<std::string>& config,
                        std::string* why)
{
    base_ = base;
    fs::create_directories(base);
    home_ = unprivileged::MakeScratchHome(base);
    const fs::path configPath = home_.home / "sway.config";
    {
        // The block closes the stream, so the whole config is on disk before the file changes
        // hands and sway reads it.
        std::ofstream out(configPath);
        out << "output HEADLESS-1 resolution " << width << "x" << height << "\n";
        for (const std::string& line : config) {
            out << line << "\n";
        }
    }
    unprivileged::GiveToTestUser(configPath);
    const std::string sway = FindProgram("sway");
    if (sway.empty()) {
        *why = "sway is not installed";
        return false;
    }
    // A copy, so that the WLR_ settings reach sway alone: ClientEnv starts from home_.env, which
    // stays without them.
    std::map<std::string, std::string> env = home_.env;
    env["WLR_BACKENDS"] = "headless";
    env["WLR_RENDERER"] = "pixman";
    env["WLR_LIBINPUT_NO_DEVICES"] = "1";
    if (!sway_.Start(AsUser({sway, "-c", configPath.string()}), env, (base / "sway.log").string())) {
        *why = "sway did not start";
        return false;
    }
    // Both sockets must exist while sway still runs. The sockets alone would not do, as a sway
    // that died just after making them leaves files behind.
    const bool up = WaitFor(30000, [&] {
        return fs::exists(home_.runtime / socket_) && !IpcSocket().empty() && sway_.Running();
    });
    if (!up) {
        // Keeps the message short: of a log of 5000 bytes, the part from byte 3000 on is quoted,
        // and one under 2000 is quoted whole.
        std::ifstream in(base / "sway.log");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        *why = "sway's socket did not appear; its log: " + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        return false;
    }
    // The first output is there once sway answers with it.
    return WaitFor(20000, [&] { return !Outputs().empty(); }) || (*why = "sway reports no output", false);
}

std::map<std::string, std::string> SwaySession::ClientEnv() const
{
    std::map<std::string, std::string> env = home_.env;
    env["WAYLAND_DISPLAY"] = socket_;
    return env;
}

// The file name carries numbers that differ from run to run, so the directory is searched by
// prefix. An unreadable or missing directory gives an empty string, which Start takes as not up
// yet.
std::string SwaySession::IpcSocket() const
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(home_.runtime, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sway-ipc.", 0) == 0) {
            return entry.path().string();
        }
    }
    return {};
}

std::string SwaySession::Run(const std::vector<std::string>& argv, int* status, int timeoutMs)
{
    std::string output;
    const int code = RunToEnd(AsUser(argv), ClientEnv(), timeoutMs, &output);
    if (status != nullptr) {
        *status = code;
    }
    return output;
}

bool SwaySession::Command(const std::string& command)
{
    int status = -1;
    const std::string said = Run({FindProgram("swaymsg"), "-s", IpcSocket(), command}, &status);
    return status == 0 && said.find("\"success\": true") != std::string::npos;
}

// A failed query gives an empty list, not an error, so the waits in Start and AddOutput simply ask
// again.
std::vector<SwayOutput> SwaySession::Outputs()
{
    int status = -1;
    const std::string json = Run({FindProgram("swaymsg"), "-s", IpcSocket(), "-r", "-t", "get_outputs"}, &status);
    std::vector<SwayOutput> outputs;
    if (status != 0) {
        return outputs;
    }
    // The reply is an array of one object per output; each is cut out by
    // its braces, and its own "name", "active" and "rect" are read from it
    // (objects nested in it have no name and other keys for their rects).
    const std::regex name("\"name\": \"([^\"]+)\"");
    const std::regex active("\"active\": (true|false)");
    // An output left of or above the origin has a negative x or y, hence the optional minus signs.
    // The \s* parts let the reply break its lines between the keys.
    const std::regex rect("\"rect\": \\{\\s*\"x\": (-?\\d+),\\s*\"y\": (-?\\d+),\\s*\"width\": (\\d+),\\s*\"height\": (\\d+)");
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        // For {a{b}c} the depth goes 1, 2, 1, 0: start is set on the first brace only, and the
        // object is cut when the depth is back at 0.
        if (json[i] == '{') {
            if (depth++ == 0) {
                start = i;
            }
        } else if (json[i] == '}' && depth > 0 && --depth == 0) {
            const std::string object = json.substr(start, i + 1 - start);
            // A key that is not found leaves its default, so an output without a rect has width 0,
            // which AddOutput keeps waiting on and ShowsLake refuses.
            SwayOutput o;
            std::smatch m;
            if (std::regex_search(object, m, name)) {
                o.name = m[1];
            }
            if (std::regex_search(object, m, active)) {
                o.active = m[1] == "true";
            }
            if (std::regex_search(object, m, rect)) {
                o.x = std::stoi(m[1]);
                o.y = std::stoi(m[2]);
                o.width = std::stoi(m[3]);
                o.height = std::stoi(m[4]);
            }
            outputs.push_back(o);
        }
    }
    return outputs;
}

std::string SwaySession::AddOutput()
{
    const std::size_t before = Outputs().size();
    if (!Command("create_output")) {
        return {};
    }
    std::string name;
    // The new output is taken to be the last of the reply. It counts once it is active and has a
    // width; on a timeout name stays empty, which tells the caller.
    WaitFor(20000, [&] {
        const std::vector<SwayOutput> now = Outputs();
        if (now.size() > before && now.back().active && now.back().width > 0) {
            name = now.back().name;
            return true;
        }
        return false;
    });
    return name;
}

bool SwaySession::Screenshot(Shot* shot)
{
    const fs::path file = home_.home / "shot.png";
    std::error_code ignored;
    // An earlier picture must not be left to be read as the new one.
    fs::remove(file, ignored);
    int status = -1;
    Run({FindProgram("grim"), file.string()}, &status);
    if (status != 0) {
        return false;
    }
    std::vector<std::uint8_t> rgba;
    std::string error;
    if (!ReadPngRgba(file.string(), &shot->width, &shot->height, &rgba, &error)) {
        return false;
    }
    shot->rgba.assign(rgba.begin(), rgba.end());
    return true;
}

bool SwaySession::PressKey()
{
    int status = -1;
    Run({FindProgram("wtype"), "-k", "space", "-s", "500", "-k", "space"}, &status);
    return status == 0;
}

// The client pauses 100 ms after each step and Run allows 20000 ms, so steps has to stay below
// 200.
bool SwaySession::MovePointer(int steps, int dx, int dy)
{
    int status = -1;
    Run({(fs::path(VELMORA_BINARY_DIR) / "tests" / "pointer_move").string(), std::to_string(steps),
         std::to_string(dx), std::to_string(dy)},
        &status);
    return status == 0;
}

void SwaySession::Kill()
{
    // Before Start there is no PID, and kill with 0 would signal the test's own process group. A
    // second call, such as the destructor's after a test's own Kill, finds nothing running and
    // does nothing.
    if (sway_.Pid() > 0 && sway_.Running()) {
        ::kill(sway_.Pid(), SIGKILL);
        sway_.WaitExit(5000);
    }
}

namespace {

// Blue has to lead: {10, 16, 40} passes, while grey {64, 64, 64} fails against red, black fails
// the floor of 25 and white the limit of 200.
bool NightSky(const Rgb& c) { return c.b >= 25 && c.b > c.r + 8 && c.b > c.g + 4 && c.b < 200; }

} // namespace

bool ShowsLake(const Shot& shot, const SwayOutput& o, std::string* why)
{
    std::string ignored;
    std::string& said = why != nullptr ? *why : ignored;
    if (o.width <= 0 || o.x + o.width > shot.width || o.y + o.height > shot.height) {
        said = "output " + o.name + " lies outside the screenshot";
        return false;
    }
    // Rows near the top are sky; a run of dark-blue pixels in each of the
    // left, middle and right columns (a tree trunk may cover some).
    for (int column : {1, o.width / 2, o.width - 2}) {
        int sky = 0;
        for (int y = o.height / 20; y < o.height / 4; y += 2) {
            sky += NightSky(shot.At(o.x + column, o.y + y)) ? 1 : 0;
        }
        // The number of rows the loop visits: at height 1080 it takes 54 to 268 in twos, 108 rows,
        // and 27 of them must be sky.
        const int looked = (o.height / 4 - o.height / 20) / 2;
        if (sky * 4 < looked) {
            said = "output " + o.name + ": column " + std::to_string(column) + " is not night sky near the top (" +
                   Describe(shot.At(o.x + column, o.y + o.height / 8)) + ")";
            return false;
        }
    }
    // And no band at the bottom: the lowest row is dark but not sway's grey
    // or the white of nothing.
    const Rgb bottom = shot.At(o.x + o.width / 2, o.y + o.height - 1);
    if (Near(bottom, Rgb{64, 64, 64}, 6) || bottom.r > 200) {
        said = "output " + o.name + ": the bottom row is " + Describe(bottom);
        return false;
    }
    return true;
}

// Looks at every third pixel both ways. The channel differences are summed, so a grey going from
// 10 to 14 gives 12 and is ignored, while 15 gives 15 and counts. The output must lie inside both
// shots.
bool Differs(const Shot& a, const Shot& b, const SwayOutput& o)
{
    if (a.width != b.width || a.height != b.height) {
        return true;
    }
    int changed = 0;
    for (int y = o.y; y < o.y + o.height; y += 3) {
        for (int x = o.x; x < o.x + o.width; x += 3) {
            const Rgb p = a.At(x, y);
            const Rgb q = b.At(x, y);
            changed += (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b)) > 12 ? 1 : 0;
        }
    }
    return changed >= 5;
}

} // namespace e2e
