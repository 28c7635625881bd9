#include "framework/saver_app.h"

#include "gfx/gl/gl_backend.h"
#include "math/d3dx_math.h"
#include "platform/clock.h"
#include "platform/crt_random.h"
#include "platform/thread_priority.h"
#include "protocol/input.h"
#include "protocol/password.h"
#include "textures/image_decoder.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

namespace {

constexpr float kDegreesToRadians = 0.017453289f;
// Below 180 degrees, where the perspective projection flips over.
constexpr float kMaxFieldOfViewDegrees = 170.0f;

D3DVECTOR Vector(float x, float y, float z)
{
    D3DVECTOR v{};
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// Decoded pictures waiting for the main thread at most; with the one each
// worker is on, loading's peak stays within a few pictures of a serial load.
constexpr std::size_t kPrefetchBudgetBytes = 4u << 20;
constexpr int kMaxPrefetchThreads = 2;

// Workers for the prefetch: the processors this process may run on, one
// left to the main thread's uploads.
int PrefetchThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(processors - 1, 0, kMaxPrefetchThreads);
}

// GetModuleHandleA(nullptr): the running program's own module.
void* ProgramModule() { return dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD); }

struct QuadVertex {
    float x, y, z;
    float u, v;
};

// The texture rectangle (u0, v0)-(u1, v1) where the placement puts it, in
// strip order: bottom left, top left, bottom right, top right (the
// texture's top row lies at v0). Measured from the placement's own corner,
// so that its corners come out exactly and pieces that share an edge share
// its vertices.
std::array<QuadVertex, 4> PlacedCorners(const QuadPlacement& placement, float u0, float v0, float u1, float v1)
{
    auto at = [&](float u, float v) {
        const float spanU = placement.u1 - placement.u0;
        const float spanV = placement.v1 - placement.v0;
        const float s = spanU != 0.0f ? (u - placement.u0) / spanU : 0.0f;
        const float t = spanV != 0.0f ? (v - placement.v0) / spanV : 0.0f;
        return QuadVertex{placement.x + s * placement.acrossX + t * placement.downX,
                          placement.y + s * placement.acrossY + t * placement.downY, 0.0f, u, v};
    };
    return {at(u0, v1), at(u0, v0), at(u1, v1), at(u1, v0)};
}

// Two triangles of the list a picture's pieces are drawn in.
void AppendPiece(const QuadPlacement& placement, float u0, float v0, float u1, float v1,
                 std::vector<QuadVertex>& list)
{
    const std::array<QuadVertex, 4> c = PlacedCorners(placement, u0, v0, u1, v1);
    list.insert(list.end(), {c[0], c[1], c[2], c[2], c[1], c[3]});
}

} // namespace

RECT SplashRectangle(DWORD displayWidth, DWORD displayHeight)
{
    const LONG centreX = static_cast<LONG>(displayWidth / 2);
    const LONG centreY = static_cast<LONG>(displayHeight / 2);
    return RECT{centreX - kSplashWidth / 2, centreY - kSplashHeight / 2, centreX + kSplashWidth / 2,
                centreY + kSplashHeight / 2};
}

CSaverApp::CSaverApp()
{
    // Last of construction: the screensaver runs at idle priority in every
    // mode, so that even the preview and the settings launch yield.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
    saverInfo.module = ProgramModule();
    saverInfo.mode = ParseCommandLine(GetCommandLineA(), saverInfo);
}

CSaverApp::~CSaverApp()
{
    // Streamed sounds read from keptBuffers, which the members' order frees
    // before the sound system: end the sound thread first, whatever path the
    // run took (Stop does nothing when it is not running).
    sound.Stop();
    keptBuffers.clear();
}

HRESULT CSaverApp::OnInit()
{
    crt::srand(GetTickCount());
    ShowCursor(FALSE);
    InitImageDecoder();
    PreparePasswordCheck(saverInfo);
    return 0;
}

