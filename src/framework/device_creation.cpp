#include "framework/dx6_app.h"

#include <cstring>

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
    return D3DENUMRET_CANCEL;
}

HRESULT CDx6App::CreateDevice()
{
    deviceReady = false;
    presentCount = 0;
    if (directDraw4 == nullptr) {
        return DDERR_NOTINITIALIZED;
    }

    window = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, kWindowTitle, WS_POPUP | WS_VISIBLE, 0, 0,
                             static_cast<int>(displayWidth), static_cast<int>(displayHeight), nullptr, nullptr,
                             instance, this);
    if (window == nullptr) {
        return E_FAIL; // no display, or the class is not registered
    }

    desktopMode = DDSURFACEDESC2{};
    desktopMode.dwSize = DDSURFACEDESC2_SIZE;
    HRESULT hr = directDraw4->GetDisplayMode(&desktopMode);
    if (FAILED(hr)) {
        return hr;
    }
    hr = directDraw4->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    if (FAILED(hr)) {
        return hr;
    }
    hr = directDraw4->SetDisplayMode(displayWidth, displayHeight, displayBitDepth, 0, 0);
    if (FAILED(hr)) {
        return hr;
    }

    DDSURFACEDESC2 primaryDesc{};
    primaryDesc.dwSize = DDSURFACEDESC2_SIZE;
    primaryDesc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    primaryDesc.dwBackBufferCount = 1;
    primaryDesc.ddsCaps.dwCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    hr = directDraw4->CreateSurface(&primaryDesc, &primarySurface, nullptr);
    if (FAILED(hr)) {
        return hr;
    }

    DDSCAPS2 backCaps{};
    backCaps.dwCaps = DDSCAPS_BACKBUFFER;
    hr = primarySurface->GetAttachedSurface(&backCaps, &backBuffer);
    if (FAILED(hr)) {
        return hr;
    }

    hr = directDraw4->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&direct3D));
    if (FAILED(hr)) {
        return hr;
    }

    DDPIXELFORMAT depthFormat{};
    depthFormat.dwStencilBitDepth = stencilBits;
    hr = direct3D->EnumZBufferFormats(IID_IDirect3DHALDevice, &CDx6App::EnumDepthFormat, &depthFormat);
    if (FAILED(hr)) {
        return hr;
    }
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
    hr = directDraw4->CreateSurface(&depthDesc, &zBuffer, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    hr = backBuffer->AddAttachedSurface(zBuffer);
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

    deviceReady = true;

    // The input test compares the first mouse move against this position.
    POINT cursor{};
    GetCursorPos(&cursor);
    mouseX = cursor.x - windowRect.left;
    mouseY = cursor.y - windowRect.top;

    hr = OnCreateDeviceObjects();
    clockValid = false;
    return hr;
}
