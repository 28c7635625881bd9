// CDx6App on the OpenGL back end, headless (SDL's offscreen driver): a run
// that presents what it draws, recovers from lost surfaces inside a frame
// and at the flip, restores captured states on the real device, and draws
// into a texture through SelectRenderTarget.
#include "framework/device_proxy.h"
#include "gfx/gl/gl_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Runs the application's whole loop on the OpenGL back end with a scripted frame function. Run
// calls OnFrame, which counts the frame, notes its length and hands over to onFrame; the script
// draws through the device proxy, provokes losses and ends the run by setting quitRequested.
// Window and DirectDraw object are gone when Run returns, so images and states are copied out
// during a frame and checked afterwards.
class GlApp : public CDx6App {
public:
    HRESULT OnRestoreSurfaces() override
    {
        ++restores;
        return 0;
    }
    HRESULT OnFrame() override
    {
        // Counted before the call, so the script sees frame numbers from 1 while frameTimes is
        // indexed from 0. Without a script the frame does nothing and succeeds.
        ++frames;
        frameTimes.push_back(frameMs);
        return onFrame ? onFrame(frames) : 0;
    }
    // Clears the back buffer to a colour through the device, as a scene's first draw does.
    HRESULT Clear(D3DCOLOR color)
    {
        HRESULT hr = device->BeginScene();
        if (FAILED(hr)) {
            return hr;
        }
        D3DRECT all{0, 0, static_cast<LONG>(displayWidth), static_cast<LONG>(displayHeight)};
        hr = viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
        // The scene is ended even if the clear failed, so that it is not left open; the clear's
        // error still takes precedence over the result of EndScene.
        const HRESULT end = device->EndScene();
        return FAILED(hr) ? hr : end;
    }
    int frames = 0;
    int restores = 0;
    std::vector<double> frameTimes;
    std::function<HRESULT(int)> onFrame;
};

class GlRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A driver chosen in the environment is kept. The default has to be in place before Run
        // starts the video system.
        if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
        gfxgl::SetFlipPacing(false);
    }
    // The pacing switch belongs to the back end and not to one application object, so it is put
    // back for whatever runs next.
    void TearDown() override { gfxgl::SetFlipPacing(true); }
};

// Compares one pixel with a tolerance of 2 per channel and ignores alpha. Callers first assert the
// image size, because an image that was never filled has no such pixel.
bool IsColor(const gfxgl::Image& image, int x, int y, int r, int g, int b)
{
    const std::uint8_t* p = image.at(x, y);
    return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
}

TEST_F(GlRunTest, PresentsFramesAndRecoversFromLostSurfaces)
{
    GlApp app;
    app.displayWidth = 320;
    app.displayHeight = 240;
    gfxgl::Image shown;
    // Starts at a value other than 0, so the check after the run also fails if frame 3 was never
    // reached.
    HRESULT drawAfterLoss = 1;
    app.onFrame = [&](int frame) -> HRESULT {
        switch (frame) {
        case 2: {
            const HRESULT hr = app.Clear(D3DRGBA_BYTES(200, 30, 10, 255));
            return hr;
        }
        case 3:
            // What frame 2 presented is on the front of the chain.
            EXPECT_EQ(gfxgl::ReadSurface(app.primarySurface, &shown), 0);
            // Surfaces lost in the middle of a frame: the draw recovers by itself.
            EXPECT_EQ(gfxgl::LoseSurfaces(app.directDraw4), 0);
            drawAfterLoss = app.Clear(D3DRGBA_BYTES(0, 0, 255, 255));
            return drawAfterLoss;
        case 5:
            // Lost just before the flip: Present fails, the loop restores and goes on.
            EXPECT_EQ(gfxgl::LoseSurfaces(app.directDraw4), 0);
            return 0;
        case 8:
            // The run ends with this frame, which still counts: frames is 8 afterwards.
            app.quitRequested = true;
            return 0;
        default:
            return app.Clear(D3DRGBA_BYTES(10, 20, 30, 255));
        }
    };
    app.Run(nullptr);
    ASSERT_FALSE(app.stopped) << "the OpenGL back end must start under the offscreen driver";
    EXPECT_EQ(app.frames, 8);
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 240);
    EXPECT_TRUE(IsColor(shown, 160, 120, 200, 30, 10)) << "frame 2's colour was presented";
    EXPECT_EQ(drawAfterLoss, 0) << "the draw after the loss recovered through the proxy";
    EXPECT_GE(app.restores, 2) << "once inside frame 3, once after the failed flip of frame 5";
    ASSERT_EQ(app.frameTimes.size(), 8u);
    EXPECT_EQ(app.frameTimes[0], 0.0);
    // Index 3 is frame 4, the first one after the loss inside frame 3; index 5 is frame 6, after
    // the failed flip of frame 5.
    EXPECT_EQ(app.frameTimes[3], 0.0) << "the frame after a recovery takes 0 ms";
    EXPECT_EQ(app.frameTimes[5], 0.0) << "the frame after the failed flip takes 0 ms";
    EXPECT_LT(app.presentCount, 8u) << "the failed flip is not counted";
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(app.directDraw4, nullptr);
}

