#include "framework/covered_pieces.h"

#include <algorithm>
#include <cmath>

namespace {

// Two triangles of the list a picture's pieces are drawn in.
void AppendPiece(const QuadPlacement& placement, float u0, float v0, float u1, float v1,
                 std::vector<QuadVertex>& list)
{
    const std::array<QuadVertex, 4> c = PlacedCorners(placement, u0, v0, u1, v1);
    list.insert(list.end(), {c[0], c[1], c[2], c[2], c[1], c[3]});
}

} // namespace

QuadPlacement QuadPlacement::Upright(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    return {x0, y0, x1 - x0, 0.0f, 0.0f, y1 - y0, u0, v0, u1, v1};
}

QuadPlacement QuadPlacement::FromCorners(float topLeftX, float topLeftY, float topRightX, float topRightY,
                                         float bottomLeftX, float bottomLeftY)
{
    return {topLeftX,   topLeftY, topRightX - topLeftX, topRightY - topLeftY, bottomLeftX - topLeftX,
            bottomLeftY - topLeftY, 0.0f, 0.0f, 1.0f, 1.0f};
}

ClearTexelRule ClearTexelRuleFor(const DrawStates& s)
{
    ClearTexelRule rule;
    // Only a one-stage draw whose alpha is the texel's (alone, or scaled by
    // the vertex colour) is known from the picture's coverage.
    const bool selected = s.alphaOp == D3DTOP_SELECTARG1 && (s.alphaArg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
    const bool modulated = s.alphaOp == D3DTOP_MODULATE && ((s.alphaArg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE ||
                                                            (s.alphaArg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE);
    if (s.nextColorOp != D3DTOP_DISABLE || (!selected && !modulated)) {
        return rule;
    }
    // A texel of alpha 0 is thrown away by the alpha test (before depth and
    // stencil), or blended into nothing: the source weighed by its alpha or
    // by zero, the target kept whole, and neither depth nor stencil written.
    const bool testedAway = s.alphaTest && (s.alphaFunc == D3DCMP_GREATER || s.alphaFunc == D3DCMP_NEVER ||
                                            (s.alphaFunc == D3DCMP_GREATEREQUAL && s.alphaRef > 0));
    const bool blendedAway = s.blend && (s.sourceBlend == D3DBLEND_SRCALPHA || s.sourceBlend == D3DBLEND_ZERO) &&
                             (s.destinationBlend == D3DBLEND_INVSRCALPHA || s.destinationBlend == D3DBLEND_ONE) &&
                             !s.zWrite && !s.stencil;
    rule.clearChangesNothing = testedAway || blendedAway;
    rule.opaqueNeedsNoBlend = rule.clearChangesNothing && selected && s.blend &&
                              s.sourceBlend == D3DBLEND_SRCALPHA && s.destinationBlend == D3DBLEND_INVSRCALPHA;
    return rule;
}

std::array<QuadVertex, 4> PlacedCorners(const QuadPlacement& placement, float u0, float v0, float u1, float v1)
{
    auto at = [&](float u, float v) {
        const float spanU = placement.u1 - placement.u0;
        const float spanV = placement.v1 - placement.v0;
        const float s = spanU != 0.0f ? (u - placement.u0) / spanU : 0.0f;
        const float t = spanV != 0.0f ? (v - placement.v0) / spanV : 0.0f;
        return QuadVertex{placement.x + s * placement.acrossX + t * placement.downX,
                          placement.y + s * placement.acrossY + t * placement.downY, 0.0f, u, v};
    };
    return {at(u0, v1), at(u0, v0), at(u1, v1), at(u1, v0)};
}

CoveredPieceLists CoveredPiecesOf(const TextureRecord& record, const QuadPlacement& placement, float u0, float v0,
                                  float u1, float v1, PictureAddressing addressing, bool opaqueUnblended)
{
    CoveredPieceLists lists;
    const bool repeated = addressing == PictureAddressing::Repeated;
    const TileCoverage& coverage = record.coverage;
    const float du = 1.0f / static_cast<float>(coverage.width);
    const float dv = 1.0f / static_cast<float>(coverage.height);
    // The copies of the picture the quad reaches (one when clamped).
    const int firstU = repeated ? static_cast<int>(std::floor(u0)) : 0;
    const int lastU = repeated ? static_cast<int>(std::ceil(u1)) - 1 : 0;
    const int firstV = repeated ? static_cast<int>(std::floor(v0)) : 0;
    const int lastV = repeated ? static_cast<int>(std::ceil(v1)) - 1 : 0;
    for (int copyV = firstV; copyV <= lastV; ++copyV) {
        for (int copyU = firstU; copyU <= lastU; ++copyU) {
            for (const CoveredPiece& piece : record.pieces) {
                const float pu0 = std::max(static_cast<float>(piece.left) * du + static_cast<float>(copyU), u0);
                const float pu1 = std::min(static_cast<float>(piece.right) * du + static_cast<float>(copyU), u1);
                const float pv0 = std::max(static_cast<float>(piece.top) * dv + static_cast<float>(copyV), v0);
                const float pv1 = std::min(static_cast<float>(piece.bottom) * dv + static_cast<float>(copyV), v1);
                if (pu1 <= pu0 || pv1 <= pv0) {
                    continue; // outside the part of the picture this quad shows
                }
                const bool withoutBlending = opaqueUnblended && piece.opaque;
                AppendPiece(placement, pu0, pv0, pu1, pv1, withoutBlending ? lists.unblended : lists.asAsked);
            }
        }
    }
    if (!repeated) {
        // Beyond the picture's edges the clamped edge texels show: those
        // margins are drawn whole, as asked.
        const float inU0 = std::max(u0, 0.0f), inU1 = std::min(u1, 1.0f);
        struct Margin {
            float mu0, mv0, mu1, mv1;
        };
        const Margin margins[] = {
            {u0, v0, std::min(u1, 0.0f), v1}, {std::max(u0, 1.0f), v0, u1, v1},
            {inU0, v0, inU1, std::min(v1, 0.0f)}, {inU0, std::max(v0, 1.0f), inU1, v1}};
        for (const Margin& m : margins) {
            if (m.mu1 > m.mu0 && m.mv1 > m.mv0) {
                AppendPiece(placement, m.mu0, m.mv0, m.mu1, m.mv1, lists.asAsked);
            }
        }
    }
    return lists;
}
