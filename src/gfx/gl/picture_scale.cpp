#include "gfx/gl/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfxgl {

namespace {

// Weights in 256ths, as the software renderer's own filter has them. A row
// scaled across keeps its levels in 128ths, within the 16 signed bits the
// vector code multiplies in pairs.
constexpr int kOne = 256;

inline std::int32_t PackedWeights(int weight) { return (weight << 16) | (kOne - weight); }

} // namespace

PictureScaler::Tap PictureScaler::TapAt(int sourceSize, int targetSize, int i)
{
    // The source point under the target pixel's centre, in texel centres;
    // the edge texel stands in for those beyond it.
    const double at = (i + 0.5) * sourceSize / targetSize - 0.5;
    const double whole = std::floor(at);
    int weight = static_cast<int>(std::lround((at - whole) * kOne));
    int first = static_cast<int>(whole);
    if (weight == kOne) {
        ++first;
        weight = 0;
    }
    return {std::clamp(first, 0, sourceSize - 1), std::clamp(first + 1, 0, sourceSize - 1), weight};
}

void PictureScaler::Taps(int sourceSize, int targetSize, std::vector<Tap>* taps)
{
    taps->resize(static_cast<std::size_t>(targetSize));
    for (int i = 0; i < targetSize; ++i) {
        (*taps)[static_cast<std::size_t>(i)] = TapAt(sourceSize, targetSize, i);
    }
}

RowSpan PictureScaler::SourceRows(int sourceHeight, int height, int top, int rows)
{
    if (sourceHeight <= 0 || height <= 0 || rows <= 0) return {};
    return {TapAt(sourceHeight, height, top).first, TapAt(sourceHeight, height, top + rows - 1).second + 1};
}

void PictureScaler::ScaleRow(const std::uint8_t* row, std::int16_t* out, bool swapRedBlue) const
{
    const int width = width_;
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    auto texels = [&](const Tap& tap) {
        std::int32_t first = 0;
        std::int32_t second = 0;
        std::memcpy(&first, row + static_cast<std::size_t>(tap.first) * 4, 4);
        std::memcpy(&second, row + static_cast<std::size_t>(tap.second) * 4, 4);
        // Channel by channel, each first texel's level beside the second's.
        const __m128i pairs = _mm_unpacklo_epi8(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second));
        const __m128i sums = _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), _mm_set1_epi32(PackedWeights(tap.weight)));
        return _mm_srai_epi32(_mm_add_epi32(sums, one), 1);
    };
    for (; x + 2 <= width; x += 2) {
        __m128i two = _mm_packs_epi32(texels(across_[static_cast<std::size_t>(x)]),
                                      texels(across_[static_cast<std::size_t>(x) + 1]));
        if (swapRedBlue) {
            two = _mm_shufflelo_epi16(two, _MM_SHUFFLE(3, 0, 1, 2));
            two = _mm_shufflehi_epi16(two, _MM_SHUFFLE(3, 0, 1, 2));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(x) * 4), two);
    }
#endif
    for (; x < width; ++x) {
        const Tap& tap = across_[static_cast<std::size_t>(x)];
        const std::uint8_t* first = row + static_cast<std::size_t>(tap.first) * 4;
        const std::uint8_t* second = row + static_cast<std::size_t>(tap.second) * 4;
        std::int16_t* to = out + static_cast<std::size_t>(x) * 4;
        for (int c = 0; c < 4; ++c) {
            const int into = swapRedBlue && c != 1 && c != 3 ? 2 - c : c;
            to[into] = static_cast<std::int16_t>((first[c] * (kOne - tap.weight) + second[c] * tap.weight + 1) >> 1);
        }
    }
}