HRESULT CSaverApp::OnCreateDeviceObjects()
{
    textures.Init(directDraw4, device);
    // Begun before the sound device is opened and the splash decoded, so
    // that the workers have the scene's pictures ready when LoadAssets asks.
    std::vector<PictureRequest> pictures = PicturesToPrefetch();
    if (!pictures.empty()) {
        prefetch_ = std::make_unique<PicturePrefetch>(archive, std::move(pictures), PrefetchThreads(),
                                                      kPrefetchBudgetBytes);
    }
    // Flip keeps to the run's frame rate from the first frame on.
    frameRateLimit = ChooseFrameRateLimit(frameRateRequest, gfxgl::RendererName(directDraw4));
    gfxgl::SetFrameRateLimit(directDraw4, static_cast<DWORD>(frameRateLimit));
    // Opening the sound device takes a tenth of a second or more (most where
    // none answers); the pictures need no sound, so it opens beside their
    // loading and is waited for before the scene's sounds are made. A
    // machine without sound runs silently.
    std::thread soundStart;
    try {
        soundStart = std::thread([this] { sound.Start(window, false); });
    } catch (const std::system_error&) {
        sound.Start(window, false);
    }
    // Joined on every way out.
    struct Joined {
        std::thread& thread;
        ~Joined()
        {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } soundStarted{soundStart};

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    if (primarySurface == nullptr || FAILED(primarySurface->GetSurfaceDesc(&desc))) {
        prefetch_.reset();
        return E_FAIL;
    }
    textureFormat = CTexManager6::ClassifyPixelFormat(desc.ddpfPixelFormat);
    if (textureFormat == 0) {
        prefetch_.reset();
        return E_FAIL;
    }
    const bool loaded = LoadAssets();
    // Pictures LoadAssets did not take (it stopped early) are dropped.
    prefetch_.reset();
    if (soundStart.joinable()) {
        soundStart.join();
    }
    if (!loaded) {
        return E_FAIL;
    }
    // What loading freed (archive reads, decoded pictures, the decoders'
    // work space, in every thread's arena) goes back to the system rather
    // than staying resident for the rest of the run.
    malloc_trim(0);
    // A host that gave us its window is the screensaver itself; only a
    // full-screen run of our own keeps the desktop's from starting.
    if (fullScreen) {
        DisableSystemScreensaver(saverInfo);
    }
    return 0;
}

HRESULT CSaverApp::OnRestoreSurfaces()
{
    // Every record, render targets and CreateTexture's ones included, not
    // only the pictures LoadTexture made: a lost target would otherwise stay
    // lost wherever RestoreAllSurfaces is not called first.
    for (std::size_t i = 0; i < textures.RecordCount(); ++i) {
        IDirectDrawSurface4* surface = textures.RecordAt(i).surface;
        if (surface != nullptr && surface->IsLost() == DDERR_SURFACELOST) {
            surface->Restore();
        }
    }
    return 0;
}

HRESULT CSaverApp::OnReleaseDeviceObjects()
{
    sound.Stop();
    textures.ReleaseAll();
    return 0;
}

HRESULT CSaverApp::OnExit()
{
    // The answer cannot keep the saver running: it is asked only once the
    // window is gone.
    VerifyPassword(saverInfo);
    RestoreSystemScreensaver(saverInfo);
    ShowCursor(TRUE);
    return 0;
}

HRESULT CSaverApp::OnFrame()
{
    ResetWorld();
    SetLookAt(Vector(0.0f, 1.0f, 0.0f));
    SetPerspective(90.0f, 0.1f, 1000.0f);
    AdvanceTimedEvents(frameMs);
    return 0;
}

void CSaverApp::AdvanceTimedEvents(double elapsedMs) { Advance(elapsedMs); }

LRESULT CSaverApp::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    InputTestState state;
    state.deviceReady = deviceReady;
    state.windowActive = GetActiveWindow() == window && !IsIconic(window);
    state.mouseX = mouseX;
    state.mouseY = mouseY;
    if (pictureHeight > 0) {
        state.backBufferScale = static_cast<double>(displayHeight) / static_cast<double>(pictureHeight);
    }
    // Outside full screen the host (or the user's desktop) owns the input:
    // a key or a mouse move over a window of ours does not end the run.
    if (fullScreen && InputEndsRun(state, message, wParam, lParam)) {
        quitRequested = true;
    }
    return CDx6App::OnMessage(hwnd, message, wParam, lParam);
}

void CSaverApp::OnTimer(std::int32_t /*id*/, std::int32_t /*param*/) {}

screen::LayerView CSaverApp::BackBufferView() const
{
    return screen::LayerViewFor(static_cast<int>(displayWidth), static_cast<int>(displayHeight));
}

void CSaverApp::SetScreenCamera(float zNear, float zFar) { SetScreenCamera(zNear, zFar, BackBufferView()); }

