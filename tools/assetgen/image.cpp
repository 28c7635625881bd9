/*
 * Draws antialiased shapes into coverage masks, lays colour through those masks onto
 * floating-point pictures, and turns the pictures into 8-bit pixels. Pixel (x, y) has its centre
 * at x + 0.5, y + 0.5 throughout, and shapes get their soft edge from the distance between that
 * centre and the outline. Pictures store colour not multiplied by alpha, so blending and blurring
 * multiply it in and divide it out again. Quantising comes last, as it adds the dither noise.
 */
#include "image.h"

namespace assetgen {

Image::Image(int w, int h, Color fill) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4)
{
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = static_cast<float>(fill.r);
        px_[i + 1] = static_cast<float>(fill.g);
        px_[i + 2] = static_cast<float>(fill.b);
        px_[i + 3] = static_cast<float>(fill.a);
    }
}

// Coordinates outside are moved to the nearest edge pixel, so filters can read past the border.
// The picture must have at least one pixel.
Color Image::Get(int x, int y) const
{
    x = std::clamp(x, 0, w_ - 1);
    y = std::clamp(y, 0, h_ - 1);
    const float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Unlike Get, this ignores points outside, so drawing may run over the border without smearing
// onto the edge.
void Image::Set(int x, int y, Color c)
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_) {
        return;
    }
    float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    p[0] = static_cast<float>(c.r);
    p[1] = static_cast<float>(c.g);
    p[2] = static_cast<float>(c.b);
    p[3] = static_cast<float>(c.a);
}

// Blends the four nearest pixels. Taking off 0.5 moves from positions to pixel indices: x = 2.5 is
// the centre of pixel 2 and gives it unmixed, while x = 3.0 lies halfway between pixels 2 and 3.
Color Image::Sample(double x, double y, bool wrapX) const
{
    x -= 0.5;
    y -= 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    int x1 = x0 + 1;
    const double tx = x - fx, ty = y - fy;
    // Joins the right edge to the left for pictures that tile sideways. Rows are left to the
    // clamping in Get.
    if (wrapX) {
        x0 = Wrap(x0, w_);
        x1 = Wrap(x1, w_);
    }
    const Color a = Get(x0, y0), b = Get(x1, y0), c = Get(x0, y0 + 1), d = Get(x1, y0 + 1);
    return Mix(Mix(a, b, tx), Mix(c, d, tx), ty);
}

// Lays `c` over the pixel, with its alpha scaled by the coverage `cov`. The sum is divided by the
// new alpha because colours are stored unmultiplied: alpha 0.5 over alpha 0.5 gives 0.75, made of
// two thirds new colour and one third old.
void Image::Over(int x, int y, Color c, double cov)
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_) {
        return;
    }
    const double sa = Clamp01(c.a * cov);
    // Besides saving work, this keeps `oa` above zero for the divisions below.
    if (sa <= 0.0) {
        return;
    }
    float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    const double da = p[3];
    const double oa = sa + da * (1.0 - sa);
    const double kd = da * (1.0 - sa);
    p[0] = static_cast<float>((c.r * sa + p[0] * kd) / oa);
    p[1] = static_cast<float>((c.g * sa + p[1] * kd) / oa);
    p[2] = static_cast<float>((c.b * sa + p[2] * kd) / oa);
    p[3] = static_cast<float>(oa);
}

namespace {

struct Box {
    int x0, y0, x1, y1;
};

// Gives the pixels a shape can touch, both ends included, with a spare pixel all round for the
// soft edge. A shape wholly outside gives an end before its start, so the loops do not run: x from
// -20 to -5 gives x0 = 0 and x1 = -4.
Box BoundsOf(double minX, double minY, double maxX, double maxY, int w, int h)
{
    return {std::max(0, static_cast<int>(std::floor(minX)) - 1), std::max(0, static_cast<int>(std::floor(minY)) - 1),
            std::min(w - 1, static_cast<int>(std::ceil(maxX)) + 1),
            std::min(h - 1, static_cast<int>(std::ceil(maxY)) + 1)};
}

} // namespace

