#include "shell/splash_saver.h"

#include "shell/saver_application.h"

std::unique_ptr<CSaverApp> CreateSaverApplication() { return std::make_unique<CSplashSaver>(); }

bool CSplashSaver::LoadAssets()
{
    // Shown before anything else loads; whether it works does not matter.
    ShowSplash(kSplashFile);
    // The splash surface is a plain copy source, so the frames draw the
    // picture from a texture of their own; without it they stay plain.
    LoadTexture(kFrameTexture, kSplashFile, textureFormat, POOL_MANAGED, 0);
    // A missing picture has set `stopped`: the run ends before a frame.
    return true;
}

HRESULT CSplashSaver::OnFrame()
{
    CSaverApp::OnFrame();
    D3DRECT whole{0, 0, static_cast<LONG>(displayWidth), static_cast<LONG>(displayHeight)};
    HRESULT hr = viewport->Clear2(1, &whole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSplashSaverBackground, 1.0f, 0);
    if (FAILED(hr)) {
        return hr;
    }
    hr = device->BeginScene();
    if (FAILED(hr)) {
        return hr;
    }
    SetScreenCamera(0.0f, 1.0f);
    // Where ShowSplash put the picture, in layer units, so that the frames
    // go on showing it exactly there.
    const RECT splash = SplashRectangle(displayWidth, displayHeight);
    const float toLayerX = kVirtualScreenWidth / static_cast<float>(displayWidth);
    const float toLayerY = kVirtualScreenHeight / static_cast<float>(displayHeight);
    const HRESULT drawn = DrawQuad(kFrameTexture, static_cast<float>(splash.left) * toLayerX,
                                   static_cast<float>(splash.top) * toLayerY, static_cast<float>(splash.right) * toLayerX,
                                   static_cast<float>(splash.bottom) * toLayerY, false, false, false);
    hr = device->EndScene();
    return FAILED(drawn) ? drawn : hr;
}
