/*
 * Builds the window, the DirectDraw surfaces, the 3D device and its viewport, and rebuilds the
 * surfaces when a windowed run changes size. CreateDevice settles the picture size first, from the
 * monitor in full screen if asked to or from the client area in a window, and only then makes the
 * chain, because CreateChain sizes the depth buffer from displayWidth and displayHeight.
 * ResizeBackBuffer uses the same CreateChain with local pointers, so that the surfaces in use are
 * replaced only once the device has accepted the new ones.
 */
#include "framework/dx6_app.h"

#include "framework/frame_rate.h"
#include "framework/screen_shape.h"
#include "gfx/gl/gl_backend.h"
#include "platform/gl_host.h"
#include "platform/x11/monitors.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cstring>

// The context is question and answer in one: on entry its dwStencilBitDepth holds the stencil bits
// wanted, and on a match the whole format is copied over it. Wanting 0 refuses formats that have a
// stencil; wanting 8 refuses those with none or with 4 bits and takes the first with 8 or more.
// The Z depth must be at least 16 bits either way.
HRESULT CDx6App::EnumDepthFormat(LPDDPIXELFORMAT format, LPVOID context)
{
    auto* chosen = static_cast<DDPIXELFORMAT*>(context);
    if (format == nullptr || chosen == nullptr) {
        return D3DENUMRET_OK;
    }
    if ((format->dwFlags & DDPF_ZBUFFER) == 0 || format->dwZBufferBitDepth < 16) {
        return D3DENUMRET_OK;
    }
    const bool hasStencil = (format->dwFlags & DDPF_STENCILBUFFER) != 0;
    if (chosen->dwStencilBitDepth == 0) {
        if (hasStencil) {
            return D3DENUMRET_OK;
        }
    } else if (!hasStencil || format->dwStencilBitDepth < chosen->dwStencilBitDepth) {
        return D3DENUMRET_OK;
    }
    std::memcpy(chosen, format, sizeof(DDPIXELFORMAT));
    // The search has to end here: the copy has overwritten the wanted stencil depth, and a further
    // match would replace the format just chosen.
    return D3DENUMRET_CANCEL;
}


// Works from the size asked for and the first monitor's rectangle; one reaching from 1920 to 3840
// across is 1920 wide. With no monitor listed, the sizes stay as they were. The picture size takes
// the monitor's full extent, whatever size the back buffer gets.
void CDx6App::FitBackBufferToScreen()
{
    const std::vector<RECT> monitors = DisplayMonitors(window);
    if (monitors.empty()) {
        return;
    }
    const RECT& first = monitors.front();
    const int width = static_cast<int>(first.right - first.left);
    const int height = static_cast<int>(first.bottom - first.top);
    const screen::PixelSize size = screen::WithinPixelBudget(
        screen::BackBufferSize(static_cast<int>(modeWidth_), static_cast<int>(modeHeight_), width, height),
        pixelBudget_);
    displayWidth = static_cast<DWORD>(size.width);
    displayHeight = static_cast<DWORD>(size.height);
    pictureWidth = static_cast<DWORD>(width);
    pictureHeight = static_cast<DWORD>(height);
}

// A given window comes before the other choices, then a hosted full-screen one, then a window made
// here. The object's address goes along as the creation parameter, which WindowProc stores to
// route later messages.
HWND CDx6App::MakeRunWindow()
{
    if (givenWindow != 0) {
        return AdoptForeignWindow(kWindowClass, givenWindow, instance, this, &windowProblem);
    }
    if (fullScreen && CurrentGlHost() != nullptr) {
        // A display host of our own covers the outputs with its surfaces.
        return CreateHostedWindow(kWindowClass, instance, this, &windowProblem);
    }
    if (!fullScreen) {
        return CreateWindowExA(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                               CW_USEDEFAULT, static_cast<int>(displayWidth), static_cast<int>(displayHeight), nullptr,
                               nullptr, instance, this);
    }
    return CreateWindowExA(WS_EX_TOPMOST, kWindowClass, kWindowTitle, WS_POPUP | WS_VISIBLE, 0, 0,
                           static_cast<int>(displayWidth), static_cast<int>(displayHeight), nullptr, nullptr, instance,
                           this);
}

