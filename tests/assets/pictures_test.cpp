// The pictures, read with the project's own decoder: each at the size of
// the rectangle it is drawn in, with the alpha its draw relies on.
#include "asset_tree.h"

#include "textures/image_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using asset_test::ReadTreeFile;

namespace {

DecodedImage Decode(const std::string& name)
{
    const std::vector<std::uint8_t> bytes = ReadTreeFile(name);
    DecodedImage img;
    EXPECT_TRUE(img.Decode(bytes.data(), bytes.size())) << name << ": " << img.Error();
    return img;
}

int Alpha(const DecodedImage& img, int x, int y)
{
    x = std::clamp(x, 0, img.Width() - 1);
    y = std::clamp(y, 0, img.Height() - 1);
    return img.Level(0)->rgba[(static_cast<std::size_t>(y) * img.Width() + x) * 4 + 3];
}

int Luma(const DecodedImage& img, int x, int y)
{
    const std::uint8_t* p = &img.Level(0)->rgba[(static_cast<std::size_t>(y) * img.Width() + x) * 4];
    return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
}

constexpr int kWaterTop[4] = {0, 445, 445, 500};
constexpr int kWaterHeight[4] = {0, 323, 323, 268};

// The wide pictures hold the 4:3 frame in their middle and this many layer
// units more on each side, at their own density across.
constexpr int kMargin = 384;

struct Wide {
    std::string name;
    int frameLeft;    // layer x where the frame's part of the picture starts
    int frameWidth;   // texels across that part
    int height;
    double perUnit;   // texels per layer unit across
};

std::vector<Wide> WidePictures()
{
    std::vector<Wide> wide = {{"02/bg_mountains.dds", 0, 1024, 501 - 139, 1.0}, {"03/bg_forest.dds", 0, 1024, 499 - 169, 1.0}};
    for (int s = 1; s <= 3; ++s) {
        const std::string d = "0" + std::to_string(s) + "/";
        wide.push_back({d + "bg.jpg", 0, 1024, 768, 1.0});
        wide.push_back({d + "fg.dds", s == 3 ? 180 : 0, s == 3 ? 1024 - 180 : 1024, 768, 1.0});
        wide.push_back({d + "water_stencil.dds", 0, 1024, kWaterHeight[s], 1.0});
        wide.push_back({d + "water_reflection.jpg", 0, 512, 256, 0.5});
    }
    return wide;
}

int MarginTexels(const Wide& w) { return static_cast<int>(kMargin * w.perUnit); }

struct Rect {
    int left, top, right, bottom;
};

struct Sprite {
    const char* name;
    Rect rect;
    int pivotX, pivotY;
};

// The foliage sprites with the rectangles and pivots the scenes draw them at.
const Sprite kSprites[] = {
    {"01/leaves01.dds", {25, 69, 388, 384}, 64, 58},     {"01/leaves02.dds", {238, 559, 346, 694}, 286, 688},
    {"01/leaves03.dds", {0, 513, 92, 687}, 74, 685},     {"01/leaves04.dds", {595, 64, 992, 529}, 992, 360},
    {"01/leaves05.dds", {857, 488, 992, 625}, 947, 604}, {"02/leaves01.dds", {298, 391, 511, 565}, 298, 561},
    {"02/leaves02.dds", {32, 322, 274, 424}, 274, 424},  {"02/leaves03.dds", {67, 268, 277, 406}, 277, 406},
    {"02/leaves04.dds", {55, 79, 241, 271}, 235, 271},   {"02/leaves05.dds", {314, 312, 509, 406}, 314, 388},
    {"03/leaves01.dds", {535, 240, 954, 401}, 953, 397}, {"03/leaves02.dds", {613, 122, 947, 291}, 947, 291},
};

} // namespace

