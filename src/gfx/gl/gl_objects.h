// The objects of the OpenGL implementation: the shared context, DirectDraw,
// surfaces, Direct3D, the device, viewports and vertex buffers. Private to
// gfx/gl; others use gfx/ddraw.h, gfx/d3d.h and gfx/gl/gl_backend.h.
#pragma once

#include "gfx/d3d.h"
#include "gfx/ddraw.h"
#include "gfx/gl/gl_state.h"
#include "gfx/gl/pixel_layout.h"
#include "gfx/gl/present.h"
#include "gfx/gl/present_rect.h"
#include "gfx/gl/shader_key.h"
#include "gfx/water_layer_pass.h"

#include "platform/gl_host.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace gfxgl {

class SurfaceGl;
class DeviceGl;
class DirectDrawGl;

// A GL texture that holds a colour surface (and, for a mip chain, all its
// levels). Rows are stored top row first, as the surface's memory is, so
// texture coordinates need no flip; rendering flips y instead.
struct GlImage {
    explicit GlImage(GlStateShadow& owner) : shadow(owner) {}
    GlImage(const GlImage&) = delete;
    GlImage& operator=(const GlImage&) = delete;

    GlStateShadow& shadow; // the context's, which outlives every surface
    GLuint texture = 0;
    int width = 0;
    int height = 0;
    int levels = 1;
    ~GlImage();
};

// The one GL context of a DirectDraw object, shared by everything it
// creates and kept alive by all of them.
struct Context {
    ~Context();

    SDL_Window* ownWindow = nullptr; // hidden, for work before a window is known
    SDL_Window* window = nullptr;    // where Flip presents
    Uint32 windowId = 0;             // to notice the window's destruction
    SDL_GLContext gl = nullptr;
    bool videoInitialised = false;
    // A display host of our own instead of SDL: its context, its surfaces
    // and its swap (the window, ownWindow and gl above stay null).
    GlHost* host = nullptr;
    bool hostWindowSet = false; // a window of the host's was given to SetCooperativeLevel
    GlStateShadow shadow;
    GLint maxTextureSize = 0;

    // Display mode (the flip chain's size and format).
    DWORD displayWidth = 0;
    DWORD displayHeight = 0;
    // Flip chains under normal cooperation take this size instead of the
    // display's, when set (a window whose back buffer follows its own size).
    DWORD windowedChainWidth = 0;
    DWORD windowedChainHeight = 0;
    DWORD displayBits = 32;
    DDPIXELFORMAT displayFormat{};
    DWORD refreshRate = 60;
    bool exclusive = false;
    // Where Flip shows the picture on the window, in window pixels from the
    // top left: one area per monitor the full-screen window spans; empty for
    // the whole window.
    std::vector<PresentRect> presentAreas;
    bool modeSet = false;

    // Frame pacing.
    std::int64_t nextPresentNs = 0;
    int swapInterval = -1;     // as last asked of the window, -1 when unknown
    bool swapWaits = false;    // the driver took swap interval 1: the swap paces
    DWORD frameRateLimit = 0;  // frames a second Flip keeps to, 0 for none

    // Scratch framebuffers for copies and depth fills.
    GLuint readFbo = 0;
    GLuint drawFbo = 0;
    // The present's way of putting the picture on the window.
    Present present;

    std::vector<SurfaceGl*> surfaces; // every live surface, for lose/restore

