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
constexpr int kCellW = 2 * kThumbW + 3 * kPad;
constexpr int kCellH = kThumbH + kLabelH + 2 * kPad;
constexpr int kColumns = 3;

struct Sheet {
    int w, h;
    std::vector<std::uint8_t> rgba;
    void Put(int x, int y, double r, double g, double b)
    {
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
    const int ix0 = std::clamp(static_cast<int>(x0), 0, pic.width - 1);
    const int iy0 = std::clamp(static_cast<int>(y0), 0, pic.height - 1);
    const int ix1 = std::clamp(static_cast<int>(std::ceil(x1)), ix0 + 1, pic.width);
    const int iy1 = std::clamp(static_cast<int>(std::ceil(y1)), iy0 + 1, pic.height);
    double s[4] = {0, 0, 0, 0}, n = 0;
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            const std::uint8_t* p = &pic.rgba[(static_cast<std::size_t>(y) * pic.width + x) * 4];
            const double a = p[3] / 255.0;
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

void DrawThumb(Sheet& sheet, const Picture& pic, int left, int top, bool alphaOnly)
{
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
                sheet.Put(ox + x, oy + y, v[0] + check * (1 - v[3]), v[1] + check * (1 - v[3]),
                          v[2] + check * (1 - v[3]));
            }
        }
    }
}

} // namespace