TEST(AssetPictures, EachDecodesAtTheSizeOfItsRectangle)
{
    struct Case {
        std::string name;
        int width, height;
    };
    std::vector<Case> cases = {{"splash.jpg", 640, 480}, {"splash_small.jpg", 152, 112}, {"water_a.dds", 256, 256},
                               {"bat.dds", 128, 128},    {"owl.dds", 128, 128},         {"boat.dds", 128, 128}};
    for (const Wide& w : WidePictures()) {
        cases.push_back({w.name, w.frameWidth + 2 * MarginTexels(w), w.height});
    }
    for (int k = 1; k <= 15; ++k) {
        cases.push_back({std::string("moon_phase") + (k < 10 ? "0" : "") + std::to_string(k) + ".dds", 128, 128});
    }
    const int starsBottom[4] = {0, 438, 306, 306};
    for (int s = 1; s <= 3; ++s) {
        const std::string d = "0" + std::to_string(s) + "/";
        cases.push_back({d + "stars.jpg", 1024, starsBottom[s]});
        cases.push_back({d + "clouds.dds", 1024, 256});
        cases.push_back({d + "moon.dds", 128, 128});
        cases.push_back({d + "moon_reflection.dds", 128, 512});
    }
    for (const Sprite& sp : kSprites) {
        cases.push_back({sp.name, sp.rect.right - sp.rect.left, sp.rect.bottom - sp.rect.top});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage img = Decode(c.name);
        EXPECT_EQ(img.Width(), c.width);
        EXPECT_EQ(img.Height(), c.height);
    }
}

TEST(AssetPictures, MoonPhasesGrowFromCrescentToFullDisc)
{
    int previous = -1;
    for (int k = 1; k <= 15; ++k) {
        SCOPED_TRACE(k);
        const DecodedImage img = Decode(std::string("moon_phase") + (k < 10 ? "0" : "") + std::to_string(k) + ".dds");
        int lit = 0, litRight = 0;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                if (Alpha(img, x, y) >= 128) {
                    ++lit;
                    litRight += x >= 64 ? 1 : 0;
                }
            }
        }
        EXPECT_GT(lit, previous) << "each phase shows more of the moon than the one before";
        previous = lit;
        // The square's corners are clear, and the unlit disc still hides
        // the stars behind it (the moon writes depth where alpha exceeds 8).
        EXPECT_EQ(Alpha(img, 0, 0), 0);
        EXPECT_EQ(Alpha(img, 127, 127), 0);
        EXPECT_GT(Alpha(img, 64, 64), 8);
        EXPECT_GT(Alpha(img, 20, 64), 8);
        // The colour is the lit share that the moon's colour is multiplied
        // by: black where the disc is dark (no grey disc over the sky),
        // white where it is lit.
        auto red = [&](int x, int y) { return img.Level(0)->rgba[(static_cast<std::size_t>(y) * 128 + x) * 4]; };
        if (k < 13) {
            EXPECT_LT(red(20, 64), 8) << "the unlit part adds the moon's colour";
        }
        // On the dark part (alpha just over 8) the moon adds almost none of
        // its colour, a few levels at most beside the terminator's soft edge,
        // where it used to lay ten levels of grey over the whole disc.
        double added = 0, most = 0;
        int dark = 0;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                const int a = Alpha(img, x, y);
                if (a >= 128) {
                    ASSERT_GT(red(x, y), 200) << "a lit pixel not white at " << x << "," << y;
                }
                if (a > 8 && a <= 12 && std::hypot(x + 0.5 - 64, y + 0.5 - 64) < 46) {
                    const double levels = red(x, y) * a / 255.0;
                    added += levels;
                    most = std::max(most, levels);
                    ++dark;
                }
            }
        }
        if (dark > 0) {
            EXPECT_LT(added / dark, 0.5);
            EXPECT_LT(most, 3.0);
        }
        if (k == 1) {
            EXPECT_LT(lit, 128 * 128 / 20) << "phase 01 is a thin crescent";
            EXPECT_GT(litRight, lit * 9 / 10) << "lit on the right, waxing as the moon rises at the left";
        }
        if (k == 15) {
            EXPECT_GT(Alpha(img, 30, 64), 240);
            EXPECT_GT(Alpha(img, 98, 64), 240);
        }
    }
}

