// Which parts of a picture a quad draws, and how: the pure half of the
// layer painter's quads. Where a picture lies in layer space, whether its
// clear texels change nothing under a draw's states, and the two vertex
// lists of its covered pieces.
#pragma once

#include "gfx/d3d.h"
#include "textures/tex_manager.h"

#include <array>
#include <vector>

// Where a picture lies in layer space: texture coordinates (u0, v0) at the
// corner (x, y), u1 along `across` from it and v1 along `down`; any u, v in
// between (or beyond) at the same proportion. An upright rectangle, or one
// turned about a point.
struct QuadPlacement {
    float x, y;
    float acrossX, acrossY;
    float downX, downY;
    float u0, v0, u1, v1;

    // (x0, y0) top left showing (u0, v0), (x1, y1) bottom right showing (u1, v1).
    static QuadPlacement Upright(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);
    // The whole picture (0..1 each way) with its top left, top right and
    // bottom left corners where given.
    static QuadPlacement FromCorners(float topLeftX, float topLeftY, float topRightX, float topRightY,
                                     float bottomLeftX, float bottomLeftY);
};

// The device states that decide what a texel of alpha 0 or 255 does.
struct DrawStates {
    bool blend = false;
    DWORD sourceBlend = D3DBLEND_ONE;
    DWORD destinationBlend = D3DBLEND_ZERO;
    bool zWrite = false;
    bool stencil = false;
    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    DWORD alphaRef = 0;
    DWORD alphaOp = D3DTOP_SELECTARG1;  // texture stage 0
    DWORD alphaArg1 = D3DTA_TEXTURE;
    DWORD alphaArg2 = D3DTA_CURRENT;
    DWORD nextColorOp = D3DTOP_DISABLE; // texture stage 1
};

struct ClearTexelRule {
    // A texel of alpha 0 changes neither colour, depth nor stencil: one
    // texture stage with the texel's alpha, and an alpha test that drops it
    // or blending that weighs it to nothing without depth or stencil writes.
    bool clearChangesNothing = false;
    // A texel of alpha 255 blends into itself (source alpha over inverse).
    bool opaqueNeedsNoBlend = false;
};
ClearTexelRule ClearTexelRuleFor(const DrawStates& states);

// The vertex layout of every layer quad (D3DFVF_XYZ | D3DFVF_TEX1).
struct QuadVertex {
    float x, y, z;
    float u, v;
};

// The texture rectangle (u0, v0)-(u1, v1) where the placement puts it, in
// strip order: bottom left, top left, bottom right, top right (the
// texture's top row lies at v0). Measured from the placement's own corner,
// so that its corners come out exactly and pieces that share an edge share
// its vertices.
std::array<QuadVertex, 4> PlacedCorners(const QuadPlacement& placement, float u0, float v0, float u1, float v1);

// How the picture's texture coordinates are addressed beyond 0..1.
enum class PictureAddressing {
    Clamped,  // the edge texels stretch beyond the picture, drawn whole
    Repeated, // whole copies of the picture side by side
};

// Triangle lists of a picture's part u0..u1 x v0..v1 (u1 > u0, v1 > v0)
// placed in layer space: its covered pieces (the record's coverage must not
// be empty), and when clamped the margins beyond its edges. The pieces never
// overlap. With `opaqueUnblended`, the opaque pieces go to `unblended`.
struct CoveredPieceLists {
    std::vector<QuadVertex> unblended;
    std::vector<QuadVertex> asAsked;
};
CoveredPieceLists CoveredPiecesOf(const TextureRecord& record, const QuadPlacement& placement, float u0, float v0,
                                  float u1, float v1, PictureAddressing addressing, bool opaqueUnblended);
