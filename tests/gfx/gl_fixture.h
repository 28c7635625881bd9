// A headless device for pixel tests: an offscreen SDL window wrapped in a
// PlatformWindow, DirectDraw in exclusive mode at a small display mode, the
// flip chain with a 16-bit depth buffer, the hardware device and a viewport
// over the whole back buffer, as device creation sets them up.
#pragma once

#include "gfx/d3d.h"
#include "gfx/ddraw.h"
#include "gfx/gfx_names.h"
#include "gfx/gl/gl_backend.h"
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace gfxtest {

using Rgba = std::array<int, 4>;

inline std::string Describe(const Rgba& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
           std::to_string(c[3]) + ")";
}

// Codes without a known name are shown in hexadecimal, which takes ten characters and the
// terminator.
inline std::string Status(HRESULT hr)
{
    const char* name = DdResultName(hr);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
    return name != nullptr ? std::string(name) : std::string(buffer);
}

// Fails the test with the status's name unless it succeeded.
#define GFX_OK(expression)                                                                                       \
    do {                                                                                                       \
        const HRESULT gfx_hr_ = (expression);                                                                  \
        ASSERT_TRUE(SUCCEEDED(gfx_hr_)) << #expression << " returned " << ::gfxtest::Status(gfx_hr_);        \
    } while (false)

// Compares channel by channel, and a difference equal to the tolerance still passes. Alpha is left
// out unless asked for, so callers that check only colour can put any value in the fourth place.
// The result is meant for EXPECT_TRUE, which prints the position and both colours on failure.
inline testing::AssertionResult ColorNear(const gfxgl::Image& image, int x, int y, Rgba expected, int tolerance,
                                          bool checkAlpha = false)
{
    // A position outside the picture becomes a test failure instead of a read past the pixels.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") outside the picture";
    }
    const std::uint8_t* p = image.at(x, y);
    const Rgba got{p[0], p[1], p[2], p[3]};
    for (int c = 0; c < (checkAlpha ? 4 : 3); ++c) {
        if (std::abs(got[c] - expected[c]) > tolerance) {
            return testing::AssertionFailure() << "at (" << x << ", " << y << ") expected " << Describe(expected)
                                               << " got " << Describe(got) << " (tolerance " << tolerance << ")";
        }
    }
    return testing::AssertionSuccess();
}

// Matches kTlFvf member for member: screen position with rhw, diffuse colour, then one pair of
// texture coordinates. Such vertices bypass the transforms, so x and y are pixels.
struct TlVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD kTlFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The untransformed counterpart for kTexFvf. It goes through the transforms and the viewport, and
// carries no colour of its own.
struct TexVertex {
    float x, y, z;
    float u, v;
};
constexpr DWORD kTexFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// Takes alpha first, whereas the macro takes it last; mixing up the two orders would still
// compile.
inline D3DCOLOR Argb(int a, int r, int g, int b) { return D3DRGBA_BYTES(r, g, b, a); }

// Owns the window, the DirectDraw and Direct3D objects and the surfaces made through its helpers.
// Open builds them in order of dependence and Close takes them down in reverse. Tests draw with
// the helpers and then compare the picture from ReadBack.
class GlDevice : public testing::Test {
protected:
    static constexpr DWORD kWidth = 64;
    static constexpr DWORD kHeight = 48;

    // Open overwrites the pointers without releasing them, so a test that wants another mode must
    // call Close first.
    void SetUp() override { Open(kWidth, kHeight, 32); }
    void TearDown() override { Close(); }