TEST(AssetPictures, WaterPatternUsesEveryAlphaLevelAndTiles)
{
    const DecodedImage img = Decode("water_a.dds");
    int buckets[16] = {};
    int lo = 255, hi = 0;
    double inner = 0, seamX = 0, seamY = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int a = Alpha(img, x, y);
            ++buckets[a / 16];
            lo = std::min(lo, a);
            hi = std::max(hi, a);
            if (x < 255) {
                inner += std::abs(a - Alpha(img, x + 1, y));
            }
        }
        seamX += std::abs(Alpha(img, 255, y) - Alpha(img, 0, y));
        seamY += std::abs(Alpha(img, y, 255) - Alpha(img, y, 0));
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 255);
    // The pattern's level picks which water pass draws a pixel: where it
    // jumps between neighbours, the passes meet in a visible contour.
    int steep = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int a = Alpha(img, x, y);
            const int step = std::max(std::abs(a - Alpha(img, (x + 1) % 256, y)), std::abs(a - Alpha(img, x, (y + 1) % 256)));
            steep += step > 20 ? 1 : 0;
        }
    }
    EXPECT_LT(steep, 256 * 256 / 100) << steep << " texels step more than 20 levels to a neighbour";
    for (int b = 0; b < 16; ++b) {
        EXPECT_GT(buckets[b], 0) << "no alpha in " << b * 16 << ".." << b * 16 + 15;
    }
    const double ordinary = inner / (255.0 * 256.0);
    EXPECT_LT(seamX / 256.0, ordinary * 2.0) << "left and right edges do not meet";
    EXPECT_LT(seamY / 256.0, ordinary * 2.0) << "top and bottom edges do not meet";
}

TEST(AssetPictures, CloudsTileLeftToRightAndFadeAtTopAndBottom)
{
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const DecodedImage img = Decode("0" + std::to_string(s) + "/clouds.dds");
        double inner = 0, seam = 0;
        int peak = 0;
        for (int y = 0; y < img.Height(); ++y) {
            for (int x = 0; x + 1 < img.Width(); ++x) {
                inner += std::abs(Alpha(img, x, y) - Alpha(img, x + 1, y));
                peak = std::max(peak, Alpha(img, x, y));
            }
            seam += std::abs(Alpha(img, img.Width() - 1, y) - Alpha(img, 0, y));
        }
        const double ordinary = inner / ((img.Width() - 1.0) * img.Height());
        EXPECT_LT(seam / img.Height(), ordinary * 2.0 + 0.5);
        EXPECT_GT(peak, 100) << "there are clouds";
        for (int x = 0; x < img.Width(); ++x) {
            ASSERT_EQ(Alpha(img, x, 0), 0);
            ASSERT_EQ(Alpha(img, x, img.Height() - 1), 0);
        }
    }
}

TEST(AssetPictures, ForegroundsFrameTheLakeAndLeaveTheMoonsArcOpen)
{
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const DecodedImage fg = Decode("0" + std::to_string(s) + "/fg.dds");
        const int left = s == 3 ? 180 : 0;
        // Layer x of the frame to texels of the wide pictures.
        auto alphaAt = [&](int x, int y) { return x < left ? 0 : Alpha(fg, x - left + kMargin, y); };
        // The middle of the moon's path: centre y = 100 + 800 (f - 0.5)², x = 512 + 1.4 (1024 f - 512).
        for (double f = 0.42; f <= 0.58; f += 0.01) {
            const int x = static_cast<int>(512 + 1.4 * (1024 * f - 512));
            const int y = static_cast<int>(100 + 800 * (f - 0.5) * (f - 0.5));
            for (int dy = -40; dy <= 40; dy += 10) {
                EXPECT_LT(alphaAt(x, y + dy), 26) << "at " << x << ", " << y + dy;
            }
        }
        // The open lake.
        for (int x = 380; x <= 600; x += 20) {
            EXPECT_EQ(alphaAt(x, kWaterTop[s] + 120), 0) << "at " << x;
        }
        // Where the water leaves out its banks, the foreground stands (the
        // strip of scene 3 left of its foreground shows the water).
        const DecodedImage stencil = Decode("0" + std::to_string(s) + "/water_stencil.dds");
        int banks = 0;
        for (int y = 0; y < stencil.Height(); y += 3) {
            for (int x = 0; x < 1024; x += 3) {
                if (Alpha(stencil, x + kMargin, y) >= 128) {
                    ++banks;
                    ASSERT_GE(alphaAt(x, y + kWaterTop[s]), 128) << "bank at " << x << ", " << y + kWaterTop[s];
                }
            }
        }
        EXPECT_GT(banks, 100) << "each scene has a near bank";
        EXPECT_EQ(Alpha(stencil, 512 + kMargin, stencil.Height() / 3), 0) << "the lake itself is open";
    }
}

