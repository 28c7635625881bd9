/*
 * Turns generated pictures into PNGs for viewing: a labelled sheet of a whole tree, one picture at
 * full size, or a composed scene. Each route reads a file into bytes, picks the DDS or JPEG
 * decoder by extension, composites into an opaque RGBA buffer and passes that to the PNG encoder
 * and the file writer. The sheet resamples by averaging areas, the scene by bilinear lookup at
 * texture coordinates. The scene paints each layer over what earlier ones left, so the order of
 * its calls is the stacking order. Nothing is shared between calls, and failure is returned as
 * false with a message in `error`.
 */
#include "contact_sheet.h"

#include "catalogue.h"
#include "formats.h"
#include "image.h"

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace assetgen {

namespace {

constexpr int kThumbW = 300, kThumbH = 225;   // each thumbnail's box, aspect kept inside it
constexpr int kPad = 14, kLabelH = 26;
// A cell holds two boxes side by side, colour then alpha, with padding before, between and after:
// 2 * 300 + 3 * 14 = 642 pixels across, and 225 + 26 + 28 = 279 down.
constexpr int kCellW = 2 * kThumbW + 3 * kPad;
constexpr int kCellH = kThumbH + kLabelH + 2 * kPad;
constexpr int kColumns = 3;

// An opaque RGBA canvas, four bytes per pixel, row by row. `rgba` must already be sized to w * h *
// 4 before the first Put, which checks the coordinates against w and h only.
struct Sheet {
    int w, h;
    std::vector<std::uint8_t> rgba;
    void Put(int x, int y, double r, double g, double b)
    {
        // Points off the canvas are dropped, so callers such as the tick marks need no bounds
        // checks of their own.
        if (x < 0 || y < 0 || x >= w || y >= h) {
            return;
        }
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 1.0) * 255.0 + 0.5);
        p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 1.0) * 255.0 + 0.5);
        p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 1.0) * 255.0 + 0.5);
        p[3] = 255;
    }
};

// Area-averaged sample of the picture over [x0, x1) × [y0, y1) in its pixels.
void Average(const Picture& pic, double x0, double y0, double x1, double y1, double out[4])
{
    // The clamps keep at least one source pixel in each direction, so `n` is never 0 even when a
    // small picture is enlarged and the span is narrower than a pixel. Partly covered pixels count
    // in full: a span of 3.41 to 6.83 reads pixels 3 to 6.
    const int ix0 = std::clamp(static_cast<int>(x0), 0, pic.width - 1);
    const int iy0 = std::clamp(static_cast<int>(y0), 0, pic.height - 1);
    const int ix1 = std::clamp(static_cast<int>(std::ceil(x1)), ix0 + 1, pic.width);
    const int iy1 = std::clamp(static_cast<int>(std::ceil(y1)), iy0 + 1, pic.height);
    double s[4] = {0, 0, 0, 0}, n = 0;
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            const std::uint8_t* p = &pic.rgba[(static_cast<std::size_t>(y) * pic.width + x) * 4];
            const double a = p[3] / 255.0;
            // Colour is weighted by alpha so that the hidden colour of transparent pixels does not
            // bleed into the edges of the thumbnail.
            s[0] += p[0] / 255.0 * a;
            s[1] += p[1] / 255.0 * a;
            s[2] += p[2] / 255.0 * a;
            s[3] += a;
            n += 1;
        }
    }
    for (int c = 0; c < 4; ++c) {
        out[c] = s[c] / n;   // premultiplied colour and mean alpha
    }
}