    bool MakeCurrent();
    // With pacing on, waits until the next frame is due (or, without wait,
    // returns DDERR_WASSTILLDRAWING when it is not): at the frame-rate limit
    // when there is one, else at the refresh rate when the swap does not
    // wait for the refresh itself, else not at all.
    HRESULT WaitForRefresh(bool wait);
    // The period Flip keeps to, in nanoseconds; 0 when the swap paces alone.
    std::int64_t PacingPeriodNs() const;
    // Draws the surface's picture on the window, scaled to fit with its
    // aspect kept (black bars), and swaps.
    HRESULT Show(SurfaceGl* front);
    // Draws the picture into the current window framebuffer (drawW x drawH),
    // one whole picture on each of `areas` (the whole framebuffer when empty).
    void DrawPicture(SurfaceGl* front, int drawW, int drawH, const std::vector<PresentRect>& areas);
    // Sets the swap interval that the pacing switch asks for, once.
    void ApplySwapInterval();
    // Whether a window has been given to present on.
    bool HasWindow() const { return window != nullptr || hostWindowSet; }
};

using ContextPtr = std::shared_ptr<Context>;

class TextureFace;

enum class SurfaceKind { Primary, BackBuffer, Depth, Texture, Plain };

class SurfaceGl : public RefCounted<IDirectDrawSurface4> {
public:
    SurfaceGl(ContextPtr context, SurfaceKind kind);
    ~SurfaceGl() override;

    // Allocates memory and GL storage; DD_OK or the failure.
    HRESULT InitColor(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, DWORD caps2,
                      std::shared_ptr<GlImage> image, int level);
    HRESULT InitDepth(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE4 attached) override;
    HRESULT Blt(LPRECT destRect, LPDIRECTDRAWSURFACE4 source, LPRECT sourceRect, DWORD flags, LPDDBLTFX fx) override;
    HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE4 source, LPRECT sourceRect, DWORD flags) override;
    HRESULT DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE4 attached) override;
    HRESULT Flip(LPDIRECTDRAWSURFACE4 targetOverride, DWORD flags) override;
    HRESULT GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE4* attached) override;
    HRESULT GetCaps(LPDDSCAPS2 caps) override;
    HRESULT GetPixelFormat(LPDDPIXELFORMAT format) override;
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
    HRESULT IsLost() override;
    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, void* event) override;
    HRESULT Restore() override;
    HRESULT Unlock(LPRECT rect) override;

    // For the rest of gfx/gl.
    SurfaceKind kind() const { return kind_; }
    bool isDepth() const { return kind_ == SurfaceKind::Depth; }
    bool lost() const { return lost_; }
    bool locked() const { return locked_; }
    DWORD width() const { return width_; }
    DWORD height() const { return height_; }
    DWORD caps() const { return caps_; }
    const DDPIXELFORMAT& format() const { return format_; }
    SurfaceGl* depth() const { return depth_; }
    GlImage* image() const { return image_.get(); }
    int level() const { return level_; }
    int depthBits() const { return depthBits_; }
    bool hasStencil() const { return stencilBits_ != 0; }
    GLuint renderbuffer() const { return renderbuffer_; }
    const ContextPtr& context() const { return context_; }
    TextureFace* textureFace() const { return face_.get(); }

    // Binds the surface's framebuffer (colour and attached depth) for
    // drawing; false when it cannot be made complete.
    bool BindForDrawing();
    // The framebuffer of the colour surface, created on demand.
    GLuint Framebuffer();
    // Marks the GL contents as newer than the memory copy.
    void MarkRendered() { gpuNewer_ = true; }
    // Reads the surface as 8-bit RGBA, top row first (GL contents when they
    // are newer, else the memory in the surface's own format).
    HRESULT ReadRgba(std::vector<std::uint8_t>* rgba);
    void Lose();
    // Flip exchanges the pictures of the front and back surfaces.
    void SwapImageWith(SurfaceGl* other);
    SurfaceGl* next() const { return next_; }
    // Chains a back buffer or the next mip level behind this surface.
    void AttachNext(SurfaceGl* next);

