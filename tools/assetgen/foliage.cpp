#include "foliage.h"

namespace assetgen {

bool Grower::Inside(double x, double y, double extra) const
{
    const double m = margin + extra + (ragged > 0 ? ragged * ValueNoise(x / 11.0, y / 11.0, 4242) : 0.0);
    return x >= boundsX0 + m && y >= boundsY0 + m && x <= boundsX1 - m && y <= boundsY1 - m;
}

void Grower::LeavesAt(double x, double y, double angle, double scale)
{
    scale *= leafScale;
    switch (style) {
    case Foliage::Broadleaf: {
        const int n = static_cast<int>(2 + rng.Uniform() * 3 * density);
        for (int i = 0; i < n; ++i) {
            const double a = angle + rng.Range(-1.3, 1.3) + 0.35;
            const double len = rng.Range(9, 17) * scale, wid = len * rng.Range(0.38, 0.5);
            const double ex = x + std::cos(a) * len, ey = y + std::sin(a) * len;
            if (Inside(ex, ey) && Inside(x, y)) {
                leaves.Leaf(x, y, a, len, wid);
            }
        }
        break;
    }
    case Foliage::Pine:
    case Foliage::Spruce: {
        const bool spruce = style == Foliage::Spruce;
        const int n = spruce ? 5 : 4;
        for (int i = 0; i < n; ++i) {
            const double side = (i % 2 == 0) ? 1.0 : -1.0;
            const double a = angle + side * rng.Range(0.5, 1.0) + (spruce ? 0.25 : 0.1);
            const double len = (spruce ? rng.Range(5, 9) : rng.Range(8, 14)) * scale;
            const double ex = x + std::cos(a) * len, ey = y + std::sin(a) * len;
            if (Inside(ex, ey) && Inside(x, y)) {
                leaves.Capsule(x, y, ex, ey, 0.75 * scale, 0.35);
            }
        }
        break;
    }
    case Foliage::Reeds:
        break;
    }
}

void Grower::Branch(double x, double y, double angle, double length, double width, int depth)
{
    const int segments = std::max(3, static_cast<int>(length / 9.0));
    const double step = length / segments;
    const double w0 = width;
    const double sx = x, sy = y;
    for (int s = 0; s < segments; ++s) {
        const double t = static_cast<double>(s) / segments;
        // The droop is spread over the limb, so a long limb arches no more
        // than a short twig: about 8 × droop radians in all.
        angle += rng.Gauss() * 0.07 + droop * std::cos(angle) * 8.0 / segments;
        const double nx = x + std::cos(angle) * step, ny = y + std::sin(angle) * step;
        const double wa = w0 * (1.0 - 0.75 * t), wb = w0 * (1.0 - 0.75 * (t + 1.0 / segments));
        // Only the stem's first stretch may start outside (where it joins its
        // tree); beyond that, growth that leaves the mask stops.
        const bool nearRoot = depth >= rootDepth && std::hypot(nx - sx, ny - sy) < rootReach;
        if (!Inside(nx, ny, wa + 1.0) && !nearRoot) {
            return;
        }
        wood.Capsule(x, y, nx, ny, std::max(wa, 0.45), std::max(wb, 0.45));
        const bool twig = width < 2.2 || depth == 0;
        if (depth > 0 && s > 0 && rng.Uniform() < 0.42 * density) {
            const double side = rng.Uniform() < 0.5 ? -1.0 : 1.0;
            Branch(nx, ny, angle + side * rng.Range(0.45, 1.0), length * rng.Range(0.35, 0.6) * (1.0 - 0.4 * t),
                   std::max(0.6, wa * 0.55), depth - 1);
        }
        if (twig || t > 0.35) {
            const int stops = style == Foliage::Broadleaf ? 1 : 3;
            for (int k = 0; k < stops; ++k) {
                const double f = static_cast<double>(k) / stops;
                LeavesAt(x + (nx - x) * f, y + (ny - y) * f, angle, 0.75 + 0.5 * t);
            }
        }
        x = nx;
        y = ny;
    }
    // A fuller tuft at the tip.
    for (int k = 0; k < 3; ++k) {
        LeavesAt(x, y, angle + rng.Range(-0.4, 0.4), 1.0);
    }
}

void Grower::Tuft(double x, double y, int blades, double height, double spread, double width)
{
    for (int i = 0; i < blades; ++i) {
        double a = -kPi / 2 + rng.Range(-spread, spread);
        const double h = height * rng.Range(0.45, 1.0);
        const double bend = rng.Range(-0.012, 0.012) + (a + kPi / 2) * 0.01;
        double px = x + rng.Range(-width * 2, width * 2), py = y;
        const int segments = std::max(4, static_cast<int>(h / 6));
        for (int s = 0; s < segments; ++s) {
            const double t = static_cast<double>(s) / segments;
            a += bend * segments * 0.25 * (0.3 + t);
            const double nx = px + std::cos(a) * h / segments, ny = py + std::sin(a) * h / segments;
            // The base is rooted at the start point, which may lie on the edge.
            if (!Inside(nx, ny, width + 1.0) && std::hypot(nx - x, ny - y) > 12.0) {
                break;
            }
            leaves.Capsule(px, py, nx, ny, std::max(0.45, width * (1 - t)), std::max(0.4, width * (1 - t - 1.0 / segments)));
            px = nx;
            py = ny;
        }
        // Now and then a reed carries a seed head.
        if (style == Foliage::Reeds && rng.Uniform() < 0.25) {
            const double hx = px - std::cos(a) * 9, hy = py - std::sin(a) * 9;
            if (Inside(hx, hy)) {
                leaves.Capsule(px, py, hx, hy, width * 1.5, width * 1.2);
            }
        }
    }
}

Image PaintFoliage(const Mask& wood, const Mask& leaves, Color leafColour, Color woodColour, Color rimColour,
                   std::uint32_t seed, int noiseX)
{
    const int w = wood.Width(), h = wood.Height();
    Image img(w, h, {leafColour.r, leafColour.g, leafColour.b, 0.0});
    // How deep inside the wood a pixel lies: thick trunks read round (dark
    // at their sides, a little lighter along the middle), twigs stay dark.
    const Mask depth = Soften(wood, 4, 2);
    // Across a thick trunk: how far in from its edges, over a wider reach,
    // so it shades round from edge to edge, and on which side the moon is.
    const Mask girth = Soften(wood, 12, 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double mw = wood.Get(x, y), ml = leaves.Get(x, y);
            if (mw <= 0 && ml <= 0) {
                continue;
            }
            const double nx = x + noiseX;
            const double n = Fbm(nx / 9.0, y / 9.0, seed, 3);
            // Only a faint edge of light, from the moon's side (above left),
            // so leaves do not all carry the same pale rim.
            const double rimW = RimLight(wood, x, y, -1.5, -2.0) * depth.Get(x, y);
            const double rimL = RimLight(leaves, x, y, -1.5, -2.0);
            // Bark: ridged plates between dark furrows running along the
            // trunk, broken by cross cracks.
            const double furrows = Fbm(nx / 3.5, y / 26.0, seed + 1, 4);
            const double ridges = SmoothStep(0.35, 0.65, furrows);
            const double cracks = SmoothStep(0.3, 0.7, Fbm(nx / 8.0, y / 4.0, seed + 2, 2));
            const double g = girth.Get(x, y);
            const double round = 0.45 * depth.Get(x, y) + 0.55 * std::sqrt(Clamp01(g * 1.25));
            const double side = Clamp01(0.5 + 2.5 * (girth.Get(x - 6, y) - girth.Get(x + 6, y)));
            const double bark = (0.45 + 0.8 * round) * (0.8 + 0.35 * side * round) * (0.55 + 0.6 * ridges) *
                                (0.8 + 0.25 * cracks);
            Color cw = {woodColour.r * bark, woodColour.g * bark, woodColour.b * bark, 1.0};
            cw.r += rimColour.r * rimW * 0.12;
            cw.g += rimColour.g * rimW * 0.12;
            cw.b += rimColour.b * rimW * 0.12;
            Color cl = leafColour;
            const double v = 0.75 + 0.5 * n;
            cl.r = cl.r * v + rimColour.r * rimL * 0.12;
            cl.g = cl.g * v + rimColour.g * rimL * 0.12;
            cl.b = cl.b * v + rimColour.b * rimL * 0.12;
            if (mw > 0) {
                img.Over(x, y, cw, mw);
            }
            if (ml > 0) {
                img.Over(x, y, cl, ml);
            }
        }
    }
    return img;
}

} // namespace assetgen