// `marginTexels`: a wide picture's margins, whose inner edges are marked
// with amber ticks above and below the thumbnail.
void DrawThumb(Sheet& sheet, const Picture& pic, int left, int top, bool alphaOnly, double marginTexels = 0.0)
{
    // The smaller ratio makes the whole picture fit. A 1792 x 768 picture gets 300 / 1792 = 0.167,
    // giving a 300 x 128 thumbnail centred in its 300 x 225 box; the floor of 1 keeps very thin
    // pictures visible.
    const double scale = std::min(static_cast<double>(kThumbW) / pic.width, static_cast<double>(kThumbH) / pic.height);
    const int tw = std::max(1, static_cast<int>(pic.width * scale));
    const int th = std::max(1, static_cast<int>(pic.height * scale));
    const int ox = left + (kThumbW - tw) / 2, oy = top + (kThumbH - th) / 2;
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            double v[4];
            Average(pic, x / scale, y / scale, (x + 1) / scale, (y + 1) / scale, v);
            if (alphaOnly) {
                sheet.Put(ox + x, oy + y, v[3], v[3], v[3]);
            } else {
                const bool light = ((x / 8) + (y / 8)) % 2 == 0;
                const double check = light ? 0.42 : 0.30;
                // Average returns premultiplied colour, so it is added as it is and only the
                // checkerboard is scaled by the remaining transparency. Multiplying by alpha again
                // would darken soft edges.
                sheet.Put(ox + x, oy + y, v[0] + check * (1 - v[3]), v[1] + check * (1 - v[3]),
                          v[2] + check * (1 - v[3]));
            }
        }
    }
    // A margin of 0 means the picture is not a wide one. The width test leaves out pictures too
    // narrow to have a middle between two such margins.
    if (marginTexels > 0.0 && pic.width > 2 * marginTexels) {
        for (const double edge : {marginTexels, pic.width - marginTexels}) {
            // With 384 texels of margin on a 1792 wide picture the ticks land 64 and 235 pixels
            // from the thumbnail's left edge. They are six pixels long, which fits the padding
            // above and stops short of the label, 8 pixels below the box.
            const int x = ox + static_cast<int>(edge * scale);
            for (int k = 1; k <= 6; ++k) {
                sheet.Put(x, oy - k, 0.95, 0.7, 0.2);
                sheet.Put(x, oy + th - 1 + k, 0.95, 0.7, 0.2);
            }
        }
    }
}

} // namespace

// A picture that cannot be read or decoded does not stop the sheet: its cell stays empty and its
// label gives the reason. The result is false when the tree cannot be walked, holds no pictures or
// the PNG cannot be written.
bool WriteContactSheet(const fs::path& tree, const fs::path& png, std::string& error)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms end the loop on a failed open or step instead of throwing, so `ec` has
    // to be checked after the loop to tell a failure from a normal end.
    for (auto it = fs::recursive_directory_iterator(tree, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file() && (ext == ".dds" || ext == ".jpg")) {
            // Forward slashes on every platform matter here, because WideTexelsPerUnit matches
            // names by endings such as "/bg.jpg".
            names.push_back(fs::relative(it->path(), tree).generic_string());
        }
    }
    if (ec) {
        error = "cannot read " + tree.string() + ": " + ec.message();
        return false;
    }
    if (names.empty()) {
        error = "no pictures below " + tree.string();
        return false;
    }
    // Directory iteration has no specified order; sorting gives the same layout each time and
    // keeps a folder's pictures together.
    std::sort(names.begin(), names.end());
    // Rounds up, so a last row that is only partly filled still gets its space: 10 names in 3
    // columns need 4 rows.
    const int rows = static_cast<int>((names.size() + kColumns - 1) / kColumns);
    Sheet sheet{kColumns * kCellW, rows * kCellH, {}};
    sheet.rgba.assign(static_cast<std::size_t>(sheet.w) * sheet.h * 4, 0);
    for (int y = 0; y < sheet.h; ++y) {
        for (int x = 0; x < sheet.w; ++x) {
            sheet.Put(x, y, 0.09, 0.09, 0.11);
        }
    }
    // All lettering is gathered in one coverage mask as large as the sheet and blended in a single
    // pass after the thumbnails are drawn.
    Mask labels(sheet.w, sheet.h);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int cx = static_cast<int>(i % kColumns) * kCellW, cy = static_cast<int>(i / kColumns) * kCellH;
        Bytes bytes;
        Picture pic;
        std::string why;
        const bool dds = names[i].ends_with(".dds");
        std::string label = names[i];
        if (ReadFile((tree / names[i]).string(), bytes, why) &&
            (dds ? DecodeDds(bytes, pic, why) : DecodeJpeg(bytes, pic, why))) {
            // Converts the margin from layer units to texels: 384 at one texel per unit, 192 for
            // the reflection at half a texel, and 0 for pictures that are not wide.
            const double margin = WideTexelsPerUnit(names[i]) * kWideMargin;
            DrawThumb(sheet, pic, cx + kPad, cy + kPad, false, margin);
            DrawThumb(sheet, pic, cx + 2 * kPad + kThumbW, cy + kPad, true, margin);
            label += " " + std::to_string(pic.width) + "X" + std::to_string(pic.height);
        } else {
            label += " UNREADABLE: " + why;
        }
        DrawText(labels, label, cx + kPad, cy + kPad + kThumbH + 8, 12, 0.7);
    }
    for (int y = 0; y < sheet.h; ++y) {
        for (int x = 0; x < sheet.w; ++x) {
            const double m = labels.Get(x, y);
            if (m > 0) {
                std::uint8_t* p = &sheet.rgba[(static_cast<std::size_t>(y) * sheet.w + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    // Moves each channel towards light grey 235 by the coverage, which keeps the
                    // letters' edges smooth over whatever lies below.
                    p[c] = static_cast<std::uint8_t>(p[c] + (235 - p[c]) * m);
                }
            }
        }
    }
    if (!WriteFile(png.string(), EncodePng(sheet.w, sheet.h, sheet.rgba), error)) {
        return false;
    }
    return true;
}

} // namespace assetgen