private:
    HRESULT UploadRows(DWORD top, DWORD bottom);
    // Rows top..bottom converted from the surface's format (row y's bytes
    // at rowAt(y)) and sent to the texture a band at a time.
    HRESULT SendRows(DWORD top, DWORD bottom, const std::function<const std::uint8_t*(DWORD)>& rowAt);
    // Fills the GL texture's level with black.
    HRESULT UploadBlank();
    // Drops the memory copy; the GL contents are then the surface's.
    void ReleaseMemory();
    void ReadBackToMemory();
    void BindDepthScratch();
    HRESULT ColorFill(const RECT& rect, DWORD color);
    HRESULT DepthFill(const RECT& rect, DWORD value);
    HRESULT CopyFrom(SurfaceGl* source, const RECT& sourceRect, const RECT& destRect);

    ContextPtr context_;
    SurfaceKind kind_;
    DWORD width_ = 0;
    DWORD height_ = 0;
    DWORD caps_ = 0;
    DWORD caps2_ = 0;
    DWORD mipCount_ = 0; // levels from this one down
    DDPIXELFORMAT format_{};
    PixelLayout layout_;
    std::vector<std::uint8_t> memory_; // the pixels while locked, else empty
    LONG pitch_ = 0;
    std::shared_ptr<GlImage> image_;
    int level_ = 0;
    GLuint fbo_ = 0;
    GLuint fboTexture_ = 0;      // texture attached to fbo_ last
    GLuint fboDepth_ = 0;        // renderbuffer attached to fbo_ last
    bool fboComplete_ = false;
    GLuint renderbuffer_ = 0;    // depth surfaces
    int depthBits_ = 0;
    int stencilBits_ = 0;
    bool gpuNewer_ = false;
    bool lost_ = false;
    bool locked_ = false;
    RECT lockRect_{};
    bool lockWrite_ = false;
    SurfaceGl* next_ = nullptr;  // back buffer of a primary, next level of a mip chain
    SurfaceGl* depth_ = nullptr; // attached depth surface
    std::unique_ptr<TextureFace> face_;
};

// The IDirect3DTexture2 face of a texture surface; shares its reference count.
class TextureFace : public IDirect3DTexture2 {
public:
    explicit TextureFace(SurfaceGl* owner) : owner_(owner) {}
    ~TextureFace() override = default;
    HRESULT QueryInterface(REFIID riid, void** object) override { return owner_->QueryInterface(riid, object); }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }
    HRESULT Load(LPDIRECT3DTEXTURE2 source) override;
    SurfaceGl* surface() const { return owner_; }

private:
    SurfaceGl* owner_;
};

class Direct3DFace;
class DirectDraw1Face;

class DirectDrawGl : public RefCounted<IDirectDraw4> {
public:
    explicit DirectDrawGl(ContextPtr context);
    ~DirectDrawGl() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE4* surface, IUnknown* outer) override;
    HRESULT GetDisplayMode(LPDDSURFACEDESC2 desc) override;
    HRESULT GetMonitorFrequency(LPDWORD frequency) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
    HRESULT RestoreAllSurfaces() override;
    HRESULT TestCooperativeLevel() override;

    const ContextPtr& context() const { return context_; }
    IDirect3D3* direct3D();
    IDirectDraw* directDraw1();

private:
    HRESULT CreatePrimary(const DDSURFACEDESC2& desc, LPDIRECTDRAWSURFACE4* surface);
    HRESULT CreateColorSurface(const DDSURFACEDESC2& desc, SurfaceKind kind, LPDIRECTDRAWSURFACE4* surface);
    HRESULT CreateDepthSurface(const DDSURFACEDESC2& desc, LPDIRECTDRAWSURFACE4* surface);

    ContextPtr context_;
    Uint32 restoreWindowId_ = 0; // window taken to full screen
    std::unique_ptr<Direct3DFace> d3d_;
    std::unique_ptr<DirectDraw1Face> dd1_;
};

// IDirectDraw and IDirect3D3 are faces of the DirectDraw object.
class DirectDraw1Face : public IDirectDraw {
public:
    explicit DirectDraw1Face(DirectDrawGl* owner) : owner_(owner) {}
    ~DirectDraw1Face() override = default;
    HRESULT QueryInterface(REFIID riid, void** object) override { return owner_->QueryInterface(riid, object); }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }

