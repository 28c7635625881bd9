/*
 * Pictures decoded from memory are stretched onto an SDL surface with bilinear filtering, after
 * repeated halving when the target is much smaller. Load decodes the bytes, copies level 0 and
 * takes its size to HIMETRIC and back to pixels. Render works out the target size from the stored
 * HIMETRIC size and passes it with the pixels to StretchInto, which calls Sample for each pixel it
 * writes. Until a Load has succeeded, and again after one that failed, Render returns false
 * without a message box.
 */
#include "textures/picture.h"

#include "platform/message_box.h"
#include "textures/image_decoder.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// The decoded picture and its size in HIMETRIC, as a picture object keeps
// it: pixels taken at 96 dots per inch.
struct PictureImage {
    ImageLevel pixels;
    int hmWidth = 0;
    int hmHeight = 0;
};

int MulDivRound(int a, int b, int c)
{
    if (c == 0) {
        return -1;
    }
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    // Integer division truncates toward zero, so half the divisor is added to the magnitude and
    // the sign is put back afterwards: -5 × 1 / 2 gives (5 + 1) / 2 = 3, hence -3. A caller cannot
    // tell the failure value from a true result of -1.
    const std::int64_t half = std::abs(static_cast<std::int64_t>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = (std::abs(product) + half) / std::abs(static_cast<std::int64_t>(c));
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) {
        return -1;
    }
    return static_cast<int>(result);
}

namespace {

// Reads the source at (u, v) in source pixels with bilinear weights, edge
// pixels repeated.
void Sample(const ImageLevel& src, float u, float v, float out[4])
{
    // Clamping first keeps all four neighbours inside the picture: u = -0.25 becomes 0, and at u =
    // width - 1 the right neighbour is the same column with weight 0. The picture must have at
    // least one pixel, or the clamp's bounds would cross.
    u = std::clamp(u, 0.0f, static_cast<float>(src.width - 1));
    v = std::clamp(v, 0.0f, static_cast<float>(src.height - 1));
    const int x0 = static_cast<int>(u);
    const int y0 = static_cast<int>(v);
    const int x1 = std::min(x0 + 1, src.width - 1);
    const int y1 = std::min(y0 + 1, src.height - 1);
    const float fx = u - static_cast<float>(x0);
    const float fy = v - static_cast<float>(y0);
    const auto at = [&](int x, int y) {
        return src.rgba.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(src.width) + static_cast<std::size_t>(x)) * 4;
    };
    const std::uint8_t* p00 = at(x0, y0);
    const std::uint8_t* p10 = at(x1, y0);
    const std::uint8_t* p01 = at(x0, y1);
    const std::uint8_t* p11 = at(x1, y1);
    for (int c = 0; c < 4; ++c) {
        const float top = static_cast<float>(p00[c]) + (static_cast<float>(p10[c]) - static_cast<float>(p00[c])) * fx;
        const float bottom =
            static_cast<float>(p01[c]) + (static_cast<float>(p11[c]) - static_cast<float>(p01[c])) * fx;
        out[c] = top + (bottom - top) * fy;
    }
}

