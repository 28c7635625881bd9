// A picture of 8-bit four-channel pixels scaled to another size on the
// processor, sampled as GL_LINEAR with clamp-to-edge addressing samples a
// texture drawn over the whole target (each target pixel at the picture
// point under its centre). A software renderer spends several times as
// long on the same filter, pixel by pixel, as this does row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfxgl {

// Rows of a picture: `rows` rows from row `top` on of a width x height one.
struct PictureView {
    const std::uint8_t* pixels = nullptr; // rows top first, four bytes a pixel, no padding
    int width = 0;
    int height = 0;
    int top = 0;
    int rows = 0;
};

struct RowSpan {
    int first = 0; // the first row
    int end = 0;   // one past the last
};

class PictureScaler {
public:
    // Scales the whole of `source` (all its rows) to width x height into
    // `target` (width * height * 4 bytes, rows top first). With swapRedBlue
    // the first and third byte of every pixel change places (RGBA in, BGRA
    // out). Sizes of 0 or less do nothing.
    void Scale(const PictureView& source, std::uint8_t* target, int width, int height, bool swapRedBlue);

    // The rows of a picture sourceHeight high that target rows [top, top +
    // rows) of a target `height` high are sampled from.
    static RowSpan SourceRows(int sourceHeight, int height, int top, int rows);
    // Target rows [top, top + rows) into `target` (rows * width * 4 bytes),
    // from a source that holds at least their SourceRows. The bands of one
    // picture come in order; the band at the top begins a new picture.
    void ScaleBand(const PictureView& source, std::uint8_t* target, int width, int height, int top, int rows,
                   bool swapRedBlue);

    // The scaler takes AVX2 where the processor has it, with the same
    // arithmetic as its SSE2 code; tests and benchmarks turn it off to
    // compare the two.
    static bool Avx2Available();
    void UseAvx2(bool enabled) { avx2_ = enabled && Avx2Available(); }

private:
    // Where one axis of the target samples the source: the two texels and
    // the second one's weight in 256ths.
    struct Tap {
        int first;
        int second;
        int weight;
    };
    static void Taps(int sourceSize, int targetSize, std::vector<Tap>* taps);
    static Tap TapAt(int sourceSize, int targetSize, int i);
    // One source row scaled across, in 128ths of a level.
    void ScaleRow(const std::uint8_t* row, std::int16_t* out, bool swapRedBlue) const;
    // Target rows of a picture of the source's own size: the rows themselves.
    static void CopyRows(const PictureView& source, std::uint8_t* target, int top, int rows, bool swapRedBlue);
    // The slot holding source row `row` scaled across, scaled into
    // freeSlot first when neither holds it.
    int RowSlot(const PictureView& source, int row, int freeSlot, bool swapRedBlue);

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<Tap> across_;
    // across_ again, a field to an array, for the AVX2 code's four at a time:
    // texel indices and weights packed as the multiplies take them.
    std::vector<std::int32_t> acrossFirst_;
    std::vector<std::int32_t> acrossSecond_;
    std::vector<std::int32_t> acrossWeights_;
    bool avx2_ = Avx2Available();
    std::vector<Tap> down_;
    // The two source rows the current target row lies between, scaled across.
    std::vector<std::int16_t> rows_[2];
    int rowOf_[2] = {-1, -1};
};

} // namespace gfxgl