private:
    DirectDrawGl* owner_;
};

class Direct3DFace : public IDirect3D3 {
public:
    explicit Direct3DFace(DirectDrawGl* owner) : owner_(owner) {}
    ~Direct3DFace() override = default;
    HRESULT QueryInterface(REFIID riid, void** object) override { return owner_->QueryInterface(riid, object); }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }
    HRESULT CreateViewport(LPDIRECT3DVIEWPORT3* viewport, IUnknown* outer) override;
    HRESULT CreateDevice(REFCLSID deviceGuid, LPDIRECTDRAWSURFACE4 renderTarget, LPDIRECT3DDEVICE3* device,
                         IUnknown* outer) override;
    HRESULT CreateVertexBuffer(LPD3DVERTEXBUFFERDESC desc, LPDIRECT3DVERTEXBUFFER* vertexBuffer, DWORD flags,
                               IUnknown* outer) override;
    HRESULT EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;

private:
    DirectDrawGl* owner_;
};

class ViewportGl : public RefCounted<IDirect3DViewport3> {
public:
    explicit ViewportGl(ContextPtr context) : context_(std::move(context)) {}
    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags) override;
    HRESULT GetViewport2(LPD3DVIEWPORT2 viewport) override;
    HRESULT SetViewport2(LPD3DVIEWPORT2 viewport) override;
    HRESULT Clear2(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override;

    const D3DVIEWPORT2& data() const { return data_; }
    bool hasData() const { return hasData_; }
    std::uint64_t version() const { return version_; }
    DeviceGl* device = nullptr; // set while added to a device

private:
    ContextPtr context_;
    D3DVIEWPORT2 data_{};
    bool hasData_ = false;
    std::uint64_t version_ = 1;
};

class VertexBufferGl : public RefCounted<IDirect3DVertexBuffer> {
public:
    VertexBufferGl(const D3DVERTEXBUFFERDESC& desc, std::vector<std::uint8_t> memory)
        : desc_(desc), memory_(std::move(memory)) {}
    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT Lock(DWORD flags, LPVOID* data, LPDWORD size) override;
    HRESULT Unlock() override;
    HRESULT GetVertexBufferDesc(LPD3DVERTEXBUFFERDESC desc) override;

    const D3DVERTEXBUFFERDESC& desc() const { return desc_; }
    const std::uint8_t* data() const { return memory_.data(); }
    bool locked() const { return locked_; }

private:
    D3DVERTEXBUFFERDESC desc_;
    std::vector<std::uint8_t> memory_;
    bool locked_ = false;
};

// A compiled fixed-function program and the uniform values it last received.
struct Program {
    GLuint id = 0;
    GLint transform = -1;
    GLint rhwMap = -1;
    GLint textureFactor = -1;
    GLint alphaRef = -1;
    GLint waterShiftOf = -1;
    GLint waterTopRef = -1;
    std::uint64_t transformVersion = 0;
    std::uint64_t rhwMapVersion = 0;
    DWORD textureFactorValue = 0;
    bool textureFactorSet = false;
    float alphaRefValue = -1.0f;
};

// The device's single-pass water layer (gfx/water_layer_pass.h).
class WaterLayerFace : public IWaterLayerPass {
public:
    explicit WaterLayerFace(DeviceGl* owner) : owner_(owner) {}
    virtual ~WaterLayerFace() = default;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT DrawWaterLayer(const WaterLayerDesc& desc) override;

private:
    DeviceGl* owner_;
};

class DeviceGl : public RefCounted<IDirect3DDevice3> {
public:
    DeviceGl(DirectDrawGl* directDraw, SurfaceGl* target);
    ~DeviceGl() override;

#define VELMORA_DEVICE3_UNKNOWN_OPERATION(position, Ret, Name, params, args)
#define VELMORA_DEVICE3_OPERATION(position, Ret, Name, params, args) Ret Name params override;
#include "gfx/device3_operations.inc"
    HRESULT QueryInterface(REFIID riid, void** object) override;