// A line with round ends whose radius runs from `ra` to `rb`. For each pixel it finds the nearest
// point of the segment, at fraction t, and subtracts the radius there from the distance.
void Mask::Capsule(double ax, double ay, double bx, double by, double ra, double rb, double strength)
{
    const double r = std::max(ra, rb);
    const Box box = BoundsOf(std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r,
                             w_, h_);
    const double dx = bx - ax, dy = by - ay;
    // The floor avoids dividing by zero when both ends coincide; t is then 0 and the shape is a
    // disc of radius `ra`.
    const double len2 = std::max(dx * dx + dy * dy, 1e-12);
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const double px = x + 0.5 - ax, py = y + 0.5 - ay;
            const double t = Clamp01((px * dx + py * dy) / len2);
            const double ex = px - t * dx, ey = py - t * dy;
            const double d = std::sqrt(ex * ex + ey * ey) - Lerp(ra, rb, t);
            // The edge is a ramp one pixel wide centred on the outline: full at d = -0.5, half at
            // 0, none from 0.5 on. The ellipse and the leaf use the same rule.
            Max(x, y, Clamp01(0.5 - d) * strength);
        }
    }
}

// An exact distance to an ellipse is costly, so q, which is 1 on the outline, is divided by its
// slope to estimate pixels. With rx = 10, a point 11 along that axis has q = 1.1 and slope 0.1, so
// d = 1. Both radii must be above zero.
void Mask::Ellipse(double cx, double cy, double rx, double ry, double angle, double strength)
{
    const double r = std::max(rx, ry);
    const Box box = BoundsOf(cx - r, cy - r, cx + r, cy + r, w_, h_);
    const double c = std::cos(angle), s = std::sin(angle);
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const double px = x + 0.5 - cx, py = y + 0.5 - cy;
            const double u = (px * c + py * s) / rx, v = (-px * s + py * c) / ry;
            const double q = std::sqrt(u * u + v * v);
            const double gu = u / rx, gv = v / ry;
            // The slope is undefined at the very centre, where q is 0; the fallback makes d there
            // minus the smaller radius.
            const double grad = q > 1e-9 ? std::sqrt(gu * gu + gv * gv) / q : 1.0 / std::min(rx, ry);
            const double d = (q - 1.0) / std::max(grad, 1e-9);
            Max(x, y, Clamp01(0.5 - d) * strength);
        }
    }
}

// Works in the leaf's own axes, u along it from the base at (x0, y0) and v across it. `width` is
// the full width at the broadest point, and `length` must be above zero.
void Mask::Leaf(double x0, double y0, double angle, double length, double width, double strength)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double ex = x0 + c * length, ey = y0 + s * length;
    const Box box = BoundsOf(std::min(x0, ex) - width, std::min(y0, ey) - width, std::max(x0, ex) + width,
                             std::max(y0, ey) + width, w_, h_);
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const double px = x + 0.5 - x0, py = y + 0.5 - y0;
            const double u = px * c + py * s, v = -px * s + py * c;
            const double t = Clamp01(u / length);
            // Widest a third of the way out, pointed at the tip.
            const double half = width * 0.5 * std::pow(std::sin(kPi * std::pow(t, 0.75)), 0.9);
            // The largest of three excesses: beyond the curved side, behind the base, past the
            // tip. A pixel is inside only when all three are negative.
            const double d = std::max({std::fabs(v) - half, -u, u - length});
            Max(x, y, Clamp01(0.5 - d) * strength);
        }
    }
}

// `top` gives the height of the edge at a position x, and everything from there down is covered.
// Each column averages four positions, which keeps steep slopes smooth.
void Mask::FillBelow(const std::function<double(double)>& top, double strength)
{
    constexpr int kSub = 4;
    std::vector<double> tops(kSub);
    for (int x = 0; x < w_; ++x) {
        for (int i = 0; i < kSub; ++i) {
            tops[i] = top(x + (i + 0.5) / kSub);
        }
        for (int y = 0; y < h_; ++y) {
            double sum = 0.0;
            for (int i = 0; i < kSub; ++i) {
                // The part of the pixel below the edge: with the edge at 10.25, row 10 gets 0.75,
                // row 11 is full and row 9 gets nothing.
                sum += Clamp01(y + 1.0 - tops[i]);
            }
            Max(x, y, sum / kSub * strength);
        }
    }
}

