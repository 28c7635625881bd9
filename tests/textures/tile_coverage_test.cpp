// Where a picture shows and where it is opaque, tile by tile, and the pieces
// a layer is drawn in.
#include "textures/tile_coverage.h"

#include "textures/image_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A picture whose alpha at each texel is alphaAt(x, y).
ImageLevel Picture(int width, int height, const std::function<int(int, int)>& alphaAt)
{
    ImageLevel level;
    level.width = width;
    level.height = height;
    // Colour bytes stay at 200 everywhere and only the fourth byte of each texel is replaced, so
    // the results can depend on alpha alone.
    level.rgba.resize(static_cast<std::size_t>(width) * height * 4, 200);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            level.rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = static_cast<std::uint8_t>(alphaAt(x, y));
        }
    }
    return level;
}

// Writes a coverage as text, row by row, so that a whole picture can be compared as one string:
// '.' for empty, '#' for opaque, '~' for anything else, and '/' after each row.
std::string Kinds(const TileCoverage& coverage)
{
    std::string s;
    for (int row = 0; row < coverage.rows; ++row) {
        for (int column = 0; column < coverage.columns; ++column) {
            const TileKind k = coverage.At(column, row);
            s += k == TileKind::Empty ? '.' : k == TileKind::Opaque ? '#' : '~';
        }
        s += '/';
    }
    return s;
}

TEST(TileCoverage, TilesAreJudgedWithTheTexelsFilteringReaches)
{
    struct Case {
        const char* name;
        int width;
        int height;
        std::function<int(int, int)> alpha;
        const char* kinds; // rows of tiles of 4 texels, '/' after each row
    };
    // A tile is judged over its own texels and one more on each side, wrapping at the picture's
    // edges. In a width of 12 the middle tile holds texels 4 to 7 but is judged over 3 to 8, so
    // opaque texels 3 to 8 make it '#'. The first tile also looks at texel 11. In the 6 x 5 case
    // the bottom row wraps down to row 0 and meets the clear texel at (2, 0), which makes its
    // first tile mixed.
    const Case cases[] = {
        {"all transparent", 8, 8, [](int, int) { return 0; }, "../../"},
        {"all opaque", 8, 8, [](int, int) { return 255; }, "##/##/"},
        {"opaque up to a tile's edge is still mixed: filtering reaches the next texel", 8, 4,
         [](int x, int) { return x < 4 ? 255 : 0; }, "~~/"},
        {"opaque one texel past the edge", 12, 4, [](int x, int) { return x >= 3 && x < 9 ? 255 : 0; }, "~#~/"},
        {"the opposite edge counts: a repeated picture filters across it", 12, 4,
         [](int x, int) { return x == 11 ? 10 : 0; }, "~.~/"},
        {"one texel beyond a tile's edge makes it mixed", 12, 4, [](int x, int) { return x == 8 ? 10 : 0; }, ".~~/"},
        {"two texels beyond leaves it empty", 12, 4, [](int x, int) { return x == 9 ? 10 : 0; }, "..~/"},
        {"nearly opaque is mixed", 4, 4, [](int, int) { return 254; }, "~/"},
        {"edge tiles are cut at the picture's edge", 6, 5, [](int x, int y) { return x == 2 && y == 0 ? 0 : 255; },
         "~#/~#/"},
    };
    for (const Case& c : cases) {
        const TileCoverage coverage = MeasureCoverage(Picture(c.width, c.height, c.alpha), 4);
        EXPECT_EQ(Kinds(coverage), c.kinds) << c.name;
    }
    EXPECT_TRUE(MeasureCoverage(ImageLevel{}, 4).tiles.empty()) << "an empty picture has no tiles";
}