void CSaverApp::SetScreenCamera(float zNear, float zFar, const screen::LayerView& area)
{
    D3DMATRIX projection;
    // The negative height turns y downwards, as layer space runs.
    D3DXMatrixOrthoLH(&projection, area.Width(), -area.Height(), zNear, zFar);
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);

    D3DMATRIX view;
    const D3DVECTOR eye = Vector(0.0f, 0.0f, 0.0f);
    const D3DVECTOR at = Vector(0.0f, 0.0f, 1.0f);
    const D3DVECTOR up = Vector(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);

    D3DMATRIX world;
    D3DXMatrixTranslation(&world, -(area.left + area.right) / 2.0f, -(area.top + area.bottom) / 2.0f, 0.2f);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
}

void CSaverApp::SetPerspective(float fovDegrees, float zNear, float zFar)
{
    // The scenes are tuned to the 4:3 aspect multiplied into the field of
    // view; a large field would reach 180 degrees, where the projection
    // turns the picture upside down, so it is held just below.
    const float aspect = kVirtualScreenWidth / kVirtualScreenHeight;
    const float fovY = std::min(fovDegrees * aspect, kMaxFieldOfViewDegrees) * kDegreesToRadians;
    D3DMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fovY, aspect, zNear, zFar);
    // That frustum covers the frame; the back buffer shows this much more
    // of layer space (factors of 1 at 4:3).
    const screen::LayerView view = BackBufferView();
    projection._11 *= kVirtualScreenWidth / view.Width();
    projection._22 *= kVirtualScreenHeight / view.Height();
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
}

void CSaverApp::SetLookAt(const D3DVECTOR& up)
{
    D3DMATRIX view;
    D3DXMatrixLookAtLH(&view, &cameraEye, &cameraTarget, &up);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
}

bool CSaverApp::LoadAssets() { return true; }

std::vector<PictureRequest> CSaverApp::PicturesToPrefetch() const { return {}; }

bool CSaverApp::OpenResources(const std::string& path)
{
    installPath = path;
    const std::string archivePath = installPath + "/resources";
    const HRESULT hr = archive.Open(archivePath.c_str());
    if (FAILED(hr)) {
        std::fprintf(stderr, "velmora: %s: %s\n", archivePath.c_str(), VfsArchive::OpenFailureText(hr));
        return false;
    }
    // A cut archive still opens, and what the scene needs most lies far
    // into it: it is as damaged as one with a broken header.
    const std::string cut = archive.FirstCutEntry();
    if (!cut.empty()) {
        std::fprintf(stderr, "velmora: %s is cut short: %s and what follows it lie past its end\n",
                     archivePath.c_str(), cut.c_str());
        return false;
    }
    return true;
}

void CSaverApp::ReportUnusableAsset(const char* fileName, const char* why, AssetUse use)
{
    if (use == AssetUse::Optional) {
        std::fprintf(stderr, "velmora: %s %s; the run goes on without it\n", fileName, why);
        return;
    }
    std::fprintf(stderr, "velmora: %s %s; the scene cannot be drawn without it\n", fileName, why);
    stopped = true;
    if (unusableAsset.empty()) {
        unusableAsset = fileName;
    }
}

bool CSaverApp::LoadTexture(const char* name, const char* fileName, int format, int pool, int flags, AssetUse use)
{
    std::optional<PrefetchedPicture> picture;
    if (prefetch_ != nullptr) {
        picture = prefetch_->Take(fileName);
    }
    if (picture.has_value()) {
        // The same reports as the reading below gives, whichever thread read it.
        switch (picture->status) {
        case PrefetchedPicture::Status::Unreadable:
            ReportUnusableAsset(fileName, "is missing or cannot be read", use);
            return false;
        case PrefetchedPicture::Status::Undecodable:
            ReportUnusableAsset(fileName, "is not a picture that can be used", use);
            return false;
        case PrefetchedPicture::Status::Decoded:
            break;
        }
        if (textures.LoadDecoded(name, std::move(picture->image), format, pool, flags) == nullptr) {
            ReportUnusableAsset(fileName, "is not a picture that can be used", use);
            return false;
        }
        return true;
    }
    FileBuffer file;
    if (FAILED(archive.Read(fileName, file))) {
        ReportUnusableAsset(fileName, "is missing or cannot be read", use);
        return false;
    }
    // The archive's bytes (the whole decompressed file) go before the
    // surface is made, so that they never sit beside its copies.
    if (textures.Load(name, file.data, file.size, format, pool, flags, [&file] { file.Clear(); }) == nullptr) {
        ReportUnusableAsset(fileName, "is not a picture that can be used", use);
        return false;
    }
    return true;
}