    // A display mode and flip chain of width x height in a window of that
    // size, or of windowWidth x windowHeight where those are given.
    void Open(DWORD width, DWORD height, DWORD bits, int windowWidth = 0, int windowHeight = 0)
    {
        gfxgl::SetFlipPacing(false);
        // SDL counts these calls, and Close gives back this one with SDL_QuitSubSystem.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sdl_ = SDL_CreateWindow("gfx test", 0, 0, windowWidth > 0 ? windowWidth : static_cast<int>(width),
                                windowHeight > 0 ? windowHeight : static_cast<int>(height),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(sdl_, nullptr) << SDL_GetError();
        window_.sdl = sdl_;
        // Creation yields only the first interface version. The newer one is queried from it, and
        // both references are held until Close.
        GFX_OK(DirectDrawCreate(nullptr, &dd1_, nullptr));
        GFX_OK(dd1_->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd_)));
        // Exclusive mode comes before the mode change and the flip chain, which both depend on it.
        // The address of window_ is handed over, so that member must live as long as the
        // DirectDraw object.
        GFX_OK(dd_->SetCooperativeLevel(&window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
        GFX_OK(dd_->SetDisplayMode(width, height, bits, 0, 0));
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = 0x6218;
        GFX_OK(dd_->CreateSurface(&desc, &primary_, nullptr));
        DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
        // The back buffer is created along with the primary surface and can only be fetched from
        // it as an attachment.
        GFX_OK(primary_->GetAttachedSurface(&caps, &back_));
        GFX_OK(dd_->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d_)));
        zbuffer_ = CreateDepth(width, height, 16);
        ASSERT_NE(zbuffer_, nullptr);
        // The depth buffer has to be attached before the device is created on the back buffer, so
        // that the device starts out with depth available.
        GFX_OK(back_->AddAttachedSurface(zbuffer_));
        GFX_OK(d3d_->CreateDevice(IID_IDirect3DHALDevice, back_, &device_, nullptr));
        GFX_OK(d3d_->CreateViewport(&viewport_, nullptr));
        // A viewport must belong to a device before its area can be set or it can be made current,
        // which fixes the order of the next calls.
        GFX_OK(device_->AddViewport(viewport_));
        SetViewport(width, height);
        GFX_OK(device_->SetCurrentViewport(viewport_));
        // Recorded for Clear, DrawFull and UseAlphaTarget, which take the size of the whole target
        // from here.
        width_ = width;
        height_ = height;
    }

    // GoogleTest runs TearDown even when SetUp stopped at a failed assertion, so some of the
    // pointers may still be null here.
    void Close()
    {
        target_ = nullptr;
        if (device_ != nullptr) {
            // Unbinding the textures and going back to the back buffer makes the device let go of
            // the surfaces in extra_ before they are released.
            for (DWORD stage = 0; stage < 8; ++stage) device_->SetTexture(stage, nullptr);
            if (back_ != nullptr) device_->SetRenderTarget(back_, 0);
        }
        for (IDirectDrawSurface4* s : extra_) SafeRelease(s);
        extra_.clear();
        SafeRelease(viewport_);
        SafeRelease(device_);
        SafeRelease(zbuffer_);
        SafeRelease(back_);
        SafeRelease(primary_);
        SafeRelease(d3d_);
        SafeRelease(dd_);
        SafeRelease(dd1_);
        // The window goes last, after the objects that were set up on it.
        if (sdl_ != nullptr) SDL_DestroyWindow(sdl_);
        sdl_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void SetViewport(DWORD width, DWORD height)
    {
        // Zero initialisation puts the viewport's corner at (0, 0).
        D3DVIEWPORT2 vp{};
        vp.dwSize = sizeof vp;
        vp.dwWidth = width;
        vp.dwHeight = height;
        SetWholeClipVolume(vp);
        ASSERT_TRUE(SUCCEEDED(viewport_->SetViewport2(&vp)));
    }

    // The caller owns the result: Open keeps it in zbuffer_, while UseAlphaTarget adds it to
    // extra_. A failure is recorded and null is returned.
    IDirectDrawSurface4* CreateDepth(DWORD width, DWORD height, DWORD bits)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
        desc.ddpfPixelFormat.dwZBufferBitDepth = bits;
        // For a depth other than 16 bits the mask selects the upper 24 bits of a 32-bit value.
        desc.ddpfPixelFormat.dwZBitMask = bits == 16 ? 0xFFFF : 0xFFFFFF00;
        IDirectDrawSurface4* surface = nullptr;
        const HRESULT hr = dd_->CreateSurface(&desc, &surface, nullptr);
        // A fatal assertion needs a function returning void, so helpers that return a value use
        // EXPECT and leave the null check to their callers.
        EXPECT_TRUE(SUCCEEDED(hr)) << Status(hr);
        return surface;
    }

    static DDPIXELFORMAT Format(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a)
    {
        DDPIXELFORMAT f{};
        f.dwSize = sizeof f;
        // An alpha mask of 0 describes a format without alpha, and then the alpha flag must be
        // left out too.
        f.dwFlags = DDPF_RGB | (a != 0 ? DDPF_ALPHAPIXELS : 0);
        f.dwRGBBitCount = bits;
        f.dwRBitMask = r;
        f.dwGBitMask = g;
        f.dwBBitMask = b;
        f.dwRGBAlphaBitMask = a;
        return f;
    }
    // The masks agree with the layout that Argb produces, so its colours can be stored in such a
    // surface as they are.
    static DDPIXELFORMAT Argb8888() { return Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000); }

    // A surface owned by the fixture (released in TearDown).
    IDirectDrawSurface4* CreateSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps,
                                       DWORD mipCount = 0)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.ddpfPixelFormat = format;
        desc.ddsCaps.dwCaps = caps;
        // The count is only taken into account when its flag is set, so 0 leaves the mip levels
        // unspecified.
        if (mipCount != 0) {
            desc.dwFlags |= DDSD_MIPMAPCOUNT;
            desc.dwMipMapCount = mipCount;
        }
        IDirectDrawSurface4* surface = nullptr;
        const HRESULT hr = dd_->CreateSurface(&desc, &surface, nullptr);
        EXPECT_TRUE(SUCCEEDED(hr)) << Status(hr);
        // From here on Close releases the surface, and a test must not release it as well.
        if (surface != nullptr) extra_.push_back(surface);
        return surface;
    }

    // Fills a 32-bit ARGB surface through Lock with colour(x, y).
    template <typename ColorAt>
    void Fill32(IDirectDrawSurface4* surface, ColorAt colorAt)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        GFX_OK(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr));
        for (DWORD y = 0; y < desc.dwHeight; ++y) {
            // Rows are stepped by the pitch that Lock reports, because it can be larger than four
            // bytes times the width.
            auto* row = reinterpret_cast<DWORD*>(static_cast<std::uint8_t*>(desc.lpSurface) + y * desc.lPitch);
            for (DWORD x = 0; x < desc.dwWidth; ++x) row[x] = colorAt(static_cast<int>(x), static_cast<int>(y));
        }
        GFX_OK(surface->Unlock(nullptr));
    }

    // A texture of one colour.
    IDirect3DTexture2* SolidTexture(D3DCOLOR color, DWORD size = 4)
    {
        // The surface joins extra_, so the returned texture stays usable until Close.
        IDirectDrawSurface4* s = CreateSurface(size, size, Argb8888(), DDSCAPS_TEXTURE);
        if (s == nullptr) return nullptr;
        Fill32(s, [color](int, int) { return color; });
        return TextureOf(s);
    }

    // Callers must not release the result, and may use it only while the surface exists.
    static IDirect3DTexture2* TextureOf(IDirectDrawSurface4* surface)
    {
        IDirect3DTexture2* texture = nullptr;
        const HRESULT hr = surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture));
        EXPECT_TRUE(SUCCEEDED(hr)) << Status(hr);
        // The surface keeps the reference alive; hand out a borrowed pointer.
        if (texture != nullptr) texture->Release();
        return texture;
    }

    // By default colour and depth are cleared together, with depth set to the far end at 1. With
    // no depth buffer attached, pass D3DCLEAR_TARGET alone. The rectangle spans the whole target,
    // but the current viewport still limits it.
    void Clear(D3DCOLOR color, DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, float z = 1.0f)
    {
        D3DRECT rect{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
        ASSERT_TRUE(SUCCEEDED(viewport_->Clear2(1, &rect, flags, color, z, 0)));
    }

    // A pre-transformed rectangle from (x0, y0) to (x1, y1) in pixels.
    HRESULT DrawRect(float x0, float y0, float x1, float y1, D3DCOLOR diffuse, float z = 0.0f, float u0 = 0.0f,
                     float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f)
    {
        // The strip runs bottom left, top left, bottom right, top right. That makes the first
        // triangle clockwise on screen, so the rectangle survives the default culling. With rhw at
        // 1 the texture coordinates are interpolated without perspective.
        TlVertex v[4] = {{x0, y1, z, 1.0f, diffuse, u0, v1},
                         {x0, y0, z, 1.0f, diffuse, u0, v0},
                         {x1, y1, z, 1.0f, diffuse, u1, v1},
                         {x1, y0, z, 1.0f, diffuse, u1, v0}};
        return device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTlFvf, v, 4, D3DDP_WAIT);
    }

    HRESULT DrawFull(D3DCOLOR diffuse, float z = 0.0f)
    {
        return DrawRect(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_), diffuse, z);
    }

    // Draws into an A8R8G8B8 render-target texture of the back buffer's size
    // instead of the back buffer, so that read-backs show alpha too.
    void UseAlphaTarget()
    {
        IDirectDrawSurface4* target =
            CreateSurface(width_, height_, Argb8888(), DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
        ASSERT_NE(target, nullptr);
        // The first depth buffer stays attached to the back buffer, so the new target gets one of
        // its own with the same size.
        IDirectDrawSurface4* depth = CreateDepth(width_, height_, 16);
        ASSERT_NE(depth, nullptr);
        extra_.push_back(depth);
        // The depth buffer is attached before the switch so that depth testing works on the new
        // target straight away.
        GFX_OK(target->AddAttachedSurface(depth));
        GFX_OK(device_->SetRenderTarget(target, 0));
        // Set only after everything has succeeded, because ReadBack reads from this surface as
        // soon as it is not null.
        target_ = target;
    }

    // A surface given by the caller comes first, then the alpha target if one is in use, then the
    // back buffer. No flip is needed before reading.
    gfxgl::Image ReadBack(IDirectDrawSurface4* surface = nullptr)
    {
        gfxgl::Image image;
        const HRESULT hr =
            gfxgl::ReadSurface(surface != nullptr ? surface : (target_ != nullptr ? target_ : back_), &image);
        EXPECT_TRUE(SUCCEEDED(hr)) << Status(hr);
        return image;
    }

    // A refused state is recorded as a failure of the test but ends only this helper. Calls that
    // are expected to fail therefore go to the device directly.
    void Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
    {
        ASSERT_TRUE(SUCCEEDED(device_->SetTextureStageState(stage, state, value)));
    }
    void Render(D3DRENDERSTATETYPE state, DWORD value)
    {
        ASSERT_TRUE(SUCCEEDED(device_->SetRenderState(state, value)));
    }

    SDL_Window* sdl_ = nullptr;
    PlatformWindow window_;
    IDirectDraw* dd1_ = nullptr;
    IDirectDraw4* dd_ = nullptr;
    IDirect3D3* d3d_ = nullptr;
    IDirectDrawSurface4* primary_ = nullptr;
    IDirectDrawSurface4* back_ = nullptr;
    IDirectDrawSurface4* zbuffer_ = nullptr;
    IDirect3DDevice3* device_ = nullptr;
    IDirect3DViewport3* viewport_ = nullptr;
    IDirectDrawSurface4* target_ = nullptr; // borrowed; null for the back buffer
    DWORD width_ = 0;
    DWORD height_ = 0;
    // Owned surfaces beyond the basic set. The device may still refer to them, so Close unbinds
    // them before releasing this list.
    std::vector<IDirectDrawSurface4*> extra_;
};

} // namespace gfxtest