// A box blur along rows and then columns, which costs far fewer reads than a square of the same
// size; repeating it nears a Gaussian. Each pass goes from `a` to `b` and back, so the result is
// always in `a`, and zero passes return the mask unchanged.
Mask Soften(const Mask& mask, int radius, int passes)
{
    const int w = mask.Width(), h = mask.Height();
    Mask a = mask, b(w, h);
    const double norm = 1.0 / (2 * radius + 1);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int k = -radius; k <= radius; ++k) {
                    s += a.Get(x + k, y);
                }
                b.Set(x, y, s * norm);
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int k = -radius; k <= radius; ++k) {
                    s += b.Get(x, y + k);
                }
                a.Set(x, y, s * norm);
            }
        }
    }
    return a;
}

// Fuses strokes that nearly touch: the blur fills the gaps between them, and the step from `lo` to
// `hi` makes the edge firm again. Writing into `soft` while reading it works because each pixel
// depends only on its own value there.
Mask Consolidate(const Mask& mask, double lo, double hi)
{
    Mask soft = Soften(mask, 1, 2);
    for (int y = 0; y < soft.Height(); ++y) {
        for (int x = 0; x < soft.Width(); ++x) {
            // Never thinner than the strokes themselves.
            soft.Set(x, y, std::max(static_cast<double>(mask.Get(x, y)) * 0.9, SmoothStep(lo, hi, soft.Get(x, y))));
        }
    }
    return soft;
}

// `colour` is called only where the mask has coverage, so its cost follows the shape and not the
// picture.
void Composite(Image& dst, const Mask& mask, const std::function<Color(int, int)>& colour)
{
    for (int y = 0; y < dst.Height(); ++y) {
        for (int x = 0; x < dst.Width(); ++x) {
            const float m = mask.Get(x, y);
            if (m > 0.0f) {
                dst.Over(x, y, colour(x, y), m);
            }
        }
    }
}

// Compares the pixel with the one offset by (dx, dy), the side the light comes from: covered here
// and open there means a lit edge. Coverage 1 here and 0.25 there gives 0.75. The offset is
// rounded to whole pixels, so one that rounds to 0, 0 gives no light.
double RimLight(const Mask& mask, int x, int y, double dx, double dy)
{
    const double here = mask.Get(x, y);
    const double away = mask.Get(x + static_cast<int>(std::lround(dx)), y + static_cast<int>(std::lround(dy)));
    return Clamp01(here - away);
}

// Two box blurs per pass, rows into `b` and columns back into `a`, as in Soften but on all four
// channels. `wrapX` lets a sideways tile blur across its seam.
Image Blur(const Image& src, int radius, int passes, bool wrapX)
{
    const int w = src.Width(), h = src.Height();
    // Premultiplied, so transparent neighbours do not darken the edges.
    std::vector<double> a(static_cast<std::size_t>(w) * h * 4), b(a.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Color c = src.Get(x, y);
            double* p = &a[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = c.r * c.a;
            p[1] = c.g * c.a;
            p[2] = c.b * c.a;
            p[3] = c.a;
        }
    }
    const double norm = 1.0 / (2 * radius + 1);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double s[4] = {0, 0, 0, 0};
                for (int k = -radius; k <= radius; ++k) {
                    const int xx = wrapX ? Wrap(x + k, w) : std::clamp(x + k, 0, w - 1);
                    const double* p = &a[(static_cast<std::size_t>(y) * w + xx) * 4];
                    for (int c = 0; c < 4; ++c) {
                        s[c] += p[c];
                    }
                }
                double* q = &b[(static_cast<std::size_t>(y) * w + x) * 4];
                for (int c = 0; c < 4; ++c) {
                    q[c] = s[c] * norm;
                }
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double s[4] = {0, 0, 0, 0};
                for (int k = -radius; k <= radius; ++k) {
                    // Rows are always clamped, even with `wrapX`, because the wrap concerns only
                    // the sides.
                    const int yy = std::clamp(y + k, 0, h - 1);
                    const double* p = &b[(static_cast<std::size_t>(yy) * w + x) * 4];
                    for (int c = 0; c < 4; ++c) {
                        s[c] += p[c];
                    }
                }
                double* q = &a[(static_cast<std::size_t>(y) * w + x) * 4];
                for (int c = 0; c < 4; ++c) {
                    q[c] = s[c] * norm;
                }
            }
        }
    }
    Image out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double* p = &a[(static_cast<std::size_t>(y) * w + x) * 4];
            const Color base = src.Get(x, y);
            // Undoes the multiplication by alpha. Where almost no alpha is left the division would
            // be meaningless, so the source colour is kept with alpha 0.
            if (p[3] > 1e-6) {
                out.Set(x, y, {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]});
            } else {
                out.Set(x, y, {base.r, base.g, base.b, 0.0});
            }
        }
    }
    return out;
}