HRESULT CSaverApp::ShowSplash(const char* fileName)
{
    LoadTexture("splash", fileName, textureFormat, POOL_MANAGED, TEXFLAG_PLAIN, AssetUse::Optional);
    const int width = textures.GetWidth("splash");
    const int height = textures.GetHeight("splash");
    IDirectDrawSurface4* splash = textures.FindSurface("splash");
    // Without a picture there is nothing to copy; a null source would ask
    // the surface for a colour fill instead.
    if (splash == nullptr || primarySurface == nullptr) {
        return E_FAIL;
    }
    RECT destination = SplashRectangle(displayWidth, displayHeight);
    RECT source{0, 0, width, height};
    const HRESULT hr = primarySurface->Blt(&destination, splash, &source, DDBLT_WAIT, nullptr);
    return FAILED(hr) ? hr : 1;
}

bool CSaverApp::LoadSound(const char* fileName, SoundHandle* out, SoundStorage storage, int voiceCount,
                          AssetUse use)
{
    *out = nullptr;
    const bool streamed = storage != SoundStorage::Decoded;
    FileBuffer temporary;
    FileBuffer* file = &temporary;
    if (streamed) {
        keptBuffers.push_back(std::make_unique<FileBuffer>());
        file = keptBuffers.back().get();
    }
    if (FAILED(archive.Read(fileName, *file))) {
        if (streamed) {
            keptBuffers.pop_back();
        }
        ReportUnusableAsset(fileName, "is missing or cannot be read", use);
        return false;
    }
    // Without a sound system nothing plays, and nothing is left out.
    if (sound.IsRunning() && !IsPlayableSound(file->data, file->size)) {
        if (streamed) {
            keptBuffers.pop_back();
        }
        ReportUnusableAsset(fileName, "is not a sound that can be played", use);
        return false;
    }
    *out = sound.CreateSound(file->data, file->size, storage, voiceCount);
    return true;
}

void CSaverApp::PlaySound(SoundHandle handle, float volume, float pan, bool loop)
{
    sound.Play(handle, volume, pan, loop);
}

HRESULT CSaverApp::DrawQuad(const char* textureName, float x0, float y0, float x1, float y1, bool alphaBlend,
                            bool zWrite, bool alphaTest)
{
    return DrawQuadPart(textureName, x0, y0, x1, y1, 0.0f, 0.0f, 1.0f, 1.0f, alphaBlend, zWrite, alphaTest);
}

HRESULT CSaverApp::DrawQuadPart(const char* textureName, float x0, float y0, float x1, float y1, float u0, float v0,
                                float u1, float v1, bool alphaBlend, bool zWrite, bool alphaTest)
{
    BeginStateCapture();
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, alphaBlend ? TRUE : FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zWrite ? TRUE : FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, alphaTest ? TRUE : FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 128);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetTexture(0, textures.FindTexture(textureName));
    if (u1 <= u0 || v1 <= v0) {
        // One texel column or row stretched (an edge run on): no proportions.
        const HRESULT hr = DrawQuadPiece(x0, y0, x1, y1, u0, v0, u1, v1);
        if (FAILED(hr)) {
            // The capture stays open; the next RestoreStates puts the states back.
            return hr;
        }
        RestoreStates();
        return 0;
    }
    const HRESULT hr =
        DrawPlacedPicture(textureName, QuadPlacement::Upright(x0, y0, x1, y1, u0, v0, u1, v1), u0, v0, u1, v1);
    if (FAILED(hr)) {
        return hr;
    }
    RestoreStates();
    return 0;
}

QuadPlacement QuadPlacement::Upright(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    return {x0, y0, x1 - x0, 0.0f, 0.0f, y1 - y0, u0, v0, u1, v1};
}

QuadPlacement QuadPlacement::FromCorners(float topLeftX, float topLeftY, float topRightX, float topRightY,
                                         float bottomLeftX, float bottomLeftY)
{
    return {topLeftX,   topLeftY, topRightX - topLeftX, topRightY - topLeftY, bottomLeftX - topLeftX,
            bottomLeftY - topLeftY, 0.0f, 0.0f, 1.0f, 1.0f};
}

