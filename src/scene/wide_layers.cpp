/*
 * Works out which rectangles cover the view and which part of a picture each one shows, in layer
 * units for quads and in whole texels and pixels for background copies. ExtensionEachSide measures
 * how far a picture reaches past its rectangle, and that figure feeds PiecesOfLayer and
 * BackgroundCopies. RepeatedLayer needs no extension, since its texture coordinates simply run on.
 * Nothing is kept between calls.
 */
#include "scene/wide_layers.h"

#include <algorithm>
#include <cmath>

namespace scene {

namespace {

constexpr float kFrameRight = screen::kFrameWidth;
constexpr float kFrameBottom = screen::kFrameHeight;

// The layer's top and bottom on the view with its v coordinates: a layer
// reaching the frame's top or bottom runs on (clamped) to the view's.
void VerticalSpan(const LayerRect& rect, const screen::LayerView& view, bool runOn, LayerPiece* piece)
{
    const float height = rect.bottom - rect.top;
    // A side that runs on takes the outer of the two edges, so it is never cut to the view; any
    // other side takes the inner one.
    piece->rect.top = runOn && rect.top <= 0.0f ? std::min(rect.top, view.top) : std::max(rect.top, view.top);
    piece->rect.bottom =
        runOn && rect.bottom >= kFrameBottom ? std::max(rect.bottom, view.bottom) : std::min(rect.bottom, view.bottom);
    // Measured against the uncut rectangle, so cutting never squeezes the picture. A 0 to 768
    // layer on a view starting at -96 gets v0 = -0.125, which needs clamped addressing to show the
    // edge row. The rectangle's height must not be zero.
    piece->v0 = (piece->rect.top - rect.top) / height;
    piece->v1 = (piece->rect.bottom - rect.top) / height;
}

} // namespace

float ExtensionEachSide(int textureWidth, int textureHeight, const LayerRect& rect, float texelsPerUnit)
{
    const float width = rect.right - rect.left;
    const float height = rect.bottom - rect.top;
    // A texture without a size or an empty rectangle counts as having no extension, which also
    // keeps the divisions below from meeting zero.
    if (textureWidth <= 0 || textureHeight <= 0 || width <= 0.0f || height <= 0.0f) {
        return 0.0f;
    }
    const float density = texelsPerUnit > 0.0f ? texelsPerUnit : static_cast<float>(textureHeight) / height;
    // A 1536 x 768 texture on a 1024 x 768 rectangle has density 1 and gives 256 units each side.
    // A texture narrower than the rectangle gives a negative figure, which the test below turns
    // into 0 as well.
    const float extension = (static_cast<float>(textureWidth) / density - width) / 2.0f;
    // Less than half a texel is the rounding of a narrow file's size.
    return extension * density < 0.5f ? 0.0f : extension;
}

LayerPieces PiecesOfLayer(const LayerRect& rect, float extension, const screen::LayerView& view, bool runOnAcross,
                          bool runOnUpDown)
{
    // The span of the whole picture, extension included; u runs 0 to 1 over this and not over the
    // rectangle. With 256 extra units around a 1024-unit rectangle, the rectangle's left edge has
    // u = 256 / 1536.
    const float coverLeft = rect.left - extension;
    const float coverRight = rect.right + extension;
    const float coverWidth = coverRight - coverLeft;
    auto u = [&](float x) { return (x - coverLeft) / coverWidth; };

    LayerPieces out;
    auto add = [&](float left, float right) {
        // Spans cut away entirely are dropped, so count can be 0 and the first piece is not always
        // the rectangle's own. At most three calls are made, which is what the array holds.
        if (right <= left) {
            return;
        }
        LayerPiece piece{};
        piece.rect.left = left;
        piece.rect.right = right;
        piece.u0 = u(left);
        piece.u1 = u(right);
        VerticalSpan(rect, view, runOnUpDown, &piece);
        out.pieces[out.count++] = piece;
    };

    // A side on the frame's edge runs on to the view's edge; a side inside
    // the frame keeps its place, and its picture's extension shows only
    // beyond the frame.
    const bool leftRunsOn = runOnAcross && rect.left <= 0.0f;
    const bool rightRunsOn = runOnAcross && rect.right >= kFrameRight;
    // Three cases: run on to the view's edge, stop where the picture ends if the rectangle touches
    // the frame's edge without running on, or keep the rectangle's own edge. The last two are cut
    // to the view.
    const float left = leftRunsOn ? view.left : std::max(rect.left <= 0.0f ? coverLeft : rect.left, view.left);
    const float right = rightRunsOn ? view.right : std::min(rect.right >= kFrameRight ? coverRight : rect.right, view.right);
    // Needs a picture that reaches past the frame's edge. With rect.left at 100, an extension of
    // 256 and a view from -171, this piece covers -156 to 0, and 0 to 100 stays uncovered.
    if (rect.left > 0.0f && view.left < 0.0f && extension > rect.left) {
        add(std::max(coverLeft, view.left), 0.0f);
    }
    add(left, right);
    if (rect.right < kFrameRight && view.right > kFrameRight && extension > kFrameRight - rect.right) {
        add(kFrameRight, std::min(coverRight, view.right));
    }
    return out;
}

LayerPiece RepeatedLayer(const LayerRect& rect, const screen::LayerView& view)
{
    const float width = rect.right - rect.left;
    const float height = rect.bottom - rect.top;
    LayerPiece piece{};
    piece.rect = rect;
    if (rect.left <= 0.0f) {
        piece.rect.left = std::min(rect.left, view.left);
    }
    if (rect.right >= kFrameRight) {
        piece.rect.right = std::max(rect.right, view.right);
    }
    if (rect.top <= 0.0f) {
        piece.rect.top = std::min(rect.top, view.top);
    }
    // A 1024-unit rectangle at 0 on a view from -128 to 1152 gets u from -0.125 to 1.125, so the
    // texture must be drawn with wrap addressing. The bottom edge never grows, hence the fixed v1.
    piece.u0 = (piece.rect.left - rect.left) / width;
    piece.u1 = 1.0f + (piece.rect.right - rect.right) / width;
    piece.v0 = (piece.rect.top - rect.top) / height;
    piece.v1 = 1.0f;
    return piece;
}

} // namespace scene

