// The pictures of the three scenes and the shared ones. Each is painted for
// the rectangle of layer space (1024 × 768) that the scene draws it in, so
// the pieces line up: the distant layers and shores meet the top edge of the
// water area, the foregrounds frame the lake and leave the moon's arc open.
#include "catalogue.h"
#include "foliage.h"

#include <array>
#include <memory>

namespace assetgen {

namespace {

// Water area top edge (layer y) and height, per scene 1..3.
constexpr double kWaterTop[4] = {0, 445, 445, 500};
constexpr double kWaterHeight[4] = {0, 323, 323, 268};
constexpr int kStarsBottom[4] = {0, 438, 306, 306};

// The wide pictures (backgrounds, foregrounds, distant layers, the water's
// stencil and reflection) reach this far beyond the 4:3 frame on each side,
// in layer units: enough for a 21:9 screen. Layer x runs from kLeft to
// kRight; the frame 0..1024 is the same picture a 4:3 screen shows.
constexpr int kExt = kWideMargin;
constexpr int kLeft = -kExt, kRight = 1024 + kExt, kWide = 1024 + 2 * kExt;

// A bump that is exactly zero beyond `halfWidth` of its centre, for shapes
// added beyond the frame that must leave the frame itself untouched.
double Bump(double x, double centre, double halfWidth)
{
    const double d = (x - centre) / halfWidth;
    return d * d < 1.0 ? std::pow(1.0 - d * d, 3.0) : 0.0;
}

std::string Folder(int scene) { return "0" + std::to_string(scene) + "/"; }

// A sprite is turned about its pivot and its texture is clamped: its outer
// two rows and columns are clear and it fades in over the next few, so no
// edge ever shows as a cut.
void FadeBeforeBorder(Image& img)
{
    const int w = img.Width(), h = img.Height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int d = std::min({x, y, w - 1 - x, h - 1 - y});
            if (d >= 8) {
                continue;
            }
            Color c = img.Get(x, y);
            c.a *= d < 2 ? 0.0 : SmoothStep(1.5, 8.0, d);
            img.Set(x, y, c);
        }
    }
}

// ---------------------------------------------------------------- sky

Color SkyColour(int scene, double y)
{
    static const std::array<std::array<Color, 3>, 4> stops = {{
        {},
        {Hex(0x03050f), Hex(0x0b1431), Hex(0x22345c)},
        {Hex(0x02040c), Hex(0x091633), Hex(0x213a66)},
        {Hex(0x03060e), Hex(0x0a1a2f), Hex(0x1f3a4f)},
    }};
    const double t = Clamp01(y / kWaterTop[scene]);
    const auto& s = stops[scene];
    if (t < 0.55) {
        return Mix(s[0], s[1], SmoothStep(0.0, 1.0, t / 0.55) * 0.85 + 0.15 * (t / 0.55));
    }
    return Mix(s[1], s[2], std::pow((t - 0.55) / 0.45, 1.7));
}

Color WaterColour(int scene, double y)
{
    const Color h = SkyColour(scene, kWaterTop[scene]);
    const double t = Clamp01((y - kWaterTop[scene]) / kWaterHeight[scene]);
    return Mix(Mix(h, Hex(0x050a18), 0.45), Hex(0x02040a), std::pow(t, 0.7));
}

// ---------------------------------------------------------------- shapes shared by several pictures

// A row of tree crowns (or conifer spires) whose bases stand on `base`, no
// two alike: each broad crown is a cluster of lobes with a leafy edge, each
// spire leans a little, has its own width on either side and its own tiers
// of branches.
class Treeline {
public:
    // `beyondFrame`: only the crowns that stay wholly outside layer x 0..1024,
    // to carry a line on into the wide margins without touching the frame.
    Treeline(std::uint64_t seed, double x0, double x1, double base, double minH, double maxH, bool conifers,
             double spacing, bool beyondFrame = false)
        : conifers_(conifers)
    {
        Rng rng(seed);
        for (double x = x0; x < x1; x += spacing * rng.Range(0.45, 1.1)) {
            Crown c;
            c.x = x;
            const double envelope = 0.55 + 0.45 * std::sin(x * 0.004 + seed % 7) * std::sin(x * 0.0017 + 1.3);
            c.h = Lerp(minH, maxH, Clamp01(rng.Uniform() * 0.6 + envelope * 0.5));
            c.r = conifers ? c.h * rng.Range(0.16, 0.24) : c.h * rng.Range(0.45, 0.75);
            c.base = base;
            for (int k = 0; k < 2; ++k) {
                c.lobeX[k] = rng.Range(-0.7, 0.7) * c.r;
                c.lobeR[k] = c.r * rng.Range(0.4, 0.7);
                c.lobeH[k] = c.h * rng.Range(0.55, 0.95);
            }
            c.lean = rng.Range(-0.25, 0.25) * c.r;
            c.left = c.r * rng.Range(0.75, 1.25);
            c.right = c.r * rng.Range(0.75, 1.25);
            c.tier = rng.Range(1.5, 5.0);
            c.phase = rng.Range(0, 2 * kPi);
            c.seed = static_cast<std::uint32_t>(rng.Next());
            const double reach = c.r * 1.6;
            if (beyondFrame && c.x + reach > 0.0 && c.x - reach < 1024.0) {
                continue;
            }
            crowns_.push_back(c);
        }
    }
    // Top of the silhouette at x (layer y, downwards); 1e9 where nothing stands.
    double Top(double x) const
    {
        double top = 1e9;
        for (const Crown& c : crowns_) {
            if (std::fabs(x - c.x) > c.r * 1.6) {
                continue;
            }
            top = std::min(top, conifers_ ? Spire(c, x) : Dome(c, x));
        }
        return top;
    }

private:
    struct Crown {
        double x, h, r, base;
        double lobeX[2], lobeR[2], lobeH[2];
        double lean, left, right, tier, phase;
        std::uint32_t seed;
    };
    static double Dome(const Crown& c, double x)
    {
        auto dome = [&](double cx, double r, double h) {
            const double dx = std::fabs(x - cx);
            return dx > r ? 1e9 : c.base - h + r - std::sqrt(r * r - dx * dx) * 0.9;
        };
        double t = dome(c.x, c.r, c.h);
        for (int k = 0; k < 2; ++k) {
            t = std::min(t, dome(c.x + c.lobeX[k], c.lobeR[k], c.lobeH[k]));
        }
        // Leaves break the outline.
        return t >= 1e8 ? t : t + 3.0 * (ValueNoise(x / 3.5, 0.5, c.seed) - 0.5);
    }
    static double Spire(const Crown& c, double x)
    {
        const double apex = c.x + c.lean, dx = x - apex;
        const double k = dx < 0 ? -dx / c.left : dx / c.right;
        if (k > 1.0) {
            return 1e9;
        }
        // Tiers of branches: a saw that deepens towards the foot of the tree.
        const double saw = c.tier * k * std::fabs(std::sin(dx * 1.3 + c.phase)) + 1.5 * ValueNoise(x / 2.0, 1.5, c.seed);
        return c.base - c.h * (1.0 - k) + saw;
    }

    bool conifers_;
    std::vector<Crown> crowns_;
};

// Scene 1: the far shore, a low wooded line standing on the water's edge.
double Scene1FarShore(double x)
{
    static const Treeline back(11, -40, 1070, 449, 26, 62, false, 26);
    static const Treeline front(12, -40, 1070, 450, 14, 34, false, 18);
    static const Treeline backWide(15, kLeft - 60, kRight + 60, 449, 26, 62, false, 26, true);
    static const Treeline frontWide(16, kLeft - 60, kRight + 60, 450, 14, 34, false, 18, true);
    const double wobble = (Fbm(x / 7.0, 0.5, 13, 3) - 0.5) * 5.0;
    return std::min({back.Top(x), front.Top(x) + 3.0, backWide.Top(x), frontWide.Top(x) + 3.0, 449.0}) + wobble;
}

// The near banks of each scene, as the top edge of the ground at layer x
// (1e9 where there is no ground).
double GroundTop(int scene, double x)
{
    const double n = (Fbm(x / 23.0, 0.3, 40 + scene, 4) - 0.5) * 14.0;
    switch (scene) {
    case 1: {
        double top = 1e9;
        if (x < 430) {
            // The left bank: highest at the tree, running out into the lake.
            const double t = std::max(x, 0.0) / 430.0;
            top = 640 + 120 * std::pow(t, 2.2) + n * (1 - t * 0.5) - 10 * std::exp(-std::pow((x - 286) / 40, 2));
            if (x < 0) {
                // Beyond the frame it climbs on to a low knoll.
                const double e = -x / kExt;
                top -= 55 * std::pow(e, 1.5) + 8 * std::sin(x / 23.0) * e;
            }
        }
        if (x > 880) {
            const double t = std::max(1024 - x, 0.0) / 144.0;
            double right = 600 + 172 * std::pow(t, 1.7) + n * 0.6 + 6 * std::sin(x / 11.0) * t;
            if (x > 1024) {
                const double e = (x - 1024) / kExt;
                right -= 30 * std::pow(e, 1.3) + 6 * std::sin(x / 11.0) * e;
            }
            top = std::min(top, right);
        }
        return top;
    }
    case 2: {
        double top = 1e9;
        if (x < 640) {
            // A rocky point under the pine, falling away to the right.
            const double rise = 572 + 6 * std::sin(x / 37.0) + n;
            const double fall = x < 330 ? 0.0 : std::pow((x - 330) / 310.0, 1.8) * 215;
            // Beyond the frame the rock keeps falling to the left, ever less steeply.
            const double lean = x < 0 ? 30 - x * 0.25 * (1 + x / 900.0) : (x < 120 ? (120 - x) * 0.25 : 0.0);
            top = rise + fall + lean;
        }
        if (x > 870) {
            const double t = std::max(1024 - x, 0.0) / 154.0;
            const double beyond = x > 1024 ? 30 * std::pow((x - 1024) / kExt, 1.2) : 0.0;
            top = std::min(top, 716 + 52 * std::pow(t, 2.0) + n * 0.5 - beyond);
        }
        return top;
    }
    case 3: {
        if (x < 560) {
            return 1e9;
        }
        double t = (x - 560) / 464.0;
        if (x > 1024) {
            // Beyond the frame the bank levels off instead of climbing on.
            const double d = std::min(x - 1024, 150.0);
            t = 1.0 + (d - d * d / 300.0) / 464.0;
        }
        // Roots and stones break the line of the bank.
        const double bumps = 9 * std::sin(x / 29.0) * std::sin(x / 71.0 + 1.0) + 6 * std::fabs(std::sin(x / 17.0));
        return 768 - 225 * std::pow(t, 0.55) + n * 1.4 - bumps * std::sqrt(t);
    }
    default:
        return 1e9;
    }
}

