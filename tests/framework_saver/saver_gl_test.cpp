// CSaverApp on the OpenGL layer without a display (SDL's offscreen driver):
// the splash is on the visible surface before any frame, and a full-screen
// quad fills the render target with its picture upright at every display
// size. Pixels are compared with a tolerance that JPEG and another Mesa
// version leave room for.
#include "framework/saver_app.h"

#include "gfx/gl/gl_backend.h"
#include "protocol/password.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Channels run from 0 to 255, since Jpeg narrows them to bytes.
struct Colour {
    int r, g, b;
};

constexpr Colour kSplash{220, 140, 30};
// The quadrants of the quad's picture.
constexpr Colour kTopLeft{230, 30, 30};
constexpr Colour kTopRight{30, 200, 40};
constexpr Colour kBottomLeft{40, 60, 220};
constexpr Colour kBottomRight{240, 240, 240};
// Largest difference allowed in each channel, inclusive: a red of 230 accepts 206 to 254. Any two
// of the quadrant colours lie further apart than this in at least one channel, so one cannot pass
// for another. Top left and bottom right are close in red (230 and 240) but differ by 210 in
// green.
constexpr int kTolerance = 24;

// Asks the callback for the colour of each pixel and compresses the result. The callback is a
// plain function pointer, so a lambda passed here must capture nothing.
std::vector<unsigned char> Jpeg(int width, int height, Colour (*at)(int x, int y, int w, int h))
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour c = at(x, y, width, height);
            // Rows are packed without padding, three bytes a pixel: at width 80, pixel (2, 1)
            // starts at byte (80 + 2) * 3 = 246.
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A null buffer with size 0 makes TurboJPEG allocate the output, and pitch 0 means packed
    // rows. 4:4:4 keeps colour at full resolution, so neighbouring quadrants don't bleed into each
    // other through shared chroma samples.
    tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 98, 0);
    // Copied before tjFree, because the buffer belongs to TurboJPEG.
    std::vector<unsigned char> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

void Write(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Quiet(bool) {}

// Runs the splash, one frame and a loss of surfaces, and only records what happened; the test body
// does the checking once Run has returned.
class GlSaver : public CSaverApp {
public:
    bool LoadAssets() override
    {
        splashResult = ShowSplash("splash.jpg");
        // Must directly follow ShowSplash, so that the picture read is the splash's and not a
        // later frame's.
        splashReadBack = gfxgl::ReadSurface(primarySurface, &visibleAfterSplash);
        quadLoaded = LoadTexture("quad", "quad.jpg", textureFormat, POOL_MANAGED, 0);
        // A render target made without a picture, as the scene's are.
        targetMade = textures.CreateTexture("target", 64, 64, PF_A8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET) != nullptr;
        // True even when a step above failed, so the frame still runs and the test reports the
        // failure from the recorded fields.
        return true;
    }
    HRESULT OnFrame() override
    {
        CSaverApp::OnFrame();
        D3DRECT whole{0, 0, static_cast<LONG>(displayWidth), static_cast<LONG>(displayHeight)};
        // Clears to black, which is out of tolerance of every quadrant colour, so a pixel the quad
        // misses fails its check.
        viewport->Clear2(1, &whole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        SetScreenCamera(0.0f, 1.0f);
        // The whole of layer space that the back buffer shows (the frame at 4:3).
        const screen::LayerView v = BackBufferView();
        quadResult = DrawQuad("quad", v.left, v.top, v.right, v.bottom, false, false, false);
        device->EndScene();
        // Read before the surfaces are lost below, while the drawn picture is still there.
        frameReadBack = gfxgl::ReadSurface(backBuffer, &frame);

        // Lost surfaces: the hook alone gives the textures back.
        gfxgl::LoseSurfaces(directDraw4);
        // Shows that the loss took effect; without it, DD_OK after the hook would prove nothing.
        lostBefore = textures.FindSurface("quad")->IsLost();
        restoreResult = OnRestoreSurfaces();
        quadLostAfter = textures.FindSurface("quad")->IsLost();
        splashLostAfter = textures.FindSurface("splash")->IsLost();
        targetLostAfter = textures.FindSurface("target")->IsLost();
        // Comes after the three queries above, so that they measure the hook and not this call.
        RestoreSurfaces();
        quitRequested = true;
        return 0;
    }

    // The results start at values the test rejects, so a step that never ran shows up as a
    // failure.
    HRESULT splashResult = 0;
    HRESULT splashReadBack = E_FAIL;
    gfxgl::Image visibleAfterSplash;
    bool quadLoaded = false;
    HRESULT quadResult = E_FAIL;
    HRESULT frameReadBack = E_FAIL;
    gfxgl::Image frame;
    HRESULT lostBefore = DD_OK;
    HRESULT restoreResult = E_FAIL;
    HRESULT quadLostAfter = E_FAIL;
    HRESULT splashLostAfter = E_FAIL;
    bool targetMade = false;
    HRESULT targetLostAfter = E_FAIL;
};

::testing::AssertionResult IsColour(const gfxgl::Image& image, int x, int y, Colour want)
{
    // A point outside the image is a failure with a message instead of a read past the pixels. A
    // check that expects a mismatch therefore needs a point inside to mean anything.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside " << image.width << " x "
                                             << image.height;
    }
    const std::uint8_t* p = image.at(x, y);
    if (std::abs(p[0] - want.r) <= kTolerance && std::abs(p[1] - want.g) <= kTolerance &&
        std::abs(p[2] - want.b) <= kTolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") expected (" << want.r << ", " << want.g
                                         << ", " << want.b << ") got (" << int(p[0]) << ", " << int(p[1]) << ", "
                                         << int(p[2]) << ")";
}

class SaverOnGl : public ::testing::TestWithParam<std::pair<DWORD, DWORD>> {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the X's in place with the unique name.
        char pattern[] = "/tmp/velmora-saver-gl-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Write(dir_ / "resources" / "splash.jpg",
              Jpeg(80, 60, [](int, int, int, int) { return kSplash; }));
        // For 64 x 64 the colours change at 32, a multiple of the 8-pixel JPEG block, so each
        // block holds a single colour and compresses without ringing at the borders.
        Write(dir_ / "resources" / "quad.jpg", Jpeg(64, 64, [](int x, int y, int w, int h) {
                  const bool left = x < w / 2;
                  const bool top = y < h / 2;
                  return top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
              }));
        // The earlier switch is kept for TearDown to put back, because the setting outlives the
        // fixture.
        previous_ = SetScreensaverSwitch(Quiet);
        gfxgl::SetFlipPacing(false);
    }
    void TearDown() override
    {
        SetScreensaverSwitch(previous_);
        fs::remove_all(dir_);
    }

    fs::path dir_;
    ScreensaverSwitch previous_ = nullptr;
};

