// Which parts of a picture a quad draws: the covered pieces of a picture
// clipped to the part asked for, repeated or with clamped margins, the
// opaque ones apart when asked, and every vertex where the placement puts
// its texture coordinates.
#include "framework/covered_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Rect {
    float u0, v0, u1, v1;
    auto operator<=>(const Rect&) const = default;
};

std::string Describe(const std::vector<Rect>& rects)
{
    std::string text;
    for (const Rect& r : rects) {
        text += "(" + std::to_string(r.u0) + "," + std::to_string(r.v0) + ")-(" + std::to_string(r.u1) + "," +
                std::to_string(r.v1) + ") ";
    }
    return text;
}

// The texture rectangles of a triangle list, six vertices a piece, sorted.
std::vector<Rect> RectsOf(const std::vector<QuadVertex>& list)
{
    EXPECT_EQ(list.size() % 6, 0u);
    std::vector<Rect> rects;
    for (std::size_t i = 0; i + 6 <= list.size(); i += 6) {
        Rect r{list[i].u, list[i].v, list[i].u, list[i].v};
        for (std::size_t k = i; k < i + 6; ++k) {
            r.u0 = std::min(r.u0, list[k].u);
            r.v0 = std::min(r.v0, list[k].v);
            r.u1 = std::max(r.u1, list[k].u);
            r.v1 = std::max(r.v1, list[k].v);
        }
        rects.push_back(r);
    }
    std::sort(rects.begin(), rects.end());
    return rects;
}

// A 128 x 64 picture of two tiles: the left one opaque, the right one
// partly covered in its lower half (texels 64..128 x 32..64).
void TwoTilePicture(TextureRecord& record)
{
    record.width = 128;
    record.height = 64;
    record.coverage.width = 128;
    record.coverage.height = 64;
    record.coverage.columns = 2;
    record.coverage.rows = 1;
    record.coverage.tiles.assign(2, TileKind{});
    record.pieces = {{0, 0, 64, 64, true}, {64, 32, 128, 64, false}};
}

TEST(CoveredPieces, ClippedRepeatedAndClampedPartsOfAPicture)
{
    struct Case {
        const char* name;
        float u0, v0, u1, v1;
        PictureAddressing addressing;
        bool opaqueUnblended;
        std::vector<Rect> unblended;
        std::vector<Rect> asAsked;
    };
    const auto clamped = PictureAddressing::Clamped;
    const auto repeated = PictureAddressing::Repeated;
    const Case cases[] = {
        {"whole, blended as asked", 0, 0, 1, 1, clamped, false, {}, {{0, 0, 0.5f, 1}, {0.5f, 0.5f, 1, 1}}},
        {"whole, opaque unblended", 0, 0, 1, 1, clamped, true, {{0, 0, 0.5f, 1}}, {{0.5f, 0.5f, 1, 1}}},
        {"a part across both tiles", 0.25f, 0, 0.75f, 0.75f, clamped, false, {},
         {{0.25f, 0, 0.5f, 0.75f}, {0.5f, 0.5f, 0.75f, 0.75f}}},
        {"a part showing only the clear texels", 0.5f, 0, 1, 0.5f, clamped, true, {}, {}},
        {"clamped beyond the edges: the margins drawn whole", -0.5f, 0, 1.5f, 1, clamped, false, {},
         {{-0.5f, 0, 0, 1}, {0, 0, 0.5f, 1}, {0.5f, 0.5f, 1, 1}, {1, 0, 1.5f, 1}}},
        {"clamped above and below", 0, -1, 1, 2, clamped, false, {},
         {{0, -1, 1, 0}, {0, 0, 0.5f, 1}, {0, 1, 1, 2}, {0.5f, 0.5f, 1, 1}}},
        {"repeated twice across", 0, 0, 2, 1, repeated, true, {{0, 0, 0.5f, 1}, {1, 0, 1.5f, 1}},
         {{0.5f, 0.5f, 1, 1}, {1.5f, 0.5f, 2, 1}}},
        {"repeated from a negative copy, cut", -0.75f, 0, 0.25f, 1, repeated, false, {},
         {{-0.75f, 0, -0.5f, 1}, {-0.5f, 0.5f, 0, 1}, {0, 0, 0.25f, 1}}},
    };
    TextureRecord record;
    TwoTilePicture(record);
    for (const Case& c : cases) {
        const QuadPlacement placement = QuadPlacement::Upright(100, 50, 300, 150, c.u0, c.v0, c.u1, c.v1);
        const CoveredPieceLists lists =
            CoveredPiecesOf(record, placement, c.u0, c.v0, c.u1, c.v1, c.addressing, c.opaqueUnblended);
        std::vector<Rect> unblended = c.unblended;
        std::vector<Rect> asAsked = c.asAsked;
        std::sort(unblended.begin(), unblended.end());
        std::sort(asAsked.begin(), asAsked.end());
        EXPECT_EQ(RectsOf(lists.unblended), unblended)
            << c.name << ": expected " << Describe(unblended) << "got " << Describe(RectsOf(lists.unblended));
        EXPECT_EQ(RectsOf(lists.asAsked), asAsked)
            << c.name << ": expected " << Describe(asAsked) << "got " << Describe(RectsOf(lists.asAsked));
        // Every vertex lies where the quad shows its texture coordinates.
        for (const auto* list : {&lists.unblended, &lists.asAsked}) {
            for (const QuadVertex& v : *list) {
                const float x = 100 + (v.u - c.u0) / (c.u1 - c.u0) * 200;
                const float y = 50 + (v.v - c.v0) / (c.v1 - c.v0) * 100;
                EXPECT_NEAR(v.x, x, 1e-3f) << c.name << " at u " << v.u;
                EXPECT_NEAR(v.y, y, 1e-3f) << c.name << " at v " << v.v;
                EXPECT_EQ(v.z, 0.0f) << c.name;
            }
        }
    }
}

TEST(CoveredPieces, ATurnedPlacementKeepsItsCornersExactly)
{
    // The picture turned a quarter about its top left corner: across runs
    // down the screen, down runs to the left.
    const QuadPlacement placement = QuadPlacement::FromCorners(500, 100, 500, 356, 372, 100);
    const std::array<QuadVertex, 4> corners = PlacedCorners(placement, 0, 0, 1, 1);
    struct Expected {
        float x, y, u, v;
    };
    // Strip order: bottom left, top left, bottom right, top right of the picture.
    const Expected expected[] = {{372, 100, 0, 1}, {500, 100, 0, 0}, {372, 356, 1, 1}, {500, 356, 1, 0}};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        EXPECT_EQ(corners[i].x, expected[i].x) << "corner " << i;
        EXPECT_EQ(corners[i].y, expected[i].y) << "corner " << i;
        EXPECT_EQ(corners[i].u, expected[i].u) << "corner " << i;
        EXPECT_EQ(corners[i].v, expected[i].v) << "corner " << i;
    }
}

} // namespace
