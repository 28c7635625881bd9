// The processor's scaling of the flip chain: every target pixel within a
// level of GL_LINEAR's clamp-to-edge sampling of the source under its
// centre, worked out in doubles, with red and blue swapped when asked.
#include "gfx/gl/picture_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Picture(int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // Hard edges, ramps and both ends of the range in every channel.
            p[0] = static_cast<std::uint8_t>((x * 37 + y * 11) & 0xFF);
            p[1] = ((x / 3 + y / 2) % 2 == 0) ? 250 : 5;
            p[2] = static_cast<std::uint8_t>((x * y) & 0xFF);
            p[3] = static_cast<std::uint8_t>(255 - ((x + y) & 0xFF));
        }
    }
    return pixels;
}

double Sampled(const std::vector<std::uint8_t>& pixels, int width, int height, double u, double v, int channel)
{
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return static_cast<double>(pixels[(static_cast<std::size_t>(y) * width + x) * 4 + channel]);
    };
    const int x = static_cast<int>(std::floor(u));
    const int y = static_cast<int>(std::floor(v));
    const double a = u - x;
    const double b = v - y;
    const double top = texel(x, y) * (1 - a) + texel(x + 1, y) * a;
    const double bottom = texel(x, y + 1) * (1 - a) + texel(x + 1, y + 1) * a;
    return top * (1 - b) + bottom * b;
}

TEST(PictureScale, EveryPixelIsWithinALevelOfLinearSampling)
{
    struct Case {
        int sourceWidth, sourceHeight, width, height;
        bool swap;
    } cases[] = {
        {800, 600, 1024, 768, true},   // the chain on a 1024x768 screen
        {64, 48, 100, 60, false},      // unequal factors across and down
        {5, 3, 13, 7, true},           // odd widths, mostly edge pixels
        {8, 8, 8, 8, true},            // texel for texel
        {17, 16, 5, 5, true},          // smaller: two texels of each axis
        {1, 1, 3, 2, false},           // a single texel everywhere
    };
    gfxgl::PictureScaler scaler;
    for (const bool avx2 : {false, true}) {
    if (avx2 && !gfxgl::PictureScaler::Avx2Available()) continue;
    scaler.UseAvx2(avx2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                     std::to_string(c.width) + "x" + std::to_string(c.height) + (avx2 ? " with AVX2" : " with SSE2"));
        const std::vector<std::uint8_t> source = Picture(c.sourceWidth, c.sourceHeight);
        std::vector<std::uint8_t> target(static_cast<std::size_t>(c.width) * c.height * 4, 0);
        scaler.Scale({source.data(), c.sourceWidth, c.sourceHeight}, target.data(), c.width, c.height, c.swap);
        int worst = 0;
        int exact = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const double u = (x + 0.5) * c.sourceWidth / c.width - 0.5;
                const double v = (y + 0.5) * c.sourceHeight / c.height - 0.5;
                for (int channel = 0; channel < 4; ++channel) {
                    const int from = c.swap && channel != 1 && channel != 3 ? 2 - channel : channel;
                    const int expected =
                        static_cast<int>(std::lround(Sampled(source, c.sourceWidth, c.sourceHeight, u, v, from)));
                    const int got = target[(static_cast<std::size_t>(y) * c.width + x) * 4 + channel];
                    worst = std::max(worst, std::abs(got - expected));
                    exact += got == expected ? 1 : 0;
                }
            }
        }
        EXPECT_LE(worst, 1);
        // Off by one only where the weights' rounding tips a level over.
        EXPECT_GT(exact, c.width * c.height * 4 * 9 / 10);
    }
    }
}

TEST(PictureScale, Avx2GivesTheSse2CodesPictureByteForByte)
{
    if (!gfxgl::PictureScaler::Avx2Available()) GTEST_SKIP() << "the processor has no AVX2";
    struct Case {
        int sourceWidth, sourceHeight, width, height;
        bool swap;
    } cases[] = {
        {800, 600, 1024, 768, true},   // the chain on a 1024x768 screen
        {800, 600, 1920, 1080, true},  // on a 1920x1080 one
        {64, 48, 103, 61, false},      // widths that leave a tail after fours and thirty-twos
        {5, 3, 13, 7, true},           // shorter than one AVX2 step
        {17, 16, 6, 5, false},         // smaller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<std::uint8_t> source = Picture(c.sourceWidth, c.sourceHeight);
        std::vector<std::uint8_t> sse2(static_cast<std::size_t>(c.width) * c.height * 4, 0);
        std::vector<std::uint8_t> avx2(sse2.size(), 1);
        gfxgl::PictureScaler scaler;
        scaler.UseAvx2(false);
        scaler.Scale({source.data(), c.sourceWidth, c.sourceHeight}, sse2.data(), c.width, c.height, c.swap);
        scaler.UseAvx2(true);
        scaler.Scale({source.data(), c.sourceWidth, c.sourceHeight}, avx2.data(), c.width, c.height, c.swap);
        std::size_t apart = 0;
        for (std::size_t i = 0; i < sse2.size(); ++i) apart += sse2[i] != avx2[i] ? 1 : 0;
        EXPECT_EQ(apart, 0u) << "of " << sse2.size() << " bytes";
    }
}

TEST(PictureScale, ANewPictureOfTheSameSizeIsScaledAfresh)
{
    // The scaler keeps rows between calls of one size; a second picture
    // must not show any of the first.
    gfxgl::PictureScaler scaler;
    const std::vector<std::uint8_t> first(16 * 12 * 4, 200);
    const std::vector<std::uint8_t> second(16 * 12 * 4, 10);
    std::vector<std::uint8_t> target(21 * 15 * 4, 0);
    scaler.Scale({first.data(), 16, 12}, target.data(), 21, 15, false);
    scaler.Scale({second.data(), 16, 12}, target.data(), 21, 15, false);
    EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](std::uint8_t level) { return level == 10; }));
}

TEST(PictureScale, BandsFromTheRowsTheyNeedGiveTheWholePicture)
{
    // The present reads and scales a band of rows at a time, each from only
    // the source rows SourceRows names.
    const int sourceWidth = 37, sourceHeight = 29, width = 50, height = 71;
    const std::vector<std::uint8_t> source = Picture(sourceWidth, sourceHeight);
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(width) * height * 4, 0);
    gfxgl::PictureScaler scaler;
    scaler.Scale({source.data(), sourceWidth, sourceHeight}, whole.data(), width, height, true);
    for (const int bandRows : {1, 7, 64}) {
        SCOPED_TRACE("bands of " + std::to_string(bandRows) + " rows");
        std::vector<std::uint8_t> banded(whole.size(), 0);
        for (int top = 0; top < height; top += bandRows) {
            const int rows = std::min(bandRows, height - top);
            const gfxgl::RowSpan needed = gfxgl::PictureScaler::SourceRows(sourceHeight, height, top, rows);
            ASSERT_LE(0, needed.first);
            ASSERT_LE(needed.end, sourceHeight);
            // Only the rows named, as a band read from the GL holds them.
            const std::vector<std::uint8_t> held(source.begin() + needed.first * sourceWidth * 4,
                                                 source.begin() + needed.end * sourceWidth * 4);
            scaler.ScaleBand({held.data(), sourceWidth, sourceHeight, needed.first, needed.end - needed.first},
                             banded.data() + static_cast<std::size_t>(top) * width * 4, width, height, top, rows, true);
        }
        EXPECT_TRUE(banded == whole);
    }
}

} // namespace