bool WriteContactSheet(const fs::path& tree, const fs::path& png, std::string& error)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(tree, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file() && (ext == ".dds" || ext == ".jpg")) {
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
    std::sort(names.begin(), names.end());
    const int rows = static_cast<int>((names.size() + kColumns - 1) / kColumns);
    Sheet sheet{kColumns * kCellW, rows * kCellH, {}};
    sheet.rgba.assign(static_cast<std::size_t>(sheet.w) * sheet.h * 4, 0);
    for (int y = 0; y < sheet.h; ++y) {
        for (int x = 0; x < sheet.w; ++x) {
            sheet.Put(x, y, 0.09, 0.09, 0.11);
        }
    }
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
            DrawThumb(sheet, pic, cx + kPad, cy + kPad, false);
            DrawThumb(sheet, pic, cx + 2 * kPad + kThumbW, cy + kPad, true);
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

struct Layer {
    Picture pic;
    bool ok = false;
};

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

bool WriteScenePreview(const fs::path& tree, int scene, double f, const fs::path& png, std::string& error)
{
    const std::string dir = "0" + std::to_string(scene) + "/";
    Image frame(1024, 768, {0, 0, 0, 1});
    auto quad = [&](const Layer& l, double x0, double y0, double x1, double y1, int mode) {
        // mode 0: alpha blend, 1: additive
        if (!l.ok) {
            return;
        }
        for (int y = std::max(0, static_cast<int>(y0)); y < std::min(768, static_cast<int>(y1)); ++y) {
            for (int x = std::max(0, static_cast<int>(x0)); x < std::min(1024, static_cast<int>(x1)); ++x) {
                double s[4];
                SampleUv(l.pic, (x + 0.5 - x0) / (x1 - x0), (y + 0.5 - y0) / (y1 - y0), s);
                Color c = frame.Get(x, y);
                if (mode == 1) {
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
    quad(bg, 0, 0, 1024, 768, 0);
    const double mx = 512 + 1.4 * (1024 * f - 512), my = 100 + 800 * (f - 0.5) * (f - 0.5);
    const double size = scene == 2 ? 128 : 100;
    // Phase mask as the scene cross-fades it.
    double px = mx > 512 ? 1024 - mx : mx;
    px = std::max(px, 0.0);
    const double p = px / 512 * 14;
    int k = static_cast<int>(p);
    double w = p - k;
    if (k > 13) {
        k = 13;
        w = 1;
    }
    auto phaseName = [](int n) { return std::string("moon_phase") + (n < 10 ? "0" : "") + std::to_string(n) + ".dds"; };
    const Layer pa = Load(tree, phaseName(k + 2)), pb = Load(tree, phaseName(k + 1)), moon = Load(tree, dir + "moon.dds");
    const Layer stars = Load(tree, dir + "stars.jpg");
    const int starsBottom = scene == 1 ? 438 : 306;
    std::vector<double> moonAlpha(1024 * 768, 0.0);
    if (pa.ok && pb.ok && moon.ok) {
        for (int y = static_cast<int>(my - size / 2); y < my + size / 2; ++y) {
            for (int x = static_cast<int>(mx - size / 2); x < mx + size / 2; ++x) {
                if (x < 0 || y < 0 || x >= 1024 || y >= 768) {
                    continue;
                }
                double u = (x + 0.5 - (mx - size / 2)) / size;
                const double v = (y + 0.5 - (my - size / 2)) / size;
                const double mu = mx > 512 ? 1 - u : u;
                double a[4], b[4], c[4];
                SampleUv(pa.pic, mu, v, a);
                SampleUv(pb.pic, mu, v, b);
                SampleUv(moon.pic, u, v, c);
                const double alpha = w * a[3] + (1 - w) * b[3];
                moonAlpha[static_cast<std::size_t>(y) * 1024 + x] = alpha;
                Color d = frame.Get(x, y);
                frame.Set(x, y, {Lerp(d.r, c[0], alpha), Lerp(d.g, c[1], alpha), Lerp(d.b, c[2], alpha), 1});
            }
        }
    }
    if (stars.ok) {
        for (int y = 0; y < starsBottom; ++y) {
            for (int x = 0; x < 1024; ++x) {
                if (moonAlpha[static_cast<std::size_t>(y) * 1024 + x] > 8.0 / 255) {
                    continue;
                }
                double s[4];
                SampleUv(stars.pic, (x + 0.5) / 1024, (y + 0.5) / starsBottom, s);
                Color c = frame.Get(x, y);
                frame.Set(x, y, {c.r + s[0] * 0.8, c.g + s[1] * 0.8, c.b + s[2] * 0.8, 1});
            }
        }
    }
    const double clouds[4][2] = {{0, 0}, {100, 440}, {144, 400}, {50, 306}};
    quad(Load(tree, dir + "clouds.dds"), 0, clouds[scene][0], 1024, clouds[scene][1], 0);
    if (scene == 2) {
        quad(Load(tree, "02/bg_mountains.dds"), 0, 139, 1024, 501, 0);
    } else if (scene == 3) {
        quad(Load(tree, "03/bg_forest.dds"), 0, 169, 1024, 499, 0);
    }
    // Water: the reflection with the glitter column, kept off the banks.
    const double top = scene == 3 ? 500 : 445, height = scene == 3 ? 268 : 323;
    const Layer refl = Load(tree, dir + "water_reflection.jpg"), glitter = Load(tree, dir + "moon_reflection.dds");
    const Layer stencil = Load(tree, dir + "water_stencil.dds");
    const double rx = 512 - (512 - mx) * 1.1, d = mx <= 512 ? mx : 1024 - mx;
    const double half = (scene == 2 ? 100 : 80) * (d / 512 + 0.4);
    if (refl.ok && stencil.ok) {
        for (int y = static_cast<int>(top); y < 768; ++y) {
            for (int x = 0; x < 1024; ++x) {
                const double u = (x + 0.5) / 1024, v = (y + 0.5 - top) / height;
                double st[4];
                SampleUv(stencil.pic, u, v, st);
                if (st[3] >= 0.5) {
                    continue;
                }
                double r[4];
                SampleUv(refl.pic, u, v, r);
                const double lx = u * 1024, ly = v * 768;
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
    quad(Load(tree, dir + "fg.dds"), scene == 3 ? 180 : 0, 0, 1024, 768, 0);
    const double sprites[4][5][4] = {
        {},
        {{25, 69, 388, 384}, {238, 559, 346, 694}, {0, 513, 92, 687}, {595, 64, 992, 529}, {857, 488, 992, 625}},
        {{298, 391, 511, 565}, {32, 322, 274, 424}, {67, 268, 277, 406}, {55, 79, 241, 271}, {314, 312, 509, 406}},
        {{535, 240, 954, 401}, {613, 122, 947, 291}},
    };
    for (int i = 0; i < (scene == 3 ? 2 : 5); ++i) {
        const auto& r = sprites[scene][i];
        quad(Load(tree, dir + "leaves0" + std::to_string(i + 1) + ".dds"), r[0], r[1], r[2], r[3], 0);
    }
    std::vector<std::uint8_t> rgba(1024 * 768 * 4);
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const Color c = frame.Get(x, y);
            std::uint8_t* q = &rgba[(static_cast<std::size_t>(y) * 1024 + x) * 4];
            q[0] = static_cast<std::uint8_t>(Clamp01(c.r) * 255 + 0.5);
            q[1] = static_cast<std::uint8_t>(Clamp01(c.g) * 255 + 0.5);
            q[2] = static_cast<std::uint8_t>(Clamp01(c.b) * 255 + 0.5);
            q[3] = 255;
        }
    }
    return WriteFile(png.string(), EncodePng(1024, 768, rgba), error);
}

} // namespace assetgen