namespace {

// Adds noise before rounding, so smooth gradients do not show bands. The sum of two draws favours
// small offsets: 0.5 is 127.5 before the noise and ends up on either side of it.
std::uint8_t Dithered(double v, Rng& rng)
{
    v = Clamp01(v);
    // Exact ends return without noise, so pure black, clear and opaque areas stay even. They also
    // draw nothing from `rng`, so the noise of later pixels depends on how many such values came
    // before.
    if (v <= 0.0) {
        return 0;
    }
    if (v >= 1.0) {
        return 255;
    }
    const double noise = rng.Uniform() + rng.Uniform() - 1.0;
    return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0 + noise), 0L, 255L));
}

// Picks the dither sequence of a column: the span's own or the margins'.
class SpanDither {
public:
    // The two sequences start from different seeds and advance separately, so added margins do not
    // shift the noise inside the span. A negative width means up to the right edge; x0 = 10 with
    // width 100 covers columns 10 to 109.
    SpanDither(std::uint32_t seed, DitherSpan span, int width)
        : inner_(seed), outer_(seed ^ 0x9E3779B9u), x0_(span.x0), x1_(span.width < 0 ? width : span.x0 + span.width)
    {
    }
    // Returns a reference, because drawing must advance the stored sequence; a copy would repeat
    // the same noise.
    Rng& At(int x) { return x >= x0_ && x < x1_ ? inner_ : outer_; }

private:
    Rng inner_, outer_;
    int x0_, x1_;
};

} // namespace

// Rows top first, four bytes per pixel. The order of pixels and channels is also the order of the
// random draws, so changing it changes the output for a given seed.
std::vector<std::uint8_t> QuantiseBgra(const Image& img, std::uint32_t seed, DitherSpan span)
{
    SpanDither dither(seed, span, img.Width());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(img.Width()) * img.Height() * 4);
    std::size_t i = 0;
    for (int y = 0; y < img.Height(); ++y) {
        for (int x = 0; x < img.Width(); ++x) {
            Rng& rng = dither.At(x);
            const Color c = img.Get(x, y);
            out[i++] = Dithered(c.b, rng);
            out[i++] = Dithered(c.g, rng);
            out[i++] = Dithered(c.r, rng);
            out[i++] = Dithered(c.a, rng);
        }
    }
    return out;
}

// Alpha is dropped, not blended in, and uses no draws, so the same seed gives different noise here
// than in QuantiseBgra.
std::vector<std::uint8_t> QuantiseRgb(const Image& img, std::uint32_t seed, DitherSpan span)
{
    SpanDither dither(seed, span, img.Width());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(img.Width()) * img.Height() * 3);
    std::size_t i = 0;
    for (int y = 0; y < img.Height(); ++y) {
        for (int x = 0; x < img.Width(); ++x) {
            Rng& rng = dither.At(x);
            const Color c = img.Get(x, y);
            out[i++] = Dithered(c.r, rng);
            out[i++] = Dithered(c.g, rng);
            out[i++] = Dithered(c.b, rng);
        }
    }
    return out;
}

} // namespace assetgen