Color GroundColour(int scene, double x, double y)
{
    const double n = Fbm(x / 14.0, y / 14.0, 70 + scene, 4);
    const double top = GroundTop(scene, x);
    const double rim = Clamp01(1.0 - (y - top) / 5.0) * 0.6;
    Color c = Mix(Hex(0x04060b), Hex(0x0a0f19), n);
    c.r += 0.035 * rim;
    c.g += 0.05 * rim;
    c.b += 0.08 * rim;
    return c;
}

// Scene 2: the mountain range beyond the lake, as ridge heights.
double MountainFar(double x)
{
    const double u = x / 1024.0;
    double h = 0.0;
    h += 200 * std::exp(-std::pow((u - 0.68) / 0.16, 2));
    h += 120 * std::exp(-std::pow((u - 0.30) / 0.13, 2));
    h += 70 * std::exp(-std::pow((u - 0.05) / 0.12, 2));
    h += 90 * std::exp(-std::pow((u - 0.95) / 0.10, 2));
    h += 150 * Bump(u, -0.2, 0.17) + 80 * Bump(u, -0.34, 0.07) + 185 * Bump(u, 1.19, 0.15) + 95 * Bump(u, 1.33, 0.07);
    double ridged = 0.0, amp = 34.0, f = 1.0 / 90.0;
    for (int o = 0; o < 5; ++o) {
        ridged += amp * (1.0 - std::fabs(2.0 * ValueNoise(x * f, 3.7, 90 + o) - 1.0));
        amp *= 0.5;
        f *= 2.1;
    }
    return 410 - h - ridged;   // layer y of the ridge
}

double MountainNear(double x)
{
    const double u = x / 1024.0;
    double h = 60 + 70 * std::exp(-std::pow((u - 0.12) / 0.16, 2)) + 50 * std::exp(-std::pow((u - 0.86) / 0.13, 2));
    h += 55 * Bump(u, -0.22, 0.16) + 60 * Bump(u, 1.2, 0.15);
    h += 25 * Fbm(x / 60.0, 8.1, 95, 5);
    // Forested foothills: a fine saw of treetops along the ridge.
    const double trees = 5.0 * std::fabs(std::sin(x * 0.55)) * Fbm(x / 5.0, 2.0, 96, 2);
    return 447 - h - trees;
}

// Scene 3: hills and the forest on the far shore.
double ForestHills(double x) { return 330 - 70 * Fbm(x / 260.0, 0.4, 120, 4) - 30 * std::sin(x / 300.0 + 1.0); }
double ForestFarHills(double x) { return 300 - 60 * Fbm(x / 180.0, 2.4, 123, 4) - 25 * std::sin(x / 210.0 + 2.0); }

double ForestTop(double x)
{
    static const Treeline back(130, -30, 1060, 492, 70, 150, true, 15);
    static const Treeline front(131, -30, 1060, 502, 40, 95, true, 11);
    static const Treeline backWide(132, kLeft - 40, kRight + 40, 492, 70, 150, true, 15, true);
    static const Treeline frontWide(133, kLeft - 40, kRight + 40, 502, 40, 95, true, 11, true);
    return std::min({back.Top(x), front.Top(x), backWide.Top(x), frontWide.Top(x)});
}

// ---------------------------------------------------------------- distant layers

// Mountains, drawn at (0, 139) to (1024, 501) in scene 2, with the wide
// margins on both sides: pixel x is layer x - kLeft.
Image MakeMountains()
{
    constexpr double kTop = 139;
    Image img(kWide, 362, {Hex(0x10182c).r, Hex(0x10182c).g, Hex(0x10182c).b, 0.0});
    Mask far(kWide, 362), near(kWide, 362);
    far.FillBelow([](double x) { return MountainFar(x + kLeft) - kTop; });
    near.FillBelow([](double x) { return MountainNear(x + kLeft) - kTop; });
    for (int y = 0; y < img.Height(); ++y) {
        for (int px = 0; px < img.Width(); ++px) {
            const int x = px + kLeft;
            const double ly = y + kTop;
            const double mf = far.Get(px, y), mn = near.Get(px, y);
            if (mf > 0) {
                const double ridge = MountainFar(x);
                const double depth = ly - ridge;
                // Faces turned towards the moon (left) catch its light; the
                // slope is read a little below the ridge, along the fall line.
                const double sx = x + depth * 0.45;
                const double slope = (MountainFar(sx + 3) - MountainFar(sx - 3)) / 6.0;
                const double lit = Clamp01(0.5 + 0.9 * slope + (Fbm(x / 18.0, ly / 9.0, 97, 4) - 0.5) * 0.9);
                const double snowLine = 24 + 70 * Fbm(x / 40.0, 1.0, 98, 3) - (410 - ridge) * 0.12;
                const double snow = (ridge < 330 ? 1.0 : 0.0) * (1.0 - SmoothStep(snowLine * 0.6, snowLine, depth)) *
                                    SmoothStep(0.35, 0.6, Fbm(x / 11.0, ly / 6.0, 99, 4) + 0.15);
                Color rock = Mix(Hex(0x0c1326), Hex(0x1c2947), lit);
                Color snowC = Mix(Hex(0x30405f), Hex(0x8e9fc0), lit);
                Color c = Mix(rock, snowC, snow * 0.9);
                // Haze thickens towards the foot of the range.
                c = Mix(c, Hex(0x1d3159), 0.35 * SmoothStep(300, 445, ly));
                img.Over(px, y, c, mf);
            }
            if (mn > 0) {
                const double t = Clamp01((ly - MountainNear(x)) / 60.0);
                Color c = Mix(Hex(0x0b1322), Hex(0x070b15), t);
                const double n = Fbm(x / 6.0, ly / 6.0, 100, 3);
                c = Mix(c, Hex(0x0f1a2c), 0.25 * n);
                // Mist lying on the water's edge.
                c = Mix(c, Hex(0x1b2c4d), 0.45 * SmoothStep(405, 447, ly));
                img.Over(px, y, c, mn);
            }
        }
    }
    return img;
}

// The far forest of scene 3, drawn at (0, 169) to (1024, 499), with the
// wide margins: pixel x is layer x - kLeft.
Image MakeForest()
{
    constexpr double kTop = 169;
    Image img(kWide, 330, {Hex(0x0c1a24).r, Hex(0x0c1a24).g, Hex(0x0c1a24).b, 0.0});
    Mask far(kWide, 330), hills(kWide, 330), trees(kWide, 330);
    far.FillBelow([](double x) { return ForestFarHills(x + kLeft) - kTop; });
    hills.FillBelow([](double x) { return ForestHills(x + kLeft) - kTop; });
    trees.FillBelow([](double x) { return ForestTop(x + kLeft) - kTop; });
    for (int y = 0; y < img.Height(); ++y) {
        for (int px = 0; px < img.Width(); ++px) {
            const int x = px + kLeft;
            const double ly = y + kTop;
            const double mf = far.Get(px, y), mh = hills.Get(px, y), mt = trees.Get(px, y);
            if (mf > 0) {
                // The farthest ridge, pale with haze.
                Color c = Mix(Hex(0x1b3147), Hex(0x203a52), Fbm(x / 20.0, ly / 10.0, 124, 3));
                img.Over(px, y, c, mf);
            }
            if (mh > 0) {
                // Wooded hills: a fine texture of treetops, darker on the
                // slopes turned from the moon.
                const double n = Fbm(x / 3.0, ly / 3.0, 121, 3);
                const double slope = ForestHills(x + 4) - ForestHills(x - 4);
                const double lit = Clamp01(0.55 + slope * 0.04 + (n - 0.5) * 0.6);
                Color c = Mix(Hex(0x0e1d2d), Hex(0x1a3047), lit);
                c = Mix(c, Hex(0x1f3a4f), 0.5 * SmoothStep(380, 495, ly));
                img.Over(px, y, c, mh);
            }
            if (mt > 0) {
                const double n = Fbm(x / 4.0, ly / 7.0, 122, 3);
                Color c = Mix(Hex(0x060d14), Hex(0x0c1822), n);
                const double rim = RimLight(trees, px, y, -1, -2);
                c.r += rim * 0.05;
                c.g += rim * 0.08;
                c.b += rim * 0.10;
                // The mist over the water thickens at the foot of the trees.
                c = Mix(c, Hex(0x1c3649), 0.6 * SmoothStep(440, 499, ly));
                img.Over(px, y, c, mt);
            }
        }
    }
    return img;
}

