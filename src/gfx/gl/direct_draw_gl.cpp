// DirectDrawCreate, the DirectDraw object and its shared GL context.
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_objects.h"
#include "gfx/gl/present_rect.h"
#include "platform/x11/monitors.h"
#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

namespace gfxgl {

namespace {
std::atomic<bool> gPacing{true};

// The monitors a full-screen window covers, in the window's own pixels;
// empty when it covers one (the whole window is the picture's then).
std::vector<PresentRect> MonitorAreas(HWND window)
{
    const std::vector<RECT> monitors = DisplayMonitors(window);
    RECT frame{};
    if (monitors.size() < 2 || !GetWindowRect(window, &frame)) return {};
    std::vector<PresentRect> areas;
    for (const RECT& m : monitors) {
        const LONG left = std::max(m.left, frame.left), top = std::max(m.top, frame.top);
        const LONG right = std::min(m.right, frame.right), bottom = std::min(m.bottom, frame.bottom);
        if (right > left && bottom > top) {
            areas.push_back({static_cast<int>(left - frame.left), static_cast<int>(top - frame.top),
                             static_cast<int>(right - left), static_cast<int>(bottom - top)});
        }
    }
    if (areas.size() < 2) return {};
    return areas;
}
} // namespace

// The display's size as a host's first surface has it (1024 x 768 before
// there is one).
void HostDisplaySize(GlHost* host, int* width, int* height)
{
    int w = 0, h = 0;
    if (host->TargetCount() > 0 && host->BeginTarget(0, &w, &h) && w > 0 && h > 0) {
        *width = w;
        *height = h;
    }
    host->MakeContextCurrent();
}

// What every new context gets: its limits and scratch framebuffers.
void PrepareContext(Context& context)
{
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &context.maxTextureSize);
    glGenFramebuffers(1, &context.readFbo);
    glGenFramebuffers(1, &context.drawFbo);
}

bool PacingEnabled() { return gPacing.load(); }

void ChooseRasteriserThreads()
{
    // overwrite = 0: a value the user set stays.
    setenv("LP_NUM_THREADS", std::to_string(kRasteriserThreads).c_str(), 0);
}
void SetPacing(bool enabled) { gPacing.store(enabled); }

std::int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

GlImage::~GlImage() { shadow.DeleteTexture(texture); }