TEST(AssetPictures, DistantLayersAndShoreMeetTheWaterEdge)
{
    // Scene 1's far shore is part of its foreground; scenes 2 and 3 have
    // distant layers. Just above the water's top edge they must be solid.
    struct Case {
        const char* name;
        int left, top;
        int waterTop;
    };
    const Case cases[] = {{"01/fg.dds", 0, 0, 445}, {"02/bg_mountains.dds", 0, 139, 445}, {"03/bg_forest.dds", 0, 169, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage img = Decode(c.name);
        const int y = std::min(c.waterTop - c.top, img.Height() - 1);
        for (int x = 0; x < img.Width(); x += 4) {
            ASSERT_GE(Alpha(img, x, y - 1), 230) << "gap above the water at " << x;
        }
        // And the sky above them is open.
        EXPECT_EQ(Alpha(img, img.Width() / 2, c.name[1] == '1' ? 330 : 2), 0);
    }
}

TEST(AssetPictures, WideMarginsCarryTheSceneOnWithoutMirroringIt)
{
    for (const Wide& w : WidePictures()) {
        SCOPED_TRACE(w.name);
        const DecodedImage img = Decode(w.name);
        ASSERT_EQ(img.Width(), w.frameWidth + 2 * MarginTexels(w));
        const int m = MarginTexels(w);
        const std::vector<std::uint8_t>& px = img.Level(0)->rgba;
        auto at = [&](int x, int y, int c) { return static_cast<int>(px[(static_cast<std::size_t>(y) * img.Width() + x) * 4 + c]); };
        for (const bool leftSide : {true, false}) {
            SCOPED_TRACE(leftSide ? "left margin" : "right margin");
            const int marginX0 = leftSide ? 0 : m + w.frameWidth;
            const int frameX0 = leftSide ? m : m + w.frameWidth - m;
            // Neither black nor washed out: about as bright as the frame
            // beside it (pictures with alpha by their coverage instead).
            const bool opaque = w.name.ends_with(".jpg");
            double marginSum = 0, frameSum = 0;
            for (int y = 0; y < img.Height(); ++y) {
                for (int k = 0; k < m; ++k) {
                    marginSum += opaque ? Luma(img, marginX0 + k, y) : at(marginX0 + k, y, 3);
                    frameSum += opaque ? Luma(img, frameX0 + k, y) : at(frameX0 + k, y, 3);
                }
            }
            if (opaque) {
                EXPECT_GT(marginSum, frameSum * 0.6);
                EXPECT_LT(marginSum, frameSum * 1.5);
                continue;
            }
            // Each column's count of solid texels is its signature: a margin
            // that mirrors the frame matches it column for column, one that
            // drags the frame's edge column on does not change at all.
            auto solid = [&](int x) {
                int n = 0;
                for (int y = 0; y < img.Height(); ++y) {
                    n += at(x, y, 3) >= 128 ? 1 : 0;
                }
                return n;
            };
            double mirrorDiff = 0;
            int lo = img.Height(), hi = 0, any = 0;
            for (int k = 0; k < m; ++k) {
                const int out = solid(leftSide ? m - 1 - k : m + w.frameWidth + k);
                const int in = solid(leftSide ? m + k : m + w.frameWidth - 1 - k);
                mirrorDiff += std::abs(out - in);
                lo = std::min(lo, out);
                hi = std::max(hi, out);
                any += out + in;
            }
            if (any == 0) {
                continue;   // open water on both sides of the frame's edge
            }
            EXPECT_GT(mirrorDiff / m, 2.0) << "the margin mirrors the frame";
            EXPECT_GT(hi - lo, 4) << "the margin repeats the frame's edge";
        }
    }
    // Scene 3's foreground starts at layer x 180 on a 4:3 screen, leaving the
    // strip left of it to the layers below: its wide picture keeps that
    // strip clear, so the 4:3 frame stays as it was.
    const DecodedImage fg3 = Decode("03/fg.dds");
    const int strip0 = kMargin - 180;
    for (int y = 0; y < fg3.Height(); y += 2) {
        for (int x = strip0; x < kMargin; ++x) {
            ASSERT_EQ(Alpha(fg3, x, y), 0) << "layer x " << x - strip0 << ", y " << y;
        }
    }
    // Beyond the strip the scene goes on: more trunks at the left.
    int trunk = 0;
    for (int x = 0; x < strip0; ++x) {
        trunk = std::max(trunk, Alpha(fg3, x, 300));
    }
    EXPECT_GT(trunk, 200);
}

TEST(AssetPictures, StarFieldJoinsLeftToRight)
{
    // The star field is drawn side by side across wide screens (the clouds
    // too, checked with their fade): the last column must run on into the
    // first as any column into the next, the galaxy's glow included.
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const DecodedImage img = Decode("0" + std::to_string(s) + "/stars.jpg");
        double inner = 0, seam = 0;
        for (int y = 0; y < img.Height(); ++y) {
            for (int x = 0; x + 1 < img.Width(); ++x) {
                inner += std::abs(Luma(img, x, y) - Luma(img, x + 1, y));
            }
            seam += std::abs(Luma(img, img.Width() - 1, y) - Luma(img, 0, y));
        }
        const double ordinary = inner / ((img.Width() - 1.0) * img.Height());
        EXPECT_LT(seam / img.Height(), ordinary * 2.0 + 0.5);
    }
}

