/*
 * Gives callers that hold only DirectX interface pointers a way into the OpenGL layer. A
 * dynamic_cast turns the pointer into the layer's own object; it yields null for a null or foreign
 * pointer, which ends in an error code or a neutral value such as 0 or false. Most settings are
 * just stored in the Context that a DirectDraw object shares with its surfaces, for later presents
 * or surface creation to read. BeginRawGl and EndRawGl bracket a caller's own GL calls.
 */
#include "gfx/gl/gl_backend.h"

#include "gfx/gl/gl_objects.h"
#include "platform/png_file.h"

#include <algorithm>

namespace gfxgl {

void SetPacing(bool enabled);

HRESULT ReadSurface(IDirectDrawSurface4* surface, Image* image)
{
    auto* s = dynamic_cast<SurfaceGl*>(surface);
    if (s == nullptr || image == nullptr) return DDERR_INVALIDPARAMS;
    if (s->isDepth()) return DDERR_INVALIDSURFACETYPE;
    // The size is filled in only after the pixels arrive, so a failed read leaves the image's old
    // width and height.
    const HRESULT hr = s->ReadRgba(&image->rgba);
    if (FAILED(hr)) return hr;
    image->width = static_cast<int>(s->width());
    image->height = static_cast<int>(s->height());
    return DD_OK;
}

HRESULT SaveSurfacePng(IDirectDrawSurface4* surface, const std::string& path)
{
    Image image;
    const HRESULT hr = ReadSurface(surface, &image);
    if (FAILED(hr)) return hr;
    std::string error;
    // Rows are tightly packed, so the stride is four bytes a pixel: 2560 for a picture 640 wide.
    if (!WritePngRgba(path, image.width, image.height, image.rgba.data(), static_cast<std::size_t>(image.width) * 4,
                      &error)) {
        return DDERR_GENERIC;
    }
    return DD_OK;
}

void SetFlipPacing(bool enabled) { SetPacing(enabled); }
bool FlipPacing() { return PacingEnabled(); }

HRESULT SetFrameRateLimit(IDirectDraw4* directDraw, DWORD framesPerSecond)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    if (dd == nullptr) return DDERR_INVALIDPARAMS;
    dd->context()->frameRateLimit = framesPerSecond;
    // Zero drops the due time worked out at the old rate, so pacing starts afresh with the new
    // one.
    dd->context()->nextPresentNs = 0;
    return DD_OK;
}

bool SwapWaitsForRefresh(IDirectDraw4* directDraw)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    return dd != nullptr && dd->context()->swapWaits;
}

HRESULT SetRefreshRate(IDirectDraw4* directDraw, DWORD hertz)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    // Zero is refused here because a rate of 0 Hz has no period, while a frame-rate limit of 0
    // means no limit.
    if (dd == nullptr || hertz == 0) return DDERR_INVALIDPARAMS;
    dd->context()->refreshRate = hertz;
    dd->context()->nextPresentNs = 0;
    return DD_OK;
}

HRESULT SetWindowedChainSize(IDirectDraw4* directDraw, DWORD width, DWORD height)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    // Both zero or neither: 0 x 0 passes and clears the override, 800 x 0 fails.
    if (dd == nullptr || (width == 0) != (height == 0)) return DDERR_INVALIDPARAMS;
    // With a maximum texture size of 16384 the limit is 8192, with 4096 it is 4096; a side equal
    // to the limit passes.
    const DWORD limit = static_cast<DWORD>(std::min(dd->context()->maxTextureSize, 8192));
    if (width > limit || height > limit) return DDERR_INVALIDPARAMS;
    dd->context()->windowedChainWidth = width;
    dd->context()->windowedChainHeight = height;
    return DD_OK;
}

HRESULT LoseSurfaces(IDirectDraw4* directDraw)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    if (dd == nullptr) return DDERR_INVALIDPARAMS;
    // The list holds plain pointers to the live surfaces, and Lose must not add or remove entries
    // while this loop runs.
    for (SurfaceGl* s : dd->context()->surfaces) s->Lose();
    return DD_OK;
}

std::uint64_t ProgramCompileCount(IDirect3DDevice3* device)
{
    auto* d = dynamic_cast<DeviceGl*>(device);
    return d != nullptr ? d->compileCount() : 0;
}

std::size_t ProgramCacheSize(IDirect3DDevice3* device)
{
    auto* d = dynamic_cast<DeviceGl*>(device);
    return d != nullptr ? d->programCount() : 0;
}

std::uint64_t StateCallCount(IDirectDraw4* directDraw)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    return dd != nullptr ? dd->context()->shadow.calls() : 0;
}

HRESULT SetProcessorPresent(IDirectDraw4* directDraw, bool enabled)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    if (dd == nullptr) return DDERR_INVALIDPARAMS;
    dd->context()->present.Choose(enabled ? PresentPath::Processor : PresentPath::Draw);
    return DD_OK;
}

PresentPath PresentPathOf(IDirectDraw4* directDraw)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    return dd != nullptr ? dd->context()->present.path() : PresentPath::Draw;
}

HRESULT SetMonitorAreas(IDirectDraw4* directDraw, const std::vector<PresentRect>& areas)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    if (dd == nullptr) return DDERR_INVALIDPARAMS;
    // Every area is checked before any is stored, so one bad rectangle leaves the previous areas
    // in force.
    for (const PresentRect& r : areas) {
        if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) return DDERR_INVALIDPARAMS;
    }
    dd->context()->presentAreas = areas;
    return DD_OK;
}

void FinishDrawing(IDirectDraw4* directDraw)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    if (dd != nullptr && dd->context()->MakeCurrent()) glFinish();
}

bool BeginRawGl(IDirectDraw4* directDraw)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    if (dd == nullptr || !dd->context()->MakeCurrent()) return false;
    // The shadow skips GL calls for values it believes are set, which the caller's plain GL is
    // about to change.
    dd->context()->shadow.Invalidate();
    return true;
}

void EndRawGl(IDirectDraw4* directDraw)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    if (dd != nullptr) {
        dd->context()->shadow.Reset();
    }
}

unsigned SurfaceTexture(IDirectDrawSurface4* surface)
{
    auto* s = dynamic_cast<SurfaceGl*>(surface);
    // The levels of a mip chain share one texture, so each level returns the same name.
    return s != nullptr && s->image() != nullptr ? s->image()->texture : 0;
}

unsigned SurfaceFramebuffer(IDirectDrawSurface4* surface)
{
    auto* s = dynamic_cast<SurfaceGl*>(surface);
    if (s == nullptr || s->isDepth() || !s->context()->MakeCurrent()) return 0;
    // The framebuffer stays bound on return. A result of 0 means failure, yet GL takes 0 as the
    // default framebuffer, so check it before binding.
    s->BindForDrawing();
    return s->Framebuffer();
}

std::string RendererName(IDirectDraw4* directDraw)
{
    auto* dd = dynamic_cast<DirectDrawGl*>(directDraw);
    if (dd == nullptr || !dd->context()->MakeCurrent()) return {};
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString returns null on an error, and a std::string must not be built from null.
    return name != nullptr ? name : "";
}

} // namespace gfxgl
