// bench_gfx: processor time and frame rate of the graphics layer on the
// software rasteriser. Prints `key: value` lines.
//
// Processor time (all threads, getrusage) per frame is the stable figure:
// llvmpipe rasterises on several threads, so frames per second follow how
// many cores it gets.
#include "gfx/d3d.h"
#include "gfx/ddraw.h"
#include "gfx/gfx_names.h"
#include "gfx/gl/gl_backend.h"
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// DdResultName may give null for a code, so the hexadecimal value is printed as well. Being
// noreturn, it lets Check and its callers go on without a failure path.
[[noreturn]] void Fail(const char* what, HRESULT hr)
{
    const char* name = DdResultName(hr);
    std::fprintf(stderr, "bench_gfx: %s failed: %s (0x%08X)\n", what, name != nullptr ? name : "?",
                 static_cast<unsigned>(hr));
    std::exit(1);
}

// FAILED looks at the sign of the code, so success codes other than zero pass as well.
void Check(HRESULT hr, const char* what)
{
    if (FAILED(hr)) Fail(what, hr);
}

// Adds user and system time of the whole process. With several threads at work it can grow faster
// than the wall clock.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// fps comes from the wall clock and cpuMs from processor time over all threads, so the two are not
// inverses: four busy threads at 100 fps can show 40 ms a frame.
struct Result {
    double fps = 0;
    double cpuMs = 0;
};

// The field order must match D3DFVF_XYZ | D3DFVF_TEX1, as DrawLayerQuad hands the array over as
// raw memory: a position, then one coordinate pair.
struct TexVertex {
    float x, y, z;
    float u, v;
};
// Matches D3DFVF_XYZ | D3DFVF_TEX2. Water uses the first pair for the picture and the second for
// the mask.
struct Tex2Vertex {
    float x, y, z;
    float u0, v0, u1, v1;
};
// Matches D3DFVF_XYZRHW | D3DFVF_TEX2. With rhw present the positions are already target pixels
// and the transforms are skipped, so no LayerProjection is needed for it.
struct TlTex2Vertex {
    float x, y, z, rhw;
    float u0, v0, u1, v1;
};

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Holds a hidden window, a flip chain, a device and the textures, and offers the pieces of a frame
// as methods. The constructor sets everything up or ends the process, so the methods use the
// pointers unchecked. All pieces share the device's state: a piece that sets a render or stage
// state leaves it for the next one unless it puts it back.
class Bench {
public:
    Bench(DWORD width, DWORD height) : width_(width), height_(height) { Open(); }
    ~Bench() { Close(); }

