// CSaverApp: the framework application turned into a screensaver. It owns
// what every scene needs (the screensaver state, the sound system, the
// texture manager, the resource archive, a list of timed events), fills the
// hooks with the start-up and shut-down duties of a run, and gives scenes a
// virtual screen of 1024 x 768 units with a textured-quad draw, a perspective
// camera, and loading of textures and sounds from the archive.
#pragma once

#include "archive/vfs_archive.h"
#include "framework/dx6_app.h"
#include "framework/frame_rate.h"
#include "framework/picture_prefetch.h"
#include "framework/screen_shape.h"
#include "framework/timer_list.h"
#include "protocol/saver_info.h"
#include "sound/sound_system.h"
#include "textures/tex_manager.h"

#include <memory>
#include <string>
#include <vector>

// The virtual screen that flat layers are placed in, whatever the display.
constexpr float kVirtualScreenWidth = 1024.0f;
constexpr float kVirtualScreenHeight = 768.0f;

// The splash is shown at this size, centred on the display.
constexpr LONG kSplashWidth = 640;
constexpr LONG kSplashHeight = 480;

// Where ShowSplash puts the splash on a display of the given size.
RECT SplashRectangle(DWORD displayWidth, DWORD displayHeight);

// Where a picture lies in layer space: texture coordinates (u0, v0) at the
// corner (x, y), u1 along `across` from it and v1 along `down`; any u, v in
// between (or beyond) at the same proportion. An upright rectangle, or one
// turned about a point.
struct QuadPlacement {
    float x, y;
    float acrossX, acrossY;
    float downX, downY;
    float u0, v0, u1, v1;

    // (x0, y0) top left showing (u0, v0), (x1, y1) bottom right showing (u1, v1).
    static QuadPlacement Upright(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);
    // The whole picture (0..1 each way) with its top left, top right and
    // bottom left corners where given.
    static QuadPlacement FromCorners(float topLeftX, float topLeftY, float topRightX, float topRightY,
                                     float bottomLeftX, float bottomLeftY);
};

// How a run takes an asset entry that is missing or cannot be decoded; in
// both cases one line on standard error names the entry.
enum class AssetUse {
    // The scene cannot be drawn without it: the run ends (`stopped`) and the
    // entry is kept in `unusableAsset`, for the message box after the run.
    Required,
    // The scene does without it: left out, and the run goes on.
    Optional,
};

// The device states that decide what a texel of alpha 0 or 255 does.
struct DrawStates {
    bool blend = false;
    DWORD sourceBlend = D3DBLEND_ONE;
    DWORD destinationBlend = D3DBLEND_ZERO;
    bool zWrite = false;
    bool stencil = false;
    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    DWORD alphaRef = 0;
    DWORD alphaOp = D3DTOP_SELECTARG1;  // texture stage 0
    DWORD alphaArg1 = D3DTA_TEXTURE;
    DWORD alphaArg2 = D3DTA_CURRENT;
    DWORD nextColorOp = D3DTOP_DISABLE; // texture stage 1
};

struct ClearTexelRule {
    // A texel of alpha 0 changes neither colour, depth nor stencil: one
    // texture stage with the texel's alpha, and an alpha test that drops it
    // or blending that weighs it to nothing without depth or stencil writes.
    bool clearChangesNothing = false;
    // A texel of alpha 255 blends into itself (source alpha over inverse).
    bool opaqueNeedsNoBlend = false;
};
ClearTexelRule ClearTexelRuleFor(const DrawStates& states);

class CSaverApp : public CDx6App, public CTimerList {
public:
    CSaverApp();
    ~CSaverApp() override;

    HRESULT OnInit() override;
    HRESULT OnCreateDeviceObjects() override;
    // Gives lost texture surfaces back (without their contents); returns 0.
    HRESULT OnRestoreSurfaces() override;
    HRESULT OnReleaseDeviceObjects() override;
    HRESULT OnExit() override;
    // Default camera and perspective, then the timers; scenes call it first.
    HRESULT OnFrame() override;
    // The user-input test, then the base handler.
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The frame's step of the timers (and of whatever else a scene moves
    // with them); the base counts the timers down by elapsedMs.
    virtual void AdvanceTimedEvents(double elapsedMs);
    // CSaverApp's own timers do nothing; scenes override it.
    void OnTimer(std::int32_t id, std::int32_t param) override;