namespace scene {

PictureCopies BackgroundCopies(int textureWidth, int textureHeight, float extension, const screen::LayerView& view,
                               int targetWidth, int targetHeight)
{
    PictureCopies out;
    // No copies come back for an empty texture or target, so a caller has to expect a count of 0.
    if (textureWidth <= 0 || textureHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) {
        return out;
    }
    const double coverLeft = -static_cast<double>(extension);
    const double coverWidth = kFrameRight + 2.0 * extension;
    // Texels per layer unit and pixels per layer unit are kept apart for each axis, as neither the
    // file nor the target need share the frame's proportions.
    const double texelsX = textureWidth / coverWidth;
    const double texelsY = textureHeight / static_cast<double>(kFrameBottom);
    const double pixelsX = targetWidth / static_cast<double>(view.Width());
    const double pixelsY = targetHeight / static_cast<double>(view.Height());
    auto round = [](double v) { return static_cast<int>(std::lround(v)); };

    // The part of the picture in view, in layer units; both the source and the destination are
    // derived from it so that they match.
    const double x0 = std::max<double>(view.left, coverLeft);
    const double x1 = std::min<double>(view.right, coverLeft + coverWidth);
    const double y0 = std::max<double>(view.top, 0.0);
    const double y1 = std::min<double>(view.bottom, kFrameBottom);
    PictureCopy centre{};
    // Left and top stop one short of the size, and right and bottom start at 1, so the one-texel
    // edge strips taken below stay inside the texture.
    centre.source = {std::clamp(round((x0 - coverLeft) * texelsX), 0, textureWidth - 1),
                     std::clamp(round(y0 * texelsY), 0, textureHeight - 1),
                     std::clamp(round((x1 - coverLeft) * texelsX), 1, textureWidth),
                     std::clamp(round(y1 * texelsY), 1, textureHeight)};
    centre.destination = {std::clamp(round((x0 - view.left) * pixelsX), 0, targetWidth),
                          std::clamp(round((y0 - view.top) * pixelsY), 0, targetHeight),
                          std::clamp(round((x1 - view.left) * pixelsX), 0, targetWidth),
                          std::clamp(round((y1 - view.top) * pixelsY), 0, targetHeight)};
    // Without a source there are no edge texels to stretch either, so the result stays empty.
    if (centre.source.right <= centre.source.left || centre.source.bottom <= centre.source.top) {
        return out;
    }
    auto add = [&](const PictureCopy& copy) {
        // Bands of no width or height are skipped. A 1024 x 768 picture without extension on a
        // 1366 x 768 target, with a view from -171 to 1195, yields three copies: the centre at 171
        // to 1195 and a band on each side.
        if (copy.destination.right > copy.destination.left &&
            copy.destination.bottom > copy.destination.top) {
            out.copies[out.count++] = copy;
        }
    };
    add(centre);
    const PixelRect& s = centre.source;
    const PixelRect& d = centre.destination;
    // The edge texels, stretched where the picture does not reach.
    add({{s.left, s.top, s.left + 1, s.bottom}, {0, d.top, d.left, d.bottom}});
    // Every band reuses the centre's rounded pixel edges, so the copies meet without gaps or
    // overlaps.
    add({{s.right - 1, s.top, s.right, s.bottom}, {d.right, d.top, targetWidth, d.bottom}});
    add({{s.left, s.top, s.right, s.top + 1}, {d.left, 0, d.right, d.top}});
    add({{s.left, s.bottom - 1, s.right, s.bottom}, {d.left, d.bottom, d.right, targetHeight}});
    // A corner survives only where the view passes the picture on both axes; one texel then fills
    // it.
    add({{s.left, s.top, s.left + 1, s.top + 1}, {0, 0, d.left, d.top}});
    add({{s.right - 1, s.top, s.right, s.top + 1}, {d.right, 0, targetWidth, d.top}});
    add({{s.left, s.bottom - 1, s.left + 1, s.bottom}, {0, d.bottom, d.left, targetHeight}});
    add({{s.right - 1, s.bottom - 1, s.right, s.bottom}, {d.right, d.bottom, targetWidth, targetHeight}});
    return out;
}

} // namespace scene
