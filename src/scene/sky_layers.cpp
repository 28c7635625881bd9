// The flat layers of the sky and the foreground: shooting stars, the
// twinkling star field, the drifting clouds and the swaying foliage.
#include "scene/rize_scene.h"
#include "scene/scene_vertices.h"

#include <cmath>
#include <vector>

using scene::VertexDiffuse;
using scene::VertexDiffuseTex1;

namespace {

// One side of a trail drawn as a ribbon: the trail's own points down the
// middle, each paired with a point `side` layer units off to one side whose
// alpha is 0. Two such strips make a trail a few pixels wide that fades at
// its edges, smooth at every back-buffer size where a line would be one
// stair-stepped pixel.
void RibbonSide(const std::vector<scene::StarVertex>& points, float side, std::vector<VertexDiffuse>& out)
{
    out.clear();
    for (std::size_t k = 0; k < points.size(); ++k) {
        const D3DVECTOR& a = points[k == 0 ? 0 : k - 1].position;
        const D3DVECTOR& b = points[k + 1 < points.size() ? k + 1 : k].position;
        float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len > 0.0f) {
            dx /= len;
            dy /= len;
        } else {
            dx = 0.0f;
            dy = 1.0f;
        }
        const D3DVECTOR& p = points[k].position;
        out.push_back({p.x, p.y, p.z, points[k].colour});
        out.push_back({p.x - dy * side, p.y + dx * side, p.z, points[k].colour & 0x00FFFFFFu});
    }
}

} // namespace

void CRizeScene::DrawShootingStars()
{
    BeginStateCapture();
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    std::vector<VertexDiffuse> vertices;
    device->SetTexture(0, nullptr);
    for (std::size_t i = 0; i < shootingStars.Stars().size(); ++i) {
        const std::vector<scene::StarVertex> points = shootingStars.VerticesOf(i);
        if (points.size() < 2) {
            continue;
        }
        for (const float side : {1.1f, -1.1f}) {
            RibbonSide(points, side, vertices);
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, scene::kFvfDiffuse, vertices.data(),
                                  static_cast<DWORD>(vertices.size()), D3DDP_WAIT);
        }
    }
    RestoreStates();
}

HRESULT CRizeScene::DrawStars()
{
    if (!HasTexture("stars")) {
        return 0;
    }
    BeginStateCapture();
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    // Filtered, not point-sampled: the star field is stretched to layer
    // space at every back-buffer size, and point sampling turns its round
    // stars into uneven dashes once a texel covers more than one pixel.
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    const auto g = twinkle.CornerColours();
    // Repeated across the width (wrap addressing) and up into more sky.
    const scene::LayerPiece sky =
        scene::RepeatedLayer({0, 0, screen::kFrameWidth, Numbers().starsBottom}, BackBufferView());
    const scene::LayerRect& r = sky.rect;
    device->SetTexture(0, textures.FindTexture("stars"));
    // Depth 1.0 puts the stars behind the moon's depth mask.
    VertexDiffuseTex1 quad[4] = {
        {r.left, r.bottom, 1.0f, g[0], sky.u0, sky.v1},
        {r.left, r.top, 1.0f, g[1], sky.u0, sky.v0},
        {r.right, r.bottom, 1.0f, g[2], sky.u1, sky.v1},
        {r.right, r.top, 1.0f, g[3], sky.u1, sky.v0},
    };
    const HRESULT hr = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, scene::kFvfDiffuseTex1, quad, 4, D3DDP_WAIT);
    RestoreStates();
    return FAILED(hr) ? hr : 0;
}

HRESULT CRizeScene::DrawScrollingLayer(const char* textureName, const scene::LayerRect& rect, float speed)
{
    if (!HasTexture(textureName)) {
        return 0;
    }
    BeginStateCapture();
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    device->SetTexture(0, textures.FindTexture(textureName));
    clouds.Advance(speed, frameMs);
    const float u = clouds.u;
    // Repeated across the width of the view.
    const scene::LayerPiece band = scene::RepeatedLayer(rect, BackBufferView());
    const scene::LayerRect& r = band.rect;
    // The band's clear sky between the clouds is left out.
    const HRESULT hr = DrawPlacedPicture(
        textureName, QuadPlacement::Upright(r.left, r.top, r.right, r.bottom, u + band.u0, 0.0f, u + band.u1, 1.0f),
        u + band.u0, 0.0f, u + band.u1, 1.0f);
    RestoreStates();
    return hr;
}

HRESULT CRizeScene::DrawSwayingSprite(const char* textureName, const scene::LayerRect& rect, bool alphaBlend,
                                      bool zWrite, bool alphaTest, float pivotX, float pivotY, float angle)
{
    if (!HasTexture(textureName)) {
        return 0;
    }
    BeginStateCapture();
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, alphaBlend ? TRUE : FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zWrite ? TRUE : FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, alphaTest ? TRUE : FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 128);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(1, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    // Strip order: left-bottom, left-top, right-bottom, right-top.
    const auto corners = scene::SwayedCorners(rect, pivotX, pivotY, angle);
    device->SetTexture(0, textures.FindTexture(textureName));
    // Most of a sprite's rectangle is clear: only its leaves are drawn.
    const HRESULT hr = DrawPlacedPicture(
        textureName,
        QuadPlacement::FromCorners(corners[1].x, corners[1].y, corners[3].x, corners[3].y, corners[0].x, corners[0].y),
        0.0f, 0.0f, 1.0f, 1.0f);
    RestoreStates();
    return hr;
}

HRESULT CRizeScene::DrawForeground()
{
    const scene::SceneNumbers& n = Numbers();
    // What the foreground writes to depth is never read: the sprites after it
    // lie at its depth, and the next frame clears depth before using it.
    // Without those writes its transparent parts need not be drawn at all.
    HRESULT hr = DrawWideLayer("fg", n.foreground, true, false, false, false);
    if (FAILED(hr)) {
        return hr;
    }
    for (const scene::SwayingSprite& sprite : n.sprites) {
        hr = DrawSwayingSprite(scene::TextureName(sprite.texture), sprite.rect, true, false, false, sprite.pivotX, sprite.pivotY,
                               scene::SwayAngle(sprite, timeMs));
        if (FAILED(hr)) {
            return hr;
        }
    }
    return 0;
}