// Stretches `source` onto the rectangle (x, y, w, h) of `surface`, clipped
// to the surface. Shrinking first halves the picture until it is less than
// twice the target, so a large picture does not alias in a small box.
bool StretchInto(const ImageLevel& source, SDL_Surface* surface, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0) {
        return true;   // an empty rectangle: nothing to draw
    }
    ImageLevel reduced;
    const ImageLevel* src = &source;
    // Another halving needs both sides to be at least twice the target: 400 × 300 into 100 × 100
    // becomes 200 × 150 and stops, since 150 is below 200. The caller's picture stays as it was;
    // `reduced` owns the smaller copy.
    while (src->width >= 2 * w && src->height >= 2 * h && (src->width > 1 || src->height > 1)) {
        reduced = HalveLevel(*src);
        src = &reduced;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return false;
    }
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    // The sums are taken in 64 bits so that a large x + w cannot overflow. A rectangle wholly off
    // the surface leaves an empty range, and the loops draw nothing.
    const int right = static_cast<int>(std::min<std::int64_t>(surface->w, static_cast<std::int64_t>(x) + w));
    const int bottom = static_cast<int>(std::min<std::int64_t>(surface->h, static_cast<std::int64_t>(y) + h));
    const float scaleX = static_cast<float>(src->width) / static_cast<float>(w);
    const float scaleY = static_cast<float>(src->height) / static_cast<float>(h);
    const int bytes = surface->format->BytesPerPixel;
    for (int py = top; py < bottom; ++py) {
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(py) * surface->pitch;
        // Pixel centres map to pixel centres: 150 rows onto 100 scale by 1.5, so the first reads v
        // = 0.5 × 1.5 - 0.5 = 0.25. Offsets count from y and x, not from the clipped edge, so
        // clipping does not shift the picture.
        const float v = (static_cast<float>(py - y) + 0.5f) * scaleY - 0.5f;
        for (int px = left; px < right; ++px) {
            const float u = (static_cast<float>(px - x) + 0.5f) * scaleX - 0.5f;
            float rgba[4];
            Sample(*src, u, v, rgba);
            const auto channel = [](float c) { return static_cast<Uint8>(std::clamp(c + 0.5f, 0.0f, 255.0f)); };
            // Opaque pictures only matter here; alpha is dropped as the
            // picture service draws onto the device context.
            const Uint32 pixel = SDL_MapRGB(surface->format, channel(rgba[0]), channel(rgba[1]), channel(rgba[2]));
            std::uint8_t* out = row + static_cast<std::ptrdiff_t>(px) * bytes;
            switch (bytes) {
            case 4: *reinterpret_cast<Uint32*>(out) = pixel; break;
            case 3:
                out[0] = static_cast<std::uint8_t>(pixel);
                out[1] = static_cast<std::uint8_t>(pixel >> 8);
                out[2] = static_cast<std::uint8_t>(pixel >> 16);
                break;
            case 2: *reinterpret_cast<Uint16*>(out) = static_cast<Uint16>(pixel); break;
            default: *out = static_cast<std::uint8_t>(pixel); break;
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    return true;
}

} // namespace

// Defined here, like the destructor, because unique_ptr needs the complete PictureImage to delete
// it and the header only declares that type.
CPicture::CPicture() = default;

CPicture::~CPicture()
{
    picture.reset();
    height = 0;
    reserved = 0;
    width = 0;
}

bool CPicture::Load(const void* bytes, std::size_t size)
{
    // A failed load leaves no picture behind, not the previous one.
    picture.reset();
    width = 0;
    height = 0;
    if (bytes == nullptr || size == 0) {
        return false;
    }
    DecodedImage image;
    if (!image.Decode(bytes, size)) {
        return false;
    }
    // The level is copied because `image` ends with this call, and the member is set only once the
    // new picture is complete.
    auto decoded = std::make_unique<PictureImage>();
    decoded->pixels = *image.Level(0);
    decoded->hmWidth = MulDivRound(decoded->pixels.width, kHimetricPerInch, kPictureDpi);
    decoded->hmHeight = MulDivRound(decoded->pixels.height, kHimetricPerInch, kPictureDpi);
    picture = std::move(decoded);
    // 100 pixels are 254000 / 96, rounded to 2646 HIMETRIC, and 2646 × 96 / 2540 rounds back to
    // 100.
    height = MulDivRound(picture->hmHeight, kPictureDpi, kHimetricPerInch);
    width = MulDivRound(picture->hmWidth, kPictureDpi, kHimetricPerInch);
    return true;
}

bool CPicture::Render(HDC dc, int x, int y, int w, int h, int sx, int sy)
{
    if (dc == nullptr || picture == nullptr) {
        return false;
    }
    // The device's pixels per inch: the paint surfaces of the platform
    // layer are screen pixels at 96.
    const int pw = MulDivRound(picture->hmWidth, kPictureDpi, kHimetricPerInch);
    const int ph = MulDivRound(picture->hmHeight, kPictureDpi, kHimetricPerInch);
    // With a natural width of 100, w = 10 and sx = 2 give 210. The product may exceed an int, so
    // it stays in 64 bits until checked.
    const std::int64_t drawWidth = static_cast<std::int64_t>(w) + static_cast<std::int64_t>(pw) * sx;
    const std::int64_t drawHeight = static_cast<std::int64_t>(h) + static_cast<std::int64_t>(ph) * sy;
    SDL_Surface* surface = SurfaceOfDC(dc);
    // The order matters: the surface and the upper limits are tested before the sizes are narrowed
    // to int and StretchInto uses the surface. An empty target counts as drawn and shows no
    // message.
    bool drawn = surface != nullptr && drawWidth <= std::numeric_limits<int>::max() &&
                 drawHeight <= std::numeric_limits<int>::max() &&
                 StretchInto(picture->pixels, surface, x, y, static_cast<int>(drawWidth),
                             static_cast<int>(drawHeight));
    if (!drawn) {
        MessageBoxA(nullptr, "Can not allocate enough memory\t", "CPicture Error", MB_ICONERROR);
        return false;
    }
    return true;
}
