/*
 * Builds and combines 4x4 matrices, three-component vectors and quaternions for transforms of
 * points written as row vectors. Matrix work goes through a plain array: inputs are copied in, the
 * result is computed in a local and it is copied out last. Vector results are likewise computed in
 * full before they are assigned, which is what lets an output share storage with an input. The
 * view and axis-rotation builders rest on the vector operations, above all on normalisation. No
 * state is kept between calls.
 */
#include "math/d3dx_math.h"

#include <cmath>
#include <cstring>

namespace {

// Element access through a plain array, whatever member names the matrix
// record carries; copies keep aliasing of `out` with an input harmless.
struct Mat {
    float m[4][4];
};
// Load and Store copy a whole record with memcpy, so a size difference would run past the end of
// one side; the build stops instead.
static_assert(sizeof(D3DMATRIX) == sizeof(Mat), "D3DMATRIX must be 16 floats");

Mat Load(const D3DMATRIX* src)
{
    Mat r;
    std::memcpy(&r, src, sizeof(r));
    return r;
}

D3DMATRIX* Store(D3DMATRIX* dst, const Mat& src)
{
    std::memcpy(dst, &src, sizeof(src));
    return dst;
}

Mat Identity()
{
    Mat r{};
    for (int i = 0; i < 4; ++i) {
        r.m[i][i] = 1.0f;
    }
    return r;
}

Mat Multiply(const Mat& a, const Mat& b)
{
    Mat r{};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[row][k] * b.m[k][col];
            }
            r.m[row][col] = sum;
        }
    }
    return r;
}

D3DVECTOR Vec(float x, float y, float z)
{
    D3DVECTOR v{};
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

D3DVECTOR Normalized(const D3DVECTOR& v)
{
    D3DVECTOR r;
    D3DXVec3Normalize(&r, &v);
    return r;
}

} // namespace

D3DMATRIX* D3DXMatrixIdentity(D3DMATRIX* out) { return Store(out, Identity()); }

D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b)
{
    return Store(out, Multiply(Load(a), Load(b)));
}

// Passing m as operand and destination works because D3DXMatrixMultiply loads both operands before
// it stores. With a fourth row of (1, 2, 3, 1) and v = (10, 0, 0), the fourth row becomes (11, 2,
// 3, 1).
D3DMATRIX* MatrixPostTranslate(D3DMATRIX* m, const D3DVECTOR* v)
{
    D3DMATRIX t;
    D3DXMatrixTranslation(&t, v->x, v->y, v->z);
    return D3DXMatrixMultiply(m, m, &t);
}

D3DMATRIX* D3DXMatrixTranslation(D3DMATRIX* out, float x, float y, float z)
{
    Mat r = Identity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return Store(out, r);
}

// Depth zNear maps to 0 and zFar to 1. With planes 1 and 5, m[2][2] is 0.25 and m[3][2] is -0.25,
// so z = 1 gives 0 and z = 5 gives 1. The planes must differ, and width and height must not be
// zero.
D3DMATRIX* D3DXMatrixOrthoLH(D3DMATRIX* out, float width, float height, float zNear, float zFar)
{
    Mat r{};
    r.m[0][0] = 2.0f / width;
    r.m[1][1] = 2.0f / height;
    r.m[2][2] = 1.0f / (zFar - zNear);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0f;
    return Store(out, r);
}

D3DMATRIX* D3DXMatrixPerspectiveFovLH(D3DMATRIX* out, float fovY, float aspect, float zNear, float zFar)
{
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    Mat r{};
    r.m[0][0] = yScale / aspect;
    r.m[1][1] = yScale;
    r.m[2][2] = zFar / (zFar - zNear);
    // Copies view-space z into w, so the later division by w gives the perspective. With planes 1
    // and 5 the depth at z = 5 is (6.25 - 1.25) / 5 = 1, and at z = 1 it is 0.
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    return Store(out, r);
}

D3DMATRIX* D3DXMatrixLookAtLH(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up)
{
    D3DVECTOR forward;
    D3DXVec3Subtract(&forward, at, eye);
    const D3DVECTOR zAxis = Normalized(forward);
    D3DVECTOR side;
    // The operand order makes the axes left-handed: up (0, 1, 0) and forward (0, 0, 1) give side
    // (1, 0, 0). A vector up parallel to the view direction has no side, so callers must avoid it.
    D3DXVec3Cross(&side, up, &zAxis);
    const D3DVECTOR xAxis = Normalized(side);
    D3DVECTOR yAxis;
    D3DXVec3Cross(&yAxis, &zAxis, &xAxis);

    Mat r{};
    // The axes stand in columns, which is the inverse of the camera's own rotation, and the fourth
    // row brings the eye to the origin. An eye at (0, 0, -5) looking at the origin gives m[3][2] =
    // 5, so the origin lies 5 in front.
    r.m[0][0] = xAxis.x;
    r.m[1][0] = xAxis.y;
    r.m[2][0] = xAxis.z;
    r.m[0][1] = yAxis.x;
    r.m[1][1] = yAxis.y;
    r.m[2][1] = yAxis.z;
    r.m[0][2] = zAxis.x;
    r.m[1][2] = zAxis.y;
    r.m[2][2] = zAxis.z;
    r.m[3][0] = -D3DXVec3Dot(&xAxis, eye);
    r.m[3][1] = -D3DXVec3Dot(&yAxis, eye);
    r.m[3][2] = -D3DXVec3Dot(&zAxis, eye);
    r.m[3][3] = 1.0f;
    return Store(out, r);
}