Context::~Context()
{
    // Surfaces keep the context alive, so none is left when it goes.
    if (gl != nullptr || host != nullptr) {
        MakeCurrent();
        present.Release(shadow);
        shadow.DeleteFramebuffer(readFbo);
        shadow.DeleteFramebuffer(drawFbo);
        // The host keeps its context; it is only let go of here.
        if (gl != nullptr) {
            SDL_GL_MakeCurrent(nullptr, nullptr);
            SDL_GL_DeleteContext(gl);
        }
    }
    if (ownWindow != nullptr) SDL_DestroyWindow(ownWindow);
    if (videoInitialised) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Context::MakeCurrent()
{
    if (host != nullptr) return host->MakeContextCurrent();
    // A window destroyed by its owner leaves the context on our own one.
    if (window != nullptr && SDL_GetWindowFromID(windowId) != window) {
        window = nullptr;
        windowId = 0;
    }
    SDL_Window* w = window != nullptr ? window : ownWindow;
    if (SDL_GL_GetCurrentContext() == gl && SDL_GL_GetCurrentWindow() == w) return true;
    return SDL_GL_MakeCurrent(w, gl) == 0;
}

std::int64_t Context::PacingPeriodNs() const
{
    if (frameRateLimit != 0) return 1000000000LL / frameRateLimit;
    // Waiting here as well as in the swap would let a frame that finishes
    // just after a refresh slip to the one after next.
    if (swapWaits) return 0;
    // Software GL and offscreen drivers have no vsync: pace to the refresh
    // rate instead, so that a machine without a GPU is not flooded with frames.
    return 1000000000LL / std::max<DWORD>(refreshRate, 1);
}

HRESULT Context::WaitForRefresh(bool wait)
{
    if (!PacingEnabled()) return DD_OK;
    const std::int64_t period = PacingPeriodNs();
    if (period == 0) {
        nextPresentNs = 0;
        return DD_OK;
    }
    std::int64_t now = MonotonicNs();
    if (nextPresentNs != 0 && now < nextPresentNs) {
        if (!wait) return DDERR_WASSTILLDRAWING;
        const std::int64_t left = nextPresentNs - now;
        timespec ts{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
        nanosleep(&ts, nullptr);
        now = MonotonicNs();
    }
    // A frame that came late starts a new schedule rather than rushing the
    // following ones to catch up.
    nextPresentNs = (nextPresentNs == 0 || now - nextPresentNs > period) ? now + period : nextPresentNs + period;
    return DD_OK;
}

HRESULT Context::Show(SurfaceGl* front)
{
    if (!MakeCurrent()) return DDERR_GENERIC;
    if (host != nullptr) {
        // Each output's surface gets its own whole picture, and its own swap.
        for (std::size_t target = 0; target < host->TargetCount(); ++target) {
            int drawW = 0, drawH = 0;
            if (!host->BeginTarget(target, &drawW, &drawH)) continue;
            DrawPicture(front, drawW, drawH, {});
            host->EndTarget(target);
        }
        swapWaits = false;
        return MakeCurrent() ? DD_OK : DDERR_GENERIC;
    }
    SDL_Window* target = window != nullptr ? window : ownWindow;
    int drawW = 0, drawH = 0;
    DrawableSizeOf(target, &drawW, &drawH);
    DrawPicture(front, drawW, drawH, presentAreas);
    ApplySwapInterval();
    SDL_GL_SwapWindow(target);
    return DD_OK;
}

void Context::DrawPicture(SurfaceGl* front, int drawW, int drawH, const std::vector<PresentRect>& presentOn)
{
    shadow.BindFramebuffer(0);
    shadow.Scissor(false);
    const bool picture = front != nullptr && front->image() != nullptr && drawW > 0 && drawH > 0;
    const int sw = picture ? static_cast<int>(front->width()) : 0;
    const int sh = picture ? static_cast<int>(front->height()) : 0;
    // One whole picture on each monitor the window spans, else on the window.
    std::vector<PresentRect> areas = presentOn;
    if (areas.empty()) areas.push_back({0, 0, drawW, drawH});
    std::vector<PresentRect> pictures;
    for (const PresentRect& area : areas) {
        PresentRect r = FitWithAspect(sw, sh, area.width, area.height);
        r.x += area.x;
        r.y += area.y;
        pictures.push_back(r);
    }
    // Only the bars need clearing; the pictures cover the rest.
    if (!picture || pictures.size() != 1 || pictures[0].width != drawW || pictures[0].height != drawH) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (picture) present.Show(shadow, *front, pictures, drawH);
}

void Context::ApplySwapInterval()
{
    // Vsync follows the pacing switch, so that benchmarks are not held to
    // the refresh either.
    const int interval = PacingEnabled() ? 1 : 0;
    if (swapInterval != interval) {
        // Only a driver that accepts the interval paces the swap; the
        // others are paced by WaitForRefresh.
        swapWaits = SDL_GL_SetSwapInterval(interval) == 0 && interval == 1;
        swapInterval = interval;
    }
}

DirectDrawGl::DirectDrawGl(ContextPtr context)
    : context_(std::move(context)), d3d_(std::make_unique<Direct3DFace>(this)),
      dd1_(std::make_unique<DirectDraw1Face>(this))
{
}

DirectDrawGl::~DirectDrawGl()
{
    if (SDL_Window* w = SDL_GetWindowFromID(restoreWindowId_)) SDL_SetWindowFullscreen(w, 0);
}

IDirect3D3* DirectDrawGl::direct3D() { return d3d_.get(); }
IDirectDraw* DirectDrawGl::directDraw1() { return dd1_.get(); }

HRESULT DirectDrawGl::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirectDraw4) {
        *object = static_cast<IDirectDraw4*>(this);
    } else if (riid == IID_IDirectDraw) {
        *object = dd1_.get();
    } else if (riid == IID_IDirect3D3) {
        *object = d3d_.get();
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT DirectDrawGl::GetDisplayMode(LPDDSURFACEDESC2 desc)
{
    if (desc == nullptr || !IsSurfaceDescSize(desc->dwSize)) return DDERR_INVALIDPARAMS;
    const DWORD size = desc->dwSize;
    *desc = DDSURFACEDESC2{};
    desc->dwSize = size;
    desc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc->dwWidth = context_->displayWidth;
    desc->dwHeight = context_->displayHeight;
    desc->ddpfPixelFormat = context_->displayFormat;
    desc->lPitch = static_cast<LONG>((context_->displayWidth * (context_->displayBits / 8) + 3u) & ~3u);
    desc->dwRefreshRate = context_->refreshRate;
    return DD_OK;
}

HRESULT DirectDrawGl::GetMonitorFrequency(LPDWORD frequency)
{
    if (frequency == nullptr) return DDERR_INVALIDPARAMS;
    *frequency = context_->refreshRate;
    return DD_OK;
}

HRESULT DirectDrawGl::RestoreDisplayMode()
{
    if (!context_->modeSet) return DD_OK;
    context_->modeSet = false;
    int w = 1024, h = 768;
    SDL_DisplayMode mode{};
    if (context_->host != nullptr) {
        HostDisplaySize(context_->host, &w, &h);
    } else if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        w = mode.w;
        h = mode.h;
    }
    context_->displayWidth = static_cast<DWORD>(w);
    context_->displayHeight = static_cast<DWORD>(h);
    context_->displayBits = 32;
    DisplayFormat(32, &context_->displayFormat);
    return DD_OK;
}

HRESULT DirectDrawGl::SetCooperativeLevel(HWND window, DWORD flags)
{
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    const bool fullscreen = (flags & DDSCL_FULLSCREEN) != 0;
    const bool normal = (flags & DDSCL_NORMAL) != 0;
    // Exclusive and full-screen go together, and neither with normal.
    if (exclusive != fullscreen || (normal && exclusive) || (!normal && !exclusive)) return DDERR_INVALIDPARAMS;
    if (context_->host != nullptr) {
        // The host's surfaces cover their outputs already; the window is
        // where messages go.
        if (window == nullptr && exclusive) return DDERR_NOHWND;
        context_->hostWindowSet = context_->hostWindowSet || window != nullptr;
        context_->presentAreas.clear();
        context_->swapInterval = -1;
        context_->swapWaits = false;
        if (context_->host->RefreshRate() > 0) context_->refreshRate = static_cast<DWORD>(context_->host->RefreshRate());
        context_->exclusive = exclusive;
        return DD_OK;
    }
    SDL_Window* sdl = SdlWindowOf(window);
    if (exclusive && sdl == nullptr) return DDERR_NOHWND;
    const bool newWindow = sdl != nullptr && sdl != context_->window;
    if (newWindow && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) == 0) return DDERR_INVALIDPARAMS;
    // The window takes its full-screen size before the context is bound to
    // it: a software GL driver sizes its buffers at the first bind, and the
    // first picture (the splash) would otherwise be drawn at the size the
    // window was created with.
    if (exclusive) {
        // Exclusive full-screen covers the screen with the window; the
        // monitor's own mode stays, the flip chain is scaled onto it.
        if (SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) restoreWindowId_ = SDL_GetWindowID(sdl);
        // Also where no window manager carries the request out.
        CoverWholeDisplay(window);
        context_->presentAreas = MonitorAreas(window);
    } else if (restoreWindowId_ != 0) {
        if (SDL_Window* w = SDL_GetWindowFromID(restoreWindowId_)) SDL_SetWindowFullscreen(w, 0);
        restoreWindowId_ = 0;
    }
    if (!exclusive) context_->presentAreas.clear();
    if (newWindow) {
        SDL_Window* previous = context_->window;
        const Uint32 previousId = context_->windowId;
        context_->window = sdl;
        context_->windowId = SDL_GetWindowID(sdl);
        if (!context_->MakeCurrent()) {
            context_->window = previous;
            context_->windowId = previousId;
            context_->MakeCurrent();
            return DDERR_GENERIC;
        }
        // Vsync where the driver has it (set at the next Show); the pacer
        // covers drivers without it.
        context_->swapInterval = -1;
        context_->swapWaits = false;
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(sdl);
        if (SDL_GetCurrentDisplayMode(display >= 0 ? display : 0, &mode) == 0 && mode.refresh_rate > 0) {
            context_->refreshRate = static_cast<DWORD>(mode.refresh_rate);
        }
    }
    context_->exclusive = exclusive;
    return DD_OK;
}

