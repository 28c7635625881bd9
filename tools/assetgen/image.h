// Floating-point pictures and the anti-aliased drawing the generator paints
// with: coverage masks built from distance fields, layered with "over".
#pragma once

#include "common.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace assetgen {

struct Color {
    double r = 0, g = 0, b = 0, a = 1;
};
inline Color Mix(Color a, Color b, double t)
{
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
inline Color Rgb(double r, double g, double b, double a = 1.0) { return {r, g, b, a}; }
// Colours written as 0xRRGGBB read better in the art code.
inline Color Hex(std::uint32_t rgb, double a = 1.0)
{
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a};
}

// Straight (not premultiplied) RGBA, each channel 0..1, rows top first.
class Image {
public:
    Image() = default;
    Image(int w, int h, Color fill = {0, 0, 0, 0});
    int Width() const { return w_; }
    int Height() const { return h_; }
    Color Get(int x, int y) const;
    void Set(int x, int y, Color c);
    // Bilinear sample in pixel units (pixel centres at +0.5), clamped or wrapped in x.
    Color Sample(double x, double y, bool wrapX = false) const;
    // Lays `c` with extra coverage `cov` over the pixel (Porter-Duff over).
    void Over(int x, int y, Color c, double cov);

private:
    int w_ = 0, h_ = 0;
    std::vector<float> px_;
};

// Coverage 0..1 per pixel; shapes combine by maximum, so overlapping pieces
// of one silhouette never double their edges.
class Mask {
public:
    Mask(int w, int h) : w_(w), h_(h), v_(static_cast<std::size_t>(w) * h, 0.0f) {}
    int Width() const { return w_; }
    int Height() const { return h_; }
    float Get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) {
            return 0.0f;
        }
        return v_[static_cast<std::size_t>(y) * w_ + x];
    }
    void Max(int x, int y, double c)
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || c <= 0.0) {
            return;
        }
        float& p = v_[static_cast<std::size_t>(y) * w_ + x];
        p = std::max(p, static_cast<float>(std::min(c, 1.0)));
    }
    void Set(int x, int y, double c)
    {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) {
            v_[static_cast<std::size_t>(y) * w_ + x] = static_cast<float>(Clamp01(c));
        }
    }

    // A round-ended segment whose radius runs from ra at a to rb at b.
    void Capsule(double ax, double ay, double bx, double by, double ra, double rb, double strength = 1.0);
    // A filled ellipse turned by `angle` radians.
    void Ellipse(double cx, double cy, double rx, double ry, double angle, double strength = 1.0);
    // A pointed leaf from its stalk point along `angle`, length and width.
    void Leaf(double x, double y, double angle, double length, double width, double strength = 1.0);
    // Everything below the curve top(x) (y grows downwards), anti-aliased.
    void FillBelow(const std::function<double(double)>& top, double strength = 1.0);

private:
    int w_, h_;
    std::vector<float> v_;
};

// The mask box-blurred `passes` times with `radius`: a soft version of it.
Mask Soften(const Mask& mask, int radius, int passes);

// Fills the small gaps between thin strokes (needles, leaflets) so a clump
// reads as one solid piece: the softened mask cut again between `lo` and
// `hi`, which leaves edges a few pixels soft.
Mask Consolidate(const Mask& mask, double lo, double hi);

// Paints `colour(x, y)` over the image wherever the mask covers it.
void Composite(Image& dst, const Mask& mask, const std::function<Color(int, int)>& colour);
// A soft light on the edges of a silhouette that face (dx, dy): the mask
// minus itself shifted away from the light.
double RimLight(const Mask& mask, int x, int y, double dx, double dy);

// Separable box blur of the alpha and colour, `radius` pixels, `passes` times.
Image Blur(const Image& src, int radius, int passes, bool wrapX = false);

// The columns whose dither runs as if they were the whole picture: a picture
// widened by margins then keeps the very bytes it had in its middle, and the
// margins take a dither sequence of their own. The default is every column.
struct DitherSpan {
    int x0 = 0;
    int width = -1;
};

// 8-bit quantisation with triangular dither, so gradients show no bands.
// Writes B, G, R, A per pixel (the DDS byte order) or R, G, B (for JPEG).
std::vector<std::uint8_t> QuantiseBgra(const Image& img, std::uint32_t seed, DitherSpan span = {});
std::vector<std::uint8_t> QuantiseRgb(const Image& img, std::uint32_t seed, DitherSpan span = {});

} // namespace assetgen
