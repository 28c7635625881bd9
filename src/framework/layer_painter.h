// LayerPainter: how the saver paints in layer space. It maps layer space
// (x right, y down; the 1024 x 768 frame at 4:3, more of it on other
// shapes) and the scene's perspective onto the render target, and draws
// textured quads there, a picture's covered pieces only where its clear
// texels would change nothing. Every draw goes through the application's
// device, with its state capture.
#pragma once

#include "framework/covered_pieces.h"
#include "framework/dx6_app.h"
#include "framework/screen_shape.h"
#include "textures/tex_manager.h"

// The virtual screen that flat layers are placed in, whatever the display.
constexpr float kVirtualScreenWidth = 1024.0f;
constexpr float kVirtualScreenHeight = 768.0f;

class LayerPainter {
public:
    // Both outlive the painter; the device and the back buffer's size are
    // read from `app` at each call.
    LayerPainter(CDx6App& app, CTexManager6& textures);

    // The part of layer space the back buffer shows.
    screen::LayerView BackBufferView() const;
    // Transforms that map the given part of layer space onto the whole
    // render target at depth 0.2.
    void SetScreenCamera(float zNear, float zFar, const screen::LayerView& area);
    // Perspective projection. The scenes are tuned to the field of view
    // multiplied by the aspect of 4:3 (90 degrees give a vertical field of
    // 120), held at 170 degrees, short of where the view flips over. Other
    // shapes keep that frustum on the 1024 x 768 frame and widen the view
    // with the layer space (horizontally when wider, vertically when
    // narrower), so 3D things stay where they are against the layers.
    void SetPerspective(float fovDegrees, float zNear, float zFar);
    // View from eye towards target.
    void SetLookAt(const D3DVECTOR& eye, const D3DVECTOR& target, const D3DVECTOR& up);
    // World transform = identity.
    HRESULT ResetWorld();

    // One textured rectangle in layer space, (x0, y0) top left, (u0, v0) at
    // the top left and (u1, v1) at the bottom right, clamped beyond 0..1;
    // every state it sets is put back afterwards.
    HRESULT DrawQuadPart(const char* textureName, float x0, float y0, float x1, float y1, float u0, float v0,
                         float u1, float v1, bool alphaBlend, bool zWrite, bool alphaTest);
    // The part u0..u1 x v0..v1 of a picture placed in layer space, with the
    // states the caller set (the texture on stage 0 among them). Where the
    // states make its fully transparent texels change nothing, only the
    // picture's covered tiles are drawn, and its opaque ones unblended when
    // blending would give the picture itself; else it is drawn whole. Wants
    // u1 > u0 and v1 > v0.
    HRESULT DrawPlacedPicture(const char* textureName, const QuadPlacement& placement, float u0, float v0, float u1,
                              float v1);
    // Quads leave out the transparent parts of a picture and blend only
    // where needed (on by default); tests and benchmarks compare without it.
    void SetPiecewiseQuads(bool enabled) { piecewiseQuads_ = enabled; }

private:
    // One strip: the layer rectangle with the texture rectangle on it.
    HRESULT DrawQuadPiece(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);
    // One strip: the texture rectangle where the placement puts it.
    HRESULT DrawQuadPiece(const QuadPlacement& placement, float u0, float v0, float u1, float v1);
    // A triangle list, in as many calls as the device's vertex limit asks.
    HRESULT DrawTriangleList(const std::vector<QuadVertex>& list);
    // ClearTexelRuleFor the device's states now.
    ClearTexelRule CurrentClearTexelRule();
    IDirect3DDevice3& Device() const { return *app_.device; }

    CDx6App& app_;
    CTexManager6& textures_;
    bool piecewiseQuads_ = true;
};