HRESULT DirectDrawGl::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags)
{
    (void)refreshRate;
    if (flags != 0) return DDERR_INVALIDPARAMS;
    if (!context_->exclusive) return DDERR_NOEXCLUSIVEMODE;
    DDPIXELFORMAT format{};
    if (!DisplayFormat(bitsPerPixel, &format)) return DDERR_INVALIDMODE;
    const DWORD limit = static_cast<DWORD>(std::min(context_->maxTextureSize, 8192));
    if (width == 0 || height == 0 || width > limit || height > limit) return DDERR_INVALIDMODE;
    // A change of mode loses every surface, as it does on Windows; the
    // flip chain has to be made again at the new size.
    if (width != context_->displayWidth || height != context_->displayHeight ||
        bitsPerPixel != context_->displayBits) {
        for (SurfaceGl* s : context_->surfaces) s->Lose();
    }
    context_->displayWidth = width;
    context_->displayHeight = height;
    context_->displayBits = bitsPerPixel;
    context_->displayFormat = format;
    context_->modeSet = true;
    return DD_OK;
}

HRESULT DirectDrawGl::RestoreAllSurfaces()
{
    for (SurfaceGl* s : context_->surfaces) {
        if (s->lost()) s->Restore();
    }
    return DD_OK;
}