// The far shore of scene 1 as a picture in layer space (used for the
// foreground and the reflection).
void PaintFarShore(Image& img, double offsetX, double offsetY)
{
    Mask shore(img.Width(), img.Height());
    shore.FillBelow([&](double x) { return Scene1FarShore(x + offsetX) - offsetY; });
    for (int y = 0; y < img.Height(); ++y) {
        for (int x = 0; x < img.Width(); ++x) {
            const double ly = y + offsetY;
            // The band ends a little below the water's top edge, which it hides.
            const double m = shore.Get(x, y) * Clamp01(452.0 - ly);
            if (m <= 0) {
                continue;
            }
            const double n = Fbm((x + offsetX) / 5.0, ly / 5.0, 14, 3);
            Color c = Mix(Hex(0x070c18), Hex(0x0d1526), n);
            const double rim = RimLight(shore, x, y, -1, -2);
            c.g += rim * 0.05;
            c.b += rim * 0.08;
            c = Mix(c, Hex(0x1a2a4c), 0.5 * SmoothStep(425, 452, ly));
            img.Over(x, y, c, m);
        }
    }
}

// ---------------------------------------------------------------- background, stars, clouds

Image MakeBg(int scene)
{
    Image img(kWide, 768);
    for (int y = 0; y < 768; ++y) {
        for (int px = 0; px < kWide; ++px) {
            const int x = px + kLeft;
            const double ly = y + 0.5;
            Color c = ly < kWaterTop[scene] ? SkyColour(scene, ly) : WaterColour(scene, ly);
            // A faint glow low in the sky where the moon's path runs.
            const double glow = 0.018 * std::exp(-std::pow((ly - 330) / 120.0, 2)) *
                                (0.7 + 0.3 * std::cos((x - 512) / 512.0 * kPi * 0.5));
            c.r += glow * 0.7;
            c.g += glow * 0.85;
            c.b += glow * 1.2;
            if (scene == 3 && ly >= 488 && ly < kWaterTop[3]) {
                // Under the foot of the far forest, whose layer ends a unit
                // above the water: the mist's own colour, so no bright sky
                // line shows along the shore.
                c = Mix(c, Mix(Hex(0x0c1822), Hex(0x1c3649), 0.6), SmoothStep(488, 496, ly));
            }
            if (ly >= GroundTop(scene, x + 0.5) + 2.0) {
                c = GroundColour(scene, x + 0.5, ly);
            }
            img.Set(px, y, c);
        }
    }
    return img;
}

// The star field is drawn repeated across wide screens, so everything in it
// wraps left to right: the stars, their glow and the galaxy's band.
Image MakeStars(int scene)
{
    const int h = kStarsBottom[scene];
    Image img(1024, h, {0, 0, 0, 1});
    Rng rng(200 + scene);
    auto splat = [&](double x, double y, double b, Color tint, double sigma) {
        const int r = static_cast<int>(std::ceil(sigma * 3));
        for (int yy = static_cast<int>(y) - r; yy <= static_cast<int>(y) + r; ++yy) {
            for (int xx = static_cast<int>(x) - r; xx <= static_cast<int>(x) + r; ++xx) {
                if (yy < 0 || yy >= h) {
                    continue;
                }
                const double dx = xx + 0.5 - x, dy = yy + 0.5 - y;
                const double k = b * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                const int wx = Wrap(xx, 1024);
                Color c = img.Get(wx, yy);
                c.r += tint.r * k;
                c.g += tint.g * k;
                c.b += tint.b * k;
                img.Set(wx, yy, c);
            }
        }
    };
    // A faint band of the galaxy winding across the sky, one whole turn of
    // its curve per texture width.
    auto band = [&](double x, double y) {
        const double turn = 2 * kPi * x / 1024.0;
        const double d = (y - (0.31 * h - 0.16 * h * std::cos(turn) + 22 * std::sin(3 * turn + 1.0))) / (0.22 * h);
        return std::exp(-d * d);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const double glow = band(x, y) * std::pow(Fbm(x / 64.0, y / 40.0, 210 + scene, 5, 16), 2.0) * 0.075;
            Color c = img.Get(x, y);
            c.r += glow * 0.8;
            c.g += glow * 0.85;
            c.b += glow * 1.0;
            img.Set(x, y, c);
        }
    }
    const int count = 1700;
    for (int i = 0; i < count; ++i) {
        const double x = rng.Range(0, 1024), y = rng.Range(0, h);
        const double inBand = band(x, y);
        if (rng.Uniform() > 0.55 + 0.45 * inBand) {
            continue;
        }
        double b = 0.25 + 1.1 * std::pow(rng.Uniform(), 4.0);
        const double warm = rng.Uniform();
        Color tint = warm < 0.15 ? Rgb(1.0, 0.86, 0.7) : (warm < 0.45 ? Rgb(0.8, 0.88, 1.0) : Rgb(0.95, 0.96, 1.0));
        // Round at every size: the field is filtered and stretched to the
        // screen, so each star spans a couple of texels, its brightness kept.
        splat(x, y, b * 0.62, tint, 0.75);
        if (b > 0.65) {
            splat(x, y, b * 0.22, tint, 1.6);
        }
    }
    // Stars fade into the haze above the horizon.
    for (int y = 0; y < h; ++y) {
        const double fade = 1.0 - 0.85 * SmoothStep(h * 0.55, h, y);
        for (int x = 0; x < 1024; ++x) {
            Color c = img.Get(x, y);
            img.Set(x, y, {c.r * fade, c.g * fade, c.b * fade, 1.0});
        }
    }
    return img;
}

// Clouds that tile left to right (the layer scrolls with wrap addressing);
// transparent along the top and bottom rows.
Image MakeClouds(int scene)
{
    constexpr int kW = 1024, kH = 256;
    constexpr int kPeriod = 6;   // lattice cells across one texture width
    const std::uint32_t seed = 300 + static_cast<std::uint32_t>(scene) * 11;
    Image img(kW, kH, {0.3, 0.35, 0.45, 0.0});
    const double bandsY[4][2] = {{0, 0}, {0.42, 0.7}, {0.5, 0.75}, {0.35, 0.65}};
    auto density = [&](double x, double y) {
        const double u = x / kW * kPeriod, v = y / kH * 2.2;
        const double warp = Fbm(u * 1.5, v * 2.0, seed + 5, 3, kPeriod * 3 / 2 * 2 / 2, 0) - 0.5;
        const double d = Fbm(u + warp * 0.6, v * 1.6, seed, 6, kPeriod, 0);
        const double vy = y / kH;
        const double b1 = std::exp(-std::pow((vy - bandsY[scene][0]) / 0.13, 2));
        const double b2 = 0.7 * std::exp(-std::pow((vy - bandsY[scene][1]) / 0.08, 2));
        const double edge = SmoothStep(0.0, 0.12, vy) * (1.0 - SmoothStep(0.88, 1.0, vy));
        return Clamp01((d - 0.47) * 2.6) * std::max(b1, b2) * edge;
    };
    std::vector<double> dens(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            dens[static_cast<std::size_t>(y) * kW + x] = density(x + 0.5, y + 0.5);
        }
    }
    auto at = [&](int x, int y) { return dens[static_cast<std::size_t>(std::clamp(y, 0, kH - 1)) * kW + Wrap(x, kW)]; };
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const double d = at(x, y);
            if (d <= 0.0 || y == 0 || y == kH - 1) {
                continue;
            }
            // Moonlit where the cloud thins above, dark in its body.
            const double above = at(x, y - 6);
            const double lit = Clamp01(0.35 + (d - above) * 2.5);
            Color c = Mix(Hex(0x141b2e), Hex(0x5d6a88), lit);
            if (scene == 2) {
                c = Mix(c, Hex(0x22304e), 0.2);
            }
            c.a = Clamp01(std::pow(d, 0.8) * 0.78);
            img.Set(x, y, c);
        }
    }
    return img;
}

// ---------------------------------------------------------------- moon

constexpr int kMoonSize = 128;
constexpr double kMoonRadius = 50.0;

