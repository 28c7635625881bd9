// The texture manager on the OpenGL implementation of the DirectDraw and
// Direct3D interfaces: the device's own format list, pictures written into
// real textures and mip levels, render targets with depth buffers, and a
// loaded texture drawn on the back buffer the right way up.
#include "textures/tex_manager.h"

#include "gfx/gl_fixture.h"
#include "textures/image_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::DdsHeader;
using fixtures::MakeDds;
using gfxtest::ColorNear;
using gfxtest::Rgba;

// An 8 × 8 A8R8G8B8 DDS in four quadrants: red, green / blue, white, with
// the alpha of each quadrant given.
Bytes QuadrantDds(int size, int mipLevels)
{
    DdsHeader h;
    h.width = static_cast<std::uint32_t>(size);
    h.height = static_cast<std::uint32_t>(size);
    h.mipCount = static_cast<std::uint32_t>(mipLevels > 1 ? mipLevels : 0);
    Bytes data;
    for (int level = 0; level < std::max(1, mipLevels); ++level) {
        // Each level halves the edge and stops at 1: size 64 with two levels gives 64 and 32.
        const int s = std::max(1, size >> level);
        for (int y = 0; y < s; ++y) {
            for (int x = 0; x < s; ++x) {
                std::uint32_t argb = 0;
                if (level > 0) {
                    argb = 0xFF00FFFF;   // the file's own smaller levels are cyan
                } else if (y < s / 2) {
                    // The top byte is the alpha: 0xC0, 0x80 and 0x40 are the 192, 128 and 64 the
                    // tests read back.
                    argb = x < s / 2 ? 0xFFFF0000 : 0xC000FF00;
                } else {
                    argb = x < s / 2 ? 0x800000FF : 0x40FFFFFF;
                }
                for (int b = 0; b < 4; ++b) {
                    data.push_back(static_cast<std::uint8_t>(argb >> (8 * b)));
                }
            }
        }
    }
    return MakeDds(h, data);
}

class TexManagerGl : public gfxtest::GlDevice {
protected:
    void SetUp() override
    {
        gfxtest::GlDevice::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so this stops Init from
        // being called on a device that was not created.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(manager_.Init(dd_, device_), S_OK);
    }
    void TearDown() override
    {
        // The manager's textures are released before the base class tears down the device they
        // were made on.
        manager_.ReleaseAll();
        gfxtest::GlDevice::TearDown();
    }
    CTexManager6 manager_;
};

TEST_F(TexManagerGl, TheDeviceFormatsGiveTheSelectorsTheirChoices)
{
    ASSERT_FALSE(manager_.Formats().empty());
    std::string listed;
    for (const FormatEntry& e : manager_.Formats()) {
        const char* name = CTexManager6::FormatName(e.id);
        listed += std::string(name != nullptr ? name : "(none)") + " ";
    }
    // FindFormat returns an index into Formats(), not a format id; this turns it into the id, or
    // PF_NONE when nothing matches.
    const auto chosen = [&](int code) {
        const int index = manager_.FindFormat(code);
        return index < 0 ? PF_NONE : manager_.Formats()[static_cast<std::size_t>(index)].id;
    };
    // The scene's DDS pictures ask for the widest alpha format, its render
    // targets for A8R8G8B8 and X8R8G8B8 by number.
    EXPECT_TRUE(chosen(SELECT_ALPHA_WIDEST) == PF_A8R8G8B8 || chosen(SELECT_ALPHA_WIDEST) == PF_A8B8G8R8) << listed;
    EXPECT_EQ(chosen(PF_A8R8G8B8), PF_A8R8G8B8) << listed;
    EXPECT_EQ(chosen(PF_X8R8G8B8), PF_X8R8G8B8) << listed;
    // Only the width is checked, since devices differ in which 16-bit formats they offer.
    EXPECT_EQ(BytesPerPixel(chosen(SELECT_ALPHA_NARROWEST)), 2) << listed;
    EXPECT_EQ(BytesPerPixel(chosen(SELECT_OPAQUE_NARROWEST)), 2) << listed;
}