HRESULT DirectDrawGl::TestCooperativeLevel() { return context_->exclusive ? DD_OK : DDERR_NOEXCLUSIVEMODE; }

HRESULT DirectDrawGl::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE4* surface, IUnknown* outer)
{
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (desc == nullptr || !IsSurfaceDescSize(desc->dwSize) || outer != nullptr) return DDERR_INVALIDPARAMS;
    if ((desc->dwFlags & DDSD_CAPS) == 0) return DDERR_INVALIDPARAMS;
    if (!context_->MakeCurrent()) return DDERR_GENERIC;
    const DWORD caps = desc->ddsCaps.dwCaps;
    try {
        if (caps & DDSCAPS_PRIMARYSURFACE) return CreatePrimary(*desc, surface);
        if (caps & DDSCAPS_ZBUFFER) return CreateDepthSurface(*desc, surface);
        if (caps & DDSCAPS_TEXTURE) return CreateColorSurface(*desc, SurfaceKind::Texture, surface);
        if (caps & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE)) {
            return CreateColorSurface(*desc, SurfaceKind::Plain, surface);
        }
    } catch (const std::bad_alloc&) {
        return DDERR_OUTOFMEMORY;
    }
    return DDERR_INVALIDCAPS;
}

HRESULT DirectDrawGl::CreatePrimary(const DDSURFACEDESC2& desc, LPDIRECTDRAWSURFACE4* out)
{
    // A primary surface needs a window to be shown on.
    if (!context_->HasWindow()) return DDERR_NOCOOPERATIVELEVELSET;
    const DWORD caps = desc.ddsCaps.dwCaps;
    const bool flip = (caps & DDSCAPS_FLIP) != 0;
    DWORD backCount = 0;
    if (flip) {
        if ((caps & DDSCAPS_COMPLEX) == 0 || (desc.dwFlags & DDSD_BACKBUFFERCOUNT) == 0 ||
            desc.dwBackBufferCount == 0 || desc.dwBackBufferCount > 3) {
            return DDERR_INVALIDPARAMS;
        }
        backCount = desc.dwBackBufferCount;
    }
    const bool windowedSize = !context_->exclusive && context_->windowedChainWidth != 0;
    const DWORD w = windowedSize ? context_->windowedChainWidth : context_->displayWidth;
    const DWORD h = windowedSize ? context_->windowedChainHeight : context_->displayHeight;
    const DWORD memory = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    auto* primary = new SurfaceGl(context_, SurfaceKind::Primary);
    HRESULT hr = primary->InitColor(w, h, context_->displayFormat,
                                    (caps & ~DDSCAPS_SYSTEMMEMORY) | memory | DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE,
                                    0, nullptr, 0);
    if (FAILED(hr)) {
        primary->Release();
        return hr;
    }
    // The back buffers hang off the primary in a chain, each holding the next.
    SurfaceGl* tail = primary;
    for (DWORD i = 0; i < backCount; ++i) {
        auto* back = new SurfaceGl(context_, SurfaceKind::BackBuffer);
        DWORD backCaps = DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | memory;
        if (i == 0) backCaps |= DDSCAPS_BACKBUFFER;
        hr = back->InitColor(w, h, context_->displayFormat, backCaps, 0, nullptr, 0);
        if (FAILED(hr)) {
            back->Release();
            primary->Release();
            return hr;
        }
        tail->AttachNext(back);
        back->Release();
        tail = back;
    }
    *out = primary;
    return DD_OK;
}