Image MakeMoon(int scene)
{
    Image img(kMoonSize, kMoonSize);
    const Color glow = scene == 2 ? Hex(0x9fb4e0) : Hex(0xb4c2e2);
    for (int y = 0; y < kMoonSize; ++y) {
        for (int x = 0; x < kMoonSize; ++x) {
            const double dx = x + 0.5 - 64, dy = y + 0.5 - 64;
            const double r = std::sqrt(dx * dx + dy * dy) / kMoonRadius;
            Color c = glow;
            if (r < 1.02) {
                const double nx = dx / kMoonRadius, ny = dy / kMoonRadius;
                // Dark maria: soft blobs roughly where a viewer expects them.
                double maria = 0.0;
                maria += 0.9 * std::exp(-(std::pow(nx + 0.25, 2) + std::pow(ny + 0.3, 2)) / 0.06);
                maria += 0.8 * std::exp(-(std::pow(nx - 0.2, 2) + std::pow(ny + 0.15, 2)) / 0.05);
                maria += 0.7 * std::exp(-(std::pow(nx + 0.35, 2) + std::pow(ny - 0.2, 2)) / 0.08);
                maria += 0.5 * std::exp(-(std::pow(nx - 0.05, 2) + std::pow(ny - 0.45, 2)) / 0.03);
                maria *= 0.6 + 0.8 * Fbm(x / 9.0, y / 9.0, 400, 4);
                const double craters = Fbm(x / 3.0, y / 3.0, 401, 3);
                const double limb = 0.78 + 0.22 * std::sqrt(Clamp01(1 - r * r));
                Color lunar = Mix(Hex(0xf2f3f7), Hex(0x8f97aa), Clamp01(maria * 0.55));
                const double v = limb * (0.93 + 0.14 * craters);
                lunar = {lunar.r * v, lunar.g * v, lunar.b * v * 1.02, 1};
                c = Mix(glow, lunar, Clamp01((1.02 - r) * kMoonRadius));
            }
            img.Set(x, y, {c.r, c.g, c.b, 1.0});
        }
    }
    return img;
}

// Phase k (1..15): a thin crescent lit on the right at 1, growing to the
// full disc at 15. The alpha covers the whole disc, the dark part just
// enough for the moon to write depth there, so it hides the stars behind
// it; the colour is the lit share of that cover (white where lit, black on
// the dark part), which the moon's colour is multiplied by, so the dark part
// shows the sky drawn before the moon and no grey disc.
Image MakeMoonPhase(int k)
{
    Image img(kMoonSize, kMoonSize, {1, 1, 1, 0});
    const double f = 0.05 + 0.95 * (k - 1) / 14.0;
    const double c = std::cos(kPi * f);
    for (int y = 0; y < kMoonSize; ++y) {
        for (int x = 0; x < kMoonSize; ++x) {
            double sum = 0.0, litSum = 0.0;
            // 4 × 4 samples per pixel: the terminator and the limb stay smooth.
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = x + (sx + 0.5) / 4 - 64, dy = y + (sy + 0.5) / 4 - 64;
                    const double nx = dx / kMoonRadius, ny = dy / kMoonRadius;
                    const double r2 = nx * nx + ny * ny;
                    if (r2 > 1.0) {
                        continue;
                    }
                    const double xt = c * std::sqrt(1.0 - ny * ny);
                    const double lit = SmoothStep(-0.05, 0.05, nx - xt);
                    // The dark part is just opaque enough for the moon to
                    // write depth there (alpha above 8 of 255, dither
                    // included), so it hides the stars without showing as
                    // a grey disc.
                    constexpr double kEarth = 10.5 / 255.0;
                    sum += kEarth + (1.0 - kEarth) * lit;
                    litSum += lit;
                }
            }
            double a = sum / 16.0;
            double shade = sum > 0 ? Clamp01(litSum / sum) : 1.0;
            const double dx = x + 0.5 - 64, dy = y + 0.5 - 64;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r > kMoonRadius - 1) {
                // A glow that falls off smoothly to nothing well inside the
                // square, round the lit part only: the stars are hidden
                // only where it is bright enough to outshine them anyway.
                const double ny = std::clamp(dy / kMoonRadius, -1.0, 1.0);
                const double side = SmoothStep(-0.35, 0.45, dx / kMoonRadius - c * std::sqrt(1.0 - ny * ny));
                const double t = (r - kMoonRadius) / 6.5;
                const double halo = 0.16 * f * side * std::exp(-t * t) * (1.0 - SmoothStep(58, 63, r));
                const double disc = a * (r > kMoonRadius + 1 ? 0.0 : 1.0);
                // Where the glow outshines the limb it is lit, whatever the disc.
                if (halo > disc) {
                    a = halo;
                    shade = 1.0;
                } else {
                    a = disc;
                }
            }
            img.Set(x, y, {shade, shade, shade, Clamp01(a)});
        }
    }
    FadeBeforeBorder(img);
    return img;
}

// The moon's glitter on the water: short horizontal glints, dense and fine
// near the horizon (top), larger towards the viewer, brightest in the middle.
Image MakeMoonReflection(int scene)
{
    constexpr int kW = 128, kH = 512;
    Image img(kW, kH, {0.86, 0.9, 1.0, 0.0});
    Mask glints(kW, kH);
    Rng rng(500 + scene);
    for (int i = 0; i < 1100; ++i) {
        const double v = std::pow(rng.Uniform(), 0.8);
        const double across = rng.Gauss() * 0.22;
        if (std::fabs(across) > 0.46) {
            continue;
        }
        const double x = kW * (0.5 + across), y = v * kH;
        const double len = (3 + 20 * v) * rng.Range(0.5, 1.2) * (1 - std::fabs(across));
        const double th = 0.5 + 1.4 * v;
        const double b = rng.Range(0.35, 1.0) * std::exp(-across * across / 0.05);
        glints.Ellipse(x, y, len * 0.5, th * 0.5, rng.Gauss() * 0.03, b);
    }
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const double across = (x + 0.5) / kW - 0.5;
            const double v = (y + 0.5) / kH;
            const double column = 0.16 * std::exp(-across * across / 0.012) * (0.6 + 0.4 * v);
            const double edge = 1.0 - SmoothStep(0.36, 0.5, std::fabs(across));
            const double a = Clamp01((column + glints.Get(x, y) * 0.9) * edge * SmoothStep(0.0, 0.04, v));
            img.Set(x, y, {0.86, 0.9, 1.0, a});
        }
    }
    FadeBeforeBorder(img);
    return img;
}

// ---------------------------------------------------------------- water

// A ripple pattern that tiles in both directions. Its alpha is spread over
// 0..255 with most of it low: two copies are added, and the sum decides
// which water pass draws a pixel, so the spread is what breaks the mirror.
Image MakeWaterA()
{
    constexpr int kN = 256;
    std::vector<double> field(static_cast<std::size_t>(kN) * kN);
    struct Wave {
        int kx, ky;
        double amp, phase;
    };
    // Long, gentle waves only: the pattern's alpha picks the water pass, and
    // a steep step in it shows as a contour line between two passes.
    const Wave waves[] = {{1, 2, 1.0, 0.3}, {-2, 3, 0.7, 1.9}, {2, 5, 0.4, 4.0}, {-1, 6, 0.25, 2.2}, {0, 1, 0.5, 0.8}};
    for (int y = 0; y < kN; ++y) {
        for (int x = 0; x < kN; ++x) {
            const double u = (x + 0.5) / kN, v = (y + 0.5) / kN;
            const double warpU = (Fbm(u * 4, v * 4, 600, 3, 4, 4) - 0.5) * 0.35;
            const double warpV = (Fbm(u * 4, v * 4, 601, 3, 4, 4) - 0.5) * 0.35;
            double s = 0.0;
            for (const Wave& w : waves) {
                s += w.amp * std::sin(2 * kPi * (w.kx * (u + warpU) + w.ky * (v + warpV)) + w.phase);
            }
            s += (Fbm(u * 4, v * 4, 602, 2, 4, 4) - 0.5) * 0.9;
            field[static_cast<std::size_t>(y) * kN + x] = s;
        }
    }
    // Stretched, not equalised (ranking the levels would steepen every flat
    // stretch into a step): the lowest and highest half per cent reach 0 and
    // 255, so every level occurs, and a gentle curve keeps crests rare.
    std::vector<double> sorted = field;
    std::sort(sorted.begin(), sorted.end());
    const double lo = sorted[sorted.size() / 200], hi = sorted[sorted.size() - 1 - sorted.size() / 200];
    Image img(kN, kN);
    for (int y = 0; y < kN; ++y) {
        for (int x = 0; x < kN; ++x) {
            const double u = Clamp01((field[static_cast<std::size_t>(y) * kN + x] - lo) / (hi - lo));
            const double a = std::pow(u, 1.6);
            img.Set(x, y, {a, a, a, a});
        }
    }
    return img;
}

// Alpha 255 where the water must not be drawn (the near banks), 0 on the lake.
Image MakeStencil(int scene)
{
    const int w = kWide, h = static_cast<int>(kWaterHeight[scene]);
    const double top = kWaterTop[scene];
    Mask ground(w, h);
    // A few pixels inside the bank, so the water reaches under its soft edge.
    ground.FillBelow([&](double x) { return GroundTop(scene, x + kLeft) + 3.0 - top; });
    Image img(w, h, {0.02, 0.03, 0.05, 0.0});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double m = ground.Get(x, y);
            if (m > 0) {
                const Color c = GroundColour(scene, x + 0.5 + kLeft, y + top);
                img.Set(x, y, {c.r, c.g, c.b, m});
            }
        }
    }
    return img;
}

// What stands above the water, as a function of layer position, for the
// mirrored picture; as wide as the wide layers (pixel x is layer x - kLeft).
Image AboveWater(int scene)
{
    Image img(kWide, static_cast<int>(kWaterTop[scene]));
    for (int y = 0; y < img.Height(); ++y) {
        for (int x = 0; x < kWide; ++x) {
            img.Set(x, y, SkyColour(scene, y + 0.5));
        }
    }
    if (scene == 1) {
        PaintFarShore(img, kLeft, 0);
    } else if (scene == 2) {
        const Image m = MakeMountains();
        for (int y = 0; y < m.Height() && y + 139 < img.Height(); ++y) {
            for (int x = 0; x < kWide; ++x) {
                const Color c = m.Get(x, y);
                img.Over(x, y + 139, c, 1.0);
            }
        }
    } else {
        const Image f = MakeForest();
        for (int y = 0; y < f.Height() && y + 169 < img.Height(); ++y) {
            for (int x = 0; x < kWide; ++x) {
                img.Over(x, y + 169, f.Get(x, y), 1.0);
            }
        }
    }
    return img;
}

