// Branches, leaves, needles and grasses grown from a seed into coverage
// masks: the silhouettes of every scene's foreground and foliage sprites.
#pragma once

#include "image.h"

namespace assetgen {

enum class Foliage { Broadleaf, Pine, Spruce, Reeds };

struct Grower {
    Mask& wood;
    Mask& leaves;
    Rng rng;
    Foliage style;
    // Leaves and twigs stay this far inside the mask, so a sprite that is
    // turned about its pivot never shows a cut edge.
    double margin = 4.0;
    double droop = 0.05;        // turn towards the ground per segment
    double leafScale = 1.0;
    double density = 1.0;
    // How far a limb of at least `rootDepth` may run outside the bounds
    // where it joins its tree.
    double rootReach = 28.0;
    int rootDepth = 3;
    // Up to this much more margin, varying along the bounds, so foliage that
    // meets them ends in a ragged line, not a straight cut.
    double ragged = 0.0;
    // The area growth keeps to (less the margin), in mask pixels; the whole
    // mask unless narrowed, e.g. to the part one tree of a wide picture owns.
    double boundsX0 = 0.0, boundsY0 = 0.0, boundsX1, boundsY1;

    Grower(Mask& w, Mask& l, std::uint64_t seed, Foliage s)
        : wood(w), leaves(l), rng(seed), style(s), boundsX1(w.Width()), boundsY1(w.Height())
    {
    }
    void Bounds(double x0, double x1)
    {
        boundsX0 = x0;
        boundsX1 = x1;
    }

    // A limb from (x, y) along `angle` (radians, y downwards), `length`
    // pixels, starting `width` pixels thick, branching `depth` times more.
    void Branch(double x, double y, double angle, double length, double width, int depth);
    // Blades of grass or reeds rising from (x, y) within a fan of `spread`.
    void Tuft(double x, double y, int blades, double height, double spread, double width);

private:
    bool Inside(double x, double y, double extra = 0.0) const;
    void LeavesAt(double x, double y, double angle, double scale);
};

// Colours a silhouette: wood and leaves near-black, their upper edges caught
// by the moonlight. `tint` shifts the leaves' hue per scene.
// `noiseX` moves the texture noise along x, so a picture painted with a
// margin keeps the grain it has without one.
Image PaintFoliage(const Mask& wood, const Mask& leaves, Color leafColour, Color woodColour, Color rimColour,
                   std::uint32_t seed, int noiseX = 0);

} // namespace assetgen
