// Surfaces, the flip chain and the device's bookkeeping on a headless GL
// device: Lock and pitch, mip chains, lost surfaces, Flip, Blt onto the
// primary, enumerations, QueryInterface and the program cache.
#include "gl_fixture.h"

#include "gfx/gl/present_rect.h"
#include "platform/png_file.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace gfxtest {
namespace {

// Adds nothing to GlDevice and only gives these tests a suite name. The device, the flip chain and
// the helpers that draw, set states and read back come from the fixture, and surfaces that a test
// makes beyond the flip chain can be kept in extra_.
class SurfaceTest : public GlDevice {};

TEST_F(SurfaceTest, LockGivesMemoryAndPitchInTheSurfacesOwnFormat)
{
    struct Case {
        const char* name;
        DDPIXELFORMAT format;
        DWORD pixel;     // written at every pixel
        Rgba expected;   // as read back
    };
    // Narrow channels are widened to the full 8 bits. In the first row 0x8F42 splits into alpha 8,
    // red 15, green 4 and blue 2, and each times 17 gives 136, 255, 68 and 34. In the second,
    // 0xF808 has red 31 of 31, which is 255, and blue 8 of 31, which is 66. Formats without an
    // alpha mask read back as opaque.
    const Case cases[] = {
        {"A4R4G4B4", Format(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 0x8F42, {255, 68, 34, 136}},
        {"R5G6B5", Format(16, 0xF800, 0x07E0, 0x001F, 0), 0xF808, {255, 0, 66, 255}},
        {"B5G6R5", Format(16, 0x001F, 0x07E0, 0xF800, 0), 0xF808, {66, 0, 255, 255}},
        {"X1R5G5B5", Format(16, 0x7C00, 0x03E0, 0x001F, 0), 0x03E0, {0, 255, 0, 255}},
        {"A1R5G5B5", Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 0x801F, {0, 0, 255, 255}},
        {"R8G8B8", Format(24, 0xFF0000, 0xFF00, 0xFF, 0), 0x123456, {0x12, 0x34, 0x56, 255}},
        {"B8G8R8", Format(24, 0xFF, 0xFF00, 0xFF0000, 0), 0x123456, {0x56, 0x34, 0x12, 255}},
        {"X8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0), 0x00123456, {0x12, 0x34, 0x56, 255}},
        {"X8B8G8R8", Format(32, 0xFF, 0xFF00, 0xFF0000, 0), 0x00123456, {0x56, 0x34, 0x12, 255}},
        {"A8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x7F123456, {0x12, 0x34, 0x56, 0x7F}},
        {"A8B8G8R8", Format(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 0x7F123456, {0x56, 0x34, 0x12, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An odd width makes the pitch differ from width x bytes for 24 bits.
        IDirectDrawSurface4* s = CreateSurface(5, 3, c.format, DDSCAPS_TEXTURE);
        ASSERT_NE(s, nullptr);
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        GFX_OK(s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr));
        const DWORD bytes = c.format.dwRGBBitCount / 8;
        // Only a lower bound, since a surface may pad its rows. At 24 bits a row needs at least 15
        // bytes.
        EXPECT_GE(static_cast<DWORD>(desc.lPitch), 5 * bytes);
        EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, c.format.dwRGBBitCount);
        for (DWORD y = 0; y < 3; ++y) {
            // The step is taken on a byte pointer because lPitch counts bytes, not pixels.
            auto* row = static_cast<std::uint8_t*>(desc.lpSurface) + y * desc.lPitch;
            // Copies the low bytes of the value, lowest first on a little-endian machine: 0x123456
            // at 24 bits is stored as 56 34 12. Writing a whole DWORD would run into the next
            // pixel and past the end of the row.
            for (DWORD x = 0; x < 5; ++x) std::memcpy(row + x * bytes, &c.pixel, bytes);
        }
        GFX_OK(s->Unlock(nullptr));
        const gfxgl::Image image = ReadBack(s);
        // The last pixel of the last row is the one that goes wrong first if the pitch or the
        // pixel size is misread.
        EXPECT_TRUE(ColorNear(image, 4, 2, c.expected, 0, true));

        // Drawn with it, the texture shows the same colour.
        UseAlphaTarget();
        // Select-argument-1 takes colour and alpha from the texture alone, so the vertex colour
        // has no part in the result.
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        GFX_OK(device_->SetTexture(0, TextureOf(s)));
        GFX_OK(DrawFull(Argb(255, 255, 255, 255)));
        // Sampling goes through floating point, so one step of rounding is allowed here, while the
        // direct read above must be exact.
        EXPECT_TRUE(ColorNear(ReadBack(), 30, 20, c.expected, 1, true));
    }
}

TEST_F(SurfaceTest, LockOfADrawnTargetReadsWhatWasDrawn)
{
    Clear(Argb(255, 0, 0, 0));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // No texture is wanted here: the first argument becomes the vertex colour, which the selected
    // operation passes through.
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    GFX_OK(DrawRect(0, 0, 8, 8, Argb(255, 255, 128, 0)));
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_SIZE;
    // Covers x from 4 to 12 and y from 6 to 10, so it straddles the right and bottom edges of the
    // square that ends at 8.
    RECT part{4, 6, 12, 10};
    GFX_OK(back_->Lock(&part, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr));
    // The pointer is the rectangle's first pixel.
    const auto* row = static_cast<const DWORD*>(desc.lpSurface);
    // Pixel (4, 6) of the target. The mask drops the top byte, which holds no colour, and leaves
    // 255, 128, 0 as 0xFF8000.
    EXPECT_EQ(row[0] & 0xFFFFFF, 0xFF8000u) << "inside the drawn square";
    // Four pixels on is x = 8, the first column outside the square.
    EXPECT_EQ(row[4] & 0xFFFFFF, 0x000000u) << "right of it";
    // Two rows down is y = 8, the first row below the square. The pitch is still that of the whole
    // surface, not of the locked rectangle.
    const auto* below = reinterpret_cast<const DWORD*>(static_cast<const std::uint8_t*>(desc.lpSurface) + 2 * desc.lPitch);
    EXPECT_EQ(below[0] & 0xFFFFFF, 0x000000u) << "below it";
    // One lock at a time; drawing into a locked target fails.
    DDSURFACEDESC2 again{};
    again.dwSize = DDSURFACEDESC2_SIZE;
    EXPECT_EQ(back_->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(DrawFull(Argb(255, 1, 2, 3)), DDERR_SURFACEBUSY);
    GFX_OK(back_->Unlock(nullptr));
    EXPECT_EQ(back_->Unlock(nullptr), DDERR_NOTLOCKED);
    // Tried only after the unlock, so the error is about the rectangle and not about a lock still
    // held.
    RECT outside{60, 40, 70, 50};
    EXPECT_EQ(back_->Lock(&outside, &again, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
}

TEST_F(SurfaceTest, MipChainHasItsLevelsAndTheMipFilterPicksThem)
{
    IDirectDrawSurface4* top = CreateSurface(256, 256, Argb8888(), DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 7);
    ASSERT_NE(top, nullptr);
    DWORD expected = 256;
    IDirectDrawSurface4* level = top;
    // Gives the top level a reference of its own, like the ones GetAttachedSurface hands out for
    // the others, so one loop at the end can release all seven alike.
    level->AddRef();
    std::vector<IDirectDrawSurface4*> levels;
    for (int i = 0; i < 7; ++i) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        GFX_OK(level->GetSurfaceDesc(&desc));
        EXPECT_EQ(desc.dwWidth, expected);
        // The count covers a level and those below it: 7 at the top, 1 at the last.
        EXPECT_EQ(desc.dwMipMapCount, static_cast<DWORD>(7 - i));
        levels.push_back(level);
        DDSCAPS2 caps{DDSCAPS_MIPMAP, 0, 0, 0};
        IDirectDrawSurface4* next = nullptr;
        const HRESULT hr = level->GetAttachedSurface(&caps, &next);
        if (i < 6) {
            GFX_OK(hr);
            level = next;
        } else {
            EXPECT_EQ(hr, DDERR_NOTFOUND) << "a 256 x 256 chain of 7 levels ends at 4 x 4";
        }
        // Follows the halving from 256 at level 0 to 4 at level 6.
        expected /= 2;
    }
    // Each level its own colour: a small quad picks a smaller level.
    const D3DCOLOR colors[7] = {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0), Argb(255, 0, 0, 255),
                                Argb(255, 255, 255, 0), Argb(255, 0, 255, 255), Argb(255, 255, 0, 255),
                                Argb(255, 255, 255, 255)};
    for (int i = 0; i < 7; ++i) Fill32(levels[i], [&](int, int) { return colors[i]; });
    GFX_OK(device_->SetTexture(0, TextureOf(top)));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Point sampling keeps each pixel to a single texel, so the colours can be compared without
    // tolerance.
    Stage(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    Stage(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    Clear(Argb(255, 0, 0, 0));
    Stage(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    GFX_OK(DrawRect(0, 0, 16, 16, Argb(255, 255, 255, 255))); // 256 texels over 16 pixels: level 4
    Stage(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    // The same reduction as the quad before, so only the mip filter can explain a different
    // colour. It is drawn beside the first to let one read back serve both.
    GFX_OK(DrawRect(32, 0, 48, 16, Argb(255, 255, 255, 255)));
    const gfxgl::Image image = ReadBack();
    EXPECT_TRUE(ColorNear(image, 8, 8, {0, 255, 255, 0}, 0)) << "level 4 with a point mip filter";
    EXPECT_TRUE(ColorNear(image, 40, 8, {255, 0, 0, 0}, 0)) << "level 0 without mip filtering";
    for (IDirectDrawSurface4* s : levels) s->Release();
}

TEST_F(SurfaceTest, LostSurfacesFailUntilRestoredAndComeBackWithoutContents)
{
    IDirect3DTexture2* texture = SolidTexture(Argb(255, 0, 255, 0));
    ASSERT_NE(texture, nullptr);
    // Bound once, before the loss. The draw after the restore relies on this binding still being
    // in place.
    GFX_OK(device_->SetTexture(0, texture));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    EXPECT_EQ(back_->IsLost(), DD_OK);
    GFX_OK(gfxgl::LoseSurfaces(dd_));
    for (IDirectDrawSurface4* s : {primary_, back_, zbuffer_, extra_.back()}) EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    // A lost surface fails every use tried here: drawing, flipping, locking and copying. The
    // object itself stays valid and can be restored.
    EXPECT_EQ(DrawFull(Argb(255, 255, 255, 255)), DDERR_SURFACELOST);
    EXPECT_EQ(primary_->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_SIZE;
    EXPECT_EQ(extra_.back()->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(back_->Blt(nullptr, extra_.back(), nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);

    GFX_OK(dd_->RestoreAllSurfaces());
    for (IDirectDrawSurface4* s : {primary_, back_, zbuffer_, extra_.back()}) EXPECT_EQ(s->IsLost(), DD_OK);
    // The texture's pixels are gone: it draws black.
    Clear(Argb(255, 255, 0, 0));
    // The target was cleared to red first, so black can only come from the emptied texture and not
    // from a draw that did nothing.
    GFX_OK(DrawFull(Argb(255, 255, 255, 255)));
    EXPECT_TRUE(ColorNear(ReadBack(), 20, 20, {0, 0, 0, 0}, 0));
    GFX_OK(primary_->Flip(nullptr, DDFLIP_WAIT));
}

TEST_F(SurfaceTest, FlipShowsTheBackBufferAndBltOntoThePrimaryShowsAtOnce)
{
    Clear(Argb(255, 0, 0, 255));
    GFX_OK(primary_->Flip(nullptr, DDFLIP_WAIT));
    EXPECT_TRUE(ColorNear(ReadBack(primary_), 10, 10, {0, 0, 255, 255}, 0)) << "the front shows the frame";
    Clear(Argb(255, 255, 255, 0));
    // A second frame in another colour shows that each flip brings forward what was drawn last,
    // not just that the first one worked.
    GFX_OK(primary_->Flip(nullptr, DDFLIP_WAIT));
    EXPECT_TRUE(ColorNear(ReadBack(primary_), 10, 10, {255, 255, 0, 255}, 0));
    // A flip is asked of the front surface; the back buffer refuses it.
    EXPECT_EQ(back_->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);

    IDirectDrawSurface4* splash = CreateSurface(4, 4, Argb8888(), DDSCAPS_OFFSCREENPLAIN);
    ASSERT_NE(splash, nullptr);
    Fill32(splash, [](int, int) { return Argb(255, 200, 10, 20); });
    // The 4 x 4 picture is stretched to 32 x 24 here, and no flip follows, so the copy must be
    // visible in the front surface straight away.
    RECT centre{16, 12, 48, 36};
    GFX_OK(primary_->Blt(&centre, splash, nullptr, DDBLT_WAIT, nullptr));
    const gfxgl::Image front = ReadBack(primary_);
    EXPECT_TRUE(ColorNear(front, 32, 24, {200, 10, 20, 255}, 0));
    EXPECT_TRUE(ColorNear(front, 8, 8, {255, 255, 0, 255}, 0)) << "outside the copy";

    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // A fill colour is a raw pixel in the format of the surface: 0x33, 0x66 and 0x99 are red,
    // green and blue. The top byte is 0, yet the pixel reads back opaque.
    fx.dwFillColor = 0x00336699;
    GFX_OK(back_->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
    EXPECT_TRUE(ColorNear(ReadBack(), 63, 47, {0x33, 0x66, 0x99, 255}, 0));
}

TEST_F(SurfaceTest, PacedFlipsWaitForTheRefresh)
{
    // At 1 Hz the second flip comes long before the next refresh. Flip
    // waits only where the swap does not: the first flip tells which.
    gfxgl::SetFlipPacing(true);
    GFX_OK(gfxgl::SetRefreshRate(dd_, 1));
    DWORD hertz = 0;
    GFX_OK(dd_->GetMonitorFrequency(&hertz));
    EXPECT_EQ(hertz, 1u);
    GFX_OK(primary_->Flip(nullptr, DDFLIP_WAIT));
    // Without DDFLIP_WAIT the call must return at once, so a refresh that is not yet due shows up
    // as a result code and not as a delay of a second.
    const HRESULT second = primary_->Flip(nullptr, 0);
    if (gfxgl::SwapWaitsForRefresh(dd_)) {
        EXPECT_EQ(second, DD_OK) << "the swap paces: Flip adds no wait of its own";
    } else {
        EXPECT_EQ(second, DDERR_WASSTILLDRAWING) << "without DDFLIP_WAIT";
    }
    // DDFLIP_NOVSYNC goes through even though the interval of one second has not passed.
    GFX_OK(primary_->Flip(nullptr, DDFLIP_NOVSYNC));
    // The switch takes no device, so it is turned off again here; left on, it could slow the tests
    // that follow. The last flip shows that it took effect.
    gfxgl::SetFlipPacing(false);
    GFX_OK(primary_->Flip(nullptr, 0));
}

TEST_F(SurfaceTest, AFrameRateLimitPacesFlipsWhateverTheSwapDoes)
{
    gfxgl::SetFlipPacing(true);
    GFX_OK(gfxgl::SetFrameRateLimit(dd_, 1));
    GFX_OK(primary_->Flip(nullptr, DDFLIP_WAIT));
    // Unlike the refresh, the limit holds whether or not the swap itself waits, so there is one
    // expected result and no branch.
    EXPECT_EQ(primary_->Flip(nullptr, 0), DDERR_WASSTILLDRAWING) << "one frame a second";
    GFX_OK(gfxgl::SetFrameRateLimit(dd_, 0));
    // The limit of 0 means none, and the refresh takes over. At 1000 Hz that wait is about a
    // millisecond, which keeps the test short.
    GFX_OK(gfxgl::SetRefreshRate(dd_, 1000));
    GFX_OK(primary_->Flip(nullptr, DDFLIP_WAIT));
    EXPECT_EQ(primary_->Flip(nullptr, DDFLIP_WAIT), DD_OK) << "without a limit the refresh paces";
    EXPECT_EQ(gfxgl::SetFrameRateLimit(nullptr, 30), DDERR_INVALIDPARAMS);
    gfxgl::SetFlipPacing(false);
}

TEST_F(SurfaceTest, TextureLoadCopiesEveryLevelOfTheSameShape)
{
    const DWORD caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    // Two levels, 8 x 8 and 4 x 4. Only the source chain is filled, each level in its own colour,
    // so a copy of the top level alone would be noticed.
    IDirectDrawSurface4* from = CreateSurface(8, 8, Argb8888(), caps, 2);
    IDirectDrawSurface4* to = CreateSurface(8, 8, Argb8888(), caps, 2);
    IDirectDrawSurface4* other = CreateSurface(4, 4, Argb8888(), DDSCAPS_TEXTURE);
    ASSERT_TRUE(from != nullptr && to != nullptr && other != nullptr);
    Fill32(from, [](int, int) { return Argb(255, 10, 20, 30); });
    DDSCAPS2 mip{DDSCAPS_MIPMAP, 0, 0, 0};
    IDirectDrawSurface4* fromLevel = nullptr;
    IDirectDrawSurface4* toLevel = nullptr;
    GFX_OK(from->GetAttachedSurface(&mip, &fromLevel));
    GFX_OK(to->GetAttachedSurface(&mip, &toLevel));
    Fill32(fromLevel, [](int, int) { return Argb(255, 40, 50, 60); });
    GFX_OK(TextureOf(to)->Load(TextureOf(from)));
    // The far corner of each level is read, to show that the copy reaches its end.
    EXPECT_TRUE(ColorNear(ReadBack(to), 7, 7, {10, 20, 30, 255}, 0));
    EXPECT_TRUE(ColorNear(ReadBack(toLevel), 3, 3, {40, 50, 60, 255}, 0));
    EXPECT_EQ(TextureOf(other)->Load(TextureOf(from)), DDERR_INVALIDPARAMS) << "a different size";
    fromLevel->Release();
    toLevel->Release();
}

TEST_F(SurfaceTest, DisplayModeSizesTheFlipChain)
{
    // The fixture's device is closed and opened again, because the size and depth of the chain
    // come from the display mode it starts with.
    Close();
    Open(320, 200, 16);
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_SIZE;
    GFX_OK(back_->GetSurfaceDesc(&desc));
    EXPECT_EQ(desc.dwWidth, 320u);
    EXPECT_EQ(desc.dwHeight, 200u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xF800u);
    DDSURFACEDESC2 mode{};
    mode.dwSize = DDSURFACEDESC2_SIZE;
    GFX_OK(dd_->GetDisplayMode(&mode));
    EXPECT_EQ(mode.dwWidth, 320u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
    // The refused call must leave the present mode and its surfaces as they were; only a mode that
    // really differs loses the chain.
    EXPECT_EQ(dd_->SetDisplayMode(640, 480, 8, 0, 0), DDERR_INVALIDMODE);
    EXPECT_EQ(back_->IsLost(), DD_OK) << "a refused mode changes nothing";
    GFX_OK(dd_->SetDisplayMode(320, 200, 16, 0, 0));
    EXPECT_EQ(back_->IsLost(), DD_OK) << "the same mode again loses nothing";
    GFX_OK(dd_->SetDisplayMode(640, 480, 32, 0, 0));
    EXPECT_EQ(back_->IsLost(), DDERR_SURFACELOST) << "a new mode loses the old chain";
    GFX_OK(dd_->RestoreAllSurfaces());
    // Gives up exclusive use. The next call repeats the mode already set and is refused all the
    // same, because changing modes needs exclusive level.
    GFX_OK(dd_->SetCooperativeLevel(&window_, DDSCL_NORMAL));
    EXPECT_EQ(dd_->SetDisplayMode(640, 480, 32, 0, 0), DDERR_NOEXCLUSIVEMODE);
    // DirectDraw accepts exclusive level only together with full screen, so the flag alone is an
    // invalid argument.
    EXPECT_EQ(dd_->SetCooperativeLevel(&window_, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
}

// Collects each format in the vector behind context. The value is copied, so nothing depends on
// the pointer after the callback returns.
HRESULT CollectFormat(LPDDPIXELFORMAT format, LPVOID context)
{
    static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*format);
    return D3DENUMRET_OK;
}

// Picks the first depth format with at least 16 bits and no stencil, then cancels. Context must
// point to a DDPIXELFORMAT; it is left untouched when nothing fits, which the caller sees as a
// dwSize of 0.
HRESULT TakeFirstPlainDepth(LPDDPIXELFORMAT format, LPVOID context)
{
    if ((format->dwFlags & DDPF_ZBUFFER) == 0 || format->dwZBufferBitDepth < 16) return D3DENUMRET_OK;
    if (format->dwFlags & DDPF_STENCILBUFFER) return D3DENUMRET_OK;
    std::memcpy(context, format, sizeof(DDPIXELFORMAT));
    return D3DENUMRET_CANCEL;
}

TEST_F(SurfaceTest, EnumerationsKeepTheirOrderAndStopWhenAsked)
{
    std::vector<DDPIXELFORMAT> textures;
    GFX_OK(device_->EnumTextureFormats(CollectFormat, &textures));
    std::vector<DDPIXELFORMAT> again;
    GFX_OK(device_->EnumTextureFormats(CollectFormat, &again));
    ASSERT_EQ(textures.size(), again.size());
    ASSERT_FALSE(textures.empty());
    for (std::size_t i = 0; i < textures.size(); ++i) {
        // Compares whole structures, so the enumeration must fill fields that a format does not
        // use the same way each time.
        EXPECT_EQ(std::memcmp(&textures[i], &again[i], sizeof(DDPIXELFORMAT)), 0) << "entry " << i;
        EXPECT_EQ(textures[i].dwSize, sizeof(DDPIXELFORMAT));
    }
    DDPIXELFORMAT chosen{};
    GFX_OK(d3d_->EnumZBufferFormats(IID_IDirect3DHALDevice, TakeFirstPlainDepth, &chosen));
    EXPECT_EQ(chosen.dwSize, sizeof(DDPIXELFORMAT));
    // The callback would take a deeper format as well, so 16 also says that the plain 16-bit
    // format comes before any deeper plain one.
    EXPECT_EQ(chosen.dwZBufferBitDepth, 16u);
    // The chosen format makes a depth buffer.
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 16;
    desc.dwHeight = 16;
    desc.ddsCaps.dwCaps = 0x24000;
    desc.ddpfPixelFormat = chosen;
    IDirectDrawSurface4* depth = nullptr;
    GFX_OK(dd_->CreateSurface(&desc, &depth, nullptr));
    depth->Release();
}

TEST_F(SurfaceTest, QueryInterfaceAnswersOnlyForInterfacesThatExist)
{
    // {00000000-1111-2222-3333-444455556666}: no such interface.
    const IID unknown = {0x00000000, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    // Starts as something other than null, so the null afterwards shows that the failed call
    // cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(device_->QueryInterface(unknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    IDirect3DDevice3* same = nullptr;
    GFX_OK(device_->QueryInterface(IID_IDirect3DDevice3, reinterpret_cast<void**>(&same)));
    // The device is its own IDirect3DDevice3, so the same pointer comes back. The query still adds
    // a reference, which is released next.
    EXPECT_EQ(same, device_);
    same->Release();
    IDirectDrawSurface4* plain = CreateSurface(4, 4, Argb8888(), DDSCAPS_OFFSCREENPLAIN);
    ASSERT_NE(plain, nullptr);
    // A surface made without DDSCAPS_TEXTURE does not offer the texture interface.
    EXPECT_EQ(plain->QueryInterface(IID_IDirect3DTexture2, &out), E_NOINTERFACE);
    EXPECT_EQ(dd_->QueryInterface(unknown, &out), E_NOINTERFACE);
}

TEST_F(SurfaceTest, RevisitedStateCombinationsCompileNothing)
{
    IDirect3DTexture2* texture = SolidTexture(Argb(128, 10, 20, 30));
    GFX_OK(device_->SetTexture(0, texture));
    // Two state combinations that need different programs: one without an alpha test, the other
    // with another colour operation and the test on.
    auto drawA = [&] {
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        Render(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        return DrawFull(Argb(255, 255, 255, 255));
    };
    auto drawB = [&] {
        Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Render(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
        Render(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
        return DrawFull(Argb(255, 255, 255, 255));
    };
    GFX_OK(drawA());
    GFX_OK(drawB());
    // Taken after each combination has been drawn once. From here on every program exists, so any
    // rise in the count is a needless compile.
    const std::uint64_t compiled = gfxgl::ProgramCompileCount(device_);
    EXPECT_EQ(gfxgl::ProgramCacheSize(device_), 2u);
    for (int i = 0; i < 10; ++i) {
        GFX_OK(drawA());
        // The alpha reference and factor are uniforms.
        Render(D3DRENDERSTATE_ALPHAREF, static_cast<DWORD>(i * 20));
        // The loop index goes into the top byte, the factor's alpha, so each round has new uniform
        // values while the key stays the same.
        Render(D3DRENDERSTATE_TEXTUREFACTOR, static_cast<DWORD>(i) << 24);
        GFX_OK(drawB());
    }
    EXPECT_EQ(gfxgl::ProgramCompileCount(device_), compiled);
}

TEST_F(SurfaceTest, RepeatedDrawsMakeNoGlStateCalls)
{
    GFX_OK(device_->SetTexture(0, SolidTexture(Argb(255, 1, 2, 3))));
    Render(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    Render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    Render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Stage(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    // The first draw brings GL up to date with the states; only after it is the count a fair
    // starting point.
    GFX_OK(DrawFull(Argb(255, 255, 255, 255)));
    const std::uint64_t after = gfxgl::StateCallCount(dd_);
    // The same states again, set anew: nothing reaches GL but the draws.
    Render(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    Render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    Stage(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    GFX_OK(DrawFull(Argb(255, 255, 255, 255)));
    GFX_OK(DrawFull(Argb(255, 255, 255, 255)));
    // Two more draws were made and the count stands still, so it measures state changes and not
    // draw calls.
    EXPECT_EQ(gfxgl::StateCallCount(dd_), after);
    // A changed blend factor is one call.
    Render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    GFX_OK(DrawFull(Argb(255, 255, 255, 255)));
    EXPECT_EQ(gfxgl::StateCallCount(dd_), after + 1);
}

TEST_F(SurfaceTest, ReadBackGoesToAPngFileThatReadsTheSame)
{
    Clear(Argb(255, 0, 0, 0));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    GFX_OK(DrawRect(0, 0, 32, 24, Argb(255, 250, 100, 5)));
    // An array and not a pointer to a literal, because mkstemps writes the chosen name over the
    // six X. The 4 passed to it is the length of the suffix.
    char path[] = "/tmp/velmora-gfx-XXXXXX.png";
    const int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed, and the empty file is overwritten by the save.
    close(fd);
    GFX_OK(gfxgl::SaveSurfacePng(back_, path));
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(ReadPngRgba(path, &w, &h, &rgba, &error)) << error;
    std::remove(path);
    const gfxgl::Image image = ReadBack();
    ASSERT_EQ(w, image.width);
    ASSERT_EQ(h, image.height);
    // Compares every byte of both images, so a swapped channel, a flipped row or a lost alpha
    // would fail.
    EXPECT_EQ(rgba, image.rgba);
    // A path that cannot be written is reported as a result, and a depth buffer, which has no
    // colours to save, is refused by its type.
    EXPECT_EQ(gfxgl::SaveSurfacePng(back_, "/nonexistent-dir/x.png"), DDERR_GENERIC);
    EXPECT_EQ(gfxgl::SaveSurfacePng(zbuffer_, path), DDERR_INVALIDSURFACETYPE);
}

// Pure arithmetic on sizes, so it runs without the device fixture.
TEST(PresentRectTest, TheFlipChainFitsTheWindowWithItsAspectKept)
{
    struct Case {
        int sw, sh, ww, wh;
        gfxgl::PresentRect expected;
    };
    // In the first row the height limits: 1080 x 800 / 600 is 1440 wide, and half of the 480 left
    // over puts x at 240. In the second the width limits: 1024 x 1080 / 1920 is 576 high, with 96
    // above and below. A window without width gives an empty rectangle.
    const Case cases[] = {
        {800, 600, 1920, 1080, {240, 0, 1440, 1080}},
        {1920, 1080, 1024, 768, {0, 96, 1024, 576}},
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},
        {640, 480, 0, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const gfxgl::PresentRect r = gfxgl::FitWithAspect(c.sw, c.sh, c.ww, c.wh);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

} // namespace
} // namespace gfxtest

namespace gfxtest {
namespace {

// The window goes before the DirectDraw object at the end of a run; what
// is left must neither touch the dead window nor stop working.
TEST_F(SurfaceTest, ADestroyedWindowLeavesTheObjectsUsable)
{
    GFX_OK(dd_->SetCooperativeLevel(&window_, DDSCL_NORMAL));
    SDL_DestroyWindow(sdl_);
    // Both pointers are cleared, the fixture's and the one inside the window handed to DirectDraw,
    // so that no later code is given the destroyed window.
    sdl_ = nullptr;
    window_.sdl = nullptr;
    Clear(Argb(255, 9, 8, 7));
    EXPECT_TRUE(ColorNear(ReadBack(), 1, 1, {9, 8, 7, 255}, 0));
    IDirectDrawSurface4* s = CreateSurface(4, 4, Argb8888(), DDSCAPS_TEXTURE);
    EXPECT_NE(s, nullptr);
}

} // namespace
} // namespace gfxtest

namespace gfxtest {
namespace {

TEST_F(SurfaceTest, BltWithinOneSurfaceCopiesTheOldPixels)
{
    Clear(Argb(255, 0, 0, 0));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    GFX_OK(DrawRect(0, 0, 16, 48, Argb(255, 255, 0, 0)));
    GFX_OK(DrawRect(16, 0, 32, 48, Argb(255, 0, 255, 0)));
    // Overlapping: (0..32) onto (16..48) reads what was there before.
    RECT from{0, 0, 32, 48};
    // Shifts the source 16 pixels to the right, so x from 16 to 32 is both read and written.
    RECT to{16, 0, 48, 48};
    GFX_OK(back_->Blt(&to, back_, &from, DDBLT_WAIT, nullptr));
    const gfxgl::Image image = ReadBack();
    EXPECT_TRUE(ColorNear(image, 8, 20, {255, 0, 0, 255}, 0));
    EXPECT_TRUE(ColorNear(image, 24, 20, {255, 0, 0, 255}, 0));
    // This pixel comes from x = 24, which was green but is red after the copy. An in-place copy
    // from left to right would have read the new red.
    EXPECT_TRUE(ColorNear(image, 40, 20, {0, 255, 0, 255}, 0));
    EXPECT_TRUE(ColorNear(image, 56, 20, {0, 0, 0, 255}, 0));
}

TEST_F(SurfaceTest, ThreeSurfaceChainShowsFramesInOrder)
{
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    // Two back buffers and the front make the chain of three. It is separate from the fixture's
    // own.
    desc.dwBackBufferCount = 2;
    desc.ddsCaps.dwCaps = 0x6218;
    IDirectDrawSurface4* primary = nullptr;
    GFX_OK(dd_->CreateSurface(&desc, &primary, nullptr));
    extra_.push_back(primary);
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    IDirectDrawSurface4* back = nullptr;
    // Fetched once and used for every frame: a flip exchanges the memory behind the surfaces, so
    // this same object stays the next one to draw on.
    GFX_OK(primary->GetAttachedSurface(&caps, &back));
    extra_.push_back(back);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // Four colours for three surfaces, so the chain wraps around and a buffer is used again.
    const DWORD colors[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    for (DWORD c : colors) {
        fx.dwFillColor = c;
        GFX_OK(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
        GFX_OK(primary->Flip(nullptr, DDFLIP_WAIT));
        EXPECT_TRUE(ColorNear(ReadBack(primary), 5, 5,
                              {static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF), 255},
                              0));
    }
}

} // namespace
} // namespace gfxtest