// The reflection picture: laid over the water area, its top row at the
// shore. Row v mirrors the view above the shore at the same distance.
Image MakeReflection(int scene)
{
    // Half a texel per layer unit across, the wide margins included.
    constexpr int kW = kWide / 2, kH = 256;
    const Image above = AboveWater(scene);
    const double top = kWaterTop[scene], height = kWaterHeight[scene];
    Image img(kW, kH);
    for (int y = 0; y < kH; ++y) {
        const double v = (y + 0.5) / kH;
        const double srcY = top - v * height * 1.15;
        for (int x = 0; x < kW; ++x) {
            const double srcX = (x + 0.5) / kW * kWide;
            Color c = srcY < 0 ? SkyColour(scene, 0) : above.Sample(srcX, srcY);
            // Water darkens and cools what it mirrors, more towards the viewer;
            // the forest lake, under dark trees, mirrors more of its sky.
            const double k = scene == 3 ? 0.9 - 0.2 * v : 0.62 - 0.2 * v;
            c = {c.r * k * 0.9, c.g * k * 0.97, c.b * k * 1.08, 1.0};
            c = Mix(c, Hex(0x0b1630), 0.12);
            img.Set(x, y, c);
        }
    }
    return Blur(img, 1, 1);
}

// ---------------------------------------------------------------- foregrounds

struct Tree {
    Mask wood, leaves;
    Tree(int w, int h) : wood(w, h), leaves(w, h) {}
};

// A trunk from its foot (x0, y0) up to (x1, y1), w0 wide at the foot and w1
// at the top; it narrows fastest near the ground, as a trunk flares into
// its roots.
void Trunk(Mask& wood, double x0, double y0, double x1, double y1, double w0, double w1, std::uint32_t seed)
{
    const int segments = 40;
    auto width = [&](double t) { return w1 + (w0 - w1) * std::pow(1.0 - Clamp01(t), 1.4); };
    double px = x0, py = y0;
    for (int s = 1; s <= segments; ++s) {
        const double t = static_cast<double>(s) / segments;
        const double bend = (Fbm(t * 3.0, 0.5, seed, 3) - 0.5) * 24.0 * std::sin(t * kPi);
        const double nx = Lerp(x0, x1, t) + bend, ny = Lerp(y0, y1, t);
        wood.Capsule(px, py, nx, ny, width(t - 1.0 / segments), width(t));
        px = nx;
        py = ny;
    }
}

// Pixel x of `t` is layer x + offsetX. The texture noise is laid as it lay
// before the pictures had their wide margins, so the frame keeps its grain.
Image FinishForeground(int scene, Tree& t, int offsetX)
{
    const int w = t.wood.Width(), h = t.wood.Height();
    // The near banks.
    Mask ground(w, h);
    ground.FillBelow([&](double x) { return GroundTop(scene, x + offsetX); });
    Image img = PaintFoliage(t.wood, t.leaves, scene == 3 ? Hex(0x06100f) : Hex(0x050b10), Hex(0x07070b),
                             scene == 2 ? Hex(0x2a3c5c) : Hex(0x263850), 700 + scene, -kExt);
    Image out(w, h, {0.02, 0.03, 0.05, 0.0});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double g = ground.Get(x, y);
            if (g > 0) {
                out.Over(x, y, GroundColour(scene, x + offsetX + 0.5, y + 0.5), g);
            }
            const Color c = img.Get(x, y);
            if (c.a > 0) {
                out.Over(x, y, c, 1.0);
            }
        }
    }
    return out;
}

// Growth beyond the frame keeps this far (pixels) from its edges, so a
// leaf's width never reaches into it.
constexpr double kFrameGap = 8.0;

// A grower for one side of a wide picture: it stops short of the frame,
// whose pixels span frameX0..frameX1, and may run off the top and bottom.
Grower BeyondFrame(Tree& t, std::uint64_t seed, Foliage style, bool left, double frameX0, double frameX1)
{
    Grower g(t.wood, t.leaves, seed, style);
    g.margin = 0;
    g.boundsY0 = -300;
    g.boundsY1 = t.wood.Height() + 300;
    // The picture's outer edge is the edge of the widest screen: limbs end there.
    if (left) {
        g.Bounds(0, frameX0 - kFrameGap);
    } else {
        g.Bounds(frameX1 + kFrameGap, t.wood.Width());
    }
    return g;
}

Image MakeFg1()
{
    // Pixel x is layer x - kLeft.
    auto at = [](double x) { return x - kLeft; };
    const double frameX0 = at(0), frameX1 = at(1024);
    Tree t(kWide, 768);
    // Left: a leaning alder whose crown fills the top-left corner.
    Trunk(t.wood, at(-10), 700, at(40), -20, 34, 16, 801);
    Grower g(t.wood, t.leaves, 802, Foliage::Broadleaf);
    g.Bounds(frameX0, frameX1);
    g.margin = -200;   // the frame may run off every edge
    g.droop = 0.045;
    g.density = 0.75;
    g.leafScale = 0.85;
    for (int i = 0; i < 6; ++i) {
        const double y = 10 + i * 24 + g.rng.Range(-8, 8);
        g.Branch(at(20 + y * 0.03), y, g.rng.Range(-0.45, 0.1) + 0.12 * i, g.rng.Range(110, 200) * (1 - i * 0.08),
                 6 - i * 0.5, 3);
    }
    for (int i = 0; i < 10; ++i) {
        g.Branch(at(g.rng.Range(-20, 340)), -10, g.rng.Range(1.1, 2.0), g.rng.Range(40, 80), 3.0, 2);
    }
    // Right: the trunk at the edge and the crown along the top.
    Trunk(t.wood, at(1030), 780, at(1004), -20, 46, 22, 803);
    Grower r(t.wood, t.leaves, 804, Foliage::Broadleaf);
    r.Bounds(frameX0, frameX1);
    r.margin = -200;
    r.droop = 0.05;
    r.density = 0.75;
    r.leafScale = 0.85;
    for (int i = 0; i < 5; ++i) {
        const double y = 10 + i * 26 + r.rng.Range(-10, 10);
        r.Branch(at(1000), y, kPi + r.rng.Range(-0.45, 0.05), r.rng.Range(110, 240) * (1 - i * 0.08), 7 - i * 0.6, 3);
    }
    for (int i = 0; i < 9; ++i) {
        r.Branch(at(r.rng.Range(700, 1040)), -10, r.rng.Range(1.2, 2.2), r.rng.Range(35, 80), 3.0, 2);
    }
    // Grass and reeds along the left bank and at the foot of the right tree.
    Grower grass(t.wood, t.leaves, 805, Foliage::Reeds);
    grass.Bounds(frameX0, frameX1);
    grass.margin = -50;
    for (int x = 0; x < 430; x += 9) {
        grass.Tuft(at(x), GroundTop(1, x) + 6, 4, 28 + 20 * std::sin(x * 0.05), 0.5, 1.3);
    }
    for (int x = 910; x < 1024; x += 10) {
        grass.Tuft(at(x), GroundTop(1, x) + 6, 4, 30, 0.45, 1.3);
    }
    // Beyond the frame: an older alder on the knoll at the left and a second
    // trunk at the right, whose crowns close the top corners of a wide
    // screen; the grass runs on along both banks.
    Trunk(t.wood, at(-236), 800, at(-262), -20, 40, 20, 806);
    Trunk(t.wood, at(1262), 800, at(1238), -20, 42, 20, 807);
    for (int side = 0; side < 2; ++side) {
        const bool left = side == 0;
        Grower c = BeyondFrame(t, 808 + side, Foliage::Broadleaf, left, frameX0, frameX1);
        c.droop = 0.05;
        c.density = 0.75;
        c.leafScale = 0.85;
        const double trunk = left ? -250 : 1250;
        for (int i = 0; i < 7; ++i) {
            const double y = 12 + i * 23 + c.rng.Range(-8, 8);
            const bool outward = i % 2 == (left ? 0 : 1);
            const double angle = (outward == left ? kPi : 0.0) + c.rng.Range(-0.4, 0.4);
            c.Branch(at(trunk), y, angle, c.rng.Range(110, 210) * (1 - i * 0.07), 6.5 - i * 0.5, 3);
        }
        for (int i = 0; i < 10; ++i) {
            const double x = left ? c.rng.Range(-390, -30) : c.rng.Range(1054, 1414);
            c.Branch(at(x), -10, c.rng.Range(1.1, 2.1), c.rng.Range(40, 85), 3.0, 2);
        }
        Grower reeds = BeyondFrame(t, 810 + side, Foliage::Reeds, left, frameX0, frameX1);
        for (int x = left ? -384 : 1040; x < (left ? -24 : 1408); x += 9) {
            reeds.Tuft(at(x), GroundTop(1, x) + 6, 4, 28 + 18 * std::sin(x * 0.043), 0.5, 1.3);
        }
    }
    Image fg = FinishForeground(1, t, kLeft);
    // The far shore: a low wooded line standing on the water's edge.
    Image shore(kWide, 768, {0, 0, 0, 0});
    PaintFarShore(shore, kLeft, 0);
    Image out(kWide, 768, {0.02, 0.03, 0.05, 0.0});
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < kWide; ++x) {
            const Color s = shore.Get(x, y);
            if (s.a > 0) {
                out.Over(x, y, s, 1.0);
            }
            const Color c = fg.Get(x, y);
            if (c.a > 0) {
                out.Over(x, y, c, 1.0);
            }
        }
    }
    return out;
}

