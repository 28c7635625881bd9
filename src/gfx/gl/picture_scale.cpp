/*
 * Resizes four-byte pixels with a two-texel linear filter along each axis, in integer arithmetic.
 * A tap gives the two source texels and the weight for a target column or row; ScaleRow() uses the
 * column taps to bring a source row to target width, and ScaleBand() blends two such rows into
 * each target row. The two rows last scaled stay in the object between target rows and between
 * bands, so bands of different pictures must not be interleaved on one scaler. In both passes the
 * widest vector code runs first and narrower code goes on from the index it reached, with the same
 * rounding.
 */
#include "gfx/gl/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The AVX2 functions are compiled for that instruction set one by one through their target
// attribute, so the rest of the file can run on processors without it. They may be called only
// after Avx2Available() has returned true.
#define VELMORA_SCALE_AVX2 1
#endif

namespace gfxgl {

namespace {

// Weights in 256ths, as the software renderer's own filter has them. A row
// scaled across keeps its levels in 128ths, within the 16 signed bits the
// vector code multiplies in pairs.
constexpr int kOne = 256;

// Puts the second texel's weight in the high 16 bits and the first's in the low 16, the order in
// which the pairs lie when multiplied. A weight of 64 gives 64 above and 192 below, so each pair
// sums to first * 192 + second * 64.
inline std::int32_t PackedWeights(int weight) { return (weight << 16) | (kOne - weight); }

#if defined(VELMORA_SCALE_AVX2)
inline std::int32_t TexelAt(const std::uint8_t* row, std::int32_t index)
{
    std::int32_t texel = 0;
    // Copied rather than read through a cast pointer, since the bytes need not be aligned for a
    // 32-bit read.
    std::memcpy(&texel, row + static_cast<std::size_t>(index) * 4, 4);
    return texel;
}

// Four target pixels of one source row scaled across: each pixel's texel
// pair loaded, every channel's two levels side by side, weighted and
// halved into 128ths exactly as the SSE2 code does two at a time. Returns
// the pixels done (a multiple of four).
__attribute__((target("avx2"))) int ScaleAcrossAvx2(const std::uint8_t* row, std::int16_t* out, int width,
                                                    const std::int32_t* firsts, const std::int32_t* seconds,
                                                    const std::int32_t* weights, bool swapRedBlue)
{
    const __m256i one = _mm256_set1_epi32(1);
    // Each weight is repeated four times, once for each channel of its pixel. The indices stay
    // within 0 to 3 because just the lower half of the weights register is loaded.
    const __m256i pixels01 = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i pixels23 = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        // Loaded one by one: llvmpipe's hosts gather more slowly than that.
        const __m128i first =
            _mm_setr_epi32(TexelAt(row, firsts[x]), TexelAt(row, firsts[x + 1]), TexelAt(row, firsts[x + 2]),
                           TexelAt(row, firsts[x + 3]));
        const __m128i second =
            _mm_setr_epi32(TexelAt(row, seconds[x]), TexelAt(row, seconds[x + 1]), TexelAt(row, seconds[x + 2]),
                           TexelAt(row, seconds[x + 3]));
        const __m256i packed = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x)));
        // Pixels 0 and 1 in one register's halves, 2 and 3 in the other's.
        const __m256i pairs01 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(first, second));
        const __m256i pairs23 = _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(first, second));
        const __m256i sums01 = _mm256_madd_epi16(pairs01, _mm256_permutevar8x32_epi32(packed, pixels01));
        const __m256i sums23 = _mm256_madd_epi16(pairs23, _mm256_permutevar8x32_epi32(packed, pixels23));
        // Adding 1 before the shift rounds halves up. The largest result is 255 * 128 = 32640,
        // below 32767, so the signed pack never saturates.
        __m256i four = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(sums01, one), 1),
                                          _mm256_srai_epi32(_mm256_add_epi32(sums23, one), 1));
        // The pack works within halves (0, 2 | 1, 3): back into order.
        four = _mm256_permute4x64_epi64(four, _MM_SHUFFLE(3, 1, 2, 0));
        if (swapRedBlue) {
            // Swaps words 0 and 2 of each pixel and leaves 1 and 3 in place. Doing it here means
            // the blend down needs no knowledge of the channel order.
            four = _mm256_shufflelo_epi16(four, _MM_SHUFFLE(3, 0, 1, 2));
            four = _mm256_shufflehi_epi16(four, _MM_SHUFFLE(3, 0, 1, 2));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<std::size_t>(x) * 4), four);
    }
    return x;
}

