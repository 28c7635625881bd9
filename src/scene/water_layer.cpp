// The water: the drifting ripple pattern, the reflection picture, the lake
// plane that lays the pattern in perspective, and the water layer drawn in
// 24 alpha-tested passes over the water area.
#include "scene/rize_scene.h"
#include "scene/scene_vertices.h"

#include "gfx/water_layer_pass.h"

using scene::VertexRhwTex2;
using scene::VertexTex1;
using scene::VertexTex2;

HRESULT CRizeScene::RenderRipplePattern()
{
    BeginStateCapture();
    HRESULT hr = SetTarget("water_alpha");
    if (FAILED(hr) || FAILED(hr = device->BeginScene())) {
        return hr;
    }
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    // Both copies are drawn texel for texel (the 256-texel picture over the
    // 256-pixel target): the top level is all a mipmap filter would read.
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    device->SetTextureStageState(1, D3DTSS_MIPFILTER, D3DTFP_NONE);
    ripples.Advance(frameMs);
    IDirect3DTexture2* pattern = textures.FindTexture("water_a");
    device->SetTexture(0, pattern);
    device->SetTexture(1, pattern);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
    const float a = static_cast<float>(ripples.a);
    const float b = static_cast<float>(ripples.b);
    const float c = static_cast<float>(ripples.c);
    const float d = static_cast<float>(ripples.d);
    VertexRhwTex2 quad[4] = {
        {0, 256, 0, 1, a, b + 1, -c, d + 1},
        {0, 0, 0, 1, a, b, -c, d},
        {256, 256, 0, 1, a - 1, b + 1, 1 - c, d + 1},
        {256, 0, 0, 1, a - 1, b, 1 - c, d},
    };
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, scene::kFvfRhwTex2, quad, 4, D3DDP_WAIT);
    hr = device->EndScene();
    RestoreStates();
    return FAILED(hr) ? hr : 0;
}

HRESULT CRizeScene::RenderReflection()
{
    // The target holds the whole reflection picture, with its extension
    // beyond the frame where the file has one; over it the glitter column,
    // which alone moves from frame to frame.
    const float extension = ReflectionExtension();
    const screen::LayerView picture{-extension, 0.0f, screen::kFrameWidth + extension, screen::kFrameHeight};
    ReflectionInputs inputs;
    inputs.pictureLeft = picture.left;
    inputs.pictureRight = picture.right;
    inputs.column = GlitterShown();
    if (inputs.column) {
        GlitterSpan(&inputs.columnLeft, &inputs.columnRight);
    }
    const scene::TargetStamp stamp = StampOf("water_reflection");
    const ReflectionInputs* drawn = keptTargets_ ? keptReflection_.Drawn(stamp) : nullptr;
    if (drawn != nullptr && *drawn == inputs) {
        return 0;
    }
    const bool onlyTheColumn = drawn != nullptr && drawn->pictureLeft == inputs.pictureLeft &&
                               drawn->pictureRight == inputs.pictureRight;
    const scene::TargetColumns changed =
        onlyTheColumn ? scene::Join(GlitterColumnsOf(*drawn), GlitterColumnsOf(inputs)) : scene::TargetColumns{};
    keptReflection_.Forget();

    HRESULT hr = 0;
    if (FAILED(hr = SetTarget("water_reflection")) || FAILED(hr = device->BeginScene())) {
        return hr;
    }
    SetScreenCamera(0.1f, 1000.0f, picture);
    // Unblended: the target is the picture alone, whatever it held before.
    if (!onlyTheColumn) {
        hr = DrawQuad("water_reflection_bg", picture.left, picture.top, picture.right, picture.bottom, false, false,
                      false);
    } else if (!changed.Empty()) {
        // The picture put back where last frame's column lay and where this
        // one's will, placed as the whole draw places it.
        const float width = static_cast<float>(textures.GetWidth("water_reflection"));
        const float unitsPerColumn = (picture.right - picture.left) / width;
        const float u0 = static_cast<float>(changed.left) / width;
        const float u1 = static_cast<float>(changed.right) / width;
        hr = DrawQuadPart("water_reflection_bg", picture.left + changed.left * unitsPerColumn, picture.top,
                          picture.left + changed.right * unitsPerColumn, picture.bottom, u0, 0.0f, u1, 1.0f, false,
                          false, false);
    }
    if (FAILED(hr)) {
        return hr;
    }
    if (inputs.column) {
        DrawGlitterColumn(inputs.columnLeft, inputs.columnRight);
    }
    if (FAILED(hr = device->EndScene())) {
        return hr;
    }
    // Under the stamp taken before drawing: a restore on the way makes it stale.
    keptReflection_.Keep(stamp, inputs);
    return 0;
}