TEST_F(TexManagerGl, DdsPixelsArriveInTheTextureWithTheirAlpha)
{
    const Bytes file = QuadrantDds(8, 1);
    TextureRecord* record = manager_.Load("fg", file.data(), file.size(), SELECT_ALPHA_WIDEST, POOL_MANAGED, 0);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->texture, nullptr);
    const gfxgl::Image image = ReadBack(record->surface);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 8);
    // Tolerance 0 holds because the DDS pixels are uncompressed and the chosen format keeps 8 bits
    // per channel. The four points lie one in each quadrant, so swapped channels or a flipped
    // picture would show.
    EXPECT_TRUE(ColorNear(image, 1, 1, {255, 0, 0, 255}, 0, true));
    EXPECT_TRUE(ColorNear(image, 6, 1, {0, 255, 0, 192}, 0, true));
    EXPECT_TRUE(ColorNear(image, 1, 6, {0, 0, 255, 128}, 0, true));
    EXPECT_TRUE(ColorNear(image, 6, 6, {255, 255, 255, 64}, 0, true));
}

TEST_F(TexManagerGl, JpegInASixteenBitFormatKeepsItsColoursToTheFormatsPrecision)
{
    if (manager_.FindFormat(PF_R5G6B5) < 0) {
        GTEST_SKIP() << "the device offers no R5G6B5";
    }
    Bytes rgba = fixtures::Solid(16, 16, 255, 255, 255);
    // The first half of the buffer is rows 0 to 7: 16 * 16 * 4 / 2 = 512 bytes. Clearing green
    // there turns white into magenta.
    for (std::size_t i = 0; i < rgba.size() / 2; i += 4) {
        rgba[i + 1] = 0;   // top half magenta
    }
    const Bytes jpeg = fixtures::MakeJpeg(16, 16, rgba);
    TextureRecord* record = manager_.Load("bg", jpeg.data(), jpeg.size(), PF_R5G6B5, POOL_MANAGED, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->format, PF_R5G6B5);
    const gfxgl::Image image = ReadBack(record->surface);
    // Rows 3 and 12 stay away from the colour edge at row 8, where JPEG smears. The tolerance of
    // 12 also covers five-bit channels, whose steps are about 8 apart.
    EXPECT_TRUE(ColorNear(image, 8, 3, {255, 0, 255, 255}, 12));
    EXPECT_TRUE(ColorNear(image, 8, 12, {255, 255, 255, 255}, 12));
}

TEST_F(TexManagerGl, MipLevelsComeFromTheFileAndThenFromHalving)
{
    const Bytes file = QuadrantDds(64, 2);
    TextureRecord* record =
        manager_.Load("water_a", file.data(), file.size(), SELECT_ALPHA_WIDEST, POOL_MANAGED, TEXFLAG_MIPMAP);
    ASSERT_NE(record, nullptr);
    // 64 halves to 4 in five levels: 64, 32 (cyan, from the file), then
    // 16, 8, 4 built from the cyan level.
    IDirectDrawSurface4* level = record->surface;
    // The loop releases each level it visits, so the first one needs a reference of its own;
    // without it the record's reference would be used up.
    level->AddRef();
    int count = 0;
    while (level != nullptr) {
        const gfxgl::Image image = ReadBack(level);
        EXPECT_EQ(image.width, 64 >> count);
        if (count == 0) {
            EXPECT_TRUE(ColorNear(image, 2, 2, {255, 0, 0, 255}, 0, true));
        } else {
            // This corner is white in the full-size level, so cyan proves that the smaller levels
            // come from the file's 32-pixel level and not from shrinking level 0.
            EXPECT_TRUE(ColorNear(image, image.width - 1, image.height - 1, {0, 255, 255, 255}, 0, true))
                << "level " << count;
        }
        ++count;
        DDSCAPS2 caps{DDSCAPS_MIPMAP, 0, 0, 0};
        IDirectDrawSurface4* next = nullptr;
        // Gives a reference to the next level and has to run before the current one is released;
        // failure marks the end of the chain.
        const HRESULT hr = level->GetAttachedSurface(&caps, &next);
        level->Release();
        level = SUCCEEDED(hr) ? next : nullptr;
    }
    EXPECT_EQ(count, 5);
}

