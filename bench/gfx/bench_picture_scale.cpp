// bench_picture_scale: the processor present's scaler on its own, the flip
// chain (800x600, the software back buffer) scaled to each screen size in
// bands of 64 rows as the present does, with the SSE2 code and, where the
// processor has it, AVX2. Prints `key: value` lines: the thread's processor
// time for one whole picture, the least of the repetitions (the figure a
// busy machine disturbs least).
#include "gfx/gl/picture_scale.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double ThreadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

double ScaleMs(gfxgl::PictureScaler& scaler, const std::vector<std::uint8_t>& chain, int sourceWidth,
               int sourceHeight, int width, int height, int repetitions)
{
    constexpr int kBandRows = 64;
    std::vector<std::uint8_t> band(static_cast<std::size_t>(width) * kBandRows * 4);
    double best = 1e30;
    for (int r = 0; r < repetitions; ++r) {
        const double start = ThreadMs();
        for (int top = 0; top < height; top += kBandRows) {
            const int rows = std::min(kBandRows, height - top);
            scaler.ScaleBand({chain.data(), sourceWidth, sourceHeight, 0, sourceHeight}, band.data(), width, height,
                             top, rows, true);
        }
        best = std::min(best, ThreadMs() - start);
    }
    return best;
}

} // namespace

int main()
{
    constexpr int kSourceWidth = 800, kSourceHeight = 600;
    std::vector<std::uint8_t> chain(static_cast<std::size_t>(kSourceWidth) * kSourceHeight * 4);
    for (std::size_t i = 0; i < chain.size(); ++i) chain[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    const struct {
        int width, height;
    } sizes[] = {{1024, 768}, {1920, 1080}, {3840, 2160}};
    std::printf("avx2_available: %d\n", gfxgl::PictureScaler::Avx2Available() ? 1 : 0);
    for (const auto& size : sizes) {
        for (const bool avx2 : {false, true}) {
            if (avx2 && !gfxgl::PictureScaler::Avx2Available()) continue;
            gfxgl::PictureScaler scaler;
            scaler.UseAvx2(avx2);
            const double ms = ScaleMs(scaler, chain, kSourceWidth, kSourceHeight, size.width, size.height, 40);
            std::printf("scale_ms_%dx%d_%s: %.3f\n", size.width, size.height, avx2 ? "avx2" : "sse2", ms);
        }
    }
    return 0;
}
