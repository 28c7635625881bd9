// CSaverApp: the framework application turned into a screensaver, and the
// run's lifecycle. It owns what every scene needs (the screensaver state,
// the sound system, the texture manager, a list of timed events), fills the
// hooks with the start-up and shut-down duties of a run, and hands scenes
// the loading of textures and sounds from the archive (SaverAssets) and a
// virtual screen of 1024 x 768 units with a textured-quad draw and a
// perspective camera (LayerPainter).
#pragma once

#include "framework/dx6_app.h"
#include "framework/frame_rate.h"
#include "framework/layer_painter.h"
#include "framework/picture_prefetch.h"
#include "framework/saver_assets.h"
#include "framework/screen_shape.h"
#include "framework/timer_list.h"
#include "protocol/saver_info.h"
#include "sound/sound_system.h"
#include "textures/tex_manager.h"

#include <memory>
#include <string>
#include <vector>

// The splash is shown at this size, centred on the display.
constexpr LONG kSplashWidth = 640;
constexpr LONG kSplashHeight = 480;

// Where ShowSplash puts the splash on a display of the given size.
RECT SplashRectangle(DWORD displayWidth, DWORD displayHeight);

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

    // Transforms that map the back buffer's part of layer space onto the
    // whole render target at depth 0.2 (LayerPainter).
    virtual void SetScreenCamera(float zNear, float zFar);
    // The same for a chosen part of layer space (a texture rendered into).
    void SetScreenCamera(float zNear, float zFar, const screen::LayerView& area);
    // The part of layer space the back buffer shows.
    screen::LayerView BackBufferView() const { return painter_.BackBufferView(); }
    // Perspective projection (LayerPainter::SetPerspective).
    virtual void SetPerspective(float fovDegrees, float zNear, float zFar);
    // View from cameraEye towards cameraTarget.
    virtual void SetLookAt(const D3DVECTOR& up);
    // Scenes load their assets here; false fails device creation.
    virtual bool LoadAssets();
    // The pictures LoadAssets will load, in its order: they are read and
    // decoded on worker threads from before the splash on, while LoadTexture
    // builds the textures of those done. None by default.
    virtual std::vector<PictureRequest> PicturesToPrefetch() const;

    // Loading from the install, as SaverAssets does it.
    bool OpenResources(const std::string& path) { return assets_.OpenResources(path); }
    bool LoadTexture(const char* name, const char* fileName, int format, int pool, int flags,
                     AssetUse use = AssetUse::Required)
    {
        return assets_.LoadTexture(name, fileName, format, pool, flags, use);
    }
    bool LoadSound(const char* fileName, SoundHandle* sound, SoundStorage storage, int voiceCount,
                   AssetUse use = AssetUse::Required)
    {
        return assets_.LoadSound(fileName, sound, storage, voiceCount, use);
    }
    void ReportUnusableAsset(const char* fileName, const char* why, AssetUse use)
    {
        assets_.ReportUnusableAsset(fileName, why, use);
    }
    // Loads the splash and copies it, 640 x 480 and centred, straight onto
    // the visible surface. 1 when shown, else the failure; a run goes on
    // without its splash.
    HRESULT ShowSplash(const char* fileName);
    void PlaySound(SoundHandle sound, float volume, float pan, bool loop);
    // One textured rectangle in layer space, (x0, y0) top left, with the
    // texture upright; every state it sets is put back afterwards.
    HRESULT DrawQuad(const char* textureName, float x0, float y0, float x1, float y1, bool alphaBlend, bool zWrite,
                     bool alphaTest);
    // Painting in layer space, as LayerPainter does it.
    HRESULT DrawQuadPart(const char* textureName, float x0, float y0, float x1, float y1, float u0, float v0,
                         float u1, float v1, bool alphaBlend, bool zWrite, bool alphaTest)
    {
        return painter_.DrawQuadPart(textureName, x0, y0, x1, y1, u0, v0, u1, v1, alphaBlend, zWrite, alphaTest);
    }
    HRESULT DrawPlacedPicture(const char* textureName, const QuadPlacement& placement, float u0, float v0, float u1,
                              float v1)
    {
        return painter_.DrawPlacedPicture(textureName, placement, u0, v0, u1, v1);
    }
    // World transform = identity.
    HRESULT ResetWorld() { return painter_.ResetWorld(); }
    void SetPiecewiseQuads(bool enabled) { painter_.SetPiecewiseQuads(enabled); }

    // The install path OpenResources recorded.
    const std::string& InstallPath() const { return assets_.InstallPath(); }
    // The first required entry that could not be used; empty while none.
    const std::string& UnusableAsset() const { return assets_.UnusableAsset(); }
    SaverAssets& Assets() { return assets_; }
    // The screensaver state the command line and the run's duties made.
    const SaverInfo& Info() const { return saverInfo; }
    SoundSystem& Sound() { return sound; }
    CTexManager6& Textures() { return textures; }
    const CTexManager6& Textures() const { return textures; }
    // The run's texture format for pictures without alpha; 0 until the device exists.
    std::int32_t TextureFormat() const { return textureFormat; }
    int FrameRateRequest() const { return frameRateRequest; }
    // Where SetLookAt's camera stands and what it looks at.
    void PlaceCamera(const D3DVECTOR& eye, const D3DVECTOR& target)
    {
        cameraEye = eye;
        cameraTarget = target;
    }

protected:
    // The objects a scene works with, as the application holds them.
    SaverInfo saverInfo;
    SoundSystem sound;
    CTexManager6 textures;
    D3DVECTOR cameraEye{};
    D3DVECTOR cameraTarget{};
    std::int32_t textureFormat = 0;
    // The frames a second asked for (kFrameRateUnset: the renderer's
    // default), and the limit the run keeps to once the device exists.
    int frameRateRequest = RequestedFrameRateLimit();
    int frameRateLimit = 0;

private:
    // After the sound system and the textures they fill, so that they go first.
    SaverAssets assets_{textures, sound, stopped};
    LayerPainter painter_{*this, textures};
};
