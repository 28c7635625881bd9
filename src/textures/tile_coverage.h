// Which parts of a picture are fully transparent, fully opaque or between,
// in square tiles, measured once when the picture is loaded. A layer is then
// drawn only where it shows, and without blending where nothing shows
// through it. Each tile is judged together with the texels around it, so
// that filtering across a tile's edge cannot bring colour into a tile
// judged empty or transparency into one judged opaque; at the picture's
// edges that is the opposite edge, so that the judgement holds for a
// picture drawn clamped or repeated.
#pragma once

#include <cstdint>
#include <vector>

struct ImageLevel;

enum class TileKind : std::uint8_t { Empty, Opaque, Mixed };

// The tile size pictures are measured in when loaded. Smaller tiles leave
// out more of a picture's clear border but give more triangles to set up:
// on llvmpipe a full-screen foreground drawn in 32-texel tiles cost 7% less
// than in 64 and the same as in 16; a cloud band 9% less than in 64.
constexpr int kCoverageTileSize = 32;

struct TileCoverage {
    int tileSize = kCoverageTileSize;
    int width = 0;   // the picture's size in texels
    int height = 0;
    int columns = 0;
    int rows = 0;
    std::vector<TileKind> tiles; // row by row, top row first

    TileKind At(int column, int row) const { return tiles[static_cast<std::size_t>(row) * columns + column]; }
};

// A texel rectangle of the picture, and whether it must be blended.
struct CoveredPiece {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool opaque = false;
};

// The coverage of a level's alpha (tiles of tileSize texels, the last
// ones cut at the picture's edge). An empty level gives no tiles.
TileCoverage MeasureCoverage(const ImageLevel& level, int tileSize = kCoverageTileSize);

// The pieces to draw: runs of neighbouring tiles of one kind along each row
// of tiles, empty tiles left out, a run made one with the run of the same
// span and kind right above it. Where the coverage is all one kind the
// whole picture is one piece (or none).
std::vector<CoveredPiece> CoveredPieces(const TileCoverage& coverage);