TEST(AssetPictures, FoliageHangsFromItsPivotWithoutCutEdges)
{
    for (const Sprite& sp : kSprites) {
        SCOPED_TRACE(sp.name);
        const DecodedImage img = Decode(sp.name);
        const int w = img.Width(), h = img.Height();
        const int px = std::clamp(sp.pivotX - sp.rect.left, 0, w - 1), py = std::clamp(sp.pivotY - sp.rect.top, 0, h - 1);
        // Attached: there is foliage or wood at the pivot (looked for a little
        // further in, since a pivot on the border lies in the clear rows).
        int near = 0;
        for (int dy = -12; dy <= 12; ++dy) {
            for (int dx = -12; dx <= 12; ++dx) {
                near = std::max(near, Alpha(img, px + dx, py + dy));
            }
        }
        EXPECT_GT(near, 128) << "nothing at the pivot";
        // Away from the pivot, nothing touches the edges (the sprite turns
        // about the pivot, so a cut there would show).
        auto checkEdge = [&](int x, int y) {
            if (std::hypot(x - px, y - py) > 40) {
                EXPECT_LT(Alpha(img, x, y), 40) << "cut at " << x << ", " << y;
            }
        };
        for (int x = 0; x < w; ++x) {
            checkEdge(x, 0);
            checkEdge(x, h - 1);
        }
        for (int y = 0; y < h; ++y) {
            checkEdge(0, y);
            checkEdge(w - 1, y);
        }
        int covered = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                covered += Alpha(img, x, y) > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(covered, w * h / 25) << "too sparse to read as a branch";
    }
}

TEST(AssetPictures, FoliageIsSolidWithSoftNarrowEdges)
{
    // Needles and leaves cover what lies behind them: a sprite of mostly
    // half-transparent texels lets the sky show through like fog.
    for (const Sprite& sp : kSprites) {
        SCOPED_TRACE(sp.name);
        const DecodedImage img = Decode(sp.name);
        int partial = 0, opaque = 0;
        for (int y = 0; y < img.Height(); ++y) {
            for (int x = 0; x < img.Width(); ++x) {
                const int a = Alpha(img, x, y);
                partial += a > 0 && a < 255 ? 1 : 0;
                opaque += a == 255 ? 1 : 0;
            }
        }
        EXPECT_LE(partial, opaque) << partial << " partly transparent texels, " << opaque << " opaque";
    }
}

