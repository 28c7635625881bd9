// The Wayland layer host: a Wayland client of our own beside SDL, for the
// surfaces SDL cannot make. It connects to the compositor (an inherited
// WAYLAND_SOCKET, else WAYLAND_DISPLAY), puts one layer surface on every
// output (and on outputs that come later), draws on them with an EGL
// context of its own that the GL back end uses, and turns the seat's input
// into window messages of the window CreateHostedWindow makes.
#pragma once

#include "platform/gl_host.h"
#include "platform/win_types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

enum class LayerKind {
    // Above everything, with the keyboard held: the screensaver.
    Overlay,
    // Under every window, taking no input: a live wallpaper.
    Background,
};

// What a host reports of one output.
struct LayerOutputInfo {
    std::string name;        // the compositor's name ("HEADLESS-1"), when it gives one
    RECT logical{};          // place and size in the layout
    int scale = 1;           // buffer pixels per surface unit
    int pixelWidth = 0;      // the size drawn at, 0 until configured
    int pixelHeight = 0;
};

class LayerHost : public GlHost {
public:
    enum class ConnectResult { Connected, NoDisplay, NoLayerShell, Failed };

    // Connects and waits for every output's surface to be configured.
    // Null with the reason in words when it cannot; *result (when given)
    // tells a display without layer-shell (the caller may fall back to
    // SDL's windows) from one that does not answer or fails.
    static std::unique_ptr<LayerHost> Connect(LayerKind kind, std::string* problem,
                                              ConnectResult* result = nullptr);
    ~LayerHost() override;

    // Makes this the GL host and the window system's display host, so that
    // the run's window, its input and its pictures go through it; undone by
    // the destructor.
    void Install();

    // Non-empty once the compositor has gone away or refused a request;
    // the window system's loop has then been told to quit.
    const std::string& Failure() const;
    // The outputs as they are now, the top-left one first.
    std::vector<LayerOutputInfo> Outputs() const;
    // Handles what the compositor sent, without waiting.
    void Dispatch();

    // GlHost.
    bool MakeContextCurrent() override;
    std::size_t TargetCount() const override;
    bool BeginTarget(std::size_t target, int* width, int* height) override;
    void EndTarget(std::size_t target) override;
    int RefreshRate() const override;

    struct State;

private:
    explicit LayerHost(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