    // Transforms that map the back buffer's part of layer space (x right,
    // y down; the 1024 x 768 frame at 4:3, more of it on other shapes) onto
    // the whole render target at depth 0.2.
    virtual void SetScreenCamera(float zNear, float zFar);
    // The same for a chosen part of layer space (a texture rendered into).
    void SetScreenCamera(float zNear, float zFar, const screen::LayerView& area);
    // The part of layer space the back buffer shows.
    screen::LayerView BackBufferView() const;
    // Perspective projection. The scenes are tuned to the field of view
    // multiplied by the aspect of 4:3 (90 degrees give a vertical field of
    // 120), held at 170 degrees, short of where the view flips over. Other
    // shapes keep that frustum on the 1024 x 768 frame and widen the view
    // with the layer space (horizontally when wider, vertically when
    // narrower), so 3D things stay where they are against the layers.
    virtual void SetPerspective(float fovDegrees, float zNear, float zFar);
    // View from cameraEye towards cameraTarget.
    virtual void SetLookAt(const D3DVECTOR& up);
    // Scenes load their assets here; false fails device creation.
    virtual bool LoadAssets();
    // The pictures LoadAssets will load, in its order: they are read and
    // decoded on worker threads from before the splash on, while LoadTexture
    // builds the textures of those done. None by default.
    virtual std::vector<PictureRequest> PicturesToPrefetch() const;

    // Records the install path and opens "<path>/resources". True also when
    // there is no such file (loose files are then read from a directory of
    // that name); false, with a line on standard error, for a file that is
    // not a usable archive or that is cut short.
    bool OpenResources(const std::string& path);
    // Reads fileName from the archive into a texture named `name`. False for
    // an entry that is missing or a picture the manager cannot build, which
    // is then reported as `use` says.
    bool LoadTexture(const char* name, const char* fileName, int format, int pool, int flags,
                     AssetUse use = AssetUse::Required);
    // Loads the splash and copies it, 640 x 480 and centred, straight onto
    // the visible surface. 1 when shown, else the failure; a run goes on
    // without its splash.
    HRESULT ShowSplash(const char* fileName);
    // Creates a sound from an archive entry; a streamed sound keeps its bytes
    // in keptBuffers until the application is destroyed. False for an entry
    // that is missing or not a sound, reported as `use` says; without a
    // running sound system the sound is none and the call still succeeds.
    bool LoadSound(const char* fileName, SoundHandle* sound, SoundStorage storage, int voiceCount,
                   AssetUse use = AssetUse::Required);
    // The line on standard error for an entry the run cannot use (`why`:
    // what is wrong with it), and for a required one the end of the run.
    void ReportUnusableAsset(const char* fileName, const char* why, AssetUse use);
    void PlaySound(SoundHandle sound, float volume, float pan, bool loop);
    // One textured rectangle in layer space, (x0, y0) top left, with the
    // texture upright; every state it sets is put back afterwards.
    HRESULT DrawQuad(const char* textureName, float x0, float y0, float x1, float y1, bool alphaBlend, bool zWrite,
                     bool alphaTest);
    // The same with the texture coordinates of the corners given: (u0, v0)
    // at the top left, (u1, v1) at the bottom right; clamped beyond 0..1.
    HRESULT DrawQuadPart(const char* textureName, float x0, float y0, float x1, float y1, float u0, float v0,
                         float u1, float v1, bool alphaBlend, bool zWrite, bool alphaTest);
    // The part u0..u1 x v0..v1 of a picture placed in layer space, with the
    // states the caller set (the texture on stage 0 among them). Where the
    // states make its fully transparent texels change nothing, only the
    // picture's covered tiles are drawn, and its opaque ones unblended when
    // blending would give the picture itself; else it is drawn whole. Wants
    // u1 > u0 and v1 > v0.
    HRESULT DrawPlacedPicture(const char* textureName, const QuadPlacement& placement, float u0, float v0, float u1,
                              float v1);
    // World transform = identity.
    HRESULT ResetWorld();
    // DrawQuad leaves out the transparent parts of a picture and blends only
    // where needed (on by default); tests and benchmarks compare without it.
    void SetPiecewiseQuads(bool enabled) { piecewiseQuads_ = enabled; }

    SaverInfo saverInfo;
    SoundSystem sound;
    CTexManager6 textures;
    D3DVECTOR cameraEye{};
    D3DVECTOR cameraTarget{};
    VfsArchive archive;
    std::string installPath;
    std::int32_t textureFormat = 0;
    // The frames a second asked for (kFrameRateUnset: the renderer's
    // default), and the limit the run keeps to once the device exists.
    int frameRateRequest = RequestedFrameRateLimit();
    int frameRateLimit = 0;
    std::vector<std::unique_ptr<FileBuffer>> keptBuffers;
    // The first required entry that could not be used; empty while none.
    std::string unusableAsset;

private:
    // One strip of DrawQuad: the layer rectangle with the texture rectangle on it.
    HRESULT DrawQuadPiece(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);
    // One strip: the texture rectangle where the placement puts it.
    HRESULT DrawQuadPiece(const QuadPlacement& placement, float u0, float v0, float u1, float v1);
    // ClearTexelRuleFor the device's states now.
    ClearTexelRule CurrentClearTexelRule();

    bool piecewiseQuads_ = true;
    // While LoadAssets runs: the pictures read ahead.
    std::unique_ptr<PicturePrefetch> prefetch_;
};