TEST_F(TexManagerGl, RenderTargetWithItsDepthBufferTakesDrawing)
{
    TextureRecord* record =
        manager_.CreateTexture("moon_alpha", 32, 32, PF_A8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET);
    ASSERT_NE(record, nullptr);
    GFX_OK(manager_.AttachDepthBuffer("moon_alpha", zbuffer_));
    ASSERT_NE(record->depth, nullptr);
    GFX_OK(device_->SetRenderTarget(record->surface, 0));
    D3DVIEWPORT2 vp{};
    vp.dwSize = sizeof vp;
    vp.dwWidth = 32;
    vp.dwHeight = 32;
    SetWholeClipVolume(vp);
    GFX_OK(viewport_->SetViewport2(&vp));
    D3DRECT rect{0, 0, 32, 32};
    GFX_OK(viewport_->Clear2(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, gfxtest::Argb(255, 0, 0, 0), 1.0f, 0));
    GFX_OK(device_->BeginScene());
    // Fills the left half only, so x = 4 must show orange and x = 28 the cleared black.
    GFX_OK(DrawRect(0, 0, 16, 32, gfxtest::Argb(255, 255, 128, 0)));
    GFX_OK(device_->EndScene());
    const gfxgl::Image image = ReadBack(record->surface);
    EXPECT_TRUE(ColorNear(image, 4, 16, {255, 128, 0, 255}, 2));
    EXPECT_TRUE(ColorNear(image, 28, 16, {0, 0, 0, 255}, 2));
    // Puts the back buffer and its viewport back before TearDown releases the texture that was the
    // target.
    GFX_OK(device_->SetRenderTarget(back_, 0));
    SetViewport(width_, height_);
}

TEST_F(TexManagerGl, ALoadedTextureIsDrawnUpright)
{
    const Bytes file = QuadrantDds(8, 1);
    ASSERT_NE(manager_.Load("picture", file.data(), file.size(), SELECT_ALPHA_WIDEST, POOL_MANAGED, 0), nullptr);
    Clear(gfxtest::Argb(255, 0, 0, 0));
    GFX_OK(device_->BeginScene());
    GFX_OK(device_->SetTexture(0, manager_.FindTexture("picture")));
    GFX_OK(DrawFull(gfxtest::Argb(255, 255, 255, 255)));
    // Unbinding makes the device drop its reference to the texture before the manager releases it.
    GFX_OK(device_->SetTexture(0, nullptr));
    GFX_OK(device_->EndScene());
    const gfxgl::Image image = ReadBack();
    const int w = static_cast<int>(width_);
    const int h = static_cast<int>(height_);
    // Quarter points are the quadrant centres. Full colours are expected although the green, blue
    // and white quadrants have alpha below 255: blended over black, white with alpha 64 would come
    // out near 64.
    EXPECT_TRUE(ColorNear(image, w / 4, h / 4, {255, 0, 0, 255}, 8)) << "top left";
    EXPECT_TRUE(ColorNear(image, 3 * w / 4, h / 4, {0, 255, 0, 255}, 8)) << "top right";
    EXPECT_TRUE(ColorNear(image, w / 4, 3 * h / 4, {0, 0, 255, 255}, 8)) << "bottom left";
    EXPECT_TRUE(ColorNear(image, 3 * w / 4, 3 * h / 4, {255, 255, 255, 255}, 8)) << "bottom right";
}

} // namespace
