// The layer host's state, shared by its connection (layer_host.cpp) and its
// seat (seat_input.cpp). Private to platform/wayland.
#pragma once

#include "platform/wayland/layer_host.h"

#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <epoxy/egl.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LayerOutput {
    LayerHost::State* host = nullptr;
    std::uint32_t globalName = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::string name;
    int scale = 1;
    int pendingScale = 1;
    int modeWidth = 0;      // the current mode, in pixels
    int modeHeight = 0;
    int refreshMilliHz = 0;
    int logicalX = 0;
    int logicalY = 0;
    int logicalWidth = 0;
    int logicalHeight = 0;

    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layerSurface = nullptr;
    wl_egl_window* eglWindow = nullptr;
    EGLSurface eglSurface = EGL_NO_SURFACE;
    std::uint32_t width = 0;   // as the last configure gave it, in surface units
    std::uint32_t height = 0;
    bool configured = false;
    bool closed = false;       // the compositor took the surface away

    int PixelWidth() const { return static_cast<int>(width) * scale; }
    int PixelHeight() const { return static_cast<int>(height) * scale; }
};

struct LayerHost::State {
    LayerKind kind = LayerKind::Overlay;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    std::uint32_t compositorVersion = 0;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zxdg_output_manager_v1* xdgOutputManager = nullptr;
    wp_viewporter* viewporter = nullptr;
    std::vector<std::unique_ptr<LayerOutput>> outputs;
    bool surfacesWanted = false;  // set once the globals are known: outputs get surfaces as they come
    std::string failure;
    bool installed = false;

    // The seat: its keyboard and pointer.
    wl_seat* seat = nullptr;
    std::uint32_t seatName = 0;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    LayerOutput* pointerOutput = nullptr;  // the output whose surface the pointer is over
    bool pointerSeen = false;
    double pointerOriginX = 0;  // the layout position reported as the run's first cursor position
    double pointerOriginY = 0;

    // EGL.
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLConfig eglConfig = nullptr;
    EGLContext eglContext = EGL_NO_CONTEXT;

    // Outputs with a surface that can be drawn on, top left first.
    std::vector<LayerOutput*> Drawable() const;
    void Fail(const std::string& why);
    void MakeSurface(LayerOutput* output);
    void DropSurface(LayerOutput* output);
};

// The seat's listener and its teardown (seat_input.cpp).
void BindSeat(LayerHost::State* state, wl_registry* registry, std::uint32_t name, std::uint32_t version);
void ReleaseSeat(LayerHost::State* state);