TEST(AssetPictures, SpritesAreClearAlongTheirBorders)
{
    // Sprites are turned, scaled and clamped at their edges: anything in
    // the outer two rows and columns would show as a cut line.
    std::vector<std::string> names;
    for (const Sprite& sp : kSprites) {
        names.push_back(sp.name);
    }
    for (int k = 1; k <= 15; ++k) {
        names.push_back(std::string("moon_phase") + (k < 10 ? "0" : "") + std::to_string(k) + ".dds");
    }
    for (int s = 1; s <= 3; ++s) {
        names.push_back("0" + std::to_string(s) + "/moon_reflection.dds");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const DecodedImage img = Decode(name);
        const int w = img.Width(), h = img.Height();
        int worst = 0;
        for (int x = 0; x < w; ++x) {
            for (const int y : {0, 1, h - 2, h - 1}) {
                worst = std::max(worst, Alpha(img, x, y));
            }
        }
        for (int y = 0; y < h; ++y) {
            for (const int x : {0, 1, w - 2, w - 1}) {
                worst = std::max(worst, Alpha(img, x, y));
            }
        }
        EXPECT_EQ(worst, 0);
    }
}

TEST(AssetPictures, StarsAreBrightPointsOnBlackFadingTowardsTheHorizon)
{
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const DecodedImage img = Decode("0" + std::to_string(s) + "/stars.jpg");
        const int h = img.Height();
        int bright = 0;
        double top = 0, bottom = 0, dark = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < 1024; ++x) {
                const int l = Luma(img, x, y);
                bright += l > 150 ? 1 : 0;
                dark += l < 24 ? 1 : 0;
                (y < h / 2 ? top : bottom) += y < h / 2 || y > h * 9 / 10 ? l : 0;
            }
        }
        EXPECT_GT(bright, 150) << "a sky full of stars";
        EXPECT_GT(dark / (1024.0 * h), 0.9) << "the picture is added to the sky: its ground must be black";
        EXPECT_LT(bottom / (h / 10.0), top / (h / 2.0)) << "fewer, fainter stars low in the sky";
    }
}

TEST(AssetPictures, SkiesAreSmoothDeepBlueGradients)
{
    // No banding: down a column of open sky the brightness never jumps by
    // more than dithering allows, and it grows towards the horizon; in the
    // middle of the frame and in both wide margins.
    for (int s = 1; s <= 3; ++s) {
        const DecodedImage bg = Decode("0" + std::to_string(s) + "/bg.jpg");
        for (const int layerX : {512, -300, 1300}) {
            SCOPED_TRACE("scene " + std::to_string(s) + ", layer x " + std::to_string(layerX));
            const int x = layerX + kMargin;
            double avgTop = 0, avgLow = 0;
            for (int y = 0; y < 20; ++y) {
                avgTop += Luma(bg, x, y);
                avgLow += Luma(bg, x, kWaterTop[s] - 30 + y / 4);
            }
            EXPECT_LT(avgTop, avgLow) << "lighter towards the horizon";
            for (int y = 8; y + 8 < kWaterTop[s] - 10; ++y) {
                double a = 0, b = 0;
                for (int k = 0; k < 8; ++k) {
                    a += Luma(bg, x + k, y);
                    b += Luma(bg, x + k, y + 8);
                }
                ASSERT_LT(std::fabs(a - b) / 8.0, 4.0) << "a step in the sky at " << y;
            }
            const std::uint8_t* p = &bg.Level(0)->rgba[(static_cast<std::size_t>(200) * bg.Width() + x) * 4];
            EXPECT_GT(p[2], p[0]) << "blue night, not grey";
        }
    }
}

