// The moon: its phase mask, the moon itself with its depth mask, and the
// glitter column it casts into the reflection.
#include "scene/moon_path.h"
#include "scene/rize_scene.h"
#include "scene/scene_vertices.h"

#include <cstdio>

using scene::VertexTex1;
using scene::VertexTex2;

HRESULT CRizeScene::RenderMoonPhaseMask()
{
    if (!moonShown) {
        return 0;
    }
    // The mask is drawn whole, unblended, from the phase pictures and the
    // weight between them alone: the same mask as last frame's is still there.
    const scene::PhaseMask mask =
        heldPhaseMask_ ? *heldPhaseMask_ : scene::PhaseMaskFor(moonX, BackBufferView().Width() / 2.0f);
    const scene::TargetStamp stamp = StampOf("moon_alpha");
    const scene::PhaseMask* drawn = keptTargets_ ? keptPhaseMask_.Drawn(stamp) : nullptr;
    if (drawn != nullptr && *drawn == mask) {
        return 0;
    }
    keptPhaseMask_.Forget();
    HRESULT hr = SetTarget("moon_alpha");
    if (FAILED(hr) || FAILED(hr = device->BeginScene())) {
        return hr;
    }
    // The mask covers the frame whatever the screen's shape.
    SetScreenCamera(0.1f, 1000.0f, screen::kFrameView);
    BeginStateCapture();
    device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, mask.factorAlpha << 24);
    char name[32];
    std::snprintf(name, sizeof(name), "moon_phase%02d", mask.stage0Phase);
    device->SetTexture(0, textures.FindTexture(name));
    std::snprintf(name, sizeof(name), "moon_phase%02d", mask.stage1Phase);
    device->SetTexture(1, textures.FindTexture(name));
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    // Every texel written as it is, so that the mask owes nothing to the last.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // The colour (the lit share of the phase's cover) cross-fades as the
    // alpha does.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_BLENDFACTORALPHA);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    // Mirrored, u runs 2 .. 1 and wrap addressing shows the pictures reversed.
    const float uLeft = mask.mirrored ? 2.0f : 0.0f;
    const float uRight = 1.0f;
    VertexTex2 quad[4] = {
        {0, 0, 0, uLeft, 0, uLeft, 0},
        {0, 768, 0, uLeft, 1, uLeft, 1},
        {1024, 0, 0, uRight, 0, uRight, 0},
        {1024, 768, 0, uRight, 1, uRight, 1},
    };
    hr = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, scene::kFvfTex2, quad, 4, D3DDP_WAIT);
    RestoreStates();
    const HRESULT ended = device->EndScene();
    if (FAILED(hr) || FAILED(ended)) {
        return FAILED(hr) ? hr : ended;
    }
    // Under the stamp taken before drawing: a restore on the way makes it stale.
    keptPhaseMask_.Keep(stamp, mask);
    return 0;
}

HRESULT CRizeScene::DrawMoon()
{
    const scene::MoonPosition position = scene::MoonPositionAt(timeMs, BackBufferView().Width());
    moonX = position.x;
    if (!moonShown) {
        return 0;
    }
    const float half = Numbers().moonSize * 0.5f;
    const float left = position.x - half;
    const float right = position.x + half;
    const float top = position.y - half;
    const float bottom = position.y + half;

    BeginStateCapture();
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 8);
    // The moon's colour times the mask's lit share: the unlit part writes
    // depth (hiding the stars) but adds no grey over the sky. Phase
    // pictures of alpha alone have no lit share to give: their mask only
    // cuts the moon's shape, and its colour stays the moon's own.
    device->SetTextureStageState(1, D3DTSS_COLOROP, phaseColourCarried ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetTexture(0, textures.FindTexture("moon"));
    device->SetTexture(1, textures.FindTexture("moon_alpha"));
    VertexTex2 quad[4] = {
        {left, bottom, 0, 0, 1, 0, 1},
        {left, top, 0, 0, 0, 0, 0},
        {right, bottom, 0, 1, 1, 1, 1},
        {right, top, 0, 1, 0, 1, 0},
    };
    const HRESULT hr = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, scene::kFvfTex2, quad, 4, D3DDP_WAIT);
    RestoreStates();
    return FAILED(hr) ? hr : 0;
}

bool CRizeScene::GlitterShown() const
{
    // No moon, no glitter: the column would shine below an empty sky.
    return moonShown && HasTexture("moon_reflection");
}

void CRizeScene::GlitterSpan(float* left, float* right) const
{
    const scene::GlitterColumn column =
        scene::GlitterColumnFor(moonX, Numbers().glitterHalfWidth, BackBufferView().Width() / 2.0f);
    *left = column.centreX - column.halfWidth;
    *right = column.centreX + column.halfWidth;
}

void CRizeScene::DrawGlitterColumn(float left, float right)
{
    BeginStateCapture();
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetTexture(0, textures.FindTexture("moon_reflection"));
    VertexTex1 quad[4] = {
        {left, 0, 0, 0, 0},
        {left, 768, 0, 0, 1},
        {right, 0, 0, 1, 0},
        {right, 768, 0, 1, 1},
    };
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, scene::kFvfTex1, quad, 4, D3DDP_WAIT);
    RestoreStates();
}