// Blends sixteen levels of two rows and rounds them from 128ths times 256ths, together 2 to the
// 15th, back to whole levels. Interleaving the rows sets each upper level beside its lower one, as
// the packed weights expect.
__attribute__((target("avx2"))) inline __m256i BlendSixteen(const std::int16_t* upper, const std::int16_t* lower,
                                                             __m256i weights)
{
    const __m256i half = _mm256_set1_epi32(1 << 14);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
    const __m256i low = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights), half), 15);
    const __m256i high =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights), half), 15);
    // Unpack and pack both work within halves, so the values come out in order.
    return _mm256_packs_epi32(low, high);
}

// Two rows scaled across blended into target levels, 32 at a time, as the
// SSE2 code does 16. Returns the values done.
__attribute__((target("avx2"))) std::size_t BlendDownAvx2(const std::int16_t* upper, const std::int16_t* lower,
                                                          std::uint8_t* out, std::size_t values, std::int32_t packed)
{
    const __m256i weights = _mm256_set1_epi32(packed);
    std::size_t i = 0;
    for (; i + 32 <= values; i += 32) {
        const __m256i bytes = _mm256_packus_epi16(BlendSixteen(upper + i, lower + i, weights),
                                                  BlendSixteen(upper + i + 16, lower + i + 16, weights));
        // The byte pack leaves quarters in the order 0, 2, 1, 3, so the middle two are exchanged
        // before storing.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return i;
}
#endif

} // namespace

bool PictureScaler::Avx2Available()
{
#if defined(VELMORA_SCALE_AVX2)
    // The processor is asked once; later calls return the stored answer.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

// Enlarging 4 to 8, pixel 3 lies at 3.5 * 4 / 8 - 0.5 = 1.25, giving texels 1 and 2 with weight
// 64. Pixel 0 lies at -0.25, giving -1 and 0 before clamping and texel 0 twice after it. Both
// sizes must be above 0.
PictureScaler::Tap PictureScaler::TapAt(int sourceSize, int targetSize, int i)
{
    // The source point under the target pixel's centre, in texel centres;
    // the edge texel stands in for those beyond it.
    const double at = (i + 0.5) * sourceSize / targetSize - 0.5;
    // Rounds down for negative points as well, where a plain cast would go towards zero and make
    // the weight negative.
    const double whole = std::floor(at);
    int weight = static_cast<int>(std::lround((at - whole) * kOne));
    int first = static_cast<int>(whole);
    // A fraction just under 1 can round up to 256. It becomes the next texel with weight 0, which
    // keeps weights in 0 to 255.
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

// Taps never step back as the target row grows, so the first and last rows bound the span. For 4
// rows scaled to 8, target rows 2 and 3 give first 0 and end 3. A second row of weight 0 still
// counts, so a band at the source's own size also needs the row below it, except at the bottom.
RowSpan PictureScaler::SourceRows(int sourceHeight, int height, int top, int rows)
{
    if (sourceHeight <= 0 || height <= 0 || rows <= 0) return {};
    return {TapAt(sourceHeight, height, top).first, TapAt(sourceHeight, height, top + rows - 1).second + 1};
}

// Needs width_ and the across_ tables set for this source width, and room in out for four values a
// pixel. At width 7 with AVX2, that code does four pixels, SSE2 two and the plain loop one.
void PictureScaler::ScaleRow(const std::uint8_t* row, std::int16_t* out, bool swapRedBlue) const
{
    const int width = width_;
    int x = 0;
#if defined(VELMORA_SCALE_AVX2)
    if (avx2_) {
        x = ScaleAcrossAvx2(row, out, width, acrossFirst_.data(), acrossSecond_.data(), acrossWeights_.data(),
                            swapRedBlue);
    }
#endif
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
        // The bytes are widened with zeros, so levels above 127 stay positive in the signed
        // multiply.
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
            // Levels 10 and 20 at weight 64 give 10 * 192 + 20 * 64 = 3200, stored as 1600, which
            // is 12.5 in 128ths.
            to[into] = static_cast<std::int16_t>((first[c] * (kOne - tap.weight) + second[c] * tap.weight + 1) >> 1);
        }
    }
}