HRESULT DirectDrawGl::CreateColorSurface(const DDSURFACEDESC2& desc, SurfaceKind kind, LPDIRECTDRAWSURFACE4* out)
{
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    if (desc.dwWidth == 0 || desc.dwHeight == 0) return DDERR_INVALIDPARAMS;
    const DWORD limit = static_cast<DWORD>(std::min(context_->maxTextureSize, 8192));
    if (desc.dwWidth > limit || desc.dwHeight > limit) return DDERR_TOOBIGSIZE;
    DDPIXELFORMAT format = context_->displayFormat;
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
        if (!IsSupportedColorFormat(desc.ddpfPixelFormat)) return DDERR_INVALIDPIXELFORMAT;
        format = desc.ddpfPixelFormat;
        format.dwSize = sizeof(DDPIXELFORMAT);
    }
    DWORD caps = desc.ddsCaps.dwCaps;
    if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY)) return DDERR_INVALIDCAPS;
    if ((caps & DDSCAPS_SYSTEMMEMORY) == 0) caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;

    // A mip chain: the count given, or down to 1 x 1.
    DWORD levels = 1;
    if (kind == SurfaceKind::Texture && (caps & DDSCAPS_MIPMAP) != 0) {
        if ((caps & DDSCAPS_COMPLEX) == 0) return DDERR_INVALIDCAPS;
        DWORD full = 1;
        for (DWORD w = desc.dwWidth, h = desc.dwHeight; w > 1 || h > 1; w = std::max(w / 2, 1u), h = std::max(h / 2, 1u)) {
            ++full;
        }
        levels = (desc.dwFlags & DDSD_MIPMAPCOUNT) != 0 ? desc.dwMipMapCount : full;
        if (levels == 0 || levels > full) return DDERR_INVALIDPARAMS;
    }
    auto image = std::make_shared<GlImage>(context_->shadow);
    image->width = static_cast<int>(desc.dwWidth);
    image->height = static_cast<int>(desc.dwHeight);
    image->levels = static_cast<int>(levels);

    auto* top = new SurfaceGl(context_, kind);
    HRESULT hr = top->InitColor(desc.dwWidth, desc.dwHeight, format, caps, desc.ddsCaps.dwCaps2, image, 0);
    if (FAILED(hr)) {
        top->Release();
        return hr;
    }
    SurfaceGl* previous = top;
    DWORD w = desc.dwWidth, h = desc.dwHeight;
    for (DWORD level = 1; level < levels; ++level) {
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
        auto* sub = new SurfaceGl(context_, kind);
        hr = sub->InitColor(w, h, format, (caps & ~DDSCAPS_COMPLEX) | DDSCAPS_MIPMAP, desc.ddsCaps.dwCaps2, image,
                            static_cast<int>(level));
        if (FAILED(hr)) {
            sub->Release();
            top->Release();
            return hr;
        }
        previous->AttachNext(sub);
        sub->Release();
        previous = sub;
    }
    *out = top;
    return DD_OK;
}