Image MakeFg2()
{
    auto at = [](double x) { return x - kLeft; };
    const double frameX0 = at(0), frameX1 = at(1024);
    Tree t(kWide, 768);
    // The pine on the rocky point: a slightly leaning trunk whose branch
    // stubs meet the swaying sprites at their pivots.
    auto trunkX = [](double y) { return 300 - (572 - y) * 0.09; };
    Trunk(t.wood, at(trunkX(600)), 600, at(trunkX(40)), 40, 13, 3, 811);
    const double stubs[][4] = {{235, 271, trunkX(260), 260}, {277, 406, trunkX(400), 400}, {274, 424, trunkX(420), 420},
                               {298, 561, trunkX(556), 556}, {314, 388, trunkX(384), 384}};
    for (const auto& s : stubs) {
        t.wood.Capsule(at(s[2]), s[3], at(s[0]), s[1], 5.5, 3.0);
    }
    // The crown's tip above the sprites.
    Grower top(t.wood, t.leaves, 812, Foliage::Pine);
    top.Bounds(frameX0, frameX1);
    top.margin = -50;
    top.droop = -0.02;
    for (int i = 0; i < 10; ++i) {
        const double y = 40 + i * 5.0;
        const double side = i % 2 == 0 ? 1.0 : -1.0;
        top.Branch(at(trunkX(y)), y, side > 0 ? -0.5 : kPi + 0.5, 18 + i * 3.0, 1.6, 1);
    }
    // Short static boughs between the swaying ones.
    Grower bough(t.wood, t.leaves, 813, Foliage::Pine);
    bough.Bounds(frameX0, frameX1);
    bough.margin = -50;
    bough.droop = -0.015;
    const double boughs[][3] = {{150, kPi + 0.4, 60}, {205, -0.45, 70}, {330, -0.3, 60}, {470, kPi + 0.2, 70},
                                {505, -0.2, 55}, {110, kPi + 0.6, 40}};
    for (const auto& b : boughs) {
        bough.Branch(at(trunkX(b[0])), b[0], b[1], b[2], 3.0, 2);
    }
    Grower grass(t.wood, t.leaves, 814, Foliage::Reeds);
    grass.Bounds(frameX0, frameX1);
    grass.margin = -50;
    for (int x = 0; x < 640; x += 11) {
        if (GroundTop(2, x) < 760) {
            grass.Tuft(at(x), GroundTop(2, x) + 5, 3, 18, 0.55, 1.2);
        }
    }
    for (int x = 880; x < 1024; x += 8) {
        grass.Tuft(at(x), GroundTop(2, x) + 5, 4, 40, 0.35, 1.3);
    }
    // Beyond the frame: a young pine on the rock falling away at the left,
    // and the grassy bank running on at the right.
    auto youngX = [](double y) { return -190 - (650 - y) * 0.03; };
    Trunk(t.wood, at(youngX(660)), 660, at(youngX(330)), 330, 8, 2, 815);
    Grower young = BeyondFrame(t, 816, Foliage::Pine, true, frameX0, frameX1);
    young.droop = -0.015;
    for (int i = 0; i < 13; ++i) {
        const double y = 345 + i * 22.0;
        const bool right = i % 2 == 0;
        young.Branch(at(youngX(y)), y, right ? -0.35 : kPi + 0.35, 26 + i * 7.5, 2.4, 2);
    }
    Grower rocks = BeyondFrame(t, 817, Foliage::Reeds, true, frameX0, frameX1);
    for (int x = -384; x < -24; x += 13) {
        rocks.Tuft(at(x), GroundTop(2, x) + 5, 3, 18, 0.55, 1.2);
    }
    Grower bank = BeyondFrame(t, 818, Foliage::Reeds, false, frameX0, frameX1);
    for (int x = 1040; x < 1408; x += 8) {
        bank.Tuft(at(x), GroundTop(2, x) + 5, 4, 34 + 12 * std::sin(x * 0.031), 0.35, 1.3);
    }
    return FinishForeground(2, t, kLeft);
}

// Scene 3's foreground covers layer x 180..1024 of the frame: tall trunks
// seen from the right, undergrowth on the bank, the big spruce at the right
// edge. Its wide picture starts kExt further left, at layer x -204.
Image MakeFg3()
{
    constexpr int kOrigin = 180 - kExt;
    Tree t(1024 - kOrigin + kExt, 768);
    auto local = [](double x) { return x - kOrigin; };
    const double frameX0 = local(180), frameX1 = local(1024);
    Trunk(t.wood, local(302), 790, local(296), -20, 11, 4, 821);
    Trunk(t.wood, local(716), 790, local(706), -20, 19, 7, 822);
    Trunk(t.wood, local(1010), 790, local(1000), -20, 74, 30, 823);
    // Twigs and dead branch stubs on the thin trunks.
    Grower twig(t.wood, t.leaves, 824, Foliage::Spruce);
    twig.Bounds(frameX0, frameX1);
    twig.margin = 6;
    twig.droop = 0.06;
    for (int i = 0; i < 7; ++i) {
        const double y = 40 + i * 48;
        twig.Branch(local(299), y, i % 2 == 0 ? kPi + 0.2 : -0.25, 30 + i * 3, 2.0, 1);
        twig.Branch(local(711), y + 20, i % 2 == 0 ? -0.2 : kPi + 0.3, 55 + i * 5, 2.5, 2);
    }
    // Boughs of the big spruce above and below the swaying ones.
    Grower spruce(t.wood, t.leaves, 825, Foliage::Spruce);
    spruce.Bounds(frameX0, frameX1);
    spruce.margin = 6;
    spruce.droop = 0.04;
    const double boughs[][2] = {{30, 120}, {75, 150}, {180, 190}, {460, 230}, {520, 200}, {590, 170}};
    for (const auto& b : boughs) {
        spruce.Branch(local(975), b[0], kPi + 0.15, b[1], 5.0, 3);
    }
    // Ferns and grass on the bank.
    // The grass grows behind the trunks: no tuft stands across one (the
    // trunks and their half widths at the bank, with room for the blades' lean).
    auto behindTrunk = [](int x) {
        const double trunks[][2] = {{716, 10}, {1008, 37}, {1164, 14}, {1350, 25}};
        for (const auto& tr : trunks) {
            if (std::fabs(x - tr[0]) < tr[1] + 12) {
                return true;
            }
        }
        return false;
    };
    Grower fern(t.wood, t.leaves, 826, Foliage::Reeds);
    fern.Bounds(frameX0, frameX1);
    fern.margin = 6;
    for (int x = 580; x < 1024; x += 12) {
        if (!behindTrunk(x)) {
            fern.Tuft(local(x), GroundTop(3, x) + 6, 4, 30 + 25 * Fbm(x / 40.0, 0.0, 827, 2), 0.7, 1.4);
        }
    }
    // Beyond the frame: a thin trunk standing in the water at the left; at
    // the right two more spruces on the bank, their boughs and ferns.
    Trunk(t.wood, local(-112), 790, local(-118), -20, 12, 4, 828);
    Grower left = BeyondFrame(t, 829, Foliage::Spruce, true, local(0), frameX1);
    left.droop = 0.06;
    for (int i = 0; i < 7; ++i) {
        const double y = 60 + i * 51;
        left.Branch(local(-115), y, i % 2 == 0 ? -0.25 : kPi + 0.2, 32 + i * 4, 2.0, 1);
    }
    Trunk(t.wood, local(1166), 790, local(1158), -20, 27, 10, 830);
    Trunk(t.wood, local(1352), 790, local(1340), -20, 50, 23, 831);
    Grower right = BeyondFrame(t, 832, Foliage::Spruce, false, frameX0, frameX1);
    right.droop = 0.04;
    const double rightBoughs[][4] = {{1346, 40, kPi + 0.15, 150}, {1346, 130, kPi + 0.2, 170}, {1346, 250, -0.1, 120},
                                     {1346, 420, kPi + 0.12, 190}, {1346, 540, kPi + 0.18, 160},
                                     {1162, 90, -0.2, 90},       {1162, 300, kPi + 0.25, 80}, {1162, 380, -0.25, 110}};
    for (const auto& b : rightBoughs) {
        right.Branch(local(b[0]), b[1], b[2], b[3], b[3] > 140 ? 5.0 : 3.5, 3);
    }
    Grower ferns = BeyondFrame(t, 833, Foliage::Reeds, false, frameX0, frameX1);
    for (int x = 1040; x < 1408; x += 12) {
        if (!behindTrunk(x)) {
            ferns.Tuft(local(x), GroundTop(3, x) + 6, 4, 30 + 25 * Fbm(x / 40.0, 0.0, 827, 2), 0.7, 1.4);
        }
    }
    return FinishForeground(3, t, kOrigin);
}

// ---------------------------------------------------------------- foliage sprites


struct SpriteLayout {
    int scene, index;
    double left, top, right, bottom, pivotX, pivotY;
    Foliage style;
    double angle, length, width;
};