TEST(TileCoverage, WithoutASizeAPictureIsMeasuredInTheTilesOfLoading)
{
    // 64 x 64 texels, clear but for the top left texel: in the loading's
    // tiles only the top left one shows, whatever a caller leaves out.
    const ImageLevel picture = Picture(64, 64, [](int x, int y) { return x == 0 && y == 0 ? 255 : 0; });
    const TileCoverage measured = MeasureCoverage(picture);
    // The default argument and the stored tile size have to agree, because the pieces are later
    // worked out from the coverage alone.
    EXPECT_EQ(measured.tileSize, kCoverageTileSize);
    EXPECT_EQ(Kinds(measured), Kinds(MeasureCoverage(picture, kCoverageTileSize)));
    EXPECT_EQ(TileCoverage{}.tileSize, kCoverageTileSize) << "a coverage not yet measured";
}

TEST(TileCoverage, PiecesLeaveOutEmptyTilesAndJoinRunsOfOneKind)
{
    // Right and bottom are exclusive. Pieces come in the order of the row they start in, then from
    // left to right, and the expected lists must follow that order.
    struct Case {
        const char* name;
        int width;
        int height;
        std::function<int(int, int)> alpha;
        std::vector<CoveredPiece> pieces;
    };
    auto same = [](const CoveredPiece& a, const CoveredPiece& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom && a.opaque == b.opaque;
    };
    // Tiles are 4 texels wide, so a 10 x 6 picture has 3 x 2 of them; the joined piece still ends
    // at 10 and 6, not at 12 and 8. In the frame case the empty middle tile splits its row into
    // two runs, and the full-width rows above and below have another span, so nothing joins
    // downwards. In the last case rows 1 and 2 have equal runs and merge into pieces from 4 to 12.
    const Case cases[] = {
        {"nothing shows: nothing to draw", 8, 8, [](int, int) { return 0; }, {}},
        {"all opaque: one piece", 10, 6, [](int, int) { return 255; }, {{0, 0, 10, 6, true}}},
        {"all mixed: one piece", 10, 6, [](int, int) { return 100; }, {{0, 0, 10, 6, false}}},
        {"a frame around a transparent middle", 12, 12,
         [](int x, int y) { return (x < 2 || x >= 10 || y < 2 || y >= 10) ? 255 : 0; },
         {{0, 0, 12, 4, false}, {0, 4, 4, 8, false}, {8, 4, 12, 8, false}, {0, 8, 12, 12, false}}},
        {"an opaque block between soft edges", 16, 4,
         [](int x, int) { return x >= 3 && x < 9 ? 255 : (x < 12 ? 60 : 0); },
         {{0, 0, 4, 4, false}, {4, 0, 8, 4, true}, {8, 0, 16, 4, false}}},
        {"runs of one span and kind in rows below each other are one piece", 12, 12,
         [](int x, int) { return x >= 3 && x < 9 ? 255 : 0; },
         {{0, 0, 4, 12, false}, {4, 0, 8, 12, true}, {8, 0, 12, 12, false}}},
        {"a run joins the piece right above it only where span and kind agree", 16, 16,
         [](int x, int y) { return x >= 3 && x < 13 && y >= 3 && y < 13 ? 255 : 0; },
         {{0, 0, 16, 4, false},
          {0, 4, 4, 12, false},
          {4, 4, 12, 12, true},
          {12, 4, 16, 12, false},
          {0, 12, 16, 16, false}}},
    };
    for (const Case& c : cases) {
        const auto pieces = CoveredPieces(MeasureCoverage(Picture(c.width, c.height, c.alpha), 4));
        // Stops the test when the counts differ, because the loop reads both lists with the same
        // index.
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_TRUE(same(pieces[i], c.pieces[i]))
                << c.name << ": piece " << i << " expected (" << c.pieces[i].left << ", " << c.pieces[i].top << ", "
                << c.pieces[i].right << ", " << c.pieces[i].bottom << (c.pieces[i].opaque ? ", opaque" : "")
                << "), got (" << pieces[i].left << ", " << pieces[i].top << ", " << pieces[i].right << ", "
                << pieces[i].bottom << (pieces[i].opaque ? ", opaque" : "") << ")";
        }
    }
}

} // namespace