TEST_P(SaverOnGl, SplashShowsAtOnceAndAFullScreenQuadFillsTheTargetUpright)
{
    const auto [width, height] = GetParam();
    GlSaver app;
    // The size and the resource directory are set before Run, as LoadAssets and OnFrame depend on
    // them.
    app.displayWidth = width;
    app.displayHeight = height;
    ASSERT_TRUE(app.OpenResources(dir_.string()));
    app.Run(nullptr);
    ASSERT_FALSE(app.stopped);

    // The splash, before any frame: 640 x 480 in the middle of the visible surface.
    EXPECT_EQ(app.splashResult, 1);
    ASSERT_EQ(app.splashReadBack, 0);
    ASSERT_EQ(app.visibleAfterSplash.width, static_cast<int>(width));
    ASSERT_EQ(app.visibleAfterSplash.height, static_cast<int>(height));
    const RECT splash = SplashRectangle(width, height);
    // The right and bottom edges are exclusive: at 800 x 600 the splash covers columns 80 to 719,
    // so right - 3 = 717 is two pixels in, just as left + 2 = 82 is.
    EXPECT_TRUE(IsColour(app.visibleAfterSplash, splash.left + 2, splash.top + 2, kSplash));
    EXPECT_TRUE(IsColour(app.visibleAfterSplash, splash.right - 3, splash.bottom - 3, kSplash));
    EXPECT_TRUE(IsColour(app.visibleAfterSplash, static_cast<int>(width) / 2, static_cast<int>(height) / 2, kSplash));
    // At 640 x 480 the splash starts at column 0 and there is no outside to sample. At 800 x 600
    // the first point is (77, 57).
    if (splash.left > 3) {
        // Outside the rectangle nothing of the splash.
        EXPECT_FALSE(IsColour(app.visibleAfterSplash, splash.left - 3, splash.top - 3, kSplash));
        EXPECT_FALSE(IsColour(app.visibleAfterSplash, splash.right + 2, splash.bottom + 2, kSplash));
    }

    // The frame: the picture over the whole target, top row at the top.
    ASSERT_TRUE(app.quadLoaded);
    EXPECT_EQ(app.quadResult, 0);
    ASSERT_EQ(app.frameReadBack, 0);
    const gfxgl::Image& f = app.frame;
    ASSERT_EQ(f.width, static_cast<int>(width));
    ASSERT_EQ(f.height, static_cast<int>(height));
    const int w = f.width;
    const int h = f.height;
    // Points one pixel in from the corners show that the quad reaches the edges; the quarter
    // points further down sample the middle of each quadrant. An upside-down picture would give
    // kBottomLeft here.
    EXPECT_TRUE(IsColour(f, 1, 1, kTopLeft));
    EXPECT_TRUE(IsColour(f, w - 2, 1, kTopRight));
    EXPECT_TRUE(IsColour(f, 1, h - 2, kBottomLeft));
    EXPECT_TRUE(IsColour(f, w - 2, h - 2, kBottomRight));
    EXPECT_TRUE(IsColour(f, w / 4, h / 4, kTopLeft));
    EXPECT_TRUE(IsColour(f, 3 * w / 4, h / 4, kTopRight));
    EXPECT_TRUE(IsColour(f, w / 4, 3 * h / 4, kBottomLeft));
    EXPECT_TRUE(IsColour(f, 3 * w / 4, 3 * h / 4, kBottomRight));

    EXPECT_EQ(app.lostBefore, DDERR_SURFACELOST);
    EXPECT_EQ(app.restoreResult, 0);
    EXPECT_EQ(app.quadLostAfter, DD_OK);
    EXPECT_EQ(app.splashLostAfter, DD_OK);
    ASSERT_TRUE(app.targetMade);
    EXPECT_EQ(app.targetLostAfter, DD_OK) << "a render target is restored by the hook too";
}

// The splash fills the smallest size exactly, leaves a border at the others, and 1280 x 720 is
// wider than 4:3.
INSTANTIATE_TEST_SUITE_P(DisplaySizes, SaverOnGl,
                         ::testing::Values(std::pair<DWORD, DWORD>{640, 480}, std::pair<DWORD, DWORD>{800, 600},
                                           std::pair<DWORD, DWORD>{1024, 768}, std::pair<DWORD, DWORD>{1280, 720}),
                         [](const auto& info) {
                             // Gives names such as 640x480; GoogleTest accepts only letters,
                             // digits and underscores in them.
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

} // namespace
