/*
 * Checks how layers laid out for a 1024 x 768 frame are fitted to screens of other shapes. The
 * texture's size gives the extension, the picture's extra width on each side; extension, rectangle
 * and view then decide which quads are drawn, or which pixel copies fill the back buffer for the
 * background. Quads use scene units and texture coordinates, compared within a tolerance, while
 * copies use whole texels and pixels, compared exactly. The last test applies the same wider view
 * to the moon's path, phase and glitter.
 */
#include "scene/wide_layers.h"

#include "scene/moon_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <utility>

namespace {

using scene::LayerRect;
using screen::LayerView;

constexpr LayerRect kFrame{0, 0, 1024, 768};
// The view never shows less than the frame. At 16:9 the height stays 768 and the width becomes
// 1365.33, so each side gains 170.67; at 9:16 the width stays 1024 and the height becomes 1820.4,
// so top and bottom gain 526.2 each.
const LayerView kWide = screen::LayerViewFor(1920, 1080);   // -170.67 .. 1194.67
const LayerView kPortrait = screen::LayerViewFor(1080, 1920); // y -526.2 .. 1294.2

TEST(WideLayers, ExtensionIsReadFromTheTexturesSize)
{
    // A texelsPerUnit of 0 means that the scale is taken from the heights, texture over rectangle.
    // A picture whose height has another scale than its width has to pass its own.
    struct Case {
        const char* name;
        int width, height;
        LayerRect rect;
        float texelsPerUnit;
        float extension;
    };
    // The extension is half of what the width in units has over the rectangle: (1792 - 1024) / 2 =
    // 384, and for scene 3 (1612 - 844) / 2 = 384. The half-size background has 384 / 768 = 0.5
    // texels a unit, so 896 texels are again 1792 units. The reflection's heights would give 1/3,
    // hence its explicit 0.5. A file too narrow, or of size 0, gives 0 and not a negative
    // extension.
    const Case cases[] = {
        {"wide foreground", 1792, 768, kFrame, 0, 384},
        {"narrow foreground", 1024, 768, kFrame, 0, 0},
        {"scene 3 foreground from x 180", 1612, 768, {180, 0, 1024, 768}, 0, 384},
        {"wide half-size background", 896, 384, kFrame, 0, 384},
        {"wide reflection, half a texel a unit", 896, 256, kFrame, 0.5f, 384},
        {"narrow reflection", 512, 256, kFrame, 0.5f, 0},
        {"wide shore mask over the water", 1792, 323, {0, 445, 1024, 768}, 0, 384},
        {"a file narrower than its rectangle", 900, 768, kFrame, 0, 0},
        {"no texture", 0, 0, kFrame, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(scene::ExtensionEachSide(c.width, c.height, c.rect, c.texelsPerUnit), c.extension, 1e-3f)
            << c.name;
    }
}

struct PieceWant {
    float left, top, right, bottom, u0, v0, u1, v1;
};

// Compares the pieces in order, so a test lists them from left to right. A failed count ends only
// this helper, and the calling test goes on with its next case.
void ExpectPieces(const scene::LayerPieces& got, std::initializer_list<PieceWant> want, const std::string& name)
{
    // The count comes first because the loop walks the wanted pieces and would otherwise read
    // entries of got that were never filled.
    ASSERT_EQ(got.count, want.size()) << name;
    std::size_t i = 0;
    for (const PieceWant& w : want) {
        const scene::LayerPiece& p = got.pieces[i++];
        // i has already moved on, so the trace counts pieces from 1.
        SCOPED_TRACE(name + ", piece " + std::to_string(i));
        EXPECT_NEAR(p.rect.left, w.left, 1e-3f);
        EXPECT_NEAR(p.rect.top, w.top, 1e-3f);
        EXPECT_NEAR(p.rect.right, w.right, 1e-3f);
        EXPECT_NEAR(p.rect.bottom, w.bottom, 1e-3f);
        EXPECT_NEAR(p.u0, w.u0, 1e-5f);
        EXPECT_NEAR(p.v0, w.v0, 1e-5f);
        EXPECT_NEAR(p.u1, w.u1, 1e-5f);
        EXPECT_NEAR(p.v1, w.v1, 1e-5f);
    }
}

TEST(WideLayers, PiecesKeepTheFrameAndRunOnBeyondIt)
{
    // The extra width on one side. With the wide file, scene x lies at texel x + 384 of 1792, so
    // the 16:9 view shows texels 213.33 to 1578.67. With the narrow file u runs from -0.167 to
    // 1.167.
    const float e = kWide.right - 1024.0f; // 170.67
    // At 4:3 a narrow file is drawn exactly as its rectangle.
    ExpectPieces(scene::PiecesOfLayer(kFrame, 0, screen::kFrameView), {{0, 0, 1024, 768, 0, 0, 1, 1}},
                 "frame, narrow");
    // Texture coordinates are relative to the layer's rectangle, not to the frame: v is 0 at y 139
    // and 1 at y 501.
    ExpectPieces(scene::PiecesOfLayer({0, 139, 1024, 501}, 0, screen::kFrameView), {{0, 139, 1024, 501, 0, 0, 1, 1}},
                 "distant layer, narrow");
    // A wide file at 4:3: only its middle shows.
    ExpectPieces(scene::PiecesOfLayer(kFrame, 384, screen::kFrameView),
                 {{0, 0, 1024, 768, 384.0f / 1792, 0, 1408.0f / 1792, 1}}, "frame, wide file");
    // 16:9 with a wide file: more of the picture on each side.
    ExpectPieces(scene::PiecesOfLayer(kFrame, 384, kWide),
                 {{-e, 0, 1024 + e, 768, (384 - e) / 1792, 0, (1408 + e) / 1792, 1}}, "16:9, wide file");
    // 16:9 with a narrow file: the edge texels run on (clamped beyond 0..1)...
    ExpectPieces(scene::PiecesOfLayer(kFrame, 0, kWide), {{-e, 0, 1024 + e, 768, -e / 1024, 0, 1 + e / 1024, 1}},
                 "16:9, narrow file");
    // ...unless the layer ends with its picture (the foreground).
    ExpectPieces(scene::PiecesOfLayer(kFrame, 0, kWide, false), {{0, 0, 1024, 768, 0, 0, 1, 1}},
                 "16:9, narrow foreground");
    // The picture reaches 100 units beyond the frame but the view 170.67, so the quad stops at the
    // picture's own ends with u exactly 0 and 1, and the outer 70.67 units on each side stay
    // uncovered.
    ExpectPieces(scene::PiecesOfLayer(kFrame, 100, kWide, false),
                 {{-100, 0, 1124, 768, 0, 0, 1, 1}}, "16:9, foreground a little wide");
}

TEST(WideLayers, ARectangleStartingInsideTheFrameLeavesItsStripOpen)
{
    // Scene 3's foreground starts at x 180: the strip 0..180 keeps what is
    // behind it at every width; its wide picture shows only beyond x 0.
    const LayerRect fg{180, 0, 1024, 768};
    const float e = kWide.right - 1024.0f;
    // The file is 844 + 2 * 384 = 1612 texels wide and x 180 lies at texel 384, so scene x lies at
    // texel x + 204.
    ExpectPieces(scene::PiecesOfLayer(fg, 384, screen::kFrameView, false),
                 {{180, 0, 1024, 768, 384.0f / 1612, 0, 1228.0f / 1612, 1}}, "4:3, wide file");
    // The left quad ends at x 0, texel 204, and the right one begins at x 180, texel 384. Texels
    // 204 to 384 are never drawn; a single quad from edge to edge would cover the open strip with
    // them.
    ExpectPieces(scene::PiecesOfLayer(fg, 384, kWide, false),
                 {{-e, 0, 0, 768, (204 - e) / 1612, 0, 204.0f / 1612, 1},
                  {180, 0, 1024 + e, 768, 384.0f / 1612, 0, (1228 + e) / 1612, 1}},
                 "16:9, wide file");
    // Without extra picture there is nothing to show beyond x 0, so the left quad is left out
    // altogether and not returned empty.
    ExpectPieces(scene::PiecesOfLayer(fg, 0, kWide, false), {{180, 0, 1024, 768, 0, 0, 1, 1}}, "16:9, narrow file");
}

TEST(WideLayers, ARectangleInsideTheFrameOnBothSidesShowsItsPictureBeyondEachSide)
{
    // 100 units in from each side, a picture 300 units wider on each: the
    // picture shows beyond both of the frame's sides and the rectangle
    // keeps its place, three quads in all.
    const LayerRect middle{100, 300, 924, 500};
    // The view is 1820.4 units wide, which is more than the picture's 1424, so both ends of the
    // picture lie inside it.
    const LayerView ultraWide = screen::LayerViewFor(2560, 1080); // -398.2 .. 1422.2
    // The picture starts at x 100 - 300 = -200, so scene x lies at texel x + 200 of 1424: the
    // frame's sides fall on texels 200 and 1224. The outer quads stop at -200 and 1224, short of
    // the view's edges, although this call doesn't pass false. The gaps 0..100 and 924..1024 stay
    // open like the strip in scene 3.
    ExpectPieces(scene::PiecesOfLayer(middle, 300, ultraWide),
                 {{-200, 300, 0, 500, 0, 0, 200.0f / 1424, 1},
                  {100, 300, 924, 500, 300.0f / 1424, 0, 1124.0f / 1424, 1},
                  {1024, 300, 1224, 500, 1224.0f / 1424, 0, 1, 1}},
                 "21:9, picture beyond both sides");
}

TEST(WideLayers, NarrowScreensShowMoreAboveAndBelow)
{
    // The extra height above the frame, 526.2, and the same below it. The false passed for the
    // foreground limits it sideways only: its edge rows still run on, with v from -0.685 to 1.685.
    const float t = -kPortrait.top;
    ExpectPieces(scene::PiecesOfLayer(kFrame, 0, kPortrait, false),
                 {{0, -t, 1024, 768 + t, 0, -t / 768, 1, (768 + t) / 768}}, "foreground's edge rows");
    // A layer grows only past a frame edge that it touches. The water ends at y 768 and so grows
    // downwards, to v = 849.2 / 323, about 2.63, while its top at 445 stays; the distant layer
    // touches neither edge.
    ExpectPieces(scene::PiecesOfLayer({0, 445, 1024, 768}, 0, kPortrait),
                 {{0, 445, 1024, 768 + t, 0, 0, 1, (323 + t) / 323}}, "the water runs on down");
    ExpectPieces(scene::PiecesOfLayer({0, 139, 1024, 501}, 0, kPortrait), {{0, 139, 1024, 501, 0, 0, 1, 1}},
                 "the distant layer stays");

    // The stars repeat up into the extra sky, the clouds keep their band.
    const scene::LayerPiece stars = scene::RepeatedLayer({0, 0, 1024, 438}, kPortrait);
    // v starts at -526.2 / 438, about -1.2, so the star picture repeats a little more than once
    // above the frame. Its bottom at y 438 keeps v 1, so the stars inside the frame don't move.
    EXPECT_NEAR(stars.rect.top, -t, 1e-3f);
    EXPECT_NEAR(stars.v0, -t / 438, 1e-5f);
    EXPECT_FLOAT_EQ(stars.v1, 1.0f);
    const scene::LayerPiece clouds = scene::RepeatedLayer({0, 100, 1024, 440}, kWide);
    const float e = kWide.right - 1024.0f;
    EXPECT_NEAR(clouds.rect.left, -e, 1e-3f);
    EXPECT_NEAR(clouds.rect.right, 1024 + e, 1e-3f);
    EXPECT_FLOAT_EQ(clouds.rect.top, 100.0f);
    EXPECT_NEAR(clouds.u0, -e / 1024, 1e-5f);
    EXPECT_NEAR(clouds.u1, 1 + e / 1024, 1e-5f);
    // At 4:3 the layers are exactly as they were.
    const scene::LayerPiece frameStars = scene::RepeatedLayer({0, 0, 1024, 438}, screen::kFrameView);
    // Compared exactly: at 4:3 even a rounding error in the coordinates would count as a change.
    EXPECT_EQ(frameStars.u0, 0.0f);
    EXPECT_EQ(frameStars.u1, 1.0f);
    EXPECT_EQ(frameStars.v0, 0.0f);
}

TEST(WideLayers, BackgroundIsCopiedOverTheWholeBackBuffer)
{
    struct Case {
        const char* name;
        int textureWidth, textureHeight;
        float extension;
        int width, height;
        std::initializer_list<scene::PictureCopy> copies;
    };
    // The picture comes first, then the stretched edges. For the wide file at 16:9, texels 213.33
    // and 1578.67 round to 213 and 1579. For the narrow one a unit is 1080 / 768 = 1.40625 pixels,
    // so the 170.67 units on each side become 240 pixels, filled from a source one texel wide. In
    // portrait a unit is 1080 / 1024 pixels and the 526.2 units become 555 pixels.
    const Case cases[] = {
        {"4:3, narrow", 1024, 768, 0, 800, 600, {{{0, 0, 1024, 768}, {0, 0, 800, 600}}}},
        {"4:3, wide", 1792, 768, 384, 1024, 768, {{{384, 0, 1408, 768}, {0, 0, 1024, 768}}}},
        {"16:9, wide", 1792, 768, 384, 1920, 1080, {{{213, 0, 1579, 768}, {0, 0, 1920, 1080}}}},
        {"16:9, narrow: edge columns stretched",
         1024,
         768,
         0,
         1920,
         1080,
         {{{0, 0, 1024, 768}, {240, 0, 1680, 1080}},
          {{0, 0, 1, 768}, {0, 0, 240, 1080}},
          {{1023, 0, 1024, 768}, {1680, 0, 1920, 1080}}}},
        {"portrait: edge rows stretched",
         1024,
         768,
         0,
         1080,
         1920,
         {{{0, 0, 1024, 768}, {0, 555, 1080, 1365}},
          {{0, 0, 1024, 1}, {0, 0, 1080, 555}},
          {{0, 767, 1024, 768}, {0, 1365, 1080, 1920}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const scene::PictureCopies got = scene::BackgroundCopies(
            c.textureWidth, c.textureHeight, c.extension, screen::LayerViewFor(c.width, c.height), c.width, c.height);
        // Has to hold before the loop, which reads one copy for each one wanted.
        ASSERT_EQ(got.count, c.copies.size());
        std::size_t i = 0;
        for (const scene::PictureCopy& want : c.copies) {
            const scene::PictureCopy& copy = got.copies[i++];
            const auto same = [](const scene::PixelRect& a, const scene::PixelRect& b) {
                return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
            };
            EXPECT_TRUE(same(copy.source, want.source)) << "copy " << i << " source " << copy.source.left << ","
                                                        << copy.source.top << "," << copy.source.right << ","
                                                        << copy.source.bottom;
            EXPECT_TRUE(same(copy.destination, want.destination))
                << "copy " << i << " destination " << copy.destination.left << "," << copy.destination.top << ","
                << copy.destination.right << "," << copy.destination.bottom;
        }
    }
}

TEST(WideLayers, AViewBeyondThePictureOnEverySideIsCoveredWhole)
{
    // A view wider and taller than the picture: every pixel of the back
    // buffer gets exactly one copy (the picture, its edges, its corners).
    const LayerView beyond{-200, -100, 1224, 868};
    const int width = 1424;
    const int height = 968;
    const scene::PictureCopies got = scene::BackgroundCopies(1024, 768, 0, beyond, width, height);
    // One copy for the picture, four for its edges and four for its corners.
    ASSERT_EQ(got.count, 9u);
    // Counts the copies that write each pixel. Only a count of 1 passes, so a gap (0) and an
    // overlap (2) are both caught. The index isn't checked, so destinations must stay inside the
    // buffer.
    std::vector<int> covered(static_cast<std::size_t>(width) * height, 0);
    for (std::size_t i = 0; i < got.count; ++i) {
        const scene::PixelRect& d = got.copies[i].destination;
        for (int y = d.top; y < d.bottom; ++y) {
            for (int x = d.left; x < d.right; ++x) {
                ++covered[static_cast<std::size_t>(y) * width + x];
            }
        }
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<long>(covered.size()));
    // The top left corner takes the picture's top left texel.
    const auto corner = std::find_if(got.copies.begin(), got.copies.begin() + got.count,
                                     [](const scene::PictureCopy& c) { return c.destination.left == 0 && c.destination.top == 0; });
    // Without a copy at the top left the search returns the end, which must not be dereferenced
    // below.
    ASSERT_NE(corner, got.copies.begin() + got.count);
    EXPECT_EQ(corner->source.left, 0);
    EXPECT_EQ(corner->source.top, 0);
    EXPECT_EQ(corner->source.right, 1);
    EXPECT_EQ(corner->source.bottom, 1);
}

TEST(WideLayers, TheMoonsArcSpansTheWiderSky)
{
    // At every width the moon rises beyond the view's left edge, stands in
    // the middle at the top of its arc and sets beyond the right edge, its
    // phase and glitter following its place on the arc as at 4:3.
    const std::pair<int, int> sizes[] = {{1024, 768}, {1280, 720}, {2560, 1080}, {3840, 1080}};
    for (const auto& [width, height] : sizes) {
        const LayerView view = screen::LayerViewFor(width, height);
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        // Half the view's width takes the place of the frame's 512 in the phase and glitter calls,
        // so that a place on the arc is measured relative to the view. At 1280 x 720 it is 682.67.
        const float half = view.Width() / 2.0f;
        const auto rise = scene::MoonPositionAt(0.0, view.Width());
        const auto top = scene::MoonPositionAt(0.5 * scene::kMoonCrossingMs, view.Width());
        // Just short of the full crossing, which keeps the time within this crossing, at its
        // setting end.
        const auto set = scene::MoonPositionAt(0.999999 * scene::kMoonCrossingMs, view.Width());
        EXPECT_LT(rise.x + 64.0f, view.left);
        EXPECT_GT(set.x - 64.0f, view.right);
        // Width stretches the arc sideways only: the middle stays at x 512, since the view is
        // centred on the frame, and the heights stay 100 and 300.
        EXPECT_FLOAT_EQ(top.x, 512.0f);
        EXPECT_FLOAT_EQ(top.y, 100.0f);
        EXPECT_FLOAT_EQ(rise.y, 300.0f);
        // At the view's left edge the phase is the one the 4:3 moon has at x 0.
        const auto edgeMask = scene::PhaseMaskFor(view.left, half);
        const auto frameMask = scene::PhaseMaskFor(0.0f);
        EXPECT_EQ(edgeMask.stage0Phase, frameMask.stage0Phase);
        EXPECT_EQ(edgeMask.stage1Phase, frameMask.stage1Phase);
        EXPECT_EQ(edgeMask.mirrored, frameMask.mirrored);
        // At either edge of the view the half width is 0.4 * 80 = 32, whatever the screen, and it
        // shrinks to 0 by the point where the moon rises.
        EXPECT_NEAR(scene::GlitterColumnFor(view.left, 80.0f, half).halfWidth, 0.4f * 80.0f, 1e-3f);
        EXPECT_NEAR(scene::GlitterColumnFor(view.right, 80.0f, half).halfWidth, 0.4f * 80.0f, 1e-3f);
        EXPECT_NEAR(scene::GlitterColumnFor(rise.x, 80.0f, half).halfWidth, 0.0f, 1e-2f);
    }
}

} // namespace
