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
    coverage.columns = (level.width + tileSize - 1) / tileSize;
    coverage.rows = (level.height + tileSize - 1) / tileSize;
    coverage.tiles.reserve(static_cast<std::size_t>(coverage.columns) * coverage.rows);
    for (int row = 0; row < coverage.rows; ++row) {
        for (int column = 0; column < coverage.columns; ++column) {
            // One texel of border: what bilinear filtering may reach.
            const int x0 = std::max(0, column * tileSize - 1);
            const int y0 = std::max(0, row * tileSize - 1);
            const int x1 = std::min(level.width, (column + 1) * tileSize + 1);
            const int y1 = std::min(level.height, (row + 1) * tileSize + 1);
            bool anyShown = false;
            bool allOpaque = true;
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* p = level.rgba.data() + (static_cast<std::size_t>(y) * level.width + x0) * 4;
                for (int x = x0; x < x1; ++x, p += 4) {
                    anyShown = anyShown || p[3] != 0;
                    allOpaque = allOpaque && p[3] == 255;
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
    const auto uniform = std::adjacent_find(coverage.tiles.begin(), coverage.tiles.end(), std::not_equal_to<>());
    if (uniform == coverage.tiles.end()) {
        if (coverage.tiles.front() != TileKind::Empty) {
            pieces.push_back({0, 0, coverage.width, coverage.height, coverage.tiles.front() == TileKind::Opaque});
        }
        return pieces;
    }
    const int size = coverage.tileSize;
    for (int row = 0; row < coverage.rows; ++row) {
        const int top = row * size;
        const int bottom = std::min(coverage.height, top + size);
        int column = 0;
        while (column < coverage.columns) {
            const TileKind kind = coverage.At(column, row);
            int end = column + 1;
            while (end < coverage.columns && coverage.At(end, row) == kind) {
                ++end;
            }
            if (kind != TileKind::Empty) {
                pieces.push_back({column * size, top, std::min(coverage.width, end * size), bottom,
                                  kind == TileKind::Opaque});
            }
            column = end;
        }
    }
    return pieces;
}
