/*
 * Puts one layer surface on each Wayland output, on the overlay or the background layer, and draws
 * to them through a single EGL context. Connect binds the compositor's globals, sets up EGL and
 * then makes the surfaces; a surface can be drawn to once its first configure has created its EGL
 * window. Later events come in through Dispatch, which Install hooks into the message pump, and
 * they add, resize or drop outputs in the shared state. Drawing goes by index, with BeginTarget
 * before and EndTarget after. The first connection failure is kept, and from then on there are no
 * targets.
 */
#include "platform/wayland/layer_state.h"

#include "platform/window_system.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What the compositor is asked for; newer ones are bound at these versions.
constexpr std::uint32_t kCompositorVersion = 4;
constexpr std::uint32_t kLayerShellVersion = 4;
// Version 3 brings the release request. The output's own name event starts at version 4, so at
// this version names come from xdg-output.
constexpr std::uint32_t kOutputVersion = 3;
constexpr std::uint32_t kXdgOutputVersion = 3;
constexpr const char* kNamespace = "velmora";

// ---- outputs ----

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}

// A compositor may also announce modes that are not in use, so the flag is checked. The refresh is
// in millihertz: 59940 is 59.94 Hz.
void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t refresh)
{
    auto* o = static_cast<LayerOutput*>(data);
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        o->modeWidth = width;
        o->modeHeight = height;
        o->refreshMilliHz = refresh;
    }
}

void OutputDone(void* data, wl_output*)
{
    auto* o = static_cast<LayerOutput*>(data);
    // An output's changes come as a group closed by this event, so the scale is applied here and
    // not when it is announced. Before the first configure there is no EGL window, and
    // LayerConfigure uses the stored scale when it makes one.
    if (o->pendingScale != o->scale) {
        o->scale = o->pendingScale;
        // A new scale needs buffers of the new size; the surface keeps its
        // size in surface units.
        if (o->eglWindow != nullptr) {
            wl_egl_window_resize(o->eglWindow, o->PixelWidth(), o->PixelHeight(), 0, 0);
            wl_surface_set_buffer_scale(o->surface, o->scale);
        }
    }
}

void OutputScale(void* data, wl_output*, int32_t factor)
{
    // Held until OutputDone. The clamp turns 0 into 1 and 12 into 8; the lower bound matters
    // because mode sizes are divided by the scale.
    static_cast<LayerOutput*>(data)->pendingScale = std::clamp(factor, 1, 8);
}

void OutputName(void* data, wl_output*, const char* name)
{
    auto* o = static_cast<LayerOutput*>(data);
    // Fills only an empty name, while XdgName overwrites, so the xdg-output name wins whichever
    // event comes first.
    if (o->name.empty() && name != nullptr) {
        o->name = name;
    }
}

void OutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale, OutputName,
                                            OutputDescription};

void XdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y)
{
    // Drawable and Outputs sort by this position, so an output that is moved can change the index
    // of the draw targets.
    auto* o = static_cast<LayerOutput*>(data);
    o->logicalX = x;
    o->logicalY = y;
}

void XdgSize(void* data, zxdg_output_v1*, int32_t width, int32_t height)
{
    auto* o = static_cast<LayerOutput*>(data);
    o->logicalWidth = width;
    o->logicalHeight = height;
}

void XdgDone(void*, zxdg_output_v1*) {}

void XdgName(void* data, zxdg_output_v1*, const char* name)
{
    if (name != nullptr) {
        static_cast<LayerOutput*>(data)->name = name;
    }
}

void XdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {XdgPosition, XdgSize, XdgDone, XdgName, XdgDescription};

// Called when an output appears and again when the manager does, since the registry may announce
// them in either order. The check on xdgOutput keeps an output from being watched twice.
void WatchXdgOutput(LayerHost::State* state, LayerOutput* o)
{
    if (state->xdgOutputManager != nullptr && o->xdgOutput == nullptr) {
        o->xdgOutput = zxdg_output_manager_v1_get_xdg_output(state->xdgOutputManager, o->output);
        zxdg_output_v1_add_listener(o->xdgOutput, &kXdgOutputListener, o);
    }
}