// A failure returns at once and leaves what was already made in the members, so the caller must
// call DestroyDevice after a failure too, as Run does.
HRESULT CDx6App::CreateDevice()
{
    deviceReady = false;
    presentCount = 0;
    if (directDraw4 == nullptr) {
        return DDERR_NOTINITIALIZED;
    }
    // Kept before the fitted size overwrites displayWidth and displayHeight, so that later resizes
    // start from the size asked for and not from an earlier result.
    modeWidth_ = displayWidth;
    modeHeight_ = displayHeight;
    const bool software = IsSoftwareRenderer(gfxgl::RendererName(directDraw4));
    pixelBudget_ = software ? screen::kSoftwarePixelBudget : 0;
    gfxgl::SetProcessorPresent(directDraw4, software);

    window = MakeRunWindow();
    if (window == nullptr) {
        return E_FAIL; // no display, no such window, or the class is not registered
    }

    // Read before SetDisplayMode can change it; the windowed sizes here and in ResizeBackBuffer
    // are worked out against the desktop's own mode.
    desktopMode = DDSURFACEDESC2{};
    desktopMode.dwSize = DDSURFACEDESC2_SIZE;
    HRESULT hr = directDraw4->GetDisplayMode(&desktopMode);
    if (FAILED(hr)) {
        return hr;
    }
    if (fullScreen) {
        hr = directDraw4->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        if (FAILED(hr)) {
            return hr;
        }
        if (fitBackBufferToScreen) {
            FitBackBufferToScreen();
        }
        hr = directDraw4->SetDisplayMode(displayWidth, displayHeight, displayBitDepth, 0, 0);
        if (FAILED(hr)) {
            return hr;
        }
    } else {
        // Another program's window, or a normal one of ours: the display
        // keeps its mode, and the chain takes the window's shape.
        hr = directDraw4->SetCooperativeLevel(window, DDSCL_NORMAL);
        if (FAILED(hr)) {
            return hr;
        }
        RECT client{};
        GetClientRect(window, &client);
        const screen::PixelSize size = screen::WithinPixelBudget(
            screen::WindowBackBufferSize(static_cast<int>(modeWidth_), static_cast<int>(modeHeight_), client.right,
                                         client.bottom, static_cast<int>(desktopMode.dwWidth),
                                         static_cast<int>(desktopMode.dwHeight)),
            pixelBudget_);
        displayWidth = static_cast<DWORD>(size.width);
        displayHeight = static_cast<DWORD>(size.height);
        // CreateChain's primary description carries no size, so the windowed chain's size has to
        // be set beforehand.
        hr = gfxgl::SetWindowedChainSize(directDraw4, displayWidth, displayHeight);
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Sizes noted while the window was being made are out of date by now: the chain below is made
    // for the client rectangle just read.
    pendingWidth_ = 0;
    pendingHeight_ = 0;

    hr = CreateChain(&primarySurface, &backBuffer, &zBuffer);
    if (FAILED(hr)) {
        return hr;
    }

    hr = direct3D->CreateDevice(IID_IDirect3DHALDevice, backBuffer, &realDevice, nullptr);
    if (FAILED(hr)) {
        return hr;
    }

    D3DVIEWPORT2 vp{};
    vp.dwSize = sizeof(D3DVIEWPORT2);
    vp.dwX = 0;
    vp.dwY = 0;
    vp.dwWidth = displayWidth;
    vp.dwHeight = displayHeight;
    SetWholeClipVolume(vp);
    hr = direct3D->CreateViewport(&viewport, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    // A Direct3D viewport must belong to a device before it can be given dimensions or made
    // current, hence the order add, set, select.
    hr = device->AddViewport(viewport);
    if (FAILED(hr)) {
        return hr;
    }
    hr = viewport->SetViewport2(&vp);
    if (FAILED(hr)) {
        return hr;
    }
    hr = device->SetCurrentViewport(viewport);
    if (FAILED(hr)) {
        return hr;
    }

    // Set before the application makes its objects, so that DestroyDevice calls
    // OnReleaseDeviceObjects even when OnCreateDeviceObjects fails halfway.
    deviceReady = true;

    // The input test compares the first mouse move against this position.
    POINT cursor{};
    GetCursorPos(&cursor);
    mouseX = cursor.x - windowRect.left;
    mouseY = cursor.y - windowRect.top;

    hr = OnCreateDeviceObjects();
    // Creating the objects may take long; the first frame then counts 0 ms instead of that time.
    clockValid = false;
    return hr;
}

// On failure the surfaces made so far stay in the caller's pointers, and releasing them is the
// caller's job.
HRESULT CDx6App::CreateChain(LPDIRECTDRAWSURFACE4* primary, LPDIRECTDRAWSURFACE4* back, LPDIRECTDRAWSURFACE4* depth)
{
    DDSURFACEDESC2 primaryDesc{};
    primaryDesc.dwSize = DDSURFACEDESC2_SIZE;
    primaryDesc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    primaryDesc.dwBackBufferCount = 1;
    primaryDesc.ddsCaps.dwCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    HRESULT hr = directDraw4->CreateSurface(&primaryDesc, primary, nullptr);
    if (FAILED(hr)) {
        return hr;
    }

    DDSCAPS2 backCaps{};
    backCaps.dwCaps = DDSCAPS_BACKBUFFER;
    hr = (*primary)->GetAttachedSurface(&backCaps, back);
    if (FAILED(hr)) {
        return hr;
    }

    // Made once and kept: on a resize the running device still belongs to this interface.
    if (direct3D == nullptr) {
        hr = directDraw4->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&direct3D));
        if (FAILED(hr)) {
            return hr;
        }
    }

    DDPIXELFORMAT depthFormat{};
    depthFormat.dwStencilBitDepth = stencilBits;
    hr = direct3D->EnumZBufferFormats(IID_IDirect3DHALDevice, &CDx6App::EnumDepthFormat, &depthFormat);
    if (FAILED(hr)) {
        return hr;
    }
    // The enumeration can succeed although the callback refused each format; dwSize is then still
    // the 0 it started with.
    if (depthFormat.dwSize == 0) {
        return DDERR_EXCEPTION;
    }

    DDSURFACEDESC2 depthDesc{};
    depthDesc.dwSize = DDSURFACEDESC2_SIZE;
    depthDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    depthDesc.dwWidth = displayWidth;
    depthDesc.dwHeight = displayHeight;
    depthDesc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    depthDesc.ddpfPixelFormat = depthFormat;
    hr = directDraw4->CreateSurface(&depthDesc, depth, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    return (*back)->AddAttachedSurface(*depth);
}

HRESULT CDx6App::ResizeBackBuffer(int clientWidth, int clientHeight)
{
    if (fullScreen || !deviceReady || clientWidth <= 0 || clientHeight <= 0) {
        return DDERR_INVALIDPARAMS;
    }
    const screen::PixelSize size = screen::WithinPixelBudget(
        screen::WindowBackBufferSize(static_cast<int>(modeWidth_), static_cast<int>(modeHeight_), clientWidth,
                                     clientHeight, static_cast<int>(desktopMode.dwWidth),
                                     static_cast<int>(desktopMode.dwHeight)),
        pixelBudget_);
    if (static_cast<DWORD>(size.width) == displayWidth && static_cast<DWORD>(size.height) == displayHeight) {
        return 0;
    }
    const DWORD oldWidth = displayWidth;
    const DWORD oldHeight = displayHeight;
    // Set before the chain exists because CreateChain reads them for the depth buffer; the failure
    // path puts the old values back.
    displayWidth = static_cast<DWORD>(size.width);
    displayHeight = static_cast<DWORD>(size.height);
    LPDIRECTDRAWSURFACE4 primary = nullptr;
    LPDIRECTDRAWSURFACE4 back = nullptr;
    LPDIRECTDRAWSURFACE4 depth = nullptr;
    HRESULT hr = gfxgl::SetWindowedChainSize(directDraw4, displayWidth, displayHeight);
    if (SUCCEEDED(hr)) {
        hr = CreateChain(&primary, &back, &depth);
    }
    if (SUCCEEDED(hr)) {
        hr = device->SetRenderTarget(back, 0);
    }
    if (FAILED(hr)) {
        // The old chain goes on serving at its size.
        SafeRelease(depth);
        SafeRelease(back);
        SafeRelease(primary);
        displayWidth = oldWidth;
        displayHeight = oldHeight;
        gfxgl::SetWindowedChainSize(directDraw4, displayWidth, displayHeight);
        return hr;
    }
    // Render targets of the scene that hold the old depth buffer keep it
    // alive for as long as they need it.
    SafeRelease(zBuffer);
    SafeRelease(backBuffer);
    SafeRelease(primarySurface);
    primarySurface = primary;
    backBuffer = back;
    zBuffer = depth;
    D3DVIEWPORT2 vp{};
    vp.dwSize = sizeof(D3DVIEWPORT2);
    vp.dwWidth = displayWidth;
    vp.dwHeight = displayHeight;
    SetWholeClipVolume(vp);
    hr = viewport->SetViewport2(&vp);
    return FAILED(hr) ? hr : 0;
}