HRESULT DirectDrawGl::CreateDepthSurface(const DDSURFACEDESC2& desc, LPDIRECTDRAWSURFACE4* out)
{
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    if (desc.dwWidth == 0 || desc.dwHeight == 0) return DDERR_INVALIDPARAMS;
    const DWORD limit = static_cast<DWORD>(std::min(context_->maxTextureSize, 8192));
    if (desc.dwWidth > limit || desc.dwHeight > limit) return DDERR_TOOBIGSIZE;
    DDPIXELFORMAT format{};
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
        format = desc.ddpfPixelFormat;
    } else if (desc.dwFlags & DDSD_ZBUFFERBITDEPTH) {
        // The older way: only a bit depth (kept in dwMipMapCount's place).
        format.dwFlags = DDPF_ZBUFFER;
        format.dwZBufferBitDepth = desc.dwMipMapCount;
        format.dwZBitMask = desc.dwMipMapCount == 16 ? 0xFFFFu : 0xFFFFFF00u;
    } else {
        return DDERR_INVALIDPIXELFORMAT;
    }
    bool known = false;
    for (const DDPIXELFORMAT& f : EnumeratedDepthFormats()) {
        if ((f.dwFlags & (DDPF_ZBUFFER | DDPF_STENCILBUFFER)) == (format.dwFlags & (DDPF_ZBUFFER | DDPF_STENCILBUFFER)) &&
            f.dwZBufferBitDepth == format.dwZBufferBitDepth &&
            ((format.dwFlags & DDPF_STENCILBUFFER) == 0 || f.dwStencilBitDepth == format.dwStencilBitDepth)) {
            format = f;
            known = true;
            break;
        }
    }
    if (!known) return DDERR_INVALIDPIXELFORMAT;
    DWORD caps = desc.ddsCaps.dwCaps;
    if ((caps & DDSCAPS_SYSTEMMEMORY) == 0) caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    auto* depth = new SurfaceGl(context_, SurfaceKind::Depth);
    const HRESULT hr = depth->InitDepth(desc.dwWidth, desc.dwHeight, format, caps);
    if (FAILED(hr)) {
        depth->Release();
        return hr;
    }
    *out = depth;
    return DD_OK;
}

} // namespace gfxgl

using gfxgl::Context;
using gfxgl::ContextPtr;

HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer)
{
    if (directDraw == nullptr) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    // Only the default driver exists.
    if (driver != nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
    try {
        gfxgl::ChooseRasteriserThreads();
        auto context = std::make_shared<Context>();
        if (GlHost* host = CurrentGlHost()) {
            // The display host made the context; SDL's video stays off.
            context->host = host;
            if (!context->MakeCurrent() || epoxy_gl_version() < 33) return DDERR_GENERIC;
            gfxgl::PrepareContext(*context);
            int w = 1024, h = 768;
            gfxgl::HostDisplaySize(host, &w, &h);
            context->displayWidth = static_cast<DWORD>(w);
            context->displayHeight = static_cast<DWORD>(h);
            if (host->RefreshRate() > 0) context->refreshRate = static_cast<DWORD>(host->RefreshRate());
            gfxgl::DisplayFormat(32, &context->displayFormat);
            auto* object = new gfxgl::DirectDrawGl(std::move(context));
            *directDraw = object->directDraw1();
            return DD_OK;
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return DDERR_GENERIC;
        context->videoInitialised = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // The pixel-format attributes keep SDL's defaults, so that a window
        // made before or after this (with SDL_WINDOW_OPENGL) matches the
        // context's configuration; rendering goes to our own framebuffers.
        // Work that comes before the window (surfaces, textures) renders
        // with this hidden window's context; SetCooperativeLevel moves the
        // context to the real window.
        context->ownWindow = SDL_CreateWindow("velmora-gl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (context->ownWindow == nullptr) return DDERR_GENERIC;
        context->gl = SDL_GL_CreateContext(context->ownWindow);
        if (context->gl == nullptr) return DDERR_GENERIC;
        if (!context->MakeCurrent() || epoxy_gl_version() < 33) return DDERR_GENERIC;
        gfxgl::PrepareContext(*context);
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            context->displayWidth = static_cast<DWORD>(mode.w);
            context->displayHeight = static_cast<DWORD>(mode.h);
            if (mode.refresh_rate > 0) context->refreshRate = static_cast<DWORD>(mode.refresh_rate);
        } else {
            context->displayWidth = 1024;
            context->displayHeight = 768;
        }
        gfxgl::DisplayFormat(32, &context->displayFormat);
        auto* object = new gfxgl::DirectDrawGl(std::move(context));
        *directDraw = object->directDraw1();
        return DD_OK;
    } catch (const std::bad_alloc&) {
        return DDERR_OUTOFMEMORY;
    }
}
