// Vector, matrix and quaternion operations shared by the framework, the
// models and the scene. Matrices are row-major with points as row vectors
// (p' = p * M, translation in the fourth row) in left-handed coordinates,
// so in A * B the transform A applies first. The D3DX-named operations
// follow that library's documented definitions and calling shape: the
// result goes to `out` (which may alias an input) and is also returned.
#pragma once

#include "gfx/d3d.h"

struct D3DXQUATERNION {
    float x;
    float y;
    float z;
    float w;
};

D3DMATRIX* D3DXMatrixIdentity(D3DMATRIX* out);
D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);
// m = m * T(v): the translation applies after m.
D3DMATRIX* MatrixPostTranslate(D3DMATRIX* m, const D3DVECTOR* v);
D3DMATRIX* D3DXMatrixTranslation(D3DMATRIX* out, float x, float y, float z);
D3DMATRIX* D3DXMatrixOrthoLH(D3DMATRIX* out, float width, float height, float zNear, float zFar);
D3DMATRIX* D3DXMatrixPerspectiveFovLH(D3DMATRIX* out, float fovY, float aspect, float zNear, float zFar);
D3DMATRIX* D3DXMatrixLookAtLH(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up);
// Rotation by `angle` radians about `axis` through the origin, clockwise
// when looking along the axis towards the origin (left-handed).
D3DMATRIX* D3DXMatrixRotationAxis(D3DMATRIX* out, const D3DVECTOR* axis, float angle);

D3DVECTOR* D3DXVec3Add(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b);
D3DVECTOR* D3DXVec3Subtract(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b);
D3DVECTOR* D3DXVec3Cross(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b);
float D3DXVec3Dot(const D3DVECTOR* a, const D3DVECTOR* b);
float D3DXVec3Length(const D3DVECTOR* v);
// A zero-length vector normalises to (0, 0, 0) rather than to NaNs.
D3DVECTOR* D3DXVec3Normalize(D3DVECTOR* out, const D3DVECTOR* v);
D3DVECTOR* D3DXVec3Lerp(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b, float t);
// (x, y, z, 1) * m, first three components, without division by w.
D3DVECTOR* D3DXVec3Transform(D3DVECTOR* out, const D3DVECTOR* v, const D3DMATRIX* m);
// Catmull-Rom spline through p1 (s = 0) and p2 (s = 1).
D3DVECTOR* D3DXVec3CatmullRom(D3DVECTOR* out, const D3DVECTOR* p0, const D3DVECTOR* p1, const D3DVECTOR* p2,
                              const D3DVECTOR* p3, float s);

// Our own interpolation: the first quaternion is flipped onto the second's
// hemisphere, nearly equal ones are blended linearly, and the result is not
// renormalised. Keyframed animation depends on exactly this shape.
D3DXQUATERNION* QuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b, float t);
// Rotation matrix of a unit quaternion for row vectors.
D3DMATRIX* QuaternionToMatrix(D3DMATRIX* out, const D3DXQUATERNION* q);