const SpriteLayout kSprites[] = {
    {1, 1, 25, 69, 388, 384, 64, 58, Foliage::Broadleaf, 0.55, 340, 6.5},
    {1, 2, 238, 559, 346, 694, 286, 688, Foliage::Broadleaf, -kPi / 2, 120, 3.0},
    {1, 3, 0, 513, 92, 687, 74, 685, Foliage::Reeds, 0, 165, 1.6},
    {1, 4, 595, 64, 992, 529, 992, 360, Foliage::Broadleaf, kPi + 0.3, 390, 7.0},
    {1, 5, 857, 488, 992, 625, 947, 604, Foliage::Reeds, 0, 110, 1.5},
    {2, 1, 298, 391, 511, 565, 298, 561, Foliage::Pine, -0.55, 230, 4.0},
    {2, 2, 32, 322, 274, 424, 274, 424, Foliage::Pine, kPi + 0.3, 230, 4.0},
    {2, 3, 67, 268, 277, 406, 277, 406, Foliage::Pine, kPi + 0.5, 210, 3.6},
    {2, 4, 55, 79, 241, 271, 235, 271, Foliage::Pine, kPi + 0.85, 220, 3.4},
    {2, 5, 314, 312, 509, 406, 314, 388, Foliage::Pine, -0.3, 190, 3.4},
    {3, 1, 535, 240, 954, 401, 953, 397, Foliage::Spruce, kPi + 0.22, 400, 6.0},
    {3, 2, 613, 122, 947, 291, 947, 291, Foliage::Spruce, kPi + 0.35, 330, 5.0},
};

Image MakeSprite(const SpriteLayout& s)
{
    const int w = static_cast<int>(s.right - s.left), h = static_cast<int>(s.bottom - s.top);
    Mask wood(w, h), leaves(w, h);
    const double px = s.pivotX - s.left, py = s.pivotY - s.top;
    const std::uint64_t seed = 900 + s.scene * 10 + s.index;
    Grower g(wood, leaves, seed, s.style);
    // Growth stops short of the fade along the borders; the limb that joins
    // the tree at the pivot may cross it.
    g.margin = s.style == Foliage::Reeds ? 4 : 7;
    g.ragged = s.style == Foliage::Reeds ? 0 : 7;
    g.rootReach = 70;
    g.rootDepth = 2;
    switch (s.style) {
    case Foliage::Broadleaf:
        if (s.angle < 0) {
            // A sapling rising from the bank.
            g.droop = 0.03;
            for (int i = 0; i < 3; ++i) {
                g.Branch(px + g.rng.Range(-4, 4), py, s.angle + g.rng.Range(-0.35, 0.35), s.length * g.rng.Range(0.7, 1.0),
                         s.width, 2);
            }
        } else {
            // A bough that hangs from the pivot: the limb reaches out and
            // lets its twigs fall.
            g.droop = 0.1;
            g.density = 0.58;
            g.leafScale = 0.85;
            g.Branch(px, py, s.angle, s.length, s.width, 3);
            g.Branch(px, py, s.angle + 0.35, s.length * 0.55, s.width * 0.7, 2);
            g.Branch(px, py, s.angle - 0.45, s.length * 0.6, s.width * 0.7, 2);
        }
        break;
    case Foliage::Pine:
        g.droop = 0.012;
        g.density = 1.2;
        g.Branch(px, py, s.angle, s.length, s.width, 3);
        break;
    case Foliage::Spruce:
        g.droop = 0.035;
        g.density = 1.3;
        g.Branch(px, py, s.angle, s.length, s.width, 3);
        g.Branch(px, py, s.angle - 0.12, s.length * 0.8, s.width * 0.7, 3);
        break;
    case Foliage::Reeds:
        // Blades broad enough to stand solid, not as a haze of edges.
        g.Tuft(px, py + 2, 14, s.length, 0.45, s.width * 1.5);
        break;
    }
    const Color leaf = s.scene == 3 ? Hex(0x07110f) : Hex(0x060c11);
    // Needles and leaflets close into solid clumps with edges a few pixels soft.
    Mask solid = Consolidate(leaves, 0.22, 0.5);
    // The sapling's crown and the pines' boughs grow out to the margin all
    // round and would end on the rectangle's straight sides: they end on an
    // outline of their own instead, a rounded one pushed in and out by noise
    // (lumpier for the pines' tiers of needles).
    if ((s.style == Foliage::Broadleaf && s.angle < 0) || s.style == Foliage::Pine) {
        const bool pine = s.style == Foliage::Pine;
        const double cx = w / 2.0, cy = h / 2.0, rx = w / 2.0 - 6, ry = h / 2.0 - 6;
        const std::uint32_t outline = static_cast<std::uint32_t>(seed) + 41;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                const double a = std::atan2(dy, dx);
                // A squarish ellipse (power 2.4) keeps the crown full inside.
                const double r = std::pow(std::pow(std::fabs(dx), 2.4) + std::pow(std::fabs(dy), 2.4), 1 / 2.4);
                const double wobble = Fbm(2.0 + 1.6 * std::cos(a), 2.0 + 1.6 * std::sin(a), outline, pine ? 4 : 3);
                const double tiers = pine ? 0.07 * std::sin(dy * 9.0 + 3.0 * wobble) : 0.0;
                const double edge = (pine ? 0.74 : 0.8) + 0.34 * (wobble - 0.5) + tiers;
                const double keep = 1.0 - SmoothStep(edge - 0.05, edge + 0.02, r);
                solid.Set(x, y, solid.Get(x, y) * keep);
                // Twigs end a little beyond the needles, not out at the
                // margin; the limb from the pivot into the crown stays.
                const double lx = cx - px, ly = cy - py;
                const double along = std::clamp(((x - px) * lx + (y - py) * ly) / (lx * lx + ly * ly + 1e-9), 0.0, 1.0);
                if (std::hypot(x - px - along * lx, y - py - along * ly) > 9) {
                    wood.Set(x, y, wood.Get(x, y) * (1.0 - SmoothStep(edge, edge + 0.08, r)));
                }
            }
        }
    }
    Image img = PaintFoliage(wood, solid, leaf, Hex(0x08080c), s.scene == 2 ? Hex(0x2a3c5c) : Hex(0x263850),
                             static_cast<std::uint32_t>(seed));
    FadeBeforeBorder(img);
    return img;
}

// ---------------------------------------------------------------- splash

// The loading picture: the lake under the moon, with the program's name.
Image MakeSplash()
{
    constexpr int kW = 640, kH = 480;
    Image img(kW, kH);
    const double horizon = 300;
    const Image stars = MakeStars(2);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            Color c;
            if (y < horizon) {
                c = SkyColour(2, y / horizon * 445);
                const Color s = stars.Get(x + 200, y * 306 / 300);
                c.r += s.r * 0.8;
                c.g += s.g * 0.8;
                c.b += s.b * 0.8;
            } else {
                const double v = (y - horizon) / (kH - horizon);
                c = SkyColour(2, 445 - v * 300);
                c = {c.r * 0.55, c.g * 0.6, c.b * 0.7, 1};
            }
            img.Set(x, y, c);
        }
    }
    // Moon and its glitter.
    const Image moon = MakeMoon(2);
    const Image phase = MakeMoonPhase(15);
    const double mx = 545, my = 82, ms = 80;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const double u = (x + 0.5 - (mx - ms / 2)) / ms * kMoonSize, v = (y + 0.5 - (my - ms / 2)) / ms * kMoonSize;
            if (u >= 0 && v >= 0 && u < kMoonSize && v < kMoonSize) {
                Color c = moon.Sample(u, v);
                img.Over(x, y, c, phase.Sample(u, v).a);
            }
        }
    }
    // Scene 2's range, scaled to the splash, standing on the shore line, and
    // its reflection: mirrored, darker, softened.
    const Image range = MakeMountains();
    constexpr double kScale = 640.0 / 1024.0;
    const double rangeTop = horizon - (445 - 139) * kScale;
    Image mirror(kW, kH, {0.04, 0.06, 0.11, 0.0});
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const double sx = (x + 0.5) / kScale;
            if (y < horizon) {
                const double sy = (y + 0.5 - rangeTop) / kScale;
                if (sy >= 0) {
                    const Color c = range.Sample(sx - kLeft, sy);
                    img.Over(x, y, c, 1.0);
                }
            } else {
                const double sy = (horizon - (y + 0.5 - horizon) * 1.1 - rangeTop) / kScale;
                if (sy >= 0) {
                    Color c = range.Sample(sx - kLeft, sy);
                    c = {c.r * 0.45, c.g * 0.5, c.b * 0.62, c.a * 0.9};
                    mirror.Set(x, y, c);
                }
            }
        }
    }
    const Image soft = Blur(mirror, 1, 2);
    for (int y = static_cast<int>(horizon); y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const Color c = soft.Get(x, y);
            if (c.a > 0) {
                img.Over(x, y, c, 1.0);
            }
        }
    }
    // The glitter lies on the water, over the mirrored range.
    for (int y = static_cast<int>(horizon); y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const double dx = (x - mx) / 40.0;
            const double t = (y - horizon) / (kH - horizon);
            const double glint = std::pow(Fbm(x / 9.0, y / 1.5, 1001, 3), 3.0) * 1.6;
            img.Over(x, y, Rgb(0.85, 0.9, 1.0), Clamp01(std::exp(-dx * dx) * (0.1 + glint) * (0.5 + t)));
        }
    }
    // The name, in thin letters low on the lake.
    Mask title(kW, kH), sub(kW, kH);
    const std::string name = "VELMORA";
    const double size = 40;
    DrawText(title, name, (kW - TextWidth(name, size)) / 2, 372, size, 1.6);
    const std::string line = "NIGHT LAKE";
    DrawText(sub, line, (kW - TextWidth(line, 13)) / 2, 428, 13, 0.7);
    Composite(img, title, [](int, int) { return Rgb(0.86, 0.9, 0.98); });
    Composite(img, sub, [](int, int) { return Rgb(0.6, 0.68, 0.82); });
    return img;
}

