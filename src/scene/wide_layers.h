// How a flat layer covers a screen of any shape. A layer's picture may be
// wider than its rectangle of the 1024 x 768 frame (a "wide" file: the same
// picture in the middle, more on each side at the same texel density); how
// much more is read from the texture's size. Beyond what the picture holds,
// a layer that reaches an edge of the frame continues with its edge texels
// (clamped), so an old, narrow file still leaves nothing black; across, the
// foreground ends with its picture instead, since its edge columns are
// trunks and branches that would smear sideways. Inside the frame a layer covers
// only its own rectangle, so the 4:3 picture never changes with the width
// of the files.
#pragma once

#include "framework/screen_shape.h"
#include "scene/scene_catalogue.h"

#include <array>
#include <cstddef>

namespace scene {

// Extra layer units the picture holds on each side of its rectangle, from
// its size; texelsPerUnit of 0 means square texels (the density is then
// the texture's height over the rectangle's). 0 for a narrow file.
float ExtensionEachSide(int textureWidth, int textureHeight, const LayerRect& rect, float texelsPerUnit = 0.0f);

// One quad of a layer: where it lies and the texture coordinates of its
// corners ((u0, v0) top left, (u1, v1) bottom right).
struct LayerPiece {
    LayerRect rect;
    float u0, v0, u1, v1;
};

struct LayerPieces {
    // The part beyond the frame's left side, the rectangle, the part beyond
    // its right side.
    std::array<LayerPiece, 3> pieces{};
    std::size_t count = 0;
};

// The quads that draw a layer with rectangle `rect` and `extension` units
// of picture on each side on the view: one, or two or three where the
// rectangle starts (or ends) inside the frame and its picture also
// continues beyond the frame's edge on that side. The quads are cut to the view; where the rectangle reaches
// the frame's sides (top or bottom) they reach the view's with `runOnAcross`
// (`runOnUpDown`). At 4:3 with a narrow file this is the rectangle itself
// with coordinates 0..1.
LayerPieces PiecesOfLayer(const LayerRect& rect, float extension, const screen::LayerView& view,
                          bool runOnAcross = true, bool runOnUpDown = true);

// The view's span of a layer that repeats across (stars, clouds): the
// rectangle grown to the view's sides where it reaches the frame's sides,
// and upwards where it reaches the frame's top; texture coordinates run on
// at one texture per rectangle width (and height).
LayerPiece RepeatedLayer(const LayerRect& rect, const screen::LayerView& view);

} // namespace scene

namespace scene {

struct PixelRect {
    int left, top, right, bottom;
};

// One copy of the background picture onto the back buffer.
struct PictureCopy {
    PixelRect source;
    PixelRect destination;
};

struct PictureCopies {
    // The picture itself, its four edges stretched and, for a view beyond
    // it both across and up and down, its four corner texels.
    std::array<PictureCopy, 9> copies{};
    std::size_t count = 0;
};

// How the background picture (the whole frame plus `extension` units on
// each side, textureWidth x textureHeight texels) is copied onto a back
// buffer of targetWidth x targetHeight pixels showing `view`: the part of
// the picture in view, and, where the view reaches beyond the picture, its
// edge column or row stretched over the rest. At 4:3 with a narrow file it
// is the whole picture onto the whole back buffer.
PictureCopies BackgroundCopies(int textureWidth, int textureHeight, float extension, const screen::LayerView& view,
                               int targetWidth, int targetHeight);

} // namespace scene