namespace assetgen {

// The extension decides the decoder: exactly ".dds" is read as DDS and anything else as JPEG. Read
// and decode messages go straight into `error`.
bool WritePicturePng(const fs::path& picture, const fs::path& png, std::string& error)
{
    Bytes bytes;
    Picture pic;
    if (!ReadFile(picture.string(), bytes, error)) {
        return false;
    }
    const bool dds = picture.extension() == ".dds";
    if (!(dds ? DecodeDds(bytes, pic, error) : DecodeJpeg(bytes, pic, error))) {
        return false;
    }
    std::vector<std::uint8_t> rgba(pic.rgba.size());
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * pic.width + x) * 4;
            const double a = pic.rgba[i + 3] / 255.0;
            const double check = ((x / 16) + (y / 16)) % 2 == 0 ? 110 : 80;
            for (int c = 0; c < 3; ++c) {
                // The decoded colour is not premultiplied, so it is weighted by alpha here. A
                // value of 200 at alpha 128 over a light square of 110 gives 100.4 + 54.8, stored
                // as 155.
                rgba[i + c] = static_cast<std::uint8_t>(pic.rgba[i + c] * a + check * (1 - a) + 0.5);
            }
            rgba[i + 3] = 255;
        }
    }
    return WriteFile(png.string(), EncodePng(pic.width, pic.height, rgba), error);
}

} // namespace assetgen