// The preview: the splash reduced to the box of the display settings.
Image MakeSplashSmall()
{
    const Image big = MakeSplash();
    constexpr int kW = 152, kH = 112;
    Image img(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            Color s{0, 0, 0, 0};
            const double x0 = x * 640.0 / kW, x1 = (x + 1) * 640.0 / kW;
            const double y0 = y * 480.0 / kH, y1 = (y + 1) * 480.0 / kH;
            int n = 0;
            for (int yy = static_cast<int>(y0); yy < static_cast<int>(std::ceil(y1)); ++yy) {
                for (int xx = static_cast<int>(x0); xx < static_cast<int>(std::ceil(x1)); ++xx) {
                    const Color c = big.Get(xx, yy);
                    s.r += c.r;
                    s.g += c.g;
                    s.b += c.b;
                    ++n;
                }
            }
            img.Set(x, y, {s.r / n, s.g / n, s.b / n, 1.0});
        }
    }
    return img;
}

// ---------------------------------------------------------------- model textures

// The creatures fly as night silhouettes: dark and cool, never brighter or
// warmer than the shore behind them.
Image MakeBatTexture()
{
    Image img(128, 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const double n = Fbm(x / 6.0, y / 6.0, 1100, 4);
            // Upper half: the wing membrane with its finger bones; lower half: fur.
            Color c;
            if (y < 64) {
                const double bones = std::exp(-std::pow(std::fmod(x + y * 0.3, 21.0) - 10.5, 2) / 2.0);
                c = Mix(Hex(0x0b0c10), Hex(0x14161c), n);
                c = Mix(c, Hex(0x050608), bones * 0.7);
            } else {
                const double fur = Fbm(x / 1.5, y / 4.0, 1101, 2);
                c = Mix(Hex(0x0e0f13), Hex(0x1a1b21), fur * 0.7 + n * 0.3);
            }
            img.Set(x, y, c);
        }
    }
    return img;
}

// The owl's grey-brown plumage seen by moonlight: blue-grey, a shade
// darker than the far hills it crosses.
Image MakeOwlTexture()
{
    Image img(128, 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const double n = Fbm(x / 5.0, y / 5.0, 1200, 4);
            Color c;
            if (y < 64) {
                // Wing feathers: faint bars across, darker tips.
                const double bars = 0.5 + 0.5 * std::sin(x * 0.9 + n * 2.0);
                c = Mix(Hex(0x10131b), Hex(0x1b202c), bars * 0.5 + n * 0.5);
                c = Mix(c, Hex(0x090b10), SmoothStep(44, 64, y) * 0.6);
            } else {
                // Breast and face: a shade lighter, with soft streaks.
                const double streak = std::exp(-std::pow(std::fmod(x, 9.0) - 4.5, 2) / 1.5);
                c = Mix(Hex(0x181c26), Hex(0x222835), n);
                c = Mix(c, Hex(0x10131a), streak * 0.5);
            }
            img.Set(x, y, c);
        }
    }
    return img;
}

Image MakeBoatTexture()
{
    // The model is drawn with its texture as it is, unlit, so the light is
    // painted in: the hull's rows run from the port gunwale (v 0.05) over
    // the keel (0.375) to the starboard gunwale (0.7); the water cuts them at
    // about v 0.16 and 0.59. Tarred planks seen at night: a cool, low grey
    // that catches a little moonlight towards the gunwale, dark and wet
    // below the water, so the lantern stays the boat's only warm light.
    Image img(128, 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            Color c;
            if (y < 96) {
                const double v = (y + 0.5) / 128.0;
                const double grain = Fbm(x / 14.0, y / 1.2, 1300, 4);
                const double seam = std::exp(-std::pow(std::fmod(y, 12.0) - 11.5, 2) / 0.5);
                // Height above the water along the hull's girth, 0 at the waterline.
                const double above = v < 0.375 ? (0.16 - v) / 0.11 : (v - 0.59) / 0.11;
                const double lit = Clamp01(above);
                c = Mix(Hex(0x0a0b0e), Hex(0x1f232b), grain * 0.6 + lit * 0.5);
                c = Mix(c, Hex(0x050608), seam * 0.7);
                if (above < 0) {
                    c = Mix(c, Hex(0x040609), Clamp01(-above * 3.0) * 0.8);   // below the water: wet and dark
                }
                // A pale painted line just above the water, moonlit grey.
                c = Mix(c, Hex(0x3b4049), std::exp(-std::pow((above - 0.12) / 0.05, 2)) * 0.7);
            } else if (x < 64) {
                // Lantern glass: an amber flame glowing out to a dim rim.
                const double d = std::hypot((x - 32.0) / 26.0, (y - 112.0) / 13.0);
                c = Mix(Hex(0xffb25a), Hex(0x3a200c), SmoothStep(0.25, 1.0, d));
                c = Mix(c, Hex(0x1a120a), SmoothStep(0.85, 1.2, d));
            } else {
                c = Mix(Hex(0x0d0e11), Hex(0x1b1d22), Fbm(x / 3.0, y / 3.0, 1301, 2));   // iron
            }
            img.Set(x, y, c);
        }
    }
    return img;
}

std::uint32_t SeedOf(const std::string& path)
{
    std::uint32_t h = 2166136261u;
    for (char c : path) {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return h;
}

void AddDds(std::vector<AssetFile>& out, const std::string& path, DdsFormat format, std::function<Image()> make,
            DitherSpan span = {})
{
    out.push_back({path, [path, format, make, span] { return EncodeDds(make(), format, SeedOf(path), span); }});
}

void AddJpeg(std::vector<AssetFile>& out, const std::string& path, int quality, std::function<Image()> make,
             DitherSpan span = {})
{
    out.push_back({path, [path, quality, make, span] { return EncodeJpeg(make(), quality, SeedOf(path), span); }});
}

// The frame's columns of a wide picture that has `width` texels across the
// frame, the margins at the same density.
DitherSpan FrameColumns(int width, int frameUnits = 1024) { return {kExt * width / frameUnits, width}; }

} // namespace

void AddPictures(std::vector<AssetFile>& out)
{
    AddJpeg(out, "splash.jpg", 92, MakeSplash);
    AddJpeg(out, "splash_small.jpg", 92, MakeSplashSmall);
    for (int k = 1; k <= 15; ++k) {
        const std::string n = (k < 10 ? "0" : "") + std::to_string(k);
        AddDds(out, "moon_phase" + n + ".dds", DdsFormat::A8R8G8B8, [k] { return MakeMoonPhase(k); });
    }
    AddDds(out, "water_a.dds", DdsFormat::A8R8G8B8, MakeWaterA);
    AddDds(out, "bat.dds", DdsFormat::Dxt1, MakeBatTexture);
    AddDds(out, "owl.dds", DdsFormat::Dxt1, MakeOwlTexture);
    AddDds(out, "boat.dds", DdsFormat::Dxt1, MakeBoatTexture);
    for (int scene = 1; scene <= 3; ++scene) {
        const std::string dir = Folder(scene);
        AddJpeg(out, dir + "water_reflection.jpg", 92, [scene] { return MakeReflection(scene); }, FrameColumns(512));
        AddDds(out, dir + "water_stencil.dds", DdsFormat::A8R8G8B8, [scene] { return MakeStencil(scene); }, FrameColumns(1024));
        AddJpeg(out, dir + "bg.jpg", 94, [scene] { return MakeBg(scene); }, FrameColumns(1024));
        AddDds(
            out, dir + "fg.dds", DdsFormat::A8R8G8B8,
            [scene] { return scene == 1 ? MakeFg1() : (scene == 2 ? MakeFg2() : MakeFg3()); },
            FrameColumns(1024 - (scene == 3 ? 180 : 0), 1024 - (scene == 3 ? 180 : 0)));
        AddDds(out, dir + "clouds.dds", DdsFormat::A8R8G8B8, [scene] { return MakeClouds(scene); });
        AddDds(out, dir + "moon.dds", DdsFormat::X8R8G8B8, [scene] { return MakeMoon(scene); });
        AddDds(out, dir + "moon_reflection.dds", DdsFormat::A8R8G8B8, [scene] { return MakeMoonReflection(scene); });
        AddJpeg(out, dir + "stars.jpg", 95, [scene] { return MakeStars(scene); });
    }
    AddDds(out, "02/bg_mountains.dds", DdsFormat::A8R8G8B8, MakeMountains, FrameColumns(1024));
    AddDds(out, "03/bg_forest.dds", DdsFormat::A8R8G8B8, MakeForest, FrameColumns(1024));
    for (const SpriteLayout& s : kSprites) {
        AddDds(out, Folder(s.scene) + "leaves0" + std::to_string(s.index) + ".dds", DdsFormat::A8R8G8B8,
               [s] { return MakeSprite(s); });
    }
}

} // namespace assetgen