    // Runs five untimed frames first, so shader builds and first uses do not count. The timed loop
    // goes on until it has both 20 frames and 1.5 seconds: at 200 fps it stops near 300 frames, at
    // 5 fps after 20 frames and about 4 seconds.
    Result Measure(const std::function<void()>& frame)
    {
        for (int i = 0; i < 5; ++i) frame();
        // Done before the clocks start, so that drawing left over from the warm-up is not charged
        // to the timed frames. The same call after the loop brings their own outstanding work into
        // the figures.
        gfxgl::FinishDrawing(dd_);
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        int frames = 0;
        double elapsed = 0;
        do {
            frame();
            ++frames;
            // The clock is read on every fifth frame, which keeps its cost out of very short
            // frames. The loop therefore ends on a multiple of five.
            if (frames % 5 == 0) {
                elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
        } while (frames < 20 || elapsed < 1.5);
        gfxgl::FinishDrawing(dd_);
        // Taken again because the loop's last reading came before the final FinishDrawing.
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = CpuSeconds() - cpu0;
        // With 300 frames in 1.5 s and 3 s of processor time this gives 200 fps and 10 ms.
        return {frames / elapsed, cpu * 1000.0 / frames};
    }

    // The frame's pieces. Each starts from the back buffer as target.
    void ClearAll()
    {
        D3DRECT r{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
        // Opaque black, and depth 1.0, the farthest value, so that nearer drawing passes a LESS
        // test.
        viewport_->Clear2(1, &r, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }
    void Present() { Check(primary_->Flip(nullptr, DDFLIP_WAIT), "Flip"); }

    void Background()
    {
        D3DRECT r{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
        // Only depth is cleared, because the blit that follows covers the whole colour buffer.
        // Water needs this fresh depth for its LESS test.
        viewport_->Clear2(1, &r, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        // Null rectangles mean whole surfaces, so the 1024x768 picture is stretched to the back
        // buffer's size.
        Check(back_->Blt(nullptr, bg_, nullptr, DDBLT_WAIT, nullptr), "Blt bg");
    }

    // About 40 blended quads that cover three screens in all, as the
    // stars, clouds, distant layer and foliage do.
    void Quads()
    {
        LayerProjection();
        // The quads overlap and blend in the order they are drawn, so depth plays no part.
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        for (int i = 0; i < 40; ++i) {
            // Of the 40 quads, 0 to 3 are additive, 4 to 29 blend by alpha, and 30 to 39 also test
            // alpha.
            const bool additive = i < 4;        // stars
            const bool alphaTest = i >= 30;     // foliage sprites
            device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, additive ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
            device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
            device_->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, alphaTest);
            // With GREATER and 128, a sprite pixel of alpha 129 is drawn and one of 128 is
            // dropped.
            device_->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
            device_->SetRenderState(D3DRENDERSTATE_ALPHAREF, 128);
            device_->SetTexture(0, layers_[i % 4]);
            // Each quad 0.6 x 0.125 of the screen: 40 of them, 3 screens.
            const float w = 1024.0f * 0.6f, h = 768.0f * 0.125f;
            // Wrapping at 1024 - w and 768 - h keeps each quad wholly on the screen. For i = 5, x
            // is 485 - 409.6 = 75.4 and y is 265.
            const float x = std::fmod(i * 97.0f, 1024.0f - w), y = std::fmod(i * 53.0f, 768.0f - h);
            DrawLayerQuad(x, y, x + w, y + h);
        }
        // Put back so that the pieces after this one do not inherit the sprites' test or the
        // blending.
        device_->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    }

    // The water: a 42-vertex strip over the lower 42% drawn 24 times with
    // depth LESS and an alpha test of a screen-space texture's alpha
    // against a rising reference.
    void Water()
    {
        LayerProjection();
        // Depth test and depth write work together here. All passes lie at the same depth, so a
        // pixel that one pass has drawn fails LESS in the later ones. Each pixel thus keeps the
        // first pass whose reference reaches its alpha. Without the depth write, later passes
        // would draw over it.
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
        device_->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
        device_->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        device_->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
        device_->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_LESSEQUAL);
        // The sideways shift can carry u slightly below 0 or above 1 at the screen's edges;
        // clamping repeats the border texel instead of fetching the opposite side.
        for (DWORD s = 0; s < 2; ++s) device_->SetTextureStageState(s, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        // Stage 1 hands stage 0's colour on and replaces the alpha with its own texture's. The
        // reflection gives the picture and the scene texture decides which pass draws it.
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        // The mask is looked up by screen position, which is the second coordinate pair, so it
        // stays still while the first pair sways.
        device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device_->SetTexture(0, reflectionTexture_);
        device_->SetTexture(1, sceneWaterTexture_);
        const float top = 768.0f * 0.58f;
        for (int p = 0; p < 24; ++p) {
            // The reference rises from 10 (10.625 cut down) in pass 0 through 127 in pass 11 to
            // 255 in pass 23. With LESSEQUAL the last pass accepts any alpha, so no pixel of the
            // strip stays empty.
            device_->SetRenderState(D3DRENDERSTATE_ALPHAREF, static_cast<DWORD>((p + 1) / 24.0 * 255.0));
            Tex2Vertex strip[42];
            for (int k = 0; k < 42; ++k) {
                // The 42 vertices form 21 columns of two, the even one at the bottom and the odd
                // one at the top. Columns 0 to 20 stand 51.2 units apart and reach from 0 to 1024.
                const int c = k / 2;
                const bool upper = (k & 1) != 0;
                const float x = c * 1024.0f / 20.0f;
                const float y = upper ? top : 768.0f;
                // The upper edge stays fixed and the lower one sways by up to 0.01 of the texture,
                // about 5 of its 512 texels. The pass number moves the wave along, so neighbouring
                // passes show slightly shifted pictures.
                const float shift = upper ? 0.0f : 0.01f * std::sin(p * 0.7f + c);
                // The first v runs from 0 to 1 within the strip, so the whole reflection fits in
                // it. The second is y over the screen height and runs from 0.58 to 1.
                strip[k] = {x, y, 0.0f, x / 1024.0f + shift, (y - top) / (768.0f - top), x / 1024.0f, y / 768.0f};
            }
            device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX2, strip, 42, D3DDP_WAIT);
        }
        // Stage 1 is unbound and switched off, or the later pieces, whose vertices carry one
        // coordinate pair, would still take their alpha from the mask.
        device_->SetTexture(1, nullptr);
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device_->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        device_->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    }

    // Three render-to-texture passes of 256, 512 and 128 pixels square.
    void Targets()
    {
        // The size given here must equal the one Open used for the same target, as it sets the
        // viewport and the clear rectangle.
        RenderInto(targets_[0], 256, [&] {
            // The ripple pattern: two textures added, pre-transformed.
            device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            // ADD saturates, and it is used for alpha as well as colour: 200 + 100 becomes 255.
            device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
            device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
            device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_ADD);
            device_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            device_->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
            device_->SetTexture(0, layers_[0]);
            device_->SetTexture(1, layers_[1]);
            // Corners are in target pixels, so 256 fills the surface. The first texture runs from
            // 0 to 2 both ways; the second is offset, from 0.3 to 1.3 across and -0.3 to 1.7 down.
            TlTex2Vertex v[4] = {{0, 256, 0, 1, 0, 2, 0.3f, 1.7f},
                                 {0, 0, 0, 1, 0, 0, 0.3f, -0.3f},
                                 {256, 256, 0, 1, 2, 2, 1.3f, 1.7f},
                                 {256, 0, 0, 1, 2, 0, 1.3f, -0.3f}};
            device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_TEX2, v, 4, D3DDP_WAIT);
            device_->SetTexture(1, nullptr);
            device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        });
        RenderInto(targets_[1], 512, [&] {
            // The reflection: a picture and a blended glitter column.
            LayerProjection();
            device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            device_->SetTexture(0, layers_[2]);
            // The layer's 1024x768 units always fill the current viewport, so this covers the
            // square 512 target, squeezed more across than down.
            DrawLayerQuad(0, 0, 1024, 768);
            device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
            device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
            device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device_->SetTexture(0, layers_[3]);
            // Units 400 to 624 of 1024 become pixels 200 to 312 of the 512 target.
            DrawLayerQuad(400, 0, 624, 768);
            device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        });
        RenderInto(targets_[2], 128, [&] {
            // The phase mask: two stages cross-faded by the texture factor.
            LayerProjection();
            // BLENDFACTORALPHA weighs the first argument by the factor's alpha, 128 / 255, and the
            // second by the rest. Alphas of 200 from stage 0 and 100 from stage 1 give about 150.
            device_->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0x80000000u);
            device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_BLENDFACTORALPHA);
            device_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
            device_->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
            // DrawLayerQuad's vertices have a single coordinate pair, so both stages must read set
            // 0. It goes back to 1 afterwards.
            device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
            device_->SetTexture(0, layers_[0]);
            device_->SetTexture(1, layers_[1]);
            DrawLayerQuad(0, 0, 1024, 768);
            device_->SetTexture(1, nullptr);
            device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        });
    }

    // A full-screen alpha-blended foreground.
    void Foreground()
    {
        // One layer texture is stretched over the whole screen and blended, so every pixel of the
        // back buffer is both read and written.
        LayerProjection();
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTexture(0, layers_[3]);
        DrawLayerQuad(0, 0, 1024, 768);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    }

    // Many tiny draws with state changes between them: the layer's own
    // cost per draw, with almost nothing to rasterise.
    void SmallDraws(int count)
    {
        LayerProjection();
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        for (int i = 0; i < count; ++i) {
            // Blending flips on every draw and the alpha test on every second one, and the texture
            // changes each time, so the state pattern repeats after four draws.
            device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, (i & 1) != 0);
            device_->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, (i & 2) != 0);
            device_->SetTexture(0, layers_[i & 3]);
            // The quads are one layer unit square and start again at the left after 1000: draw
            // 1500 lands at x = 500.
            const float x = static_cast<float>(i % 1000);
            DrawLayerQuad(x, 10.0f, x + 1.0f, 11.0f);
        }
        device_->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    }

    void SceneBegin() { device_->BeginScene(); }
    void SceneEnd() { device_->EndScene(); }

    // The same full-screen blended quad with plain GL and a fixed shader.
    void RawQuad()
    {
        // A zero program marks the first call, which falls in Measure's warm-up. The framebuffer
        // name is fetched before raw GL begins; later calls reuse it.
        if (rawProgram_ == 0) {
            rawFbo_ = gfxgl::SurfaceFramebuffer(back_);
            gfxgl::BeginRawGl(dd_);
            CreateRawQuad();
        } else {
            gfxgl::BeginRawGl(dd_);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, rawFbo_);
        glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
        // The raw path sets the GL state it depends on itself instead of counting on what the
        // layer left behind.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(rawProgram_);
        glBindVertexArray(rawVao_);
        glActiveTexture(GL_TEXTURE0);
        // The surface behind layers_[3], so this reads the same texels as DrawFullQuad.
        glBindTexture(GL_TEXTURE_2D, gfxgl::SurfaceTexture(layerSurfaces_[3]));
        // A bound sampler object overrides the texture's own filter and wrap settings; 0 removes
        // any that was left on this unit.
        glBindSampler(0, 0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisable(GL_BLEND);
        gfxgl::EndRawGl(dd_);
    }

    // The layer's side of the comparison with RawQuad: the same texture, the same blend factors
    // and the same full-screen area. A change to one needs the same change in the other, or
    // quad_layer_over_raw_pct stops comparing like with like.
    void DrawFullQuad()
    {
        LayerProjection();
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTexture(0, layers_[3]);
        DrawLayerQuad(0, 0, 1024, 768);
    }

    std::string Renderer() { return gfxgl::RendererName(dd_); }
    // A running count; main takes the difference of two readings.
    std::uint64_t Compiles() { return gfxgl::ProgramCompileCount(device_); }

private:
    // The steps depend on each other: the window before DirectDraw, the chain before the device,
    // the device before render states, and the surfaces before the textures taken from them.
    void Open()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "bench_gfx: SDL: %s\n", SDL_GetError());
            std::exit(1);
        }
        sdl_ = SDL_CreateWindow("bench_gfx", 0, 0, static_cast<int>(width_), static_cast<int>(height_),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (sdl_ == nullptr) {
            std::fprintf(stderr, "bench_gfx: window: %s\n", SDL_GetError());
            std::exit(1);
        }
        window_.sdl = sdl_;
        Check(DirectDrawCreate(nullptr, &dd1_, nullptr), "DirectDrawCreate");
        Check(dd1_->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd_)), "IDirectDraw4");
        // Windowed: the window keeps the chain's size, so presenting copies
        // without scaling and the figures depend on the chain alone.
        Check(dd_->SetCooperativeLevel(&window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), "SetCooperativeLevel");
        SDL_SetWindowFullscreen(sdl_, 0);
        SDL_SetWindowSize(sdl_, static_cast<int>(width_), static_cast<int>(height_));
        Check(dd_->SetDisplayMode(width_, height_, 32, 0, 0), "SetDisplayMode");
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        // One back buffer with the primary makes a chain of two, which Present flips.
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = 0x6218;
        Check(dd_->CreateSurface(&desc, &primary_, nullptr), "primary");
        DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
        // GetAttachedSurface adds a reference, so back_ is released on its own in Close.
        Check(primary_->GetAttachedSurface(&caps, &back_), "back buffer");
        Check(dd_->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d_)), "IDirect3D3");
        zbuffer_ = Depth(width_, height_);
        // The depth surface has to be attached before CreateDevice, as the device takes its depth
        // buffer from the render target it is created on.
        Check(back_->AddAttachedSurface(zbuffer_), "attach depth");
        Check(d3d_->CreateDevice(IID_IDirect3DHALDevice, back_, &device_, nullptr), "CreateDevice");
        Check(d3d_->CreateViewport(&viewport_, nullptr), "CreateViewport");
        Check(device_->AddViewport(viewport_), "AddViewport");
        SetViewport(width_, height_);
        Check(device_->SetCurrentViewport(viewport_), "SetCurrentViewport");
        // The projection turns y over, which also reverses the winding of the quads. Without
        // culling both windings are drawn.
        device_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        for (DWORD s = 0; s < 2; ++s) {
            device_->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
            device_->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        }

        // A gradient with red along x and green along y. The divisors keep both in a byte: 1023 /
        // 4 and 767 / 3 are both 255.
        bg_ = Surface(1024, 768, false, DDSCAPS_OFFSCREENPLAIN, [](int x, int y) {
            return 0xFF000000u | (static_cast<DWORD>(x / 4) << 16) | (static_cast<DWORD>(y / 3) << 8) | 0x40u;
        });
        for (int i = 0; i < 4; ++i) {
            layerSurfaces_[i] = Surface(256, 256, true, DDSCAPS_TEXTURE, [i](int x, int y) {
                // Alpha takes all values from 0 to 255 in a slope that differs per layer, so
                // blending and alpha tests always have mixed pixels to work on. In layer 3 at x =
                // 10, y = 100 it is 410 & 0xFF = 154.
                const DWORD alpha = static_cast<DWORD>((x + y * (i + 1)) & 0xFF);
                return (alpha << 24) | (static_cast<DWORD>(x) << 16) | (static_cast<DWORD>(y) << 8) | (i * 60u);
            });
            layers_[i] = Texture(layerSurfaces_[i]);
        }
        reflection_ = Surface(512, 512, true, DDSCAPS_TEXTURE, [](int x, int y) {
            return 0xFF000000u | (static_cast<DWORD>(x / 2) << 16) | (static_cast<DWORD>(y / 2) << 8);
        });
        reflectionTexture_ = Texture(reflection_);
        sceneWater_ = Surface(512, 512, true, DDSCAPS_TEXTURE, [](int x, int y) {
            // As 7 is odd, each row of 512 texels holds every alpha value twice, which spreads the
            // pixels over Water's passes. The colour has no effect there, because stage 1 passes
            // on the reflection's.
            return (static_cast<DWORD>((x * 7 + y * 13) & 0xFF) << 24) | 0x00202020u;
        });
        sceneWaterTexture_ = Texture(sceneWater_);
        // These must stay in step with the sizes Targets passes to RenderInto.
        const DWORD sizes[3] = {256, 512, 128};
        for (int i = 0; i < 3; ++i) {
            // No fill function, so the contents are not set here; RenderInto clears a target
            // before drawing into it.
            targets_[i] = Surface(sizes[i], sizes[i], true, DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY,
                                  nullptr);
            // Each target has a depth surface of its own size, which the clear in RenderInto
            // includes.
            targetDepths_[i] = Depth(sizes[i], sizes[i]);
            Check(targets_[i]->AddAttachedSurface(targetDepths_[i]), "attach target depth");
        }
    }

    // Goes from users to owners: GL objects, bound textures, surfaces, viewport and device, the
    // chain, then the DirectDraw interfaces, and last the window they draw to.
    void Close()
    {
        // The raw objects exist only if RawQuad ran. rawFbo_ is not deleted, because it came from
        // SurfaceFramebuffer and was not generated here.
        if (rawProgram_ != 0 && gfxgl::BeginRawGl(dd_)) {
            glDeleteProgram(rawProgram_);
            glDeleteVertexArrays(1, &rawVao_);
            glDeleteBuffers(1, &rawVbo_);
            gfxgl::EndRawGl(dd_);
        }
        // Unbinds the texture stages first, so the device no longer refers to textures whose
        // surfaces are about to go.
        for (DWORD s = 0; s < 8; ++s) device_->SetTexture(s, nullptr);
        // Loops by reference to the pointer, so SafeRelease works on the member itself and not on
        // a copy. The texture pointers are absent from this list because they are borrowed.
        for (auto*& s : targetDepths_) SafeRelease(s);
        for (auto*& s : targets_) SafeRelease(s);
        for (auto*& s : layerSurfaces_) SafeRelease(s);
        SafeRelease(reflection_);
        SafeRelease(sceneWater_);
        SafeRelease(bg_);
        SafeRelease(viewport_);
        SafeRelease(device_);
        SafeRelease(zbuffer_);
        SafeRelease(back_);
        SafeRelease(primary_);
        SafeRelease(d3d_);
        SafeRelease(dd_);
        SafeRelease(dd1_);
        SDL_DestroyWindow(sdl_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Makes a 16-bit depth surface of exactly the given size, to be attached to a colour surface
    // of the same size. The caller owns the reference.
    IDirectDrawSurface4* Depth(DWORD w, DWORD h)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = w;
        desc.dwHeight = h;
        desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
        desc.ddpfPixelFormat.dwZBufferBitDepth = 16;
        desc.ddpfPixelFormat.dwZBitMask = 0xFFFF;
        IDirectDrawSurface4* s = nullptr;
        Check(dd_->CreateSurface(&desc, &s, nullptr), "depth surface");
        return s;
    }

    // Makes a 32-bit surface and, if given a function, asks it for each pixel by x and y. The
    // masks put the value together as alpha, red, green, blue from the top byte down, so
    // 0xFF0000FF is opaque blue. The caller owns the reference.
    IDirectDrawSurface4* Surface(DWORD w, DWORD h, bool alpha, DWORD caps, const std::function<DWORD(int, int)>& fill)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = w;
        desc.dwHeight = h;
        desc.ddsCaps.dwCaps = caps;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0);
        desc.ddpfPixelFormat.dwRGBBitCount = 32;
        desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
        desc.ddpfPixelFormat.dwBBitMask = 0xFF;
        desc.ddpfPixelFormat.dwRGBAlphaBitMask = alpha ? 0xFF000000u : 0;
        IDirectDrawSurface4* s = nullptr;
        Check(dd_->CreateSurface(&desc, &s, nullptr), "surface");
        // An empty function, as the nullptr for the render targets becomes, skips the lock and the
        // upload altogether.
        if (fill) {
            DDSURFACEDESC2 lock{};
            lock.dwSize = DDSURFACEDESC2_SIZE;
            Check(s->Lock(nullptr, &lock, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), "Lock");
            for (DWORD y = 0; y < h; ++y) {
                // Rows are found by the pitch in bytes that Lock returned, which may be larger
                // than w * 4; stepping by the width could skew the picture.
                auto* row = reinterpret_cast<DWORD*>(static_cast<std::uint8_t*>(lock.lpSurface) + y * lock.lPitch);
                for (DWORD x = 0; x < w; ++x) row[x] = fill(static_cast<int>(x), static_cast<int>(y));
            }
            Check(s->Unlock(nullptr), "Unlock");
        }
        return s;
    }

    // Returns a pointer without a reference of its own, valid as long as the surface lives. Do not
    // release it, and keep the surface alive while the texture is in use.
    static IDirect3DTexture2* Texture(IDirectDrawSurface4* s)
    {
        IDirect3DTexture2* t = nullptr;
        Check(s->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t)), "texture");
        t->Release(); // borrowed: the surface holds it
        return t;
    }

    // Starts at the target's upper left corner, as the zeroed structure leaves the origin at 0. It
    // has to be called again whenever the render target changes size.
    void SetViewport(DWORD w, DWORD h)
    {
        D3DVIEWPORT2 vp{};
        vp.dwSize = sizeof vp;
        vp.dwWidth = w;
        vp.dwHeight = h;
        SetWholeClipVolume(vp);
        Check(viewport_->SetViewport2(&vp), "SetViewport2");
    }

    // Sets an orthographic view in which the screen is 1024x768 units from the upper left,
    // whatever the real resolution. The world step moves the centre to the origin: x = 0 becomes
    // -512 and then -1, x = 1024 becomes 1. The negative _22 turns y over, so y = 0 becomes 1, the
    // top.
    void LayerProjection()
    {
        D3DMATRIX projection{};
        projection._11 = 2.0f / 1024.0f;
        projection._22 = 2.0f / -768.0f;
        projection._33 = 1.0f / (1000.0f - 0.1f);
        projection._43 = -0.1f / (1000.0f - 0.1f);
        projection._44 = 1.0f;
        D3DMATRIX world = Identity();
        world._41 = -512.0f;
        world._42 = -384.0f;
        // Puts z = 0 just behind the near plane at 0.1. The depth comes out as (0.2 - 0.1) /
        // 999.9, about 0.0001, well in front of a cleared 1.0.
        world._43 = 0.2f;
        D3DMATRIX view = Identity();
        device_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
        device_->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
        device_->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    }

    void DrawLayerQuad(float x0, float y0, float x1, float y1)
    {
        // Strip order is lower left, upper left, lower right, upper right, with the whole texture
        // across the rectangle. Another order would fold the two triangles over each other.
        TexVertex v[4] = {{x0, y1, 0, 0, 1}, {x0, y0, 0, 0, 0}, {x1, y1, 0, 1, 1}, {x1, y0, 0, 1, 0}};
        device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX1, v, 4, D3DDP_WAIT);
    }

    // Switches target, runs the drawing in a scene of its own and returns to the back buffer. The
    // viewport follows the target both ways; left at 256, say, it would confine the next piece to
    // a corner of the screen.
    void RenderInto(IDirectDrawSurface4* target, DWORD size, const std::function<void()>& draw)
    {
        Check(device_->SetRenderTarget(target, 0), "SetRenderTarget");
        SetViewport(size, size);
        D3DRECT r{0, 0, static_cast<LONG>(size), static_cast<LONG>(size)};
        // Clears to black with alpha 128, after the viewport is set to the target's size.
        viewport_->Clear2(1, &r, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80000000u, 1.0f, 0);
        device_->BeginScene();
        draw();
        device_->EndScene();
        Check(device_->SetRenderTarget(back_, 0), "SetRenderTarget back");
        SetViewport(width_, height_);
    }

    // Must run between BeginRawGl and EndRawGl, as it makes GL calls directly. RawQuad sees to
    // that and calls it once.
    void CreateRawQuad()
    {
        const char* vs = "#version 330 core\n"
                         "layout(location = 0) in vec2 p;\n"
                         "out vec2 uv;\n"
                         "void main() { uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5); gl_Position = vec4(p, 0.0, 1.0); }\n";
        const char* fs = "#version 330 core\n"
                         "in vec2 uv;\nuniform sampler2D t;\nout vec4 c;\n"
                         "void main() { c = texture(t, uv); }\n";
        auto compile = [](GLenum type, const char* src) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            return s;
        };
        rawProgram_ = glCreateProgram();
        const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
        glAttachShader(rawProgram_, v);
        glAttachShader(rawProgram_, f);
        glLinkProgram(rawProgram_);
        // A shader that is still attached is only marked for deletion and goes when the program
        // does, so Close has just the program to delete.
        glDeleteShader(v);
        glDeleteShader(f);
        glUseProgram(rawProgram_);
        // glUniform1i acts on the program in use, hence the glUseProgram before it. Unit 0 is the
        // one RawQuad binds its texture to.
        glUniform1i(glGetUniformLocation(rawProgram_, "t"), 0);
        const float quad[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
        glGenVertexArrays(1, &rawVao_);
        glBindVertexArray(rawVao_);
        glGenBuffers(1, &rawVbo_);
        glBindBuffer(GL_ARRAY_BUFFER, rawVbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // The vertex array remembers this layout together with the buffer bound now, so RawQuad
        // only needs to bind the array.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }

    DWORD width_, height_;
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
    IDirectDrawSurface4* bg_ = nullptr;
    IDirectDrawSurface4* layerSurfaces_[4] = {};
    // Borrowed from layerSurfaces_ at the same index, as the other texture pointers are from their
    // surfaces.
    IDirect3DTexture2* layers_[4] = {};
    IDirectDrawSurface4* reflection_ = nullptr;
    IDirect3DTexture2* reflectionTexture_ = nullptr;
    IDirectDrawSurface4* sceneWater_ = nullptr;
    IDirect3DTexture2* sceneWaterTexture_ = nullptr;
    IDirectDrawSurface4* targets_[3] = {};
    IDirectDrawSurface4* targetDepths_[3] = {};
    GLuint rawProgram_ = 0, rawVao_ = 0, rawVbo_ = 0, rawFbo_ = 0;
};

void Print(const std::string& key, double value) { std::printf("%s: %.3f\n", key.c_str(), value); }

} // namespace