    // Viewport support: clears of the current target.
    HRESULT ClearTarget(const ViewportGl& viewport, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                        float z, DWORD stencil);
    void ForgetViewport(ViewportGl* viewport);

    // The water layer's passes in one draw, each pixel taking the pass that
    // would have drawn it first.
    HRESULT DrawWaterLayer(const WaterLayerDesc& desc);

    std::size_t programCount() const { return programs_.size(); }
    std::uint64_t compileCount() const { return compiles_; }

private:
    HRESULT Draw(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount, const WORD* indices,
                 DWORD indexCount);
    HRESULT Gather(DWORD fvf, const D3DDRAWPRIMITIVESTRIDEDDATA& strided, DWORD vertexCount);
    void BindLayout(DWORD fvf);
    HRESULT PrepareDraw(DWORD fvf, Program** program);
    void ApplyFixedStates();
    void ApplyStage(int stage, SurfaceGl* texture);
    Program* ProgramFor(const ShaderKey& key);
    void UpdateTransform();
    void SetDefaults();

    ContextPtr context_;
    DirectDrawGl* directDraw_;
    SurfaceGl* target_ = nullptr;
    DWORD renderStates_[kRenderStateCount] = {};
    DWORD stageStates_[kMaxStages][kStageStateCount] = {};
    TextureFace* textures_[kMaxStages] = {};
    D3DMATRIX world_{}, view_{}, projection_{};
    DWORD lightStates_[9] = {};
    std::vector<ViewportGl*> viewports_;
    ViewportGl* current_ = nullptr;
    std::uint64_t viewportVersionSeen_ = 0;
    bool inScene_ = false;
    D3DSTATS stats_{};
    D3DCLIPSTATUS clipStatus_{};

    // Begin/Vertex/End recording.
    bool recording_ = false;
    bool recordingIndexed_ = false;
    D3DPRIMITIVETYPE recordType_ = D3DPT_TRIANGLELIST;
    DWORD recordFvf_ = 0;
    const void* recordVertices_ = nullptr;
    DWORD recordVertexCount_ = 0;
    std::vector<std::uint8_t> recorded_;
    std::vector<WORD> recordedIndices_;

    // Dirty tracking: what must be re-applied before the next draw.
    bool fixedDirty_ = true;
    bool keyDirty_ = true;
    unsigned stageDirty_ = 0xFFu;
    bool transformDirty_ = true;
    DWORD lastFvf_ = 0xFFFFFFFFu;
    ShaderKey key_;
    Program* program_ = nullptr;

    D3DMATRIX combined_{};
    std::uint64_t transformVersion_ = 1;
    float rhwMap_[4] = {};
    std::uint64_t rhwMapVersion_ = 1;
    std::unordered_map<ShaderKey, Program, ShaderKeyHash> programs_;
    std::uint64_t compiles_ = 0;
    GLuint samplers_[kMaxStages] = {};

    // Streaming vertex and index buffers.
    GLuint vao_ = 0;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    std::size_t vertexOffset_ = 0;
    std::size_t indexOffset_ = 0;
    std::size_t vertexCapacity_ = 0;
    std::size_t indexCapacity_ = 0;
    DWORD boundLayoutFvf_ = 0xFFFFFFFFu;
    std::vector<std::uint8_t> gathered_;

    // The water layer's draw: its key bit and uniforms while it is drawn.
    WaterLayerFace waterFace_{this};
    bool waterMode_ = false;
    // The water layer's passes by the pattern alpha each one takes first.
    float waterShiftOf_[2 * 256] = {};
    float waterTopRef_ = -1.0f;
};

// Nanoseconds of the monotonic clock.
std::int64_t MonotonicNs();
// Global switches of gl_backend.h.
bool PacingEnabled();

} // namespace gfxgl