void PictureScaler::CopyRows(const PictureView& source, std::uint8_t* target, int top, int rows, bool swapRedBlue)
{
    const std::size_t bytes = static_cast<std::size_t>(source.width) * 4;
    for (int y = top; y < top + rows; ++y) {
        const std::uint8_t* from = source.pixels + static_cast<std::size_t>(y - source.top) * bytes;
        std::uint8_t* to = target + static_cast<std::size_t>(y - top) * bytes;
        if (!swapRedBlue) {
            std::memcpy(to, from, bytes);
            continue;
        }
        for (std::size_t i = 0; i < bytes; i += 4) {
            to[i] = from[i + 2];
            to[i + 1] = from[i + 1];
            to[i + 2] = from[i];
            to[i + 3] = from[i + 3];
        }
    }
}

int PictureScaler::RowSlot(const PictureView& source, int row, int freeSlot, bool swapRedBlue)
{
    for (int slot = 0; slot < 2; ++slot) {
        if (rowOf_[slot] == row) {
            return slot;
        }
    }
    ScaleRow(source.pixels + static_cast<std::size_t>(row - source.top) * source.width * 4, rows_[freeSlot].data(),
             swapRedBlue);
    rowOf_[freeSlot] = row;
    return freeSlot;
}

void PictureScaler::Scale(const PictureView& source, std::uint8_t* target, int width, int height, bool swapRedBlue)
{
    PictureView whole = source;
    whole.top = 0;
    whole.rows = source.height;
    ScaleBand(whole, target, width, height, 0, height, swapRedBlue);
}

void PictureScaler::ScaleBand(const PictureView& source, std::uint8_t* target, int width, int height, int top,
                              int rows, bool swapRedBlue)
{
    if (source.pixels == nullptr || source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0 ||
        top < 0 || rows <= 0 || top + rows > height) {
        return;
    }
    const RowSpan needed = SourceRows(source.height, height, top, rows);
    if (needed.first < source.top || needed.end > source.top + source.rows) {
        return;
    }
    if (source.width == width && source.height == height) {
        // Texel for texel: every target pixel lies on a texel's centre.
        CopyRows(source, target, top, rows, swapRedBlue);
        return;
    }
    if (source.width != sourceWidth_ || width != width_) {
        sourceWidth_ = source.width;
        width_ = width;
        Taps(sourceWidth_, width_, &across_);
        for (std::vector<std::int16_t>& row : rows_) {
            row.assign(static_cast<std::size_t>(width) * 4, 0);
        }
    }
    if (source.height != sourceHeight_ || height != height_) {
        sourceHeight_ = source.height;
        height_ = height;
        Taps(sourceHeight_, height_, &down_);
    }
    if (top == 0) {
        // A new picture: nothing scaled across is current.
        rowOf_[0] = rowOf_[1] = -1;
    }
    const std::size_t values = static_cast<std::size_t>(width) * 4;
    for (int y = top; y < top + rows; ++y) {
        const Tap& tap = down_[static_cast<std::size_t>(y)];
        // Rows are scaled across once each; going down, the second row of
        // one target row is often the first of the next.
        const int upperSlot = RowSlot(source, tap.first, rowOf_[0] == tap.second ? 1 : 0, swapRedBlue);
        const int lowerSlot = tap.second == tap.first ? upperSlot : RowSlot(source, tap.second, 1 - upperSlot, swapRedBlue);
        const std::int16_t* upper = rows_[upperSlot].data();
        const std::int16_t* lower = rows_[lowerSlot].data();
        std::uint8_t* out = target + static_cast<std::size_t>(y - top) * values;
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i weights = _mm_set1_epi32(PackedWeights(tap.weight));
        const __m128i half = _mm_set1_epi32(1 << 14);
        auto blend = [&](std::size_t at) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + at));
            const __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), half), 15);
            const __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), half), 15);
            return _mm_packs_epi32(low, high);
        };
        for (; i + 16 <= values; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(blend(i), blend(i + 8)));
        }
#endif
        for (; i < values; ++i) {
            const int level = (upper[i] * (kOne - tap.weight) + lower[i] * tap.weight + (1 << 14)) >> 15;
            out[i] = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
        }
    }
}

} // namespace gfxgl