TEST_F(GlRunTest, CapturedStatesReturnOnTheRealDeviceAndTexturesCanBeRenderTargets)
{
    GlApp app;
    app.displayWidth = 320;
    app.displayHeight = 240;
    // 77 marks a variable that was never written, so a read that failed to deliver shows up in the
    // comparisons.
    DWORD blendBefore = 77, blendDuring = 77, blendAfter = 77;
    DWORD addressBefore = 77, addressAfter = 77;
    gfxgl::Image target;
    D3DVIEWPORT2 backViewport{};
    HRESULT selectTexture = 1, selectBack = 1;
    app.onFrame = [&](int) -> HRESULT {
        // States are read from the real device, past the proxy, to show what the back end really
        // holds.
        IDirect3DDevice3* real = app.realDevice;
        real->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blendBefore);
        real->GetTextureStageState(0, D3DTSS_ADDRESS, &addressBefore);
        app.BeginStateCapture();
        // Set to the opposite of the current value, so that blendDuring must differ from
        // blendBefore whatever the default is.
        app.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blendBefore == 0 ? 1 : 0);
        app.device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_MIRROR);
        real->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blendDuring);
        app.RestoreStates();
        real->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blendAfter);
        real->GetTextureStageState(0, D3DTSS_ADDRESS, &addressAfter);

        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = 64;
        desc.dwHeight = 32;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE;
        LPDIRECTDRAWSURFACE4 texture = nullptr;
        // An EXPECT, because the fatal ASSERT form returns without a value and cannot be used in a
        // function that returns HRESULT. The test for null below takes its place.
        EXPECT_EQ(app.directDraw4->CreateSurface(&desc, &texture, nullptr), 0);
        if (texture != nullptr) {
            selectTexture = app.SelectRenderTarget(texture, nullptr);
            app.device->BeginScene();
            D3DRECT all{0, 0, 64, 32};
            app.viewport->Clear2(1, &all, D3DCLEAR_TARGET, D3DRGBA_BYTES(0, 255, 0, 255), 1.0f, 0);
            app.device->EndScene();
            gfxgl::ReadSurface(texture, &target);
            // The texture is read before the target changes, and the back buffer is selected
            // before the texture is released, so the device is not left drawing into a released
            // surface.
            selectBack = app.SelectRenderTarget(app.backBuffer, nullptr);
            // The structure's size must be filled in before the call, as Direct3D structures of
            // this kind require.
            backViewport.dwSize = sizeof(backViewport);
            app.viewport->GetViewport2(&backViewport);
            texture->Release();
        }
        app.quitRequested = true;
        return 0;
    };
    app.Run(nullptr);
    ASSERT_FALSE(app.stopped);
    EXPECT_NE(blendDuring, blendBefore);
    EXPECT_EQ(blendAfter, blendBefore);
    EXPECT_EQ(addressAfter, addressBefore);
    EXPECT_EQ(selectTexture, 0);
    EXPECT_EQ(selectBack, 0);
    ASSERT_EQ(target.width, 64);
    ASSERT_EQ(target.height, 32);
    EXPECT_TRUE(IsColor(target, 32, 16, 0, 255, 0)) << "drawn into the texture";
    // Selecting the back buffer must also bring back its full viewport; 64 by 32 here would mean
    // that the texture's was left in place.
    EXPECT_EQ(backViewport.dwWidth, 320u);
    EXPECT_EQ(backViewport.dwHeight, 240u);
}

} // namespace