scene::TargetColumns CRizeScene::GlitterColumnsOf(const ReflectionInputs& inputs)
{
    if (!inputs.column) {
        return {};
    }
    return scene::ColumnsTouched(inputs.columnLeft, inputs.columnRight, inputs.pictureLeft, inputs.pictureRight,
                                 textures.GetWidth("water_reflection"));
}

HRESULT CRizeScene::RenderLakePlane()
{
    const scene::SceneNumbers& n = Numbers();
    BeginStateCapture();
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
    // One flat plane in cells side by side: no pixel is drawn twice, so a
    // depth test would pass everywhere and the depth is never read.
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    // Turns the cell's y into world depth z: the plane lies on y = 0.
    D3DMATRIX onTheLake{};
    onTheLake._11 = 1.0f;
    onTheLake._23 = 1.0f;
    onTheLake._32 = -1.0f;
    onTheLake._44 = 1.0f;
    IDirect3DTexture2* pattern = textures.FindTexture("water_alpha");
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 6; ++j) {
            const scene::PlaneCell cell = scene::LakePlaneCell(i, j, n.planeDepth, n.planeRepeatAcross);
            VertexTex1 strip[4] = {
                {cell.x0, cell.y0, 0, cell.u0, cell.v0},
                {cell.x0, cell.y1, 0, cell.u0, cell.v1},
                {cell.x1, cell.y0, 0, cell.u1, cell.v0},
                {cell.x1, cell.y1, 0, cell.u1, cell.v1},
            };
            device->SetTexture(0, pattern);
            device->SetTransform(D3DTRANSFORMSTATE_WORLD, &onTheLake);
            const HRESULT hr = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, scene::kFvfTex1, strip, 4, D3DDP_WAIT);
            if (FAILED(hr)) {
                // The capture stays open for this frame; the next frame's
                // default states put things right.
                return hr;
            }
        }
    }
    RestoreStates();
    return 0;
}

float CRizeScene::ReflectionExtension()
{
    // Half a texel per layer unit across, whatever the width of the file.
    return LayerExtension("water_reflection_bg", {0, 0, screen::kFrameWidth, screen::kFrameHeight}, 0.5f);
}

HRESULT CRizeScene::DrawWaterLayer()
{
    const scene::SceneNumbers& n = Numbers();
    return DrawWaterPasses(n.water, n.waterStrength);
}

