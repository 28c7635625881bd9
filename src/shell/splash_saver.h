// A screensaver without a scene: it shows the splash at once while it
// starts, then draws every frame as the night-blue background with the
// splash picture in the middle of the virtual screen. It stands in for the
// lake scene so that the full-screen run works from end to end.
#pragma once

#include "framework/saver_app.h"

// The background that every frame is cleared to.
constexpr D3DCOLOR kSplashSaverBackground = D3DRGBA_BYTES(12, 20, 44, 255);

class CSplashSaver : public CSaverApp {
public:
    bool LoadAssets() override;
    HRESULT OnFrame() override;

    static constexpr const char* kSplashFile = "splash.jpg";
    // The same picture as a texture, for the frames.
    static constexpr const char* kFrameTexture = "splash_frame";
};
