/*
 * Sorts a picture's alpha channel into a grid of tiles, each wholly clear, wholly opaque or mixed,
 * and turns that grid into the few rectangles worth drawing. The first function reads the alpha
 * bytes of the RGBA level; the second works from the first one's result alone and never looks at
 * the texels. Nothing else is shared between them, and unusable input passes through both as an
 * empty tile list that ends in no pieces.
 */
#include "textures/tile_coverage.h"

#include "textures/image_decoder.h"

#include <algorithm>

TileCoverage MeasureCoverage(const ImageLevel& level, int tileSize)
{
    TileCoverage coverage;
    if (level.width <= 0 || level.height <= 0 || tileSize <= 0 ||
        level.rgba.size() < static_cast<std::size_t>(level.width) * level.height * 4) {
        return coverage;
    }
    coverage.tileSize = tileSize;
    coverage.width = level.width;
    coverage.height = level.height;
    // Rounded up so that a tile cut by the right or bottom edge still counts: a picture 70 texels
    // wide in tiles of 32 gets (70 + 31) / 32 = 3 columns, the last only 6 texels wide.
    coverage.columns = (level.width + tileSize - 1) / tileSize;
    coverage.rows = (level.height + tileSize - 1) / tileSize;
    coverage.tiles.reserve(static_cast<std::size_t>(coverage.columns) * coverage.rows);
    for (int row = 0; row < coverage.rows; ++row) {
        for (int column = 0; column < coverage.columns; ++column) {
            // One texel of border: what bilinear filtering may reach. At the
            // picture's edges it is the opposite edge's texel, which a
            // repeated picture filters with (a clamped one only repeats the
            // edge texel, already counted).
            const int x0 = column * tileSize - 1;
            const int y0 = row * tileSize - 1;
            const int x1 = std::min(level.width, (column + 1) * tileSize) + 1;
            const int y1 = std::min(level.height, (row + 1) * tileSize) + 1;
            auto wrapped = [](int i, int size) { return (i % size + size) % size; };
            bool anyShown = false;
            bool allOpaque = true;
            // A tile found both shown and not opaque is mixed whatever the rest holds.
            for (int y = y0; y < y1 && (allOpaque || !anyShown); ++y) {
                const std::uint8_t* rowTexels =
                    level.rgba.data() + static_cast<std::size_t>(wrapped(y, level.height)) * level.width * 4;
                auto look = [&](int x) {
                    const std::uint8_t alpha = rowTexels[static_cast<std::size_t>(x) * 4 + 3];
                    anyShown = anyShown || alpha != 0;
                    allOpaque = allOpaque && alpha == 255;
                };
                // The border columns go through the wrap and the inner ones are read straight.
                // With width 70 and tiles of 32, the first tile looks at column 69 and then 0 to
                // 32, the last at 63, 64 to 69 and then column 0.
                look(wrapped(x0, level.width));
                const int innerEnd = std::min(x1, level.width);
                for (int x = std::max(x0 + 1, 0); x < innerEnd; ++x) {
                    look(x);
                }
                if (x1 > level.width) {
                    look(wrapped(x1 - 1, level.width));
                }
            }
            coverage.tiles.push_back(allOpaque ? TileKind::Opaque : anyShown ? TileKind::Mixed : TileKind::Empty);
        }
    }
    return coverage;
}

std::vector<CoveredPiece> CoveredPieces(const TileCoverage& coverage)
{
    std::vector<CoveredPiece> pieces;
    if (coverage.tiles.empty()) {
        return pieces;
    }
    // Looks for the first two neighbouring tiles that differ, so reaching the end means that every
    // tile is of one kind.
    const auto uniform = std::adjacent_find(coverage.tiles.begin(), coverage.tiles.end(), std::not_equal_to<>());
    if (uniform == coverage.tiles.end()) {
        if (coverage.tiles.front() != TileKind::Empty) {
            pieces.push_back({0, 0, coverage.width, coverage.height, coverage.tiles.front() == TileKind::Opaque});
        }
        return pieces;
    }
    const int size = coverage.tileSize;
    // Pieces that reach down to the row being walked: a run with the same
    // span and kind below one of them makes it taller instead of adding one.
    std::vector<std::size_t> reaching;
    // Indices and not pointers, since adding to pieces may move its elements.
    std::vector<std::size_t> nextReaching;
    for (int row = 0; row < coverage.rows; ++row) {
        const int top = row * size;
        const int bottom = std::min(coverage.height, top + size);
        nextReaching.clear();
        int column = 0;
        while (column < coverage.columns) {
            const TileKind kind = coverage.At(column, row);
            int end = column + 1;
            while (end < coverage.columns && coverage.At(end, row) == kind) {
                ++end;
            }
            if (kind != TileKind::Empty) {
                const int left = column * size;
                const int right = std::min(coverage.width, end * size);
                const bool opaque = kind == TileKind::Opaque;
                const auto above = std::find_if(reaching.begin(), reaching.end(), [&](std::size_t i) {
                    return pieces[i].left == left && pieces[i].right == right && pieces[i].opaque == opaque;
                });
                if (above != reaching.end()) {
                    pieces[*above].bottom = bottom;
                    nextReaching.push_back(*above);
                } else {
                    pieces.push_back({left, top, right, bottom, opaque});
                    nextReaching.push_back(pieces.size() - 1);
                }
            }
            column = end;
        }
        // Only runs of the row just walked may grow further, so a row that is empty or differently
        // cut at that place ends a piece.
        reaching.swap(nextReaching);
    }
    return pieces;
}
