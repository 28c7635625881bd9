// What tests, benchmarks and the snapshot mode need of the OpenGL
// implementation beyond the DirectX interfaces: reading any colour surface
// (a render target, the back buffer, the primary as presented) back into
// memory or a PNG file, switching Flip's pacing off, losing surfaces on
// demand, and the program cache's figures.
//
// The window given to SetCooperativeLevel must be an SDL window made with
// SDL_WINDOW_OPENGL; its GL pixel format may be SDL's default, before or
// after DirectDrawCreate. With SDL_VIDEODRIVER=offscreen everything renders
// through EGL without a display.
#pragma once

#include "gfx/d3d.h"
#include "gfx/ddraw.h"
#include "gfx/gl/present_rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gfxgl {

// 8-bit RGBA pixels, top row first, four bytes per pixel, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// Reads a colour surface of this layer as it is now (what was drawn into
// it, or what was written through Lock). DDERR_INVALIDPARAMS for a surface
// not made here, DDERR_INVALIDSURFACETYPE for a depth surface,
// DDERR_SURFACELOST for a lost one.
HRESULT ReadSurface(IDirectDrawSurface4* surface, Image* image);
// ReadSurface, then writes the picture as an RGBA PNG file.
HRESULT SaveSurfacePng(IDirectDrawSurface4* surface, const std::string& path);

// Flip waits for the display refresh (vsync, or pacing at the refresh rate
// where the driver has none). Benchmarks switch that off. Process-wide.
void SetFlipPacing(bool enabled);
bool FlipPacing();
// The refresh rate Flip paces to and GetMonitorFrequency reports: the
// display's, or 60 Hz when it is unknown. Tests set a slow one.
HRESULT SetRefreshRate(IDirectDraw4* directDraw, DWORD hertz);

// Frames a second that Flip keeps to whatever the display (0: none, the
// swap or the refresh rate paces). Process-wide pacing still applies.
HRESULT SetFrameRateLimit(IDirectDraw4* directDraw, DWORD framesPerSecond);
// True when the driver accepted a swap interval of 1 at the last present:
// the swap then waits for the refresh and Flip adds no wait of its own.
bool SwapWaitsForRefresh(IDirectDraw4* directDraw);

// The size of flip chains made from now on under normal cooperation, for a
// window that is not full screen and whose back buffer follows the window's
// own size: no display mode changes and no surface is lost. 0 x 0 returns
// to the display's size. DDERR_INVALIDPARAMS for an object not made here
// or a size beyond the device's.
HRESULT SetWindowedChainSize(IDirectDraw4* directDraw, DWORD width, DWORD height);

// llvmpipe spreads each frame over every core, and the threads' hand-offs
// cost about as much again as the drawing; at a saver's frame rate one
// rasteriser thread beside the main thread draws the same frames for a
// quarter less processor time than two (36 against 48 ms a frame at
// 1024x768 on an idle machine) and far less than one per core. The variable
// is read by llvmpipe alone, when it first starts, so this comes before any
// GL window or context (DirectDrawCreate calls it). LP_NUM_THREADS set by
// the user is kept.
constexpr int kRasteriserThreads = 1;
void ChooseRasteriserThreads();

// Flip scales the picture onto the window on the processor instead of
// drawing it with the GL: the cheaper way on a software renderer (a fifth
// of the time llvmpipe takes for a 800x600 chain on a 1024x768 window),
// and the dearer one on a GPU. Off until asked for.
HRESULT SetProcessorPresent(IDirectDraw4* directDraw, bool enabled);

// How Flip puts the picture on the window: drawn by the GL, scaled on the
// processor, or blitted where the draw's program could not be made.
enum class PresentPath { Draw, Processor, Blit };
// The way the presents take now: the one SetProcessorPresent chose, or the
// next one down after it failed. Draw for an object not made here.
PresentPath PresentPathOf(IDirectDraw4* directDraw);

// The monitors of the window Flip shows on, in window pixels from the top
// left, in place of those found when it went full screen (a test's stand-in
// for a window across monitors of other sizes); empty for the whole window.
HRESULT SetMonitorAreas(IDirectDraw4* directDraw, const std::vector<PresentRect>& areas);

// Makes every surface of the DirectDraw object report DDERR_SURFACELOST
// until restored, as a mode switch by another program would on Windows.
HRESULT LoseSurfaces(IDirectDraw4* directDraw);

// Programs compiled and kept by a device so far (state changes that only
// revisit a known combination compile nothing).
std::uint64_t ProgramCompileCount(IDirect3DDevice3* device);
std::size_t ProgramCacheSize(IDirect3DDevice3* device);

// GL state calls the layer has made (the shadow calls GL only when a value
// changes, so a repeated draw adds none).
std::uint64_t StateCallCount(IDirectDraw4* directDraw);

// Waits until the GL has finished all drawing (for timing).
void FinishDrawing(IDirectDraw4* directDraw);
// Makes the DirectDraw object's GL context current and forgets the GL state
// the layer believes is set, so that a caller may draw with plain GL (the
// benchmark's reference path) and hand the context back safely.
bool BeginRawGl(IDirectDraw4* directDraw);
void EndRawGl(IDirectDraw4* directDraw);
// The GL texture and framebuffer of a colour surface (for raw GL use).
unsigned SurfaceTexture(IDirectDrawSurface4* surface);
unsigned SurfaceFramebuffer(IDirectDrawSurface4* surface);

// The GL renderer's name ("llvmpipe (LLVM 15.0.6, 256 bits)" here).
std::string RendererName(IDirectDraw4* directDraw);
// The info log of the last shader that failed to compile or link.
const std::string& LastShaderError();

} // namespace gfxgl