HRESULT CRizeScene::DrawWaterPasses(const scene::WaterArea& area, float strength)
{
    BeginStateCapture();
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 128);

    // The water runs on across the view (and down, below a narrow frame).
    const screen::LayerView view = BackBufferView();
    const scene::LayerRect areaRect{area.x, area.y, area.x + area.width, area.y + area.height};
    const scene::LayerPieces shore =
        scene::PiecesOfLayer(areaRect, LayerExtension("water_stencil", areaRect), view);
    const scene::LayerRect& drawn = shore.pieces[0].rect;
    const float x = drawn.left, y = drawn.top, w = drawn.right - drawn.left, h = drawn.bottom - drawn.top;

    // The shore mask: colour unchanged, depth written where its alpha is 128 or more.
    // Only the mask's shore tiles write depth; its open water is left out.
    device->SetTexture(0, textures.FindTexture("water_stencil"));
    for (std::size_t i = 0; i < shore.count; ++i) {
        const scene::LayerPiece& p = shore.pieces[i];
        if (p.u1 > p.u0 && p.v1 > p.v0) {
            DrawPlacedPicture("water_stencil",
                              QuadPlacement::Upright(p.rect.left, p.rect.top, p.rect.right, p.rect.bottom, p.u0, p.v0,
                                                     p.u1, p.v1),
                              p.u0, p.v0, p.u1, p.v1);
            continue;
        }
        VertexTex1 mask[4] = {
            {p.rect.left, p.rect.bottom, 0, p.u0, p.v1},
            {p.rect.left, p.rect.top, 0, p.u0, p.v0},
            {p.rect.right, p.rect.bottom, 0, p.u1, p.v1},
            {p.rect.right, p.rect.top, 0, p.u1, p.v0},
        };
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, scene::kFvfTex1, mask, 4, D3DDP_WAIT);
    }

    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    for (DWORD stage = 0; stage < 3; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    }
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTexture(0, textures.FindTexture("water_reflection"));
    device->SetTexture(1, textures.FindTexture("scene_water"));
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);

    // The reflection's u across the drawn water, and its v to the bottom.
    const float extension = ReflectionExtension();
    const float reflectionWidth = screen::kFrameWidth + 2.0f * extension;
    scene::WaterSampling sampling;
    sampling.u0 = (x + extension) / reflectionWidth;
    sampling.u1 = (x + w + extension) / reflectionWidth;
    sampling.vBottom = (y + h - area.y) / area.height;
    sampling.viewLeft = view.left;
    sampling.viewTop = view.top;
    sampling.viewWidth = view.Width();
    sampling.viewHeight = view.Height();
    const float uScale = screen::kFrameWidth / reflectionWidth;
    auto strip = scene::BuildWaterStrip(x, y, w, h, sampling);
    static_assert(sizeof(scene::StripVertex) == sizeof(VertexTex2), "the strip is drawn as it is built");

    IWaterLayerPass* onePass = nullptr;
    if (waterFastPathAllowed_ &&
        SUCCEEDED(device->QueryInterface(IID_IWaterLayerPass, reinterpret_cast<void**>(&onePass))) &&
        onePass != nullptr) {
        // The same passes, resolved per pixel by the device in one draw.
        DWORD references[scene::kWaterPasses];
        float shiftU[scene::kWaterPasses];
        float shiftV[scene::kWaterPasses];
        auto shifted = strip;
        for (int pass = 0; pass < scene::kWaterPasses; ++pass) {
            scene::ShiftWaterStripForPass(shifted, pass, strength, scene::kWaterPasses, uScale);
            references[pass] = scene::PassAlphaReference(pass);
            shiftU[pass] = shifted[0].u0 - strip[0].u0;
            shiftV[pass] = shifted[0].v0 - strip[0].v0;
        }
        WaterLayerDesc desc;
        desc.vertices = strip.data();
        desc.vertexCount = scene::kWaterStripVertices;
        desc.reflection = textures.FindTexture("water_reflection");
        desc.pattern = textures.FindTexture("scene_water");
        desc.passCount = scene::kWaterPasses;
        desc.references = references;
        desc.shiftU = shiftU;
        desc.shiftV = shiftV;
        onePass->DrawWaterLayer(desc);
        onePass->Release();
        RestoreStates();
        return 0;
    }

    for (int pass = 0; pass < scene::kWaterPasses; ++pass) {
        scene::ShiftWaterStripForPass(strip, pass, strength, scene::kWaterPasses, uScale);
        device->SetRenderState(D3DRENDERSTATE_ALPHAREF, scene::PassAlphaReference(pass));
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, scene::kFvfTex2, strip.data(), scene::kWaterStripVertices,
                              D3DDP_WAIT);
    }
    RestoreStates();
    return 0;
}