D3DMATRIX* D3DXMatrixRotationAxis(D3DMATRIX* out, const D3DVECTOR* axis, float angle)
{
    // The terms below hold for a unit axis, so an axis of any nonzero length may be passed. For
    // the z axis and a quarter turn, m[0][1] is 1 and (1, 0, 0) goes to (0, 1, 0).
    const D3DVECTOR n = Normalized(*axis);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float k = 1.0f - c;
    Mat r = Identity();
    r.m[0][0] = k * n.x * n.x + c;
    r.m[0][1] = k * n.x * n.y + s * n.z;
    r.m[0][2] = k * n.x * n.z - s * n.y;
    r.m[1][0] = k * n.x * n.y - s * n.z;
    r.m[1][1] = k * n.y * n.y + c;
    r.m[1][2] = k * n.y * n.z + s * n.x;
    r.m[2][0] = k * n.x * n.z + s * n.y;
    r.m[2][1] = k * n.y * n.z - s * n.x;
    r.m[2][2] = k * n.z * n.z + c;
    return Store(out, r);
}

D3DVECTOR* D3DXVec3Add(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b)
{
    *out = Vec(a->x + b->x, a->y + b->y, a->z + b->z);
    return out;
}

D3DVECTOR* D3DXVec3Subtract(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b)
{
    *out = Vec(a->x - b->x, a->y - b->y, a->z - b->z);
    return out;
}

D3DVECTOR* D3DXVec3Cross(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b)
{
    *out = Vec(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    return out;
}

float D3DXVec3Dot(const D3DVECTOR* a, const D3DVECTOR* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

float D3DXVec3Length(const D3DVECTOR* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

D3DVECTOR* D3DXVec3Normalize(D3DVECTOR* out, const D3DVECTOR* v)
{
    const float length = D3DXVec3Length(v);
    if (length == 0.0f) {
        *out = Vec(0.0f, 0.0f, 0.0f);
        return out;
    }
    *out = Vec(v->x / length, v->y / length, v->z / length);
    return out;
}

// t is not clamped: 0 gives a, 1 gives b, and a value outside that range continues along the same
// line.
D3DVECTOR* D3DXVec3Lerp(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b, float t)
{
    *out = Vec(a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t);
    return out;
}

D3DVECTOR* D3DXVec3Transform(D3DVECTOR* out, const D3DVECTOR* v, const D3DMATRIX* m)
{
    const Mat t = Load(m);
    const float x = v->x;
    const float y = v->y;
    const float z = v->z;
    *out = Vec(x * t.m[0][0] + y * t.m[1][0] + z * t.m[2][0] + t.m[3][0],
               x * t.m[0][1] + y * t.m[1][1] + z * t.m[2][1] + t.m[3][1],
               x * t.m[0][2] + y * t.m[1][2] + z * t.m[2][2] + t.m[3][2]);
    return out;
}

D3DVECTOR* D3DXVec3CatmullRom(D3DVECTOR* out, const D3DVECTOR* p0, const D3DVECTOR* p1, const D3DVECTOR* p2,
                              const D3DVECTOR* p3, float s)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    // At s = 0 only 2b is left, and at s = 1 the terms add up to 2c, so the halved sum meets p1
    // and p2. Evenly spaced values 0, 1, 2, 3 give 1.5 at s = 0.5.
    auto blend = [&](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + (c - a) * s + (2.0f * a - 5.0f * b + 4.0f * c - d) * s2 +
                       (3.0f * b - a - 3.0f * c + d) * s3);
    };
    *out = Vec(blend(p0->x, p1->x, p2->x, p3->x), blend(p0->y, p1->y, p2->y, p3->y),
               blend(p0->z, p1->z, p2->z, p3->z));
    return out;
}

D3DXQUATERNION* QuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b, float t)
{
    D3DXQUATERNION from = *a;
    const D3DXQUATERNION to = *b;
    float c = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    // A quaternion and its negation are the same rotation; flipping one keeps the blend on the
    // shorter arc.
    if (c < 0.0f) {
        from = {-from.x, -from.y, -from.z, -from.w};
        c = -c;
    }
    float sa;
    float sb;
    // The arc formula is used only for c up to 0.95, so sinOmega stays well away from zero and
    // acos never sees a value above 1 from rounding. For c = 0.5 and t = 0.5 both weights are
    // about 0.577.
    if (1.0f - c >= 0.05f) {
        const float omega = std::acos(c);
        const float sinOmega = std::sin(omega);
        sa = std::sin((1.0f - t) * omega) / sinOmega;
        sb = std::sin(t * omega) / sinOmega;
    } else {
        sa = 1.0f - t;
        sb = t;
    }
    *out = {sa * from.x + sb * to.x, sa * from.y + sb * to.y, sa * from.z + sb * to.z, sa * from.w + sb * to.w};
    return out;
}

// An all-zero quaternion yields the identity, which the animation controller relies on for frames
// that no track moves. The products assume unit length; other lengths do not give a pure rotation.
D3DMATRIX* QuaternionToMatrix(D3DMATRIX* out, const D3DXQUATERNION* q)
{
    const float x = q->x;
    const float y = q->y;
    const float z = q->z;
    const float w = q->w;
    Mat r = Identity();
    r.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    r.m[0][1] = 2.0f * (x * y + w * z);
    r.m[0][2] = 2.0f * (x * z - w * y);
    r.m[1][0] = 2.0f * (x * y - w * z);
    r.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    r.m[1][2] = 2.0f * (y * z + w * x);
    r.m[2][0] = 2.0f * (x * z + w * y);
    r.m[2][1] = 2.0f * (y * z - w * x);
    r.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    return Store(out, r);
}