TEST(AssetPictures, CreaturesAndBoatAreCoolNightShadesWithTheLanternTheOnlyWarmLight)
{
    // The models are drawn unlit with their textures as they are: a warm or
    // light texture is a warm or light object in the night. Regions in
    // texels; warmth is red over blue, value the brightest channel.
    struct Region {
        const char* name;
        Rect area;
        double maxMeanValue;
    };
    const Region cool[] = {
        {"bat.dds", {0, 0, 128, 128}, 28},
        {"owl.dds", {0, 0, 128, 128}, 40},
        {"boat.dds", {0, 0, 128, 96}, 30},   // the hull's planks, above and below the water
    };
    auto mean = [](const DecodedImage& img, Rect r) {
        double red = 0, blue = 0, value = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                const std::uint8_t* p = &img.Level(0)->rgba[(static_cast<std::size_t>(y) * img.Width() + x) * 4];
                red += p[0];
                blue += p[2];
                value += std::max({p[0], p[1], p[2]});
            }
        }
        const double n = static_cast<double>(r.right - r.left) * (r.bottom - r.top);
        return std::array<double, 3>{red / n, blue / n, value / n};
    };
    for (const Region& r : cool) {
        SCOPED_TRACE(r.name);
        const DecodedImage img = Decode(r.name);
        ASSERT_EQ(img.Width(), 128);
        const auto [red, blue, value] = mean(img, r.area);
        EXPECT_LE(value, r.maxMeanValue) << "too light for a shape at night";
        EXPECT_LE(red, blue) << "warm (red " << red << " over blue " << blue << ")";
    }
    const DecodedImage boat = Decode("boat.dds");
    const auto [red, blue, value] = mean(boat, {16, 104, 48, 120});   // the lantern's flame
    EXPECT_GT(red - blue, 60) << "the lantern is the boat's warm light";
    EXPECT_GT(value, 120);
}

TEST(AssetPictures, ForestTrunksTaperFromTheirFootUpwards)
{
    // Scene 3's trunks in the frame (their layer x near the foot): each is
    // clearly wider low down, just above the bank or the water, than at the
    // top of the picture, not a plank of even width. The foreground picture
    // starts 204 layer units left of the frame.
    const DecodedImage fg = Decode("03/fg.dds");
    ASSERT_GT(fg.Width(), 1300);
    constexpr int kReach = 100;   // wider than any trunk
    // The opaque run around the trunk in row y, or 0 where there is none or
    // it runs on into the bank.
    auto width = [&](int layerX, int y) {
        const int at = layerX + 204;
        int centre = -1;
        for (int d = 0; d < 16 && centre < 0; ++d) {
            for (int x : {at - d, at + d}) {
                if (centre < 0 && Alpha(fg, x, y) > 200) {
                    centre = x;
                }
            }
        }
        if (centre < 0) {
            return 0;
        }
        int l = centre, r = centre;
        while (l > centre - kReach && Alpha(fg, l - 1, y) > 128) {
            --l;
        }
        while (r < centre + kReach && Alpha(fg, r + 1, y) > 128) {
            ++r;
        }
        return r - centre >= kReach || centre - l >= kReach ? 0 : r - l + 1;
    };
    // The median over a band of rows, so that a bough or a fern crossing a
    // few of them does not count.
    auto median = [&](int layerX, int from, int to) {
        std::vector<int> w;
        for (int y = from; y <= to; ++y) {
            if (const int v = width(layerX, y); v > 0) {
                w.push_back(v);
            }
        }
        if (w.size() < static_cast<std::size_t>(to - from) / 2) {
            return 0;
        }
        std::nth_element(w.begin(), w.begin() + static_cast<long>(w.size() / 2), w.end());
        return w[w.size() / 2];
    };
    for (int trunkX : {302, 716, 1010}) {
        SCOPED_TRACE(trunkX);
        const int top = median(trunkX - 8, 4, 150);
        ASSERT_GT(top, 0) << "no trunk at the top";
        // The lowest row where the trunk stands free of the bank.
        int footRow = 760;
        while (footRow > 0 && width(trunkX, footRow) == 0) {
            --footRow;
        }
        ASSERT_GT(footRow, 420) << "the trunk stands in the bank high up";
        const int foot = median(trunkX, footRow - 100, footRow);
        EXPECT_GE(foot * 10, top * 14) << "low down " << foot << " and at the top " << top << " texels wide";
    }
}