ClearTexelRule ClearTexelRuleFor(const DrawStates& s)
{
    ClearTexelRule rule;
    // Only a one-stage draw whose alpha is the texel's (alone, or scaled by
    // the vertex colour) is known from the picture's coverage.
    const bool selected = s.alphaOp == D3DTOP_SELECTARG1 && (s.alphaArg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
    const bool modulated = s.alphaOp == D3DTOP_MODULATE && ((s.alphaArg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE ||
                                                            (s.alphaArg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE);
    if (s.nextColorOp != D3DTOP_DISABLE || (!selected && !modulated)) {
        return rule;
    }
    // A texel of alpha 0 is thrown away by the alpha test (before depth and
    // stencil), or blended into nothing: the source weighed by its alpha or
    // by zero, the target kept whole, and neither depth nor stencil written.
    const bool testedAway = s.alphaTest && (s.alphaFunc == D3DCMP_GREATER || s.alphaFunc == D3DCMP_NEVER ||
                                            (s.alphaFunc == D3DCMP_GREATEREQUAL && s.alphaRef > 0));
    const bool blendedAway = s.blend && (s.sourceBlend == D3DBLEND_SRCALPHA || s.sourceBlend == D3DBLEND_ZERO) &&
                             (s.destinationBlend == D3DBLEND_INVSRCALPHA || s.destinationBlend == D3DBLEND_ONE) &&
                             !s.zWrite && !s.stencil;
    rule.clearChangesNothing = testedAway || blendedAway;
    rule.opaqueNeedsNoBlend = rule.clearChangesNothing && selected && s.blend &&
                              s.sourceBlend == D3DBLEND_SRCALPHA && s.destinationBlend == D3DBLEND_INVSRCALPHA;
    return rule;
}

ClearTexelRule CSaverApp::CurrentClearTexelRule()
{
    DrawStates s;
    DWORD value = 0;
    auto render = [&](D3DRENDERSTATETYPE state) {
        value = 0;
        device->GetRenderState(state, &value);
        return value;
    };
    auto stage = [&](DWORD index, D3DTEXTURESTAGESTATETYPE state) {
        value = 0;
        device->GetTextureStageState(index, state, &value);
        return value;
    };
    s.blend = render(D3DRENDERSTATE_ALPHABLENDENABLE) != FALSE;
    s.sourceBlend = render(D3DRENDERSTATE_SRCBLEND);
    s.destinationBlend = render(D3DRENDERSTATE_DESTBLEND);
    s.zWrite = render(D3DRENDERSTATE_ZWRITEENABLE) != FALSE;
    s.stencil = render(D3DRENDERSTATE_STENCILENABLE) != FALSE;
    s.alphaTest = render(D3DRENDERSTATE_ALPHATESTENABLE) != FALSE;
    s.alphaFunc = render(D3DRENDERSTATE_ALPHAFUNC);
    s.alphaRef = render(D3DRENDERSTATE_ALPHAREF);
    s.alphaOp = stage(0, D3DTSS_ALPHAOP);
    s.alphaArg1 = stage(0, D3DTSS_ALPHAARG1);
    s.alphaArg2 = stage(0, D3DTSS_ALPHAARG2);
    s.nextColorOp = stage(1, D3DTSS_COLOROP);
    return ClearTexelRuleFor(s);
}

HRESULT CSaverApp::DrawPlacedPicture(const char* textureName, const QuadPlacement& placement, float u0, float v0,
                                     float u1, float v1)
{
    // A picture drawn so that its fully transparent texels change nothing
    // is drawn in pieces, without the empty ones, and over its opaque tiles
    // without blending where blending would give the picture itself.
    const TextureRecord* record = textures.FindRecord(textureName);
    const ClearTexelRule rule = CurrentClearTexelRule();
    const bool opaqueNeedsNoBlend = rule.opaqueNeedsNoBlend;
    // Clamped, the picture's edge texels stretch beyond it; wrapped, the
    // picture repeats (in whole copies, as far as a quad can ask for).
    DWORD addressU = 0, addressV = 0;
    device->GetTextureStageState(0, D3DTSS_ADDRESSU, &addressU);
    device->GetTextureStageState(0, D3DTSS_ADDRESSV, &addressV);
    const bool clamped = addressU == D3DTADDRESS_CLAMP && addressV == D3DTADDRESS_CLAMP;
    const bool repeated = addressU == D3DTADDRESS_WRAP && addressV == D3DTADDRESS_WRAP &&
                          std::fabs(u0) < 64.0f && std::fabs(u1) < 64.0f && std::fabs(v0) < 64.0f &&
                          std::fabs(v1) < 64.0f;
    const bool piecewise = piecewiseQuads_ && record != nullptr && !record->coverage.tiles.empty() && u1 > u0 &&
                           v1 > v0 && rule.clearChangesNothing && (clamped || repeated);
    if (!piecewise) {
        return DrawQuadPiece(placement, u0, v0, u1, v1);
    }
    DWORD blendState = FALSE;
    device->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blendState);
    const bool blendAsked = blendState != FALSE;
    const TileCoverage& coverage = record->coverage;
    const float du = 1.0f / static_cast<float>(coverage.width);
    const float dv = 1.0f / static_cast<float>(coverage.height);
    // The pieces never overlap, so that they can be drawn in two lists, the
    // blended ones and those drawn without blending, in two draws whatever
    // their number.
    std::vector<QuadVertex> unblended;
    std::vector<QuadVertex> asAsked;
    const std::vector<CoveredPiece>& pieces = record->pieces;
    // The copies of the picture the quad reaches (one when clamped).
    const int firstU = repeated ? static_cast<int>(std::floor(u0)) : 0;
    const int lastU = repeated ? static_cast<int>(std::ceil(u1)) - 1 : 0;
    const int firstV = repeated ? static_cast<int>(std::floor(v0)) : 0;
    const int lastV = repeated ? static_cast<int>(std::ceil(v1)) - 1 : 0;
    for (int copyV = firstV; copyV <= lastV; ++copyV) {
        for (int copyU = firstU; copyU <= lastU; ++copyU) {
            for (const CoveredPiece& piece : pieces) {
                const float pu0 = std::max(static_cast<float>(piece.left) * du + static_cast<float>(copyU), u0);
                const float pu1 = std::min(static_cast<float>(piece.right) * du + static_cast<float>(copyU), u1);
                const float pv0 = std::max(static_cast<float>(piece.top) * dv + static_cast<float>(copyV), v0);
                const float pv1 = std::min(static_cast<float>(piece.bottom) * dv + static_cast<float>(copyV), v1);
                if (pu1 <= pu0 || pv1 <= pv0) {
                    continue; // outside the part of the picture this quad shows
                }
                const bool withoutBlending = blendAsked && piece.opaque && opaqueNeedsNoBlend;
                AppendPiece(placement, pu0, pv0, pu1, pv1, withoutBlending ? unblended : asAsked);
            }
        }
    }
    if (clamped) {
        // Beyond the picture's edges the clamped edge texels show: those
        // margins are drawn whole, as asked.
        const float inU0 = std::max(u0, 0.0f), inU1 = std::min(u1, 1.0f);
        struct Margin {
            float mu0, mv0, mu1, mv1;
        };
        const Margin margins[] = {
            {u0, v0, std::min(u1, 0.0f), v1}, {std::max(u0, 1.0f), v0, u1, v1},
            {inU0, v0, inU1, std::min(v1, 0.0f)}, {inU0, std::max(v0, 1.0f), inU1, v1}};
        for (const Margin& m : margins) {
            if (m.mu1 > m.mu0 && m.mv1 > m.mv0) {
                AppendPiece(placement, m.mu0, m.mv0, m.mu1, m.mv1, asAsked);
            }
        }
    }
    auto drawList = [&](const std::vector<QuadVertex>& list) -> HRESULT {
        // Within the most vertices one call takes, in whole pieces.
        constexpr std::size_t kPerCall = 65535 / 6 * 6;
        for (std::size_t first = 0; first < list.size(); first += kPerCall) {
            const std::size_t count = std::min(kPerCall, list.size() - first);
            auto* vertices = const_cast<QuadVertex*>(list.data() + first);
            const HRESULT hr = device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_TEX1, vertices,
                                                     static_cast<DWORD>(count), D3DDP_WAIT);
            if (FAILED(hr)) {
                return hr;
            }
        }
        return 0;
    };
    if (!unblended.empty()) {
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        const HRESULT hr = drawList(unblended);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return drawList(asAsked);
}

HRESULT CSaverApp::DrawQuadPiece(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    // Strip order: bottom left, top left, bottom right, top right; the
    // texture's top row lies at y0.
    QuadVertex vertices[4] = {
        {x0, y1, 0.0f, u0, v1},
        {x0, y0, 0.0f, u0, v0},
        {x1, y1, 0.0f, u1, v1},
        {x1, y0, 0.0f, u1, v0},
    };
    return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX1, vertices, 4, D3DDP_WAIT);
}

HRESULT CSaverApp::DrawQuadPiece(const QuadPlacement& placement, float u0, float v0, float u1, float v1)
{
    std::array<QuadVertex, 4> vertices = PlacedCorners(placement, u0, v0, u1, v1);
    return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX1, vertices.data(), 4, D3DDP_WAIT);
}

HRESULT CSaverApp::ResetWorld()
{
    D3DMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
}