int main()
{
    // The last argument, 0, keeps a driver the user has already set. It must come before the first
    // Bench, whose constructor starts SDL video.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    gfxgl::SetFlipPacing(false);
    std::map<std::string, double> parts;
    // Each size gets a Bench of its own, which is destroyed at the end of the pass before the next
    // one opens its window.
    for (const auto& [w, h] : {std::pair<DWORD, DWORD>{800, 600}, std::pair<DWORD, DWORD>{1920, 1080}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        Bench bench(w, h);
        if (w == 800) std::printf("renderer: %s\n", bench.Renderer().c_str());
        auto frame = [&] {
            bench.ClearAll();
            // Targets comes first because it draws elsewhere and ends on the back buffer.
            // Background must precede Water, which relies on its cleared depth.
            bench.Targets();
            bench.Background();
            bench.SceneBegin();
            bench.Quads();
            bench.Water();
            bench.Foreground();
            bench.SceneEnd();
            bench.Present();
        };
        // Wraps one piece in the same clear, scene and present each time, so that subtracting
        // clear_present leaves about the piece's own cost. The closure copies the function, so it
        // may outlive the argument, and refers to bench.
        auto only = [&](const std::function<void()>& part) {
            return [&bench, part] {
                bench.ClearAll();
                bench.SceneBegin();
                part();
                bench.SceneEnd();
                bench.Present();
            };
        };
        const Result clearPresent = bench.Measure([&] {
            bench.ClearAll();
            bench.Present();
        });
        const Result presentOnly = bench.Measure([&] { bench.Present(); });
        const Result quad = bench.Measure(only([&] { bench.DrawFullQuad(); }));
        const Result full = bench.Measure(frame);
        // Read after a full measurement, so the programs the frame needs have been built. A count
        // above zero then means that repeating the same frame still compiles.
        const std::uint64_t compilesBefore = bench.Compiles();
        const Result again = bench.Measure(frame);
        Print("clear_present_fps_" + size, clearPresent.fps);
        Print("clear_present_cpu_ms_" + size, clearPresent.cpuMs);
        Print("present_only_cpu_ms_" + size, presentOnly.cpuMs);
        Print("quad_fps_" + size, quad.fps);
        Print("quad_cpu_ms_" + size, quad.cpuMs);
        Print("frame_fps_" + size, full.fps);
        Print("frame_cpu_ms_" + size, full.cpuMs);
        Print("frame_repeat_cpu_ms_" + size, again.cpuMs);
        Print("frame_compiles_after_warmup_" + size, static_cast<double>(bench.Compiles() - compilesBefore));
        if (w == 800) {
            const Result small = bench.Measure(only([&] { bench.SmallDraws(2000); }));
            Print("small_draws_2000_cpu_ms_" + size, small.cpuMs);
            // Takes off the clear and present, then turns milliseconds per 2000 draws into
            // microseconds per draw: 12 ms against 2 ms gives 5.
            Print("small_draw_cpu_us", (small.cpuMs - clearPresent.cpuMs) * 1000.0 / 2000.0);
        }
        if (w == 1920) {
            // RawQuad clears for itself, so with Present this matches what the quad measurement
            // does through the layer.
            const Result raw = bench.Measure([&] {
                bench.RawQuad();
                bench.Present();
            });
            Print("quad_raw_gl_fps_" + size, raw.fps);
            Print("quad_raw_gl_cpu_ms_" + size, raw.cpuMs);
            // The layer's extra cost in per cent: 11 ms against 10 ms raw prints 10.
            Print("quad_layer_over_raw_pct_" + size, (quad.cpuMs / raw.cpuMs - 1.0) * 100.0);
            const std::pair<const char*, std::function<void()>> named[] = {
                {"bg", [&] { bench.Background(); }},
                {"quads", [&] { bench.Quads(); }},
                {"water", [&] { bench.Water(); }},
                {"targets", [&] { bench.Targets(); }},
                {"fg", [&] { bench.Foreground(); }},
            };
            // Counts the clear and present once and then adds what each part costs beyond it. A
            // base of 2 ms with parts measured at 3 and 5 ms gives 2 + 1 + 3 = 6.
            double sum = clearPresent.cpuMs;
            for (const auto& [name, part] : named) {
                const Result r = bench.Measure(only(part));
                Print(std::string("part_") + name + "_cpu_ms_" + size, r.cpuMs);
                sum += r.cpuMs - clearPresent.cpuMs;
            }
            Print("parts_sum_cpu_ms_" + size, sum);
            // Positive when the whole frame costs more than its parts added up, negative when it
            // costs less.
            Print("frame_over_parts_pct_" + size, (full.cpuMs / sum - 1.0) * 100.0);
            // The frame's cost in units of one full-screen blended quad, which depends less on the
            // machine's speed than milliseconds do.
            Print("frame_in_quads_" + size, full.cpuMs / quad.cpuMs);
        }
    }
    return 0;
}
