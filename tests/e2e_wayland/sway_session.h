// A headless sway for end-to-end runs on Wayland: started by the test as an
// ordinary user (sway will not run as root) with an XDG_RUNTIME_DIR of its
// own, ended by its PID. Outputs are added and switched off through its IPC;
// screenshots come from grim, keys from wtype, pointer moves from the
// tests' own virtual pointer client. Every child runs as the same user, so
// that it may reach the compositor's socket.
#pragma once

#include "support/x_session.h"
#include "support/unprivileged.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct SwayOutput {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool active = false;
};

// A screenshot of the whole layout, 8-bit RGBA, rows top first.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    Rgb At(int x, int y) const;
};

class SwaySession {
public:
    SwaySession() = default;
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;
    ~SwaySession();

    // Starts sway under base (scratch home, runtime dir, config) with a
    // first output of this size and extra config lines. False with the
    // reason in *why when it does not come up.
    bool Start(const std::filesystem::path& base, int width, int height, const std::vector<std::string>& config,
               std::string* why);
    // The environment of a client: the scratch home, the runtime dir and
    // WAYLAND_DISPLAY.
    std::map<std::string, std::string> ClientEnv() const;
    // argv run through the test user.
    static std::vector<std::string> AsUser(const std::vector<std::string>& argv);

    // A sway command through its IPC; true when sway says it succeeded.
    bool Command(const std::string& command);
    std::vector<SwayOutput> Outputs();
    // Adds a headless output (1920x1080), waits for it and returns its name.
    std::string AddOutput();
    // Takes a screenshot with grim; false when grim fails.
    bool Screenshot(Shot* shot);
    // Types keys with wtype (whose first press is lost while a client binds
    // its keyboard: a second comes half a second later).
    bool PressKey();
    // Moves a virtual pointer `steps` times by (dx, dy).
    bool MovePointer(int steps, int dx, int dy);
    // Ends sway at once (SIGKILL), as a crashed compositor would go.
    void Kill();
    const std::filesystem::path& Runtime() const { return home_.runtime; }
    const std::string& Socket() const { return socket_; }

private:
    std::string Run(const std::vector<std::string>& argv, int* status = nullptr, int timeoutMs = 20000);
    std::string IpcSocket() const;

    Child sway_;
    unprivileged::ScratchHome home_;
    std::filesystem::path base_;
    std::string socket_ = "wayland-1";
};

// The lake is on an output: its night sky is blue from the left column to
// the right one near the top (not sway's grey, the white of no output or
// the black of a bar) and the water below is dark blue. *why says what failed.
bool ShowsLake(const Shot& shot, const SwayOutput& output, std::string* why = nullptr);
// The pixels of the output's area differ between two shots (stars twinkle).
bool Differs(const Shot& a, const Shot& b, const SwayOutput& output);

} // namespace e2e