// ---- layer surfaces ----

void LayerConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width, uint32_t height)
{
    auto* o = static_cast<LayerOutput*>(data);
    // The protocol wants the ack before the commit that answers this configure; that commit is
    // made by a later buffer swap.
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    // A dimension left to us is the output's own.
    if (width == 0) {
        // Without a logical size the mode stands in: 3840 at scale 2 gives 1920. The floor of 1
        // covers a mode that is not known yet, as an EGL window needs a size above zero.
        width = static_cast<uint32_t>(o->logicalWidth > 0 ? o->logicalWidth : std::max(o->modeWidth / o->scale, 1));
    }
    if (height == 0) {
        height =
            static_cast<uint32_t>(o->logicalHeight > 0 ? o->logicalHeight : std::max(o->modeHeight / o->scale, 1));
    }
    o->width = width;
    o->height = height;
    o->configured = true;
    LayerHost::State* state = o->host;
    if (o->eglWindow == nullptr) {
        o->eglWindow = wl_egl_window_create(o->surface, o->PixelWidth(), o->PixelHeight());
        // The output is already marked configured here, but Drawable also asks for an EGL surface,
        // so an output without one is passed over and the others are still drawn.
        if (o->eglWindow == nullptr) {
            return;
        }
        o->eglSurface = eglCreateWindowSurface(state->eglDisplay, state->eglConfig,
                                               reinterpret_cast<EGLNativeWindowType>(o->eglWindow), nullptr);
        if (o->eglSurface == EGL_NO_SURFACE) {
            std::fprintf(stderr, "velmora: no EGL surface for output %s (EGL error 0x%x)\n", o->name.c_str(),
                         eglGetError());
            return;
        }
        // Frames are paced by the run; a swap that waited for each
        // output's frame callback in turn would halve the rate on two.
        if (eglMakeCurrent(state->eglDisplay, o->eglSurface, o->eglSurface, state->eglContext) == EGL_TRUE) {
            // The interval belongs to the surface that is current, which is why the new surface is
            // bound first.
            eglSwapInterval(state->eglDisplay, 0);
        }
    } else {
        // Takes effect with the next swap, the commit the configure asks for.
        wl_egl_window_resize(o->eglWindow, o->PixelWidth(), o->PixelHeight(), 0, 0);
    }
    // The request exists from wl_surface version 3, and a surface has the version of the
    // wl_compositor that made it. A scale of 1 is the protocol's default and needs no request.
    if (o->scale > 1 && state->compositorVersion >= 3) {
        wl_surface_set_buffer_scale(o->surface, o->scale);
    }
    // Opaque: the compositor need not draw what lies under it.
    wl_region* opaque = wl_compositor_create_region(state->compositor);
    // Regions are measured in surface units, so the unscaled size goes in, not the pixel size.
    wl_region_add(opaque, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    wl_surface_set_opaque_region(o->surface, opaque);
    // Setting a region copies it, so it can go at once; the copy takes effect with the surface's
    // next commit.
    wl_region_destroy(opaque);
}

void LayerClosed(void* data, zwlr_layer_surface_v1*)
{
    auto* o = static_cast<LayerOutput*>(data);
    // Keeps the output out of Drawable and its pixel size out of Outputs until MakeSurface clears
    // the mark. The output itself stays listed.
    o->closed = true;
    o->host->DropSurface(o);
}

const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

// ---- the registry ----

void RegistryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* state = static_cast<LayerHost::State*>(data);
    // Only the first global of this kind is bound. The version is the lower of the one offered and
    // the one known here (6 offered gives 4, 3 offered gives 3), as binding above the offer is a
    // protocol error.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && state->compositor == nullptr) {
        state->compositorVersion = std::min(version, kCompositorVersion);
        state->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, state->compositorVersion));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && state->layerShell == nullptr) {
        state->layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, kLayerShellVersion)));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               state->xdgOutputManager == nullptr) {
        state->xdgOutputManager = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min(version, kXdgOutputVersion)));
        for (auto& o : state->outputs) {
            WatchXdgOutput(state, o.get());
        }
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && state->viewporter == nullptr) {
        state->viewporter =
            static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto o = std::make_unique<LayerOutput>();
        o->host = state;
        o->globalName = name;
        o->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion)));
        // The listeners keep this raw pointer. It stays valid when the vector grows, because the
        // vector holds unique_ptrs and the LayerOutput itself does not move.
        wl_output_add_listener(o->output, &kOutputListener, o.get());
        WatchXdgOutput(state, o.get());
        LayerOutput* added = o.get();
        state->outputs.push_back(std::move(o));
        // False while Connect is still collecting globals: a configure needs the EGL display,
        // config and context, which are chosen later. Once true, a newly plugged output gets its
        // surface here.
        if (state->surfacesWanted) {
            // Its mode, scale and place arrive before the configure does.
            state->MakeSurface(added);
        }
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && state->seat == nullptr &&
               state->kind == LayerKind::Overlay) {
        // Reached only for an overlay and only while no seat is held, so a background host takes
        // no input devices.
        BindSeat(state, registry, name, version);
    }
}