namespace assetgen {

namespace {

// A decoded picture, or an absent one when `ok` is false; `pic` may be used only after checking
// `ok`.
struct Layer {
    Picture pic;
    bool ok = false;
};

// Drops the error text on purpose of its callers' design: they test `ok` and leave out a layer
// that did not load.
Layer Load(const fs::path& tree, const std::string& name)
{
    Layer l;
    Bytes bytes;
    std::string error;
    if (ReadFile((tree / name).string(), bytes, error)) {
        l.ok = name.ends_with(".dds") ? DecodeDds(bytes, l.pic, error) : DecodeJpeg(bytes, l.pic, error);
    }
    return l;
}

// Bilinear RGBA sample at texture coordinates (u, v), clamped.
void SampleUv(const Picture& p, double u, double v, double out[4])
{
    // Texel centres lie at half positions, hence the 0.5: in a picture 4 wide, u = 0.5 gives x =
    // 1.5, midway between texels 1 and 2. Clamping repeats the edge texel instead of reading
    // outside the picture.
    const double x = std::clamp(u * p.width - 0.5, 0.0, p.width - 1.0);
    const double y = std::clamp(v * p.height - 0.5, 0.0, p.height - 1.0);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
    const double tx = x - x0, ty = y - y0;
    for (int c = 0; c < 4; ++c) {
        auto at = [&](int xx, int yy) { return p.rgba[(static_cast<std::size_t>(yy) * p.width + xx) * 4 + c] / 255.0; };
        out[c] = (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
    }
}

} // namespace

// Only the background is required; other pictures that fail to load are left out of the still.
// `scene` indexes the tables below directly, so it must be 1 to 3. Widths under 1024 are raised to
// 1024.
bool WriteScenePreview(const fs::path& tree, int scene, double f, const fs::path& png, std::string& error,
                       int width)
{
    const std::string dir = "0" + std::to_string(scene) + "/";
    // The frame shows layer x from -e to 1024 + e, as a screen wider than 4:3 does.
    const int fw = std::max(width, 1024);
    const double e = (fw - 1024) / 2.0;
    Image frame(fw, 768, {0, 0, 0, 1});
    // A picture drawn over the rectangle x0..x1 reaches beyond it on each
    // side by what its width holds more than the rectangle, in layer units
    // at its own density (from its height, unless `perUnit` gives it).
    // Beyond that a full-width layer carries on with its edge texels; a
    // repeated one (`wrap`) tiles.
    auto quad = [&](const Layer& l, double x0, double y0, double x1, double y1, bool additive, bool wrap = false,
                    double perUnit = 0.0) {
        if (!l.ok) {
            return;
        }
        // A 1792 x 768 background over 1024 x 768 has density 1 and m = (1792 - 1024) / 2 = 384,
        // so it spans -384 to 1408. A picture narrower than its rectangle gets m = 0 and is
        // stretched to fill it.
        const double density = perUnit > 0 ? perUnit : l.pic.height / (y1 - y0);
        const double m = wrap ? 0.0 : std::max(0.0, (l.pic.width / density - (x1 - x0)) / 2.0);
        const double left = x0 - m, right = x1 + m;
        const bool fullWidth = x0 <= 0 && x1 >= 1024;
        for (int y = std::max(0, static_cast<int>(y0)); y < std::min(768, static_cast<int>(y1)); ++y) {
            for (int x = 0; x < fw; ++x) {
                // Pixel centre in layer units: frame column 0 lies at -e + 0.5, so layer x = 0 to
                // 1024 stays in the middle of the frame.
                const double lx = x + 0.5 - e;
                double u = (lx - left) / (right - left);
                if (wrap) {
                    // Subtracting the floor also works left of the frame: u = -0.1 becomes 0.9.
                    u -= std::floor(u);
                } else if ((u < 0 || u >= 1) && !fullWidth) {
                    continue;
                }
                double s[4];
                SampleUv(l.pic, std::clamp(u, 0.0, 1.0), (y + 0.5 - y0) / (y1 - y0), s);
                Color c = frame.Get(x, y);
                if (additive) {
                    c = {c.r + s[0], c.g + s[1], c.b + s[2], 1};
                } else {
                    c = {Lerp(c.r, s[0], s[3]), Lerp(c.g, s[1], s[3]), Lerp(c.b, s[2], s[3]), 1};
                }
                frame.Set(x, y, c);
            }
        }
    };
    const Layer bg = Load(tree, dir + "bg.jpg");
    if (!bg.ok) {
        error = "no " + dir + "bg.jpg below " + tree.string();
        return false;
    }
    quad(bg, 0, 0, 1024, 768, false);
    // The arc spans the frame's width; the phase follows the place on it.
    const double mx = 512 + 1.4 * (f - 0.5) * fw, my = 100 + 800 * (f - 0.5) * (f - 0.5);
    const double size = scene == 2 ? 128 : 100;
    // The phase position rises from 0 to 512 at mid-crossing and falls again, using 1024 whatever
    // the frame's width. For f = 0.25 it is 153.6, so p = 4.2 and phase 06 is blended at 0.2 with
    // phase 05 at 0.8; f = 0.75 gives the same pair, mirrored.
    double px = std::max(0.0, f <= 0.5 ? 512 + 1.4 * (1024 * f - 512) : 1024 - (512 + 1.4 * (1024 * f - 512)));
    const bool mirrored = f > 0.5;
    const double p = px / 512 * 14;
    int k = static_cast<int>(p);
    double w = p - k;
    // At f = 0.5, p is exactly 14. Stepping back to k = 13 with full weight shows phase 15 alone
    // and avoids asking for a phase 16.
    if (k > 13) {
        k = 13;
        w = 1;
    }
    auto phaseName = [](int n) { return std::string("moon_phase") + (n < 10 ? "0" : "") + std::to_string(n) + ".dds"; };
    const Layer pa = Load(tree, phaseName(k + 2)), pb = Load(tree, phaseName(k + 1)), moon = Load(tree, dir + "moon.dds");
    const Layer stars = Load(tree, dir + "stars.jpg");
    const int starsBottom = scene == 1 ? 438 : 306;
    // Remembers how opaque the moon is at each frame pixel, so the star pass can skip it. It stays
    // 0 if the moon is not drawn.
    std::vector<double> moonAlpha(static_cast<std::size_t>(fw) * 768, 0.0);
    if (pa.ok && pb.ok && moon.ok) {
        const double cx = mx + e;
        for (int y = static_cast<int>(my - size / 2); y < my + size / 2; ++y) {
            for (int x = static_cast<int>(cx - size / 2); x < cx + size / 2; ++x) {
                if (x < 0 || y < 0 || x >= fw || y >= 768) {
                    continue;
                }
                const double u = (x + 0.5 - (cx - size / 2)) / size;
                const double v = (y + 0.5 - (my - size / 2)) / size;
                // Only the phase shapes are flipped in the second half; the moon's own picture is
                // sampled with the plain u, so its face keeps its orientation.
                const double mu = mirrored ? 1 - u : u;
                double a[4], b[4], c[4];
                SampleUv(pa.pic, mu, v, a);
                SampleUv(pb.pic, mu, v, b);
                SampleUv(moon.pic, u, v, c);
                const double alpha = w * a[3] + (1 - w) * b[3];
                moonAlpha[static_cast<std::size_t>(y) * fw + x] = alpha;
                Color d = frame.Get(x, y);
                frame.Set(x, y, {Lerp(d.r, c[0], alpha), Lerp(d.g, c[1], alpha), Lerp(d.b, c[2], alpha), 1});
            }
        }
    }
    if (stars.ok) {
        for (int y = 0; y < starsBottom; ++y) {
            for (int x = 0; x < fw; ++x) {
                // Stars are added as light, so without this test they would shine through the
                // moon.
                if (moonAlpha[static_cast<std::size_t>(y) * fw + x] > 8.0 / 255) {
                    continue;
                }
                double u = (x + 0.5 - e) / 1024;
                u -= std::floor(u);
                double s[4];
                SampleUv(stars.pic, u, (y + 0.5) / starsBottom, s);
                Color c = frame.Get(x, y);
                frame.Set(x, y, {c.r + s[0] * 0.8, c.g + s[1] * 0.8, c.b + s[2] * 0.8, 1});
            }
        }
    }
    // Top and bottom of the cloud band for each scene; row 0 is filler so that the scene number
    // can be the index.
    const double clouds[4][2] = {{0, 0}, {100, 440}, {144, 400}, {50, 306}};
    quad(Load(tree, dir + "clouds.dds"), 0, clouds[scene][0], 1024, clouds[scene][1], false, true);
    if (scene == 2) {
        quad(Load(tree, "02/bg_mountains.dds"), 0, 139, 1024, 501, false);
    } else if (scene == 3) {
        quad(Load(tree, "03/bg_forest.dds"), 0, 169, 1024, 499, false);
    }
    // Water: the reflection with the glitter column, kept off the banks.
    const double top = scene == 3 ? 500 : 445, height = scene == 3 ? 268 : 323;
    const Layer refl = Load(tree, dir + "water_reflection.jpg"), glitter = Load(tree, dir + "moon_reflection.dds");
    const Layer stencil = Load(tree, dir + "water_stencil.dds");
    // The glitter lies 1.1 times as far from the middle as the moon: mx = 312 gives rx = 292. `d`
    // is the moon's distance to the nearer frame edge, scaled to 512 at the centre for any width.
    const double rx = 512 - (512 - mx) * 1.1, d = std::min(mx + e, 1024 + e - mx) * 512 / (512 + e);
    // Half the glitter's width: 80 * 1.4 = 112 with the moon in the middle, 32 with it on the
    // frame's edge. Farther out it can reach zero or less, which the half > 0 test below rules out
    // before dividing.
    const double half = (scene == 2 ? 100 : 80) * (d / 512 + 0.4);
    if (refl.ok && stencil.ok) {
        // Both reach beyond the water area by what their widths hold more.
        const double mr = std::max(0.0, (refl.pic.width / 0.5 - 1024) / 2);
        const double ms = std::max(0.0, (stencil.pic.width * height / stencil.pic.height - 1024) / 2);
        for (int y = static_cast<int>(top); y < 768; ++y) {
            for (int x = 0; x < fw; ++x) {
                const double lx = x + 0.5 - e, v = (y + 0.5 - top) / height;
                double st[4];
                SampleUv(stencil.pic, std::clamp((lx + ms) / (1024 + 2 * ms), 0.0, 1.0), v, st);
                // A hard cut: where the stencil is at least half opaque, the layers already
                // painted stay visible as the bank.
                if (st[3] >= 0.5) {
                    continue;
                }
                double r[4];
                SampleUv(refl.pic, std::clamp((lx + mr) / (1024 + 2 * mr), 0.0, 1.0), v, r);
                const double ly = v * 768;
                if (glitter.ok && half > 0 && lx > rx - half && lx < rx + half) {
                    double g[4];
                    SampleUv(glitter.pic, (lx - (rx - half)) / (2 * half), ly / 768, g);
                    for (int c = 0; c < 3; ++c) {
                        r[c] = Lerp(r[c], g[c], g[3]);
                    }
                }
                frame.Set(x, y, {r[0], r[1], r[2], 1});
            }
        }
    }
    quad(Load(tree, dir + "fg.dds"), scene == 3 ? 180 : 0, 0, 1024, 768, false);
    const double sprites[4][5][4] = {
        {},
        {{25, 69, 388, 384}, {238, 559, 346, 694}, {0, 513, 92, 687}, {595, 64, 992, 529}, {857, 488, 992, 625}},
        {{298, 391, 511, 565}, {32, 322, 274, 424}, {67, 268, 277, 406}, {55, 79, 241, 271}, {314, 312, 509, 406}},
        {{535, 240, 954, 401}, {613, 122, 947, 291}},
    };
    // The count has to match the filled rows of the table: scene 3 has two leaf pictures, the
    // others five.
    for (int i = 0; i < (scene == 3 ? 2 : 5); ++i) {
        const auto& r = sprites[scene][i];
        quad(Load(tree, dir + "leaves0" + std::to_string(i + 1) + ".dds"), r[0], r[1], r[2], r[3], false);
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(fw) * 768 * 4);
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < fw; ++x) {
            const Color c = frame.Get(x, y);
            std::uint8_t* q = &rgba[(static_cast<std::size_t>(y) * fw + x) * 4];
            // Adding the stars can push a channel above 1, so it is clamped before the conversion
            // to a byte.
            q[0] = static_cast<std::uint8_t>(Clamp01(c.r) * 255 + 0.5);
            q[1] = static_cast<std::uint8_t>(Clamp01(c.g) * 255 + 0.5);
            q[2] = static_cast<std::uint8_t>(Clamp01(c.b) * 255 + 0.5);
            q[3] = 255;
        }
    }
    return WriteFile(png.string(), EncodePng(fw, 768, rgba), error);
}

} // namespace assetgen
