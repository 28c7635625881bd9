// The layer painter's quads.
#include "framework/layer_painter.h"

#include <algorithm>
#include <cmath>

HRESULT LayerPainter::DrawQuadPart(const char* textureName, float x0, float y0, float x1, float y1, float u0,
                                   float v0, float u1, float v1, bool alphaBlend, bool zWrite, bool alphaTest)
{
    app_.BeginStateCapture();
    IDirect3DDevice3& device = Device();
    device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, alphaBlend ? TRUE : FALSE);
    device.SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zWrite ? TRUE : FALSE);
    device.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, alphaTest ? TRUE : FALSE);
    device.SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    device.SetRenderState(D3DRENDERSTATE_ALPHAREF, 128);
    device.SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device.SetTexture(0, textures_.FindTexture(textureName));
    if (u1 <= u0 || v1 <= v0) {
        // One texel column or row stretched (an edge run on): no proportions.
        const HRESULT hr = DrawQuadPiece(x0, y0, x1, y1, u0, v0, u1, v1);
        if (FAILED(hr)) {
            // The capture stays open; the next RestoreStates puts the states back.
            return hr;
        }
        app_.RestoreStates();
        return 0;
    }
    const HRESULT hr =
        DrawPlacedPicture(textureName, QuadPlacement::Upright(x0, y0, x1, y1, u0, v0, u1, v1), u0, v0, u1, v1);
    if (FAILED(hr)) {
        return hr;
    }
    app_.RestoreStates();
    return 0;
}

ClearTexelRule LayerPainter::CurrentClearTexelRule()
{
    DrawStates s;
    DWORD value = 0;
    auto render = [&](D3DRENDERSTATETYPE state) {
        value = 0;
        Device().GetRenderState(state, &value);
        return value;
    };
    auto stage = [&](DWORD index, D3DTEXTURESTAGESTATETYPE state) {
        value = 0;
        Device().GetTextureStageState(index, state, &value);
        return value;
    };
    s.blend = render(D3DRENDERSTATE_ALPHABLENDENABLE) != FALSE;
    s.sourceBlend = render(D3DRENDERSTATE_SRCBLEND);
    s.destinationBlend = render(D3DRENDERSTATE_DESTBLEND);
    s.zWrite = render(D3DRENDERSTATE_ZWRITEENABLE) != FALSE;
    s.stencil = render(D3DRENDERSTATE_STENCILENABLE) != FALSE;
    s.alphaTest = render(D3DRENDERSTATE_ALPHATESTENABLE) != FALSE;
    s.alphaFunc = render(D3DRENDERSTATE_ALPHAFUNC);
    s.alphaRef = render(D3DRENDERSTATE_ALPHAREF);
    s.alphaOp = stage(0, D3DTSS_ALPHAOP);
    s.alphaArg1 = stage(0, D3DTSS_ALPHAARG1);
    s.alphaArg2 = stage(0, D3DTSS_ALPHAARG2);
    s.nextColorOp = stage(1, D3DTSS_COLOROP);
    return ClearTexelRuleFor(s);
}

HRESULT LayerPainter::DrawPlacedPicture(const char* textureName, const QuadPlacement& placement, float u0, float v0,
                                        float u1, float v1)
{
    // A picture drawn so that its fully transparent texels change nothing
    // is drawn in pieces, without the empty ones, and over its opaque tiles
    // without blending where blending would give the picture itself.
    const TextureRecord* record = textures_.FindRecord(textureName);
    const ClearTexelRule rule = CurrentClearTexelRule();
    // Clamped, the picture's edge texels stretch beyond it; wrapped, the
    // picture repeats (in whole copies, as far as a quad can ask for).
    DWORD addressU = 0, addressV = 0;
    Device().GetTextureStageState(0, D3DTSS_ADDRESSU, &addressU);
    Device().GetTextureStageState(0, D3DTSS_ADDRESSV, &addressV);
    const bool clamped = addressU == D3DTADDRESS_CLAMP && addressV == D3DTADDRESS_CLAMP;
    const bool repeated = addressU == D3DTADDRESS_WRAP && addressV == D3DTADDRESS_WRAP &&
                          std::fabs(u0) < 64.0f && std::fabs(u1) < 64.0f && std::fabs(v0) < 64.0f &&
                          std::fabs(v1) < 64.0f;
    const bool piecewise = piecewiseQuads_ && record != nullptr && !record->coverage.tiles.empty() && u1 > u0 &&
                           v1 > v0 && rule.clearChangesNothing && (clamped || repeated);
    if (!piecewise) {
        return DrawQuadPiece(placement, u0, v0, u1, v1);
    }
    DWORD blendState = FALSE;
    Device().GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blendState);
    const bool blendAsked = blendState != FALSE;
    // The pieces never overlap, so that they can be drawn in two lists, the
    // blended ones and those drawn without blending, in two draws whatever
    // their number.
    const CoveredPieceLists lists =
        CoveredPiecesOf(*record, placement, u0, v0, u1, v1,
                        repeated ? PictureAddressing::Repeated : PictureAddressing::Clamped,
                        blendAsked && rule.opaqueNeedsNoBlend);
    if (!lists.unblended.empty()) {
        Device().SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        const HRESULT hr = DrawTriangleList(lists.unblended);
        Device().SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return DrawTriangleList(lists.asAsked);
}

HRESULT LayerPainter::DrawTriangleList(const std::vector<QuadVertex>& list)
{
    // Within the most vertices one call takes, in whole pieces.
    constexpr std::size_t kPerCall = 65535 / 6 * 6;
    for (std::size_t first = 0; first < list.size(); first += kPerCall) {
        const std::size_t count = std::min(kPerCall, list.size() - first);
        auto* vertices = const_cast<QuadVertex*>(list.data() + first);
        const HRESULT hr = Device().DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_TEX1, vertices,
                                                  static_cast<DWORD>(count), D3DDP_WAIT);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return 0;
}

HRESULT LayerPainter::DrawQuadPiece(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    // Strip order: bottom left, top left, bottom right, top right; the
    // texture's top row lies at y0.
    QuadVertex vertices[4] = {
        {x0, y1, 0.0f, u0, v1},
        {x0, y0, 0.0f, u0, v0},
        {x1, y1, 0.0f, u1, v1},
        {x1, y0, 0.0f, u1, v0},
    };
    return Device().DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX1, vertices, 4, D3DDP_WAIT);
}

HRESULT LayerPainter::DrawQuadPiece(const QuadPlacement& placement, float u0, float v0, float u1, float v1)
{
    std::array<QuadVertex, 4> vertices = PlacedCorners(placement, u0, v0, u1, v1);
    return Device().DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX1, vertices.data(), 4, D3DDP_WAIT);
}