void RegistryRemove(void* data, wl_registry*, uint32_t name)
{
    auto* state = static_cast<LayerHost::State*>(data);
    // A removal carries nothing but the global's number, so it is compared with the seat first and
    // then with each output.
    if (state->seat != nullptr && state->seatName == name) {
        ReleaseSeat(state);
        return;
    }
    for (auto it = state->outputs.begin(); it != state->outputs.end(); ++it) {
        LayerOutput* o = it->get();
        if (o->globalName != name) {
            continue;
        }
        // Cleared before the output is freed, or the pointer would dangle.
        if (state->pointerOutput == o) {
            state->pointerOutput = nullptr;
        }
        state->DropSurface(o);
        if (o->xdgOutput != nullptr) {
            zxdg_output_v1_destroy(o->xdgOutput);
        }
        // Release tells the compositor that the output is no longer used; destroy only frees the
        // client's side, and is what older versions have.
        if (wl_output_get_version(o->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(o->output);
        } else {
            wl_output_destroy(o->output);
        }
        // Erasing frees the LayerOutput and makes the iterator invalid, so the loop must not go on
        // after it.
        state->outputs.erase(it);
        return;
    }
}

const wl_registry_listener kRegistryListener = {RegistryGlobal, RegistryRemove};

bool Roundtrip(LayerHost::State* state)
{
    // Blocks until the compositor has handled everything sent so far; the listeners run inside
    // this call and fill the state.
    if (wl_display_roundtrip(state->display) < 0) {
        state->Fail("the Wayland connection failed");
        return false;
    }
    return true;
}

// Works in the order EGL needs: display, API, configuration, context. On failure nothing is undone
// here, since the display and context stay in the state and the host's destructor releases them.
bool ChooseEgl(LayerHost::State* state, std::string* problem)
{
    // The platform is named where the client extensions allow it; plain
    // eglGetDisplay recognises a wl_display by its first field.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_wayland") ||
        epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_KHR_platform_wayland")) {
        state->eglDisplay = eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_EXT, state->display, nullptr);
    } else {
        state->eglDisplay = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(state->display));
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (state->eglDisplay == EGL_NO_DISPLAY || eglInitialize(state->eglDisplay, &major, &minor) != EGL_TRUE) {
        *problem = "EGL does not start on the Wayland display";
        return false;
    }
    // EGL starts out bound to OpenGL ES, and eglCreateContext makes a context of whichever API is
    // bound in the calling thread, so this must come first.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        *problem = "EGL offers no desktop OpenGL";
        return false;
    }
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                             EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    // The first call, without an array, only counts the matches; the second fills a vector of that
    // size.
    if (eglChooseConfig(state->eglDisplay, wanted, nullptr, 0, &count) != EGL_TRUE || count <= 0) {
        *problem = "EGL has no configuration for an OpenGL window";
        return false;
    }
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    eglChooseConfig(state->eglDisplay, wanted, configs.data(), count, &count);
    // A configuration without alpha: an overlay with alpha below one would
    // let the desktop show through.
    state->eglConfig = configs.front();
    // EGL treats a requested alpha size as a minimum, so asking for 0 would not rule out
    // configurations with alpha. Each is looked at instead, and the first match stays if none is
    // without alpha.
    for (EGLConfig config : configs) {
        EGLint alpha = -1;
        eglGetConfigAttrib(state->eglDisplay, config, EGL_ALPHA_SIZE, &alpha);
        if (alpha == 0) {
            state->eglConfig = config;
            break;
        }
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    state->eglContext = eglCreateContext(state->eglDisplay, state->eglConfig, EGL_NO_CONTEXT, attributes);
    if (state->eglContext == EGL_NO_CONTEXT) {
        *problem = "EGL makes no OpenGL 3.3 core context";
        return false;
    }
    return true;
}

} // namespace

