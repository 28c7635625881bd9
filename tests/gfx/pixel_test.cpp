// Pixel tests on a headless GL device: each proves one drawing rule the
// scene relies on, with tolerant comparisons.
#include "gl_fixture.h"

#include <cmath>
#include <cstring>

namespace gfxtest {
namespace {

class PixelTest : public GlDevice {};

// The right and bottom edges of a `D3DRECT` are not part of it: {8, 4, 16, 12} covers x 8 to 15
// and y 4 to 11. Both extreme corners are checked, then the nearest pixel beyond the right, bottom
// and left edges, which must keep the first clear's colour.
TEST_F(PixelTest, ClearFillsTheRectangleOnlyWithTheColourGiven)
{
    UseAlphaTarget();
    Clear(Argb(255, 10, 20, 30));
    D3DRECT part{8, 4, 16, 12};
    GFX_OK(viewport_->Clear2(1, &part, D3DCLEAR_TARGET, Argb(128, 200, 100, 50), 1.0f, 0));
    const gfxgl::Image image = ReadBack();
    EXPECT_TRUE(ColorNear(image, 8, 4, {200, 100, 50, 128}, 0, true));
    EXPECT_TRUE(ColorNear(image, 15, 11, {200, 100, 50, 128}, 0, true));
    EXPECT_TRUE(ColorNear(image, 16, 11, {10, 20, 30, 255}, 0));
    EXPECT_TRUE(ColorNear(image, 15, 12, {10, 20, 30, 255}, 0));
    EXPECT_TRUE(ColorNear(image, 7, 4, {10, 20, 30, 255}, 0));
}

// Pre-transformed rectangles cover exactly the pixels whose centres (at
// integer coordinates, as Direct3D samples) lie inside, left and top edges
// included.
TEST_F(PixelTest, PretransformedQuadsCoverExactlyTheirPixels)
{
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        int left, top, right, bottom; // covered pixels, inclusive
    };
    // A pixel is covered when x0 <= x < x1, and likewise down. From 10 to 20 that gives 10 to 19;
    // from 10.4 to 20.4 the first whole number inside is 11 and the last 20; from 9.6 to 19.6 they
    // are 10 and 19.
    const Case cases[] = {
        {"integer edges", 10.0f, 10.0f, 20.0f, 20.0f, 10, 10, 19, 19},
        {"whole target", 0.0f, 0.0f, 64.0f, 48.0f, 0, 0, 63, 47},
        {"one pixel", 5.0f, 7.0f, 6.0f, 8.0f, 5, 7, 5, 7},
        {"edges past centres", 10.4f, 10.6f, 20.4f, 20.6f, 11, 11, 20, 20},
        {"edges before centres", 9.6f, 9.6f, 19.6f, 19.6f, 10, 10, 19, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(Argb(255, 0, 0, 0));
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        GFX_OK(DrawRect(c.x0, c.y0, c.x1, c.y1, Argb(255, 255, 255, 255)));
        const gfxgl::Image image = ReadBack();
        // Looks one pixel beyond the rectangle on each side, so a quad that is too large fails as
        // surely as one that is too small.
        for (int y = c.top - 1; y <= c.bottom + 1; ++y) {
            for (int x = c.left - 1; x <= c.right + 1; ++x) {
                // For the whole target that border lies outside the image, at -1, 64 and 48, and
                // is passed over.
                if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                const int v = inside ? 255 : 0;
                EXPECT_TRUE(ColorNear(image, x, y, {v, v, v, 255}, 0));
            }
        }
    }
}

// One setting of stage 0. Colour and alpha have their own operation and arguments, as a stage
// works them out separately; the three colours are the inputs those arguments can name.
struct StageCase {
    const char* name;
    DWORD colorOp, colorArg1, colorArg2;
    DWORD alphaOp, alphaArg1, alphaArg2;
    D3DCOLOR diffuse, texel, factor;
    Rgba expected;
};

class StageOperationTest : public GlDevice, public testing::WithParamInterface<StageCase> {};

TEST_P(StageOperationTest, Stage0ComputesTheOperationOfItsArguments)
{
    const StageCase& c = GetParam();
    // Drawn over white with blending off, the target keeps the stage's result.
    UseAlphaTarget();
    Clear(Argb(255, 255, 255, 255));
    GFX_OK(device_->SetTexture(0, SolidTexture(c.texel)));
    // The factor is one colour for the whole draw, read wherever an argument is `D3DTA_TFACTOR`
    // and, for its alpha, by `D3DTOP_BLENDFACTORALPHA`.
    Render(D3DRENDERSTATE_TEXTUREFACTOR, c.factor);
    Stage(0, D3DTSS_COLOROP, c.colorOp);
    Stage(0, D3DTSS_COLORARG1, c.colorArg1);
    Stage(0, D3DTSS_COLORARG2, c.colorArg2);
    Stage(0, D3DTSS_ALPHAOP, c.alphaOp);
    Stage(0, D3DTSS_ALPHAARG1, c.alphaArg1);
    Stage(0, D3DTSS_ALPHAARG2, c.alphaArg2);
    GFX_OK(DrawFull(c.diffuse));
    // The drawn colour is the same all over, so one pixel stands for the target. The tolerance of
    // 2 leaves room for rounding in the products and blends.
    EXPECT_TRUE(ColorNear(ReadBack(), 20, 20, c.expected, 2, true));
}

// The three inputs differ from one another in every channel, so picking the wrong argument shows
// in red, green, blue and alpha alike.
constexpr D3DCOLOR kDiffuse = D3DRGBA_BYTES(200, 100, 50, 64);
constexpr D3DCOLOR kTexel = D3DRGBA_BYTES(40, 80, 160, 192);
constexpr D3DCOLOR kFactor = D3DRGBA_BYTES(10, 20, 30, 128);

// Channels count as fractions of 255. Modulate in red is 40 * 200 / 255, about 31. Add in alpha is
// 192 + 64 = 256, held at 255. The blends weigh the first argument by an alpha and the second by
// the rest: with the texture's alpha, red is 40 * 192/255 + 200 * 63/255, about 80; with the
// diffuse alpha it is 40 * 64/255 + 200 * 191/255, about 160. The complement of red 40 is 215.
INSTANTIATE_TEST_SUITE_P(
    Operations, StageOperationTest,
    testing::Values(
        StageCase{"SelectTexture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                  D3DTA_DIFFUSE, kDiffuse, kTexel, kFactor, {40, 80, 160, 192}},
        StageCase{"SelectDiffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
                  D3DTA_DIFFUSE, kDiffuse, kTexel, kFactor, {200, 100, 50, 64}},
        StageCase{"CurrentIsDiffuseOnStage0", D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1,
                  D3DTA_CURRENT, D3DTA_TEXTURE, kDiffuse, kTexel, kFactor, {200, 100, 50, 64}},
        StageCase{"SelectFactor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TFACTOR,
                  D3DTA_TEXTURE, kDiffuse, kTexel, kFactor, {10, 20, 30, 128}},
        StageCase{"Modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
                  D3DTA_DIFFUSE, kDiffuse, kTexel, kFactor, {31, 31, 31, 48}},
        StageCase{"AddSaturates", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                  kDiffuse, kTexel, kFactor, {240, 180, 210, 255}},
        StageCase{"BlendFactorAlpha", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                  D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, kDiffuse, kTexel, kFactor,
                  {120, 90, 105, 128}},
        StageCase{"BlendTextureAlpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                  D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, kDiffuse, kTexel, kFactor,
                  {80, 85, 133, 160}},
        StageCase{"BlendDiffuseAlpha", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                  D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, kDiffuse, kTexel, kFactor,
                  {160, 95, 78, 96}},
        StageCase{"DisabledStage0PassesDiffuse", D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE,
                  D3DTA_TEXTURE, D3DTA_DIFFUSE, kDiffuse, kTexel, kFactor, {200, 100, 50, 64}},
        StageCase{"ComplementAndAlphaReplicate", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE,
                  D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, D3DTA_TEXTURE, kDiffuse, kTexel, kFactor,
                  {215, 175, 95, 64}}),
    [](const testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

TEST_F(PixelTest, SecondStageWorksOnTheFirstStagesResultAndItsOwnTexture)
{
    struct Case {
        const char* name;
        DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        Rgba expected;
    };
    // Stage 0 gives the first texture; stage 1 combines with the second.
    const D3DCOLOR first = D3DRGBA_BYTES(100, 50, 200, 255);
    const D3DCOLOR second = D3DRGBA_BYTES(60, 120, 30, 100);
    // Modulate in red is 60 * 100 / 255, about 24. The blend by the factor's alpha takes 128/255
    // of the current alpha 255 and 127/255 of the texture's 100, about 178. With alpha disabled in
    // stage 1, the 255 from stage 0 comes through although the second texture has 100.
    const Case cases[] = {
        {"current colour, own alpha", D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_CURRENT, {100, 50, 200, 100}},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT,
         {160, 170, 230, 255}},
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT,
         {24, 24, 24, 100}},
        {"factor alpha between current and texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT,
         D3DTOP_BLENDFACTORALPHA, D3DTA_CURRENT, D3DTA_TEXTURE, {60, 120, 30, 178}},
        {"disabled alpha keeps current", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE,
         D3DTA_TEXTURE, D3DTA_CURRENT, {60, 120, 30, 255}},
    };
    UseAlphaTarget();
    GFX_OK(device_->SetTexture(0, SolidTexture(first)));
    GFX_OK(device_->SetTexture(1, SolidTexture(second)));
    // Only the alpha of the factor is used by these cases, as the weight of the blend.
    Render(D3DRENDERSTATE_TEXTUREFACTOR, Argb(0x80, 0, 0, 0));
    // Stage 0 is set once and passes the first texture on unchanged; only stage 1 varies in the
    // loop, so any difference between cases comes from the second stage.
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Stage 1 takes its coordinates from the first set, the same one as stage 0.
    Stage(1, D3DTSS_TEXCOORDINDEX, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(Argb(255, 255, 255, 255));
        Stage(1, D3DTSS_COLOROP, c.colorOp);
        Stage(1, D3DTSS_COLORARG1, c.colorArg1);
        Stage(1, D3DTSS_COLORARG2, c.colorArg2);
        Stage(1, D3DTSS_ALPHAOP, c.alphaOp);
        Stage(1, D3DTSS_ALPHAARG1, c.alphaArg1);
        Stage(1, D3DTSS_ALPHAARG2, c.alphaArg2);
        GFX_OK(DrawFull(Argb(255, 255, 255, 255)));
        EXPECT_TRUE(ColorNear(ReadBack(), 30, 20, c.expected, 2, true));
    }
}

TEST_F(PixelTest, AlphaTestComparesWithTheReferenceExactly)
{
    struct Case {
        const char* name;
        DWORD func, reference;
        bool drawn;
    };
    // The texel's alpha is exactly 128.
    const Case cases[] = {
        {"greater at the reference", D3DCMP_GREATER, 128, false},
        {"greater below the reference", D3DCMP_GREATER, 127, true},
        {"greater-or-equal at the reference", D3DCMP_GREATEREQUAL, 128, true},
        {"greater-or-equal above", D3DCMP_GREATEREQUAL, 129, false},
        {"less-or-equal at the reference", D3DCMP_LESSEQUAL, 128, true},
        {"less-or-equal below", D3DCMP_LESSEQUAL, 127, false},
        {"less at the reference", D3DCMP_LESS, 128, false},
        {"equal", D3DCMP_EQUAL, 128, true},
        {"never", D3DCMP_NEVER, 0, false},
    };
    // The texel is green with alpha 128 while the vertices drawn below carry alpha 255. Were the
    // test made on the vertices' alpha, less-or-equal at 128 would draw nothing; it must see the
    // texture's.
    GFX_OK(device_->SetTexture(0, SolidTexture(Argb(128, 0, 255, 0))));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Render(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(Argb(255, 255, 0, 0));
        Render(D3DRENDERSTATE_ALPHAFUNC, c.func);
        Render(D3DRENDERSTATE_ALPHAREF, c.reference);
        GFX_OK(DrawFull(Argb(255, 255, 255, 255)));
        // Green means the fragment passed; red is the clear showing through where it was rejected.
        // The references 127, 128 and 129 leave no room for a comparison that is off by one level.
        EXPECT_TRUE(ColorNear(ReadBack(), 10, 10, c.drawn ? Rgba{0, 255, 0, 0} : Rgba{255, 0, 0, 0}, 0));
    }
}

TEST_F(PixelTest, BlendingAddsOrMixesByTheSourceAlpha)
{
    struct Case {
        const char* name;
        DWORD src, dst;
        Rgba expected;
    };
    // The source is (100, 50, 25) with alpha 128, the target (50, 100, 150). Adding gives (150,
    // 150, 175). By source alpha, blue is 25 * 128/255 + 150 * 127/255, about 87.
    // `D3DBLEND_BOTHSRCALPHA` sets both factors by itself, so the destination factor
    // `D3DBLEND_ZERO` given with it must have no effect: used as it stands, it would leave red at
    // 50 instead of 75.
    const Case cases[] = {
        {"additive", D3DBLEND_ONE, D3DBLEND_ONE, {150, 150, 175, 0}},
        {"source alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, {75, 75, 87, 0}},
        {"zero one keeps the target", D3DBLEND_ZERO, D3DBLEND_ONE, {50, 100, 150, 0}},
        {"both source alpha", D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, {75, 75, 87, 0}},
    };
    // The vertex colour, alpha included, goes to the blender untouched, so the figures depend on
    // the blend factors alone.
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Render(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(Argb(255, 50, 100, 150));
        Render(D3DRENDERSTATE_SRCBLEND, c.src);
        Render(D3DRENDERSTATE_DESTBLEND, c.dst);
        GFX_OK(DrawFull(Argb(128, 100, 50, 25)));
        EXPECT_TRUE(ColorNear(ReadBack(), 10, 10, c.expected, 2));
    }
}

// Three parts: two passes at one depth, then two depths very close together on a 24-bit buffer,
// then passes with depth writing off. In each the last colour left at the middle pixel tells which
// passes were let through.
TEST_F(PixelTest, DepthLessRejectsASecondPassAtTheSameDepth)
{
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Render(D3DRENDERSTATE_ZENABLE, TRUE);
    Render(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    for (DWORD func : {D3DCMP_LESS, D3DCMP_LESSEQUAL}) {
        SCOPED_TRACE(func == D3DCMP_LESS ? "less" : "less-or-equal");
        Clear(Argb(255, 0, 0, 0));
        Render(D3DRENDERSTATE_ZFUNC, func);
        // Red writes 0.5 into the depth buffer; green then arrives at exactly 0.5. "Less" turns it
        // away and red stays, "less-or-equal" lets it through. This needs both draws to come out
        // at the very same depth value.
        GFX_OK(DrawFull(Argb(255, 255, 0, 0), 0.5f));
        GFX_OK(DrawFull(Argb(255, 0, 255, 0), 0.5f));
        const Rgba expected = func == D3DCMP_LESS ? Rgba{255, 0, 0, 0} : Rgba{0, 255, 0, 0};
        EXPECT_TRUE(ColorNear(ReadBack(), 32, 24, expected, 0));
    }
    // The same on a render-target texture with 24 bits of depth.
    {
        SCOPED_TRACE("24-bit depth on a render target");
        IDirectDrawSurface4* target = CreateSurface(width_, height_, Argb8888(),
                                                    DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
        ASSERT_NE(target, nullptr);
        IDirectDrawSurface4* depth = CreateDepth(width_, height_, 32);
        ASSERT_NE(depth, nullptr);
        extra_.push_back(depth);
        // The device finds its depth buffer through the surface attached to its target, so this
        // comes before `SetRenderTarget`.
        GFX_OK(target->AddAttachedSurface(depth));
        GFX_OK(device_->SetRenderTarget(target, 0));
        Clear(Argb(255, 0, 0, 0));
        // Two depths 1/100000 apart: 16 bits cannot tell them, 24 bits can.
        Render(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
        // The farther quad goes first, so green can replace red only if it is found nearer. The
        // gap of 0.00001 is about 168 steps of a 24-bit buffer but less than one step of a 16-bit
        // one.
        GFX_OK(DrawFull(Argb(255, 255, 0, 0), 0.50001f));
        GFX_OK(DrawFull(Argb(255, 0, 255, 0), 0.5f));
        EXPECT_TRUE(ColorNear(ReadBack(target), 32, 24, {0, 255, 0, 0}, 0));
        // The last part draws to the back buffer again and reads it back.
        GFX_OK(device_->SetRenderTarget(back_, 0));
    }
    // Depth write off: a nearer pass still draws but leaves the depth.
    Clear(Argb(255, 0, 0, 0));
    // The passes above left 0.5 in the back buffer's depth, so this part relies on `Clear`
    // resetting the depth too; otherwise "less" would refuse the red quad.
    Render(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
    Render(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    GFX_OK(DrawFull(Argb(255, 255, 0, 0), 0.5f));
    // Blue at 0.7 lies behind red at 0.5. It can show only because the depth still holds the
    // clear's value and not red's.
    GFX_OK(DrawFull(Argb(255, 0, 0, 255), 0.7f));
    EXPECT_TRUE(ColorNear(ReadBack(), 32, 24, {0, 0, 255, 0}, 0));
}

// Draws a pattern into a 32 x 32 texture, then stretches that texture over the 64 x 48 back
// buffer. The pattern differs between left and right and, on its right side, between top and
// bottom, so a picture that is mirrored or upside down is caught.
TEST_F(PixelTest, RenderToTextureThenSampleItAtScreenPositions)
{
    const DWORD size = 32;
    IDirectDrawSurface4* target = CreateSurface(size, size, Argb8888(),
                                                DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
    ASSERT_NE(target, nullptr);
    IDirectDrawSurface4* depth = CreateDepth(size, size, 16);
    ASSERT_NE(depth, nullptr);
    extra_.push_back(depth);
    GFX_OK(target->AddAttachedSurface(depth));
    GFX_OK(device_->SetRenderTarget(target, 0));
    // The viewport has to follow the target's size, and is set back below together with the
    // target.
    SetViewport(size, size);
    D3DRECT all{0, 0, static_cast<LONG>(size), static_cast<LONG>(size)};
    GFX_OK(viewport_->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Argb(255, 0, 0, 255), 1.0f, 0));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Left half red, top right quarter green; bottom right stays blue.
    GFX_OK(DrawRect(0, 0, 16, 32, Argb(255, 255, 0, 0)));
    GFX_OK(DrawRect(16, 0, 32, 16, Argb(255, 0, 255, 0)));

    // The texture must stop being the target before it is sampled: reading a texture while drawing
    // into it has no defined result in GL.
    GFX_OK(device_->SetRenderTarget(back_, 0));
    SetViewport(width_, height_);
    Clear(Argb(255, 0, 0, 0));
    GFX_OK(device_->SetTexture(0, TextureOf(target)));
    Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Clamping keeps samples at the border from taking in the opposite edge.
    Stage(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    // Texture coordinates = screen position / screen size, as the water
    // samples its pattern.
    GFX_OK(DrawFull(Argb(255, 255, 255, 255)));
    const gfxgl::Image image = ReadBack();
    // A pixel reads the texel at the same fraction of the picture: (50, 10) falls on texel column
    // 25, row 6, in the green quarter, and (50, 40) on column 25, row 26, in the blue one. GL
    // counts rows from the bottom, so a missing flip would exchange these two.
    EXPECT_TRUE(ColorNear(image, 8, 10, {255, 0, 0, 0}, 0));
    EXPECT_TRUE(ColorNear(image, 8, 40, {255, 0, 0, 0}, 0));
    EXPECT_TRUE(ColorNear(image, 50, 10, {0, 255, 0, 0}, 0));
    EXPECT_TRUE(ColorNear(image, 50, 40, {0, 0, 255, 0}, 0));
}

TEST_F(PixelTest, LineStripInterpolatesPerVertexAlpha)
{
    // Has to match the vertex format given to `DrawPrimitive`: three floats of untransformed
    // position, then the packed colour.
    struct LineVertex {
        float x, y, z;
        DWORD diffuse;
    };
    // Layer-like transforms: identity world and view, projection mapping x
    // and y to the viewport directly.
    Clear(Argb(255, 0, 0, 0));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // White blended by source alpha over black leaves each channel equal to the alpha, so the
    // brightness read below is the interpolated alpha itself.
    Render(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    Render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    Render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Render(D3DRENDERSTATE_ZENABLE, FALSE);
    // Clip coordinates: x from -0.9 to 0.9 across, y = 0 (the middle row).
    LineVertex v[3] = {{-0.9f, 0.0f, 0.5f, Argb(255, 255, 255, 255)},
                       {0.0f, 0.0f, 0.5f, Argb(128, 255, 255, 255)},
                       {0.9f, 0.0f, 0.5f, Argb(0, 255, 255, 255)}};
    GFX_OK(device_->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE, v, 3, D3DDP_WAIT));
    const gfxgl::Image image = ReadBack();
    // Find the line's row and read its brightness along it.
    int row = -1;
    // The row is searched for instead of assumed, since y = 0 lies in the middle of an even number
    // of rows. Column 8 is near the opaque end, where the line is far brighter than 100; `row`
    // stays -1 if nothing was drawn.
    for (int y = 0; y < image.height && row < 0; ++y) {
        if (image.at(8, y)[0] > 100) row = y;
    }
    ASSERT_GE(row, 0) << "the line was not drawn";
    // Column 6 of 64 is x = -0.8125 in clip coordinates, about a tenth of the way from -0.9 to 0,
    // so alpha has fallen from 255 to about 243. Column 32 is the middle vertex with 128. Column
    // 58 mirrors column 6 and comes to about 12.
    const int left = image.at(6, row)[0];
    const int middle = image.at(32, row)[0];
    const int right = image.at(58, row)[0];
    EXPECT_NEAR(left, 240, 16) << "expected bright near the opaque end";
    EXPECT_NEAR(middle, 128, 12) << "expected half brightness in the middle";
    EXPECT_LT(right, 24) << "expected dark near the transparent end";
}

TEST_F(PixelTest, BltStretchesAPictureOverTheBackBuffer)
{
    // A 4 x 2 picture of eight colour blocks, as a plain off-screen surface.
    IDirectDrawSurface4* picture = CreateSurface(4, 2, Argb8888(), DDSCAPS_OFFSCREENPLAIN);
    ASSERT_NE(picture, nullptr);
    const D3DCOLOR colors[8] = {Argb(255, 255, 0, 0),   Argb(255, 0, 255, 0),   Argb(255, 0, 0, 255),
                                Argb(255, 255, 255, 0), Argb(255, 0, 255, 255), Argb(255, 255, 0, 255),
                                Argb(255, 128, 128, 128), Argb(255, 255, 255, 255)};
    Fill32(picture, [&](int x, int y) { return colors[y * 4 + x]; });
    Clear(Argb(255, 0, 0, 0));
    // Null rectangles stand for the whole of either surface, so 4 x 2 is stretched over 64 x 48.
    GFX_OK(back_->Blt(nullptr, picture, nullptr, DDBLT_WAIT, nullptr));
    const gfxgl::Image image = ReadBack();
    for (int by = 0; by < 2; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            const D3DCOLOR c = colors[by * 4 + bx];
            // Block centres: 16 x 24 pixels each (the stretch filters, so
            // neighbours bleed in a little).
            EXPECT_TRUE(ColorNear(image, bx * 16 + 8, by * 24 + 12,
                                  {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                   static_cast<int>(c & 0xFF), 255},
                                  16))
                << "block " << bx << ", " << by;
        }
    }
    // A destination rectangle limits the copy.
    Clear(Argb(255, 0, 0, 0));
    // Right and bottom are not included: the copy fills x 10 to 17 and y 10 to 13.
    RECT dest{10, 10, 18, 14};
    GFX_OK(back_->Blt(&dest, picture, nullptr, DDBLT_WAIT, nullptr));
    const gfxgl::Image part = ReadBack();
    // Each source pixel covers 2 x 2 here. The corner pixel samples beyond the centre of the first
    // texel, so with the edge clamped it is pure red, hence the small tolerance; the two pixels
    // checked next lie just outside the rectangle and must keep the clear's black exactly.
    EXPECT_TRUE(ColorNear(part, 10, 10, {255, 0, 0, 255}, 4));
    EXPECT_TRUE(ColorNear(part, 9, 10, {0, 0, 0, 255}, 0));
    EXPECT_TRUE(ColorNear(part, 18, 13, {0, 0, 0, 255}, 0));
}

TEST_F(PixelTest, SixteenBitTexturesSampleTheirChannelsExactly)
{
    struct Case {
        const char* name;
        DDPIXELFORMAT format;
        WORD texel;
        Rgba expected;
    };
    // Five-bit 16 widens to 132 and 31 to 255; six-bit 32 widens to 130. The last case has its
    // alpha bit clear and must still give full red: alpha is carried beside the colour and does
    // not darken it.
    const Case cases[] = {
        {"R5G6B5", Format(16, 0xF800, 0x07E0, 0x001F, 0), static_cast<WORD>((31u << 11) | (32u << 5) | 8u),
         {255, 130, 66, 255}},
        {"A4R4G4B4", Format(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 0x8F42, {255, 68, 34, 136}},
        {"A1R5G5B5 opaque", Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
         static_cast<WORD>(0x8000u | (16u << 10) | (31u << 5) | 0u), {132, 255, 0, 255}},
        {"A1R5G5B5 clear", Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000), static_cast<WORD>((31u << 10) | 4u),
         {255, 0, 33, 0}},
    };
    UseAlphaTarget();
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface4* s = CreateSurface(8, 8, c.format, DDSCAPS_TEXTURE);
        ASSERT_NE(s, nullptr);
        DDSURFACEDESC2 desc{};
        // DirectDraw checks this size to know which version of the structure it was given, so it
        // is set before the call.
        desc.dwSize = DDSURFACEDESC2_SIZE;
        GFX_OK(s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr));
        // Eight texels of two bytes need 16 bytes; the surface may use more for a row.
        EXPECT_GE(desc.lPitch, 16);
        for (DWORD y = 0; y < 8; ++y) {
            // Rows are stepped by the pitch in bytes, and only then viewed as 16-bit texels.
            // Stepping by the width would go wrong whenever rows are padded.
            auto* row = reinterpret_cast<WORD*>(static_cast<std::uint8_t*>(desc.lpSurface) + y * desc.lPitch);
            for (int x = 0; x < 8; ++x) row[x] = c.texel;
        }
        // The writing ends here, before the surface is used as a texture.
        GFX_OK(s->Unlock(nullptr));
        GFX_OK(device_->SetTexture(0, TextureOf(s)));
        Clear(Argb(255, 0, 0, 0));
        GFX_OK(DrawFull(Argb(255, 255, 255, 255)));
        EXPECT_TRUE(ColorNear(ReadBack(), 20, 20, c.expected, 1, true));
    }
}

// The layer space of the saver: orthographic 1024 x -768 with the world
// moved by (-512, -384, 0.2); a quad in strip order with v = 0 at its top.
TEST_F(PixelTest, TexturedQuadStandsUprightInLayerSpace)
{
    // Layer y grows downwards, so `_22` is negative to turn it up again. The world first moves the
    // origin to the middle: x = 256 becomes -256, then -0.5 in clip space, which is pixel 16 of
    // 64; y = 192 becomes -192, then +0.5, which is pixel 12 of 48. With `_34` zero and `_44` one,
    // w stays 1 and nothing shrinks with distance.
    D3DMATRIX projection{};
    projection._11 = 2.0f / 1024.0f;
    projection._22 = 2.0f / -768.0f;
    projection._33 = 1.0f / (1000.0f - 0.1f);
    projection._43 = -0.1f / (1000.0f - 0.1f);
    projection._44 = 1.0f;
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    world._41 = -512.0f;
    world._42 = -384.0f;
    // Brings the quad inside the depth range: its z of 0 becomes 0.2, then (0.2 - 0.1) / 999.9,
    // just above zero. Without the shift it would come out below zero and be clipped away.
    world._43 = 0.2f;
    GFX_OK(device_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection));
    GFX_OK(device_->SetTransform(D3DTRANSFORMSTATE_WORLD, &world));
    // Top half red, bottom half blue.
    IDirectDrawSurface4* s = CreateSurface(8, 8, Argb8888(), DDSCAPS_TEXTURE);
    ASSERT_NE(s, nullptr);
    Fill32(s, [](int, int y) { return y < 4 ? Argb(255, 255, 0, 0) : Argb(255, 0, 0, 255); });
    GFX_OK(device_->SetTexture(0, TextureOf(s)));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    // Neither depth nor winding can hide the quad now, so only its place and its texture's
    // orientation are tested.
    Render(D3DRENDERSTATE_ZENABLE, FALSE);
    Render(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    Clear(Argb(255, 0, 0, 0));
    // (256, 192)-(768, 576) is the middle half of the screen.
    const float x0 = 256, y0 = 192, x1 = 768, y1 = 576;
    // Bottom-left, top-left, bottom-right, top-right: the order in which a strip's two triangles
    // fill the rectangle. The lower corners carry v = 1, which reads the blue rows.
    TexVertex v[4] = {{x0, y1, 0, 0, 1}, {x0, y0, 0, 0, 0}, {x1, y1, 0, 1, 1}, {x1, y0, 0, 1, 0}};
    GFX_OK(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTexFvf, v, 4, D3DDP_WAIT));
    const gfxgl::Image image = ReadBack();
    // 64 x 48 target: the quad covers x 16..47 and y 12..35.
    EXPECT_TRUE(ColorNear(image, 32, 14, {255, 0, 0, 0}, 0)) << "top of the quad";
    EXPECT_TRUE(ColorNear(image, 32, 33, {0, 0, 255, 0}, 0)) << "bottom of the quad";
    EXPECT_TRUE(ColorNear(image, 16, 12, {255, 0, 0, 0}, 0)) << "top-left pixel";
    EXPECT_TRUE(ColorNear(image, 47, 35, {0, 0, 255, 0}, 0)) << "bottom-right pixel";
    EXPECT_TRUE(ColorNear(image, 15, 20, {0, 0, 0, 0}, 0)) << "left of the quad";
    EXPECT_TRUE(ColorNear(image, 48, 20, {0, 0, 0, 0}, 0)) << "right of the quad";
    EXPECT_TRUE(ColorNear(image, 30, 11, {0, 0, 0, 0}, 0)) << "above the quad";
    EXPECT_TRUE(ColorNear(image, 30, 36, {0, 0, 0, 0}, 0)) << "below the quad";
}

TEST_F(PixelTest, CullModesFollowDirect3DWinding)
{
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Clockwise on screen: top-left, top-right, bottom-left.
    TlVertex clockwise[3] = {{4, 4, 0, 1, Argb(255, 255, 255, 255), 0, 0},
                             {60, 4, 0, 1, Argb(255, 255, 255, 255), 0, 0},
                             {4, 44, 0, 1, Argb(255, 255, 255, 255), 0, 0}};
    struct Case {
        DWORD cull;
        bool drawn;
    };
    // The mode names the winding that is removed, so `D3DCULL_CCW` keeps this triangle and
    // `D3DCULL_CW` drops it. If the winding were reversed on the way to GL, the last two cases
    // would change places.
    for (const Case c : {Case{D3DCULL_NONE, true}, Case{D3DCULL_CCW, true}, Case{D3DCULL_CW, false}}) {
        SCOPED_TRACE(c.cull);
        Clear(Argb(255, 0, 0, 0));
        Render(D3DRENDERSTATE_CULLMODE, c.cull);
        GFX_OK(device_->DrawPrimitive(D3DPT_TRIANGLELIST, kTlFvf, clockwise, 3, D3DDP_WAIT));
        const int v = c.drawn ? 255 : 0;
        // Pixel (10, 10) is well inside the triangle, close to its right-angled corner, so no edge
        // rule decides the result.
        EXPECT_TRUE(ColorNear(ReadBack(), 10, 10, {v, v, v, 0}, 0));
    }
}

} // namespace
} // namespace gfxtest

namespace gfxtest {
namespace {

// Shared setup for tests that draw a two-texel picture across the whole target, where the colour
// at a pixel tells which texel its u coordinate reached.
class SamplingTest : public GlDevice {
protected:
    // A 2 x 1 texture, red then green, on a quad with u from -1 to 3.
    gfxgl::Image DrawStretched(DWORD address, DWORD filter, float u0 = -1.0f, float u1 = 3.0f)
    {
        // A new texture for each call, so no sampling state or content of an earlier one can carry
        // over with the surface.
        IDirectDrawSurface4* s = CreateSurface(2, 1, Argb8888(), DDSCAPS_TEXTURE);
        EXPECT_NE(s, nullptr);
        Fill32(s, [](int x, int) { return x == 0 ? Argb(255, 255, 0, 0) : Argb(255, 0, 255, 0); });
        EXPECT_TRUE(SUCCEEDED(device_->SetTexture(0, TextureOf(s))));
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        Stage(0, D3DTSS_ADDRESS, address);
        Stage(0, D3DTSS_MAGFILTER, filter);
        // The minifying filter is set to match the magnifying one, so the result does not depend
        // on which of the two GL applies.
        Stage(0, D3DTSS_MINFILTER, filter == D3DTFG_LINEAR ? D3DTFN_LINEAR : D3DTFN_POINT);
        Clear(Argb(255, 0, 0, 0));
        EXPECT_TRUE(SUCCEEDED(DrawRect(0, 0, 64, 48, Argb(255, 255, 255, 255), 0.0f, u0, 0.0f, u1, 1.0f)));
        return ReadBack();
    }
};

TEST_F(SamplingTest, AddressingWrapsClampsOrMirrors)
{
    // 64 pixels for u = -1..3: 16 pixels per unit, 8 per texel.
    struct Case {
        const char* name;
        DWORD address;
        Rgba at[8]; // pixel centres 4, 12, 20, ... 60
    };
    const Rgba r{255, 0, 0, 0}, g{0, 255, 0, 0};
    // Pixel 4 has u = -1 + 4/16 = -0.75. Wrapped it is 0.25, red; clamped it is 0, red; mirrored
    // it is 0.75, green. Pixel 12 has u = -0.25: 0.75 and green when wrapped, still red when
    // clamped, 0.25 and red when mirrored. The pattern of wrap repeats every two samples, that of
    // mirror every four.
    const Case cases[] = {
        {"wrap", D3DTADDRESS_WRAP, {r, g, r, g, r, g, r, g}},
        {"clamp", D3DTADDRESS_CLAMP, {r, r, r, g, g, g, g, g}},
        {"mirror", D3DTADDRESS_MIRROR, {g, r, r, g, g, r, r, g}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gfxgl::Image image = DrawStretched(c.address, D3DTFG_POINT);
        // The samples sit 8 pixels apart, in the middle of each texel's stretch, away from the
        // borders where rounding could tip the choice.
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(ColorNear(image, 4 + 8 * i, 24, c.at[i], 0)) << "sample " << i;
    }
}

TEST_F(SamplingTest, PointFilterKeepsTexelsLinearFilterBlendsThem)
{
    // u = 0..1 over the width: texel centres at pixels 16 and 48.
    const gfxgl::Image point = DrawStretched(D3DTADDRESS_CLAMP, D3DTFG_POINT, 0.0f, 1.0f);
    // Pixel 31 has u = 31/64, just short of one half, and takes the left texel; pixel 32 is
    // exactly at one half and takes the right. The change is sharp, with no mixed pixel between.
    EXPECT_TRUE(ColorNear(point, 31, 24, {255, 0, 0, 0}, 0));
    EXPECT_TRUE(ColorNear(point, 32, 24, {0, 255, 0, 0}, 0));
    const gfxgl::Image linear = DrawStretched(D3DTADDRESS_CLAMP, D3DTFG_LINEAR, 0.0f, 1.0f);
    // At u = 0.5 the sample is equally far from the texel centres at 0.25 and 0.75, so red and
    // green each come to about 128.
    EXPECT_TRUE(ColorNear(linear, 32, 24, {128, 128, 0, 0}, 12)) << "halfway between the texels";
    // Here u is 1/16, left of the first texel's centre. With clamping its missing neighbour is the
    // edge texel itself, so it stays red; wrapping would mix in green.
    EXPECT_TRUE(ColorNear(linear, 4, 24, {255, 0, 0, 0}, 2)) << "clamped at the left edge";
}

TEST_F(SamplingTest, TextureCoordinateIndexChoosesTheSet)
{
    // Matches `D3DFVF_XYZRHW | D3DFVF_TEX2`: the transformed position and then two coordinate
    // pairs. There is no diffuse colour, so the stage has to take the texture alone.
    struct Vertex {
        float x, y, z, rhw;
        float u0, v0, u1, v1;
    };
    IDirectDrawSurface4* s = CreateSurface(2, 1, Argb8888(), DDSCAPS_TEXTURE);
    ASSERT_NE(s, nullptr);
    Fill32(s, [](int x, int) { return x == 0 ? Argb(255, 255, 0, 0) : Argb(255, 0, 255, 0); });
    GFX_OK(device_->SetTexture(0, TextureOf(s)));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Set 0 reads the left texel, set 1 the right one.
    Vertex v[4] = {{0, 48, 0, 1, 0.25f, 1, 0.75f, 1},
                   {0, 0, 0, 1, 0.25f, 0, 0.75f, 0},
                   {64, 48, 0, 1, 0.25f, 1, 0.75f, 1},
                   {64, 0, 0, 1, 0.25f, 0, 0.75f, 0}};
    for (DWORD set : {0u, 1u}) {
        SCOPED_TRACE(set);
        // The same vertices are drawn both times; only this index changes. The coordinates are
        // constant in u across the quad, 0.25 or 0.75, each the centre of a texel, so the whole
        // target takes one colour.
        Stage(0, D3DTSS_TEXCOORDINDEX, set);
        Clear(Argb(255, 0, 0, 0));
        GFX_OK(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_TEX2, v, 4, D3DDP_WAIT));
        EXPECT_TRUE(ColorNear(ReadBack(), 32, 24, set == 0 ? Rgba{255, 0, 0, 0} : Rgba{0, 255, 0, 0}, 0));
    }
}

// Row vectors: p' = p * World * View * Projection, so a translation in the
// world applies before a scale in the view.
TEST_F(SamplingTest, TransformsApplyAsRowVectorsInWorldViewProjectionOrder)
{
    // With row vectors the translation sits in the fourth row, hence `_41` and not `_14`.
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    world._41 = 0.25f; // move right by a quarter of the half-width
    D3DMATRIX view{};
    view._11 = 0.5f; // then halve x
    view._22 = view._33 = view._44 = 1.0f;
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    GFX_OK(device_->SetTransform(D3DTRANSFORMSTATE_WORLD, &world));
    GFX_OK(device_->SetTransform(D3DTRANSFORMSTATE_VIEW, &view));
    GFX_OK(device_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &identity));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The square's winding is left out of the question.
    Render(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    Clear(Argb(255, 0, 0, 0));
    struct Vertex {
        float x, y, z;
        DWORD diffuse;
    };
    // A square from x = -0.25 to 0.25: moved to 0..0.5, halved to 0..0.25,
    // so it covers pixels 32..39 (the other order would give 36..43).
    const DWORD white = Argb(255, 255, 255, 255);
    Vertex v[4] = {{-0.25f, -0.5f, 0.5f, white}, {-0.25f, 0.5f, 0.5f, white}, {0.25f, -0.5f, 0.5f, white},
                   {0.25f, 0.5f, 0.5f, white}};
    GFX_OK(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE, v, 4, D3DDP_WAIT));
    const gfxgl::Image image = ReadBack();
    // The first and last columns of the square must be white and their outer neighbours black.
    // This fixes both the place and the width: 0.25 of clip space is 8 of the 64 pixels.
    EXPECT_TRUE(ColorNear(image, 32, 24, {255, 255, 255, 0}, 0));
    EXPECT_TRUE(ColorNear(image, 39, 24, {255, 255, 255, 0}, 0));
    EXPECT_TRUE(ColorNear(image, 31, 24, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(ColorNear(image, 40, 24, {0, 0, 0, 0}, 0));
    // MultiplyTransform applies the given matrix after the current one.
    GFX_OK(device_->MultiplyTransform(D3DTRANSFORMSTATE_WORLD, &view));
    // World times view scales the translation as well, so `_41` is 0.25 * 0.5 = 0.125. In the
    // other order it would stay 0.25, while `_11` is 0.5 either way, so `_41` is the value that
    // tells the order.
    D3DMATRIX product{};
    GFX_OK(device_->GetTransform(D3DTRANSFORMSTATE_WORLD, &product));
    EXPECT_FLOAT_EQ(product._11, 0.5f);
    EXPECT_FLOAT_EQ(product._41, 0.125f);
}

} // namespace
} // namespace gfxtest
