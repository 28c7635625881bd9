// The layer painter's transforms: layer space and the scene's perspective.
#include "framework/layer_painter.h"

#include "math/d3dx_math.h"

#include <algorithm>

namespace {

constexpr float kDegreesToRadians = 0.017453289f;
// Below 180 degrees, where the perspective projection flips over.
constexpr float kMaxFieldOfViewDegrees = 170.0f;

D3DVECTOR Vector(float x, float y, float z)
{
    D3DVECTOR v{};
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

} // namespace

LayerPainter::LayerPainter(CDx6App& app, CTexManager6& textures) : app_(app), textures_(textures) {}

screen::LayerView LayerPainter::BackBufferView() const
{
    return screen::LayerViewFor(static_cast<int>(app_.displayWidth), static_cast<int>(app_.displayHeight));
}

void LayerPainter::SetScreenCamera(float zNear, float zFar, const screen::LayerView& area)
{
    D3DMATRIX projection;
    // The negative height turns y downwards, as layer space runs.
    D3DXMatrixOrthoLH(&projection, area.Width(), -area.Height(), zNear, zFar);
    Device().SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);

    D3DMATRIX view;
    const D3DVECTOR eye = Vector(0.0f, 0.0f, 0.0f);
    const D3DVECTOR at = Vector(0.0f, 0.0f, 1.0f);
    const D3DVECTOR up = Vector(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    Device().SetTransform(D3DTRANSFORMSTATE_VIEW, &view);

    D3DMATRIX world;
    D3DXMatrixTranslation(&world, -(area.left + area.right) / 2.0f, -(area.top + area.bottom) / 2.0f, 0.2f);
    Device().SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
}

void LayerPainter::SetPerspective(float fovDegrees, float zNear, float zFar)
{
    // The scenes are tuned to the 4:3 aspect multiplied into the field of
    // view; a large field would reach 180 degrees, where the projection
    // turns the picture upside down, so it is held just below.
    const float aspect = kVirtualScreenWidth / kVirtualScreenHeight;
    const float fovY = std::min(fovDegrees * aspect, kMaxFieldOfViewDegrees) * kDegreesToRadians;
    D3DMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fovY, aspect, zNear, zFar);
    // That frustum covers the frame; the back buffer shows this much more
    // of layer space (factors of 1 at 4:3).
    const screen::LayerView view = BackBufferView();
    projection._11 *= kVirtualScreenWidth / view.Width();
    projection._22 *= kVirtualScreenHeight / view.Height();
    Device().SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
}

void LayerPainter::SetLookAt(const D3DVECTOR& eye, const D3DVECTOR& target, const D3DVECTOR& up)
{
    D3DMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    Device().SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
}

HRESULT LayerPainter::ResetWorld()
{
    D3DMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return Device().SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
}