// ---- the state ----

std::vector<LayerOutput*> LayerHost::State::Drawable() const
{
    std::vector<LayerOutput*> out;
    // After a failure the list is empty, so TargetCount is 0 and BeginTarget refuses every index.
    if (!failure.empty()) {
        return out;
    }
    for (const auto& o : outputs) {
        if (o->configured && !o->closed && o->eglSurface != EGL_NO_SURFACE) {
            out.push_back(o.get());
        }
    }
    // A target's index is its place in this order, by row and then by column: outputs at (0,0),
    // (1920,0) and (0,1080) become 0, 1 and 2.
    std::stable_sort(out.begin(), out.end(), [](const LayerOutput* a, const LayerOutput* b) {
        return a->logicalY != b->logicalY ? a->logicalY < b->logicalY : a->logicalX < b->logicalX;
    });
    return out;
}

void LayerHost::State::Fail(const std::string& why)
{
    // The first cause is kept, as later errors tend to follow from it, and the quit message is
    // posted at most once.
    if (!failure.empty()) {
        return;
    }
    failure = why;
    // Before Install the failure reaches the caller through Connect's problem text, so no quit
    // message is posted.
    if (installed) {
        PostQuitMessage(1);
    }
}

void LayerHost::State::MakeSurface(LayerOutput* o)
{
    // An output that has its surface keeps it, so a repeated call does nothing.
    if (o->surface != nullptr || layerShell == nullptr || compositor == nullptr) {
        return;
    }
    o->surface = wl_compositor_create_surface(compositor);
    const std::uint32_t layer =
        kind == LayerKind::Overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
    o->layerSurface = zwlr_layer_shell_v1_get_layer_surface(layerShell, o->surface, o->output, layer, kNamespace);
    zwlr_layer_surface_v1_add_listener(o->layerSurface, &kLayerListener, o);
    // Zero leaves the size to the compositor, which the protocol allows only with opposite edges
    // anchored, as the next call does.
    zwlr_layer_surface_v1_set_size(o->layerSurface, 0, 0);
    zwlr_layer_surface_v1_set_anchor(o->layerSurface,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // The whole output, whatever panels keep for themselves.
    zwlr_layer_surface_v1_set_exclusive_zone(o->layerSurface, -1);
    if (kind == LayerKind::Overlay) {
        // Exclusive focus brings key presses to the overlay without a click on it first.
        zwlr_layer_surface_v1_set_keyboard_interactivity(o->layerSurface,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        zwlr_layer_surface_v1_set_keyboard_interactivity(o->layerSurface,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        // No pointer either: clicks go to the desktop under the wallpaper.
        wl_region* none = wl_compositor_create_region(compositor);
        wl_surface_set_input_region(o->surface, none);
        wl_region_destroy(none);
    }
    o->closed = false;
    o->configured = false;
    // This commit has no buffer on purpose. Layer-shell answers it with the first configure, and
    // attaching a buffer before that is a protocol error, so the EGL window waits for
    // LayerConfigure.
    wl_surface_commit(o->surface);
}

void LayerHost::State::DropSurface(LayerOutput* o)
{
    // Taken down in reverse of the building order, as the EGL surface draws into the EGL window
    // and that wraps the wl_surface. Each handle is reset, so a second call, such as one from the
    // destructor after LayerClosed, finds nothing left to do.
    if (o->eglSurface != EGL_NO_SURFACE) {
        // EGL puts off destroying a surface that is still current. The context stays current
        // without a surface, so its GL objects remain usable.
        if (eglGetCurrentSurface(EGL_DRAW) == o->eglSurface) {
            eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext);
        }
        eglDestroySurface(eglDisplay, o->eglSurface);
        o->eglSurface = EGL_NO_SURFACE;
    }
    if (o->eglWindow != nullptr) {
        wl_egl_window_destroy(o->eglWindow);
        o->eglWindow = nullptr;
    }
    if (o->layerSurface != nullptr) {
        zwlr_layer_surface_v1_destroy(o->layerSurface);
        o->layerSurface = nullptr;
    }
    if (o->surface != nullptr) {
        wl_surface_destroy(o->surface);
        o->surface = nullptr;
    }
    o->configured = false;
}

// ---- the host ----

LayerHost::LayerHost(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<LayerHost> LayerHost::Connect(LayerKind kind, std::string* problem, ConnectResult* result)
{
    ConnectResult ignored;
    // With a null result the outcome goes into a local, so the paths below can set it without a
    // check.
    ConnectResult& said = result != nullptr ? *result : ignored;
    auto state = std::make_unique<State>();
    state->kind = kind;
    const char* socket = std::getenv("WAYLAND_SOCKET");
    const bool inherited = socket != nullptr && socket[0] != '\0';
    // wl_display_connect takes WAYLAND_SOCKET before it looks at
    // WAYLAND_DISPLAY, and clears it, so that no child inherits the
    // connection.
    state->display = wl_display_connect(nullptr);
    if (state->display == nullptr) {
        said = ConnectResult::NoDisplay;
        const char* name = std::getenv("WAYLAND_DISPLAY");
        *problem = inherited ? std::string("the Wayland socket WAYLAND_SOCKET=") + socket + " does not answer"
                             : std::string("no Wayland display answers at ") +
                                   (name != nullptr && name[0] != '\0' ? name : "wayland-0");
        return nullptr;
    }
    // From here the host owns the state, and an early return releases whatever was bound so far
    // through the destructor.
    std::unique_ptr<LayerHost> host(new LayerHost(std::move(state)));
    State* s = host->state_.get();
    s->registry = wl_display_get_registry(s->display);
    wl_registry_add_listener(s->registry, &kRegistryListener, s);
    // Globals, then what the outputs and the seat say of themselves.
    if (!Roundtrip(s) || !Roundtrip(s)) {
        said = ConnectResult::Failed;
        *problem = s->failure;
        return nullptr;
    }
    if (s->compositor == nullptr) {
        said = ConnectResult::Failed;
        *problem = "the Wayland compositor offers no wl_compositor";
        return nullptr;
    }
    if (s->layerShell == nullptr) {
        said = ConnectResult::NoLayerShell;
        *problem = "the Wayland compositor offers no layer surfaces (zwlr_layer_shell_v1)";
        return nullptr;
    }
    if (!ChooseEgl(s, problem)) {
        said = ConnectResult::Failed;
        return nullptr;
    }
    // Set only now that EGL is ready. The loop serves the outputs already known; RegistryGlobal
    // serves those that come later.
    s->surfacesWanted = true;
    for (auto& o : s->outputs) {
        s->MakeSurface(o.get());
    }
    // Each surface's first configure; a compositor that has no output yet
    // gives surfaces as outputs come.
    if (!Roundtrip(s)) {
        said = ConnectResult::Failed;
        *problem = s->failure;
        return nullptr;
    }
    said = ConnectResult::Connected;
    return host;
}

LayerHost::~LayerHost()
{
    State* s = state_.get();
    if (s->installed) {
        // The callbacks hold a pointer to this host, so they are withdrawn before anything they
        // use is torn down.
        window_system::System().host = window_system::HostEvents{};
        // Another host may have been set since, and that one is left in place.
        if (CurrentGlHost() == this) {
            SetGlHost(nullptr);
        }
    }
    ReleaseSeat(s);
    for (auto& o : s->outputs) {
        s->DropSurface(o.get());
        if (o->xdgOutput != nullptr) {
            zxdg_output_v1_destroy(o->xdgOutput);
        }
        wl_output_destroy(o->output);
    }
    s->outputs.clear();
    if (s->eglDisplay != EGL_NO_DISPLAY) {
        // Unbound first, because EGL keeps a context alive for as long as it is current.
        eglMakeCurrent(s->eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (s->eglContext != EGL_NO_CONTEXT) {
            eglDestroyContext(s->eglDisplay, s->eglContext);
        }
        // EGL works over the Wayland connection, so it ends before the display is disconnected.
        eglTerminate(s->eglDisplay);
    }
    if (s->viewporter != nullptr) {
        wp_viewporter_destroy(s->viewporter);
    }
    if (s->xdgOutputManager != nullptr) {
        zxdg_output_manager_v1_destroy(s->xdgOutputManager);
    }
    if (s->layerShell != nullptr) {
        zwlr_layer_shell_v1_destroy(s->layerShell);
    }
    if (s->compositor != nullptr) {
        wl_compositor_destroy(s->compositor);
    }
    if (s->registry != nullptr) {
        wl_registry_destroy(s->registry);
    }
    if (s->display != nullptr) {
        // Sends the destroy requests still waiting in the client's buffer, which disconnecting
        // would drop.
        wl_display_flush(s->display);
        wl_display_disconnect(s->display);
    }
}

void LayerHost::Install()
{
    State* s = state_.get();
    s->installed = true;
    window_system::HostEvents events;
    // The callbacks capture this, so the host must outlive their use; the destructor clears them.
    events.pump = [this] { Dispatch(); };
    events.fd = wl_display_get_fd(s->display);
    events.monitors = [this] {
        std::vector<RECT> rects;
        for (const LayerOutputInfo& o : Outputs()) {
            // Before a configure gives the pixel size, it is worked out: 1920 logical at scale 2
            // gives 3840. An output whose size is still unknown is left out.
            const int width = o.pixelWidth > 0 ? o.pixelWidth : (o.logical.right - o.logical.left) * o.scale;
            const int height = o.pixelHeight > 0 ? o.pixelHeight : (o.logical.bottom - o.logical.top) * o.scale;
            if (width > 0 && height > 0) {
                rects.push_back(RECT{o.logical.left, o.logical.top, o.logical.left + width, o.logical.top + height});
            }
        }
        return rects;
    };
    window_system::System().host = events;
    SetGlHost(this);
}

const std::string& LayerHost::Failure() const { return state_->failure; }

// Lists every known output, even one without a surface, so an index here need not match a draw
// target's index, which counts only the outputs in Drawable.
std::vector<LayerOutputInfo> LayerHost::Outputs() const
{
    std::vector<LayerOutputInfo> out;
    std::vector<const LayerOutput*> sorted;
    for (const auto& o : state_->outputs) {
        sorted.push_back(o.get());
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const LayerOutput* a, const LayerOutput* b) {
        return a->logicalY != b->logicalY ? a->logicalY < b->logicalY : a->logicalX < b->logicalX;
    });
    for (const LayerOutput* o : sorted) {
        LayerOutputInfo info;
        info.name = o->name;
        info.scale = o->scale;
        const int width = o->logicalWidth > 0 ? o->logicalWidth : o->modeWidth / o->scale;
        const int height = o->logicalHeight > 0 ? o->logicalHeight : o->modeHeight / o->scale;
        info.logical = RECT{o->logicalX, o->logicalY, o->logicalX + width, o->logicalY + height};
        if (o->configured && !o->closed) {
            info.pixelWidth = o->PixelWidth();
            info.pixelHeight = o->PixelHeight();
        }
        out.push_back(info);
    }
    return out;
}

void LayerHost::Dispatch()
{
    State* s = state_.get();
    if (!s->failure.empty()) {
        return;
    }
    // Read what has arrived without blocking, then handle it: the EGL
    // library reads from the same connection for its own queue.
    while (wl_display_prepare_read(s->display) != 0) {
        // Preparing to read is refused while events wait in the queue, so those are handled until
        // it is empty.
        if (wl_display_dispatch_pending(s->display) < 0) {
            break;
        }
    }
    // Requests made by the handlers go out now, so that the compositor is not left waiting for
    // them.
    wl_display_flush(s->display);
    pollfd ready{wl_display_get_fd(s->display), POLLIN, 0};
    if (poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        // A prepared read has to end in a read or a cancel; left open, it would block other
        // readers of this connection.
        wl_display_read_events(s->display);
    } else {
        wl_display_cancel_read(s->display);
    }
    // Reading only puts events in the queue; the listeners run here.
    wl_display_dispatch_pending(s->display);
    // Also reports protocol errors. An error on a Wayland display is permanent, so the failure is
    // final and later calls return at the top.
    const int error = wl_display_get_error(s->display);
    if (error != 0) {
        s->Fail(error == EPIPE || error == ECONNRESET ? "the Wayland compositor went away"
                                                      : std::string("the Wayland connection failed: ") +
                                                            std::strerror(error));
    }
}

bool LayerHost::MakeContextCurrent()
{
    State* s = state_.get();
    // The context may be current with any output's surface or with none. The bind below uses no
    // surface, so GL work is possible before an output exists.
    if (eglGetCurrentContext() == s->eglContext) {
        return true;
    }
    return eglMakeCurrent(s->eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, s->eglContext) == EGL_TRUE;
}

std::size_t LayerHost::TargetCount() const { return state_->Drawable().size(); }

bool LayerHost::BeginTarget(std::size_t target, int* width, int* height)
{
    State* s = state_.get();
    const std::vector<LayerOutput*> drawable = s->Drawable();
    // Outputs can go between TargetCount and this call, so an index may be out of range; false
    // means there is nothing to draw on.
    if (target >= drawable.size()) {
        return false;
    }
    LayerOutput* o = drawable[target];
    if (eglMakeCurrent(s->eglDisplay, o->eglSurface, o->eglSurface, s->eglContext) != EGL_TRUE) {
        return false;
    }
    *width = o->PixelWidth();
    *height = o->PixelHeight();
    return true;
}

void LayerHost::EndTarget(std::size_t target)
{
    State* s = state_.get();
    // The list is built afresh, so no events should be dispatched between BeginTarget and this
    // call: an output added or removed there could make the index mean another surface.
    const std::vector<LayerOutput*> drawable = s->Drawable();
    if (target < drawable.size()) {
        eglSwapBuffers(s->eglDisplay, drawable[target]->eglSurface);
    }
}

int LayerHost::RefreshRate() const
{
    for (const LayerOutput* o : state_->Drawable()) {
        if (o->refreshMilliHz > 0) {
            // Rounds millihertz to the nearest hertz: 59940 + 500 is 60440, which gives 60. The
            // first target with a known rate decides, and 0 means none is known.
            return (o->refreshMilliHz + 500) / 1000;
        }
    }
    return 0;
}