// Source and target rows have the same length here. The source offset counts from source.top and
// the target offset from the band's first row, as each buffer starts there.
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

// Rows are known by number alone, not by pixels or channel order. Both must therefore stay the
// same until a band at the top clears rowOf_.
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
    // The caller's top and rows are replaced, so source.pixels must hold the full height.
    whole.top = 0;
    whole.rows = source.height;
    ScaleBand(whole, target, width, height, 0, height, swapRedBlue);
}

void PictureScaler::ScaleBand(const PictureView& source, std::uint8_t* target, int width, int height, int top,
                              int rows, bool swapRedBlue)
{
    // Bad sizes, or a band reaching outside the target, leave the target untouched.
    if (source.pixels == nullptr || source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0 ||
        top < 0 || rows <= 0 || top + rows > height) {
        return;
    }
    const RowSpan needed = SourceRows(source.height, height, top, rows);
    // The source must hold each row the taps will name, since RowSlot() reads them without a check
    // of its own.
    if (needed.first < source.top || needed.end > source.top + source.rows) {
        return;
    }
    if (source.width == width && source.height == height) {
        // Texel for texel: every target pixel lies on a texel's centre.
        CopyRows(source, target, top, rows, swapRedBlue);
        return;
    }
    // The column tables depend on nothing but the two widths, so later bands and pictures of the
    // same widths reuse them.
    if (source.width != sourceWidth_ || width != width_) {
        sourceWidth_ = source.width;
        width_ = width;
        Taps(sourceWidth_, width_, &across_);
        acrossFirst_.clear();
        acrossSecond_.clear();
        acrossWeights_.clear();
        for (const Tap& tap : across_) {
            acrossFirst_.push_back(tap.first);
            acrossSecond_.push_back(tap.second);
            acrossWeights_.push_back(PackedWeights(tap.weight));
        }
        // ScaleRow() writes through a bare pointer, so both buffers must have the new width before
        // it runs.
        for (std::vector<std::int16_t>& row : rows_) {
            row.assign(static_cast<std::size_t>(width) * 4, 0);
        }
    }
    if (source.height != sourceHeight_ || height != height_) {
        sourceHeight_ = source.height;
        height_ = height;
        Taps(sourceHeight_, height_, &down_);
    }
    // Sizes may be unchanged while the pixels are new, so the row numbers are dropped here even
    // when the taps are kept.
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
        // At the edges both taps can name the same row, and one slot then serves as upper and
        // lower.
        const int lowerSlot = tap.second == tap.first ? upperSlot : RowSlot(source, tap.second, 1 - upperSlot, swapRedBlue);
        const std::int16_t* upper = rows_[upperSlot].data();
        const std::int16_t* lower = rows_[lowerSlot].data();
        std::uint8_t* out = target + static_cast<std::size_t>(y - top) * values;
        std::size_t i = 0;
#if defined(VELMORA_SCALE_AVX2)
        // For 52 values AVX2 does 32, SSE2 the next 16 and the plain loop the last 4.
        if (avx2_) i = BlendDownAvx2(upper, lower, out, values, PackedWeights(tap.weight));
#endif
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
            // With 1600 in both rows the sum is 1600 * 256 = 409600; adding 16384 and shifting by
            // 15 gives 13, so 12.5 rounds up.
            const int level = (upper[i] * (kOne - tap.weight) + lower[i] * tap.weight + (1 << 14)) >> 15;
            out[i] = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
        }
    }
}

} // namespace gfxgl
