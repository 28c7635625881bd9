/*
 * Checks vector, quaternion and matrix routines against values worked out by hand or from closed
 * formulas. Small helpers build inputs, read matrix entries by row and column, and compare results
 * within an absolute tolerance. Points are row vectors multiplied from the left, so a matrix
 * carries its translation in the fourth row and a product applies its left operand first. The
 * tests share no state and can run in any order. Several pass one object as both input and output,
 * because the routines are expected to allow that.
 */
#include "math/d3dx_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Rounded to float, this is slightly off the true value, so the cosine of kPi / 2 comes out near
// -4e-8 instead of 0. Comparisons of rotations therefore need a tolerance.
constexpr float kPi = 3.14159265358979f;

D3DVECTOR V(float x, float y, float z)
{
    D3DVECTOR v{};
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// Copies the matrix out as sixteen floats in row order, so At(m, 3, 0) reads index 12, the entry
// also called _41. Both indices must lie in 0 to 3; nothing checks them.
float At(const D3DMATRIX& m, int row, int col)
{
    float f[16];
    std::memcpy(f, &m, sizeof(f));
    return f[row * 4 + col];
}

void ExpectVec(const D3DVECTOR& got, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(got.x, x, tol);
    EXPECT_NEAR(got.y, y, tol);
    EXPECT_NEAR(got.z, z, tol);
}

// Compares component by component, so q and -q fail against each other although they describe the
// same rotation. The slerp tests rely on this to see which input was negated.
void ExpectQuat(const D3DXQUATERNION& got, const D3DXQUATERNION& want, float tol = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
    EXPECT_NEAR(got.w, want.w, tol);
}

void ExpectMatrix(const D3DMATRIX& got, const D3DMATRIX& want, float tol = 1e-5f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(At(got, r, c), At(want, r, c), tol) << "row " << r << " column " << c;
        }
    }
}

// Applies a projection and divides by w, as the rasteriser does.
D3DVECTOR Project(const D3DVECTOR& p, const D3DMATRIX& m)
{
    // The point is taken as (x, y, z, 1), which is why the fourth row is added unscaled.
    const float x = p.x * At(m, 0, 0) + p.y * At(m, 1, 0) + p.z * At(m, 2, 0) + At(m, 3, 0);
    const float y = p.x * At(m, 0, 1) + p.y * At(m, 1, 1) + p.z * At(m, 2, 1) + At(m, 3, 1);
    const float z = p.x * At(m, 0, 2) + p.y * At(m, 1, 2) + p.z * At(m, 2, 2) + At(m, 3, 2);
    // For the perspective matrices tested here w equals the view-space z, so a point at z = 0
    // would divide by zero. For the orthographic one w is 1 and the division changes nothing.
    const float w = p.x * At(m, 0, 3) + p.y * At(m, 1, 3) + p.z * At(m, 2, 3) + At(m, 3, 3);
    return V(x / w, y / w, z / w);
}

// Builds a unit quaternion from half the angle: a quarter turn about y gives {0, 0.7071, 0,
// 0.7071}. The axis may have any length except zero, since it is normalised first.
D3DXQUATERNION AxisAngle(D3DVECTOR axis, float angle)
{
    D3DVECTOR n;
    D3DXVec3Normalize(&n, &axis);
    const float s = std::sin(angle / 2.0f);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle / 2.0f)};
}

TEST(QuaternionSlerp, InterpolatesAsOurAnimationsExpect)
{
    const D3DXQUATERNION identity{0, 0, 0, 1};
    const D3DXQUATERNION quarterY{0, 0.70710678f, 0, 0.70710678f};
    // This is (1, 2, 3, 4) divided by the square root of 30, a unit quaternion with four different
    // components, so a mix-up between components would show.
    const D3DXQUATERNION q{0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f};
    const D3DXQUATERNION minusQ{-q.x, -q.y, -q.z, -q.w};
    struct Case {
        const char* name;
        D3DXQUATERNION a, b;
        float t;
        D3DXQUATERNION want;
    };
    // In the linear row the cosine is 0.9798, so 1 - c is 0.0202. The expected {0, 0.1, 0, 0.9899}
    // is the plain average and is not brought back to unit length. The spherical formula would
    // give y = 0.1005, which is outside the tolerance of 1e-4, so the row tells the two branches
    // apart.
    const Case cases[] = {
        {"itself at 0", q, q, 0.0f, q},
        {"itself at 0.3", q, q, 0.3f, q},
        {"itself at 1", q, q, 1.0f, q},
        // The first argument is flipped onto the second, so the answer is -q.
        {"q to -q at 0", q, minusQ, 0.0f, minusQ},
        {"q to -q at 0.6", q, minusQ, 0.6f, minusQ},
        {"q to -q at 1", q, minusQ, 1.0f, minusQ},
        {"half a quarter turn", identity, quarterY, 0.5f, {0, 0.3826834f, 0, 0.9238795f}},
        {"ends at 0", identity, quarterY, 0.0f, identity},
        {"ends at 1", identity, quarterY, 1.0f, quarterY},
        // Nearly equal: 1 - c is under 0.05, so the blend is linear.
        {"linear branch", identity, {0, 0.2f, 0, 0.9797959f}, 0.5f, {0, 0.1f, 0, 0.989898f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXQUATERNION out;
        QuaternionSlerp(&out, &c.a, &c.b, c.t);
        ExpectQuat(out, c.want);
    }
}

TEST(QuaternionSlerp, FlipsTheFirstQuaternionNotTheSecond)
{
    // Opposite hemispheres, far apart: the spherical branch runs on -a.
    const D3DXQUATERNION a{0, 0, 0, -1};
    const D3DXQUATERNION b{0, 0.70710678f, 0, 0.70710678f};
    D3DXQUATERNION out;
    // At t = 0 the result is -a, not a. Negating b instead would return {0, 0, 0, -1}, the same
    // rotation with the opposite sign, and ExpectQuat would reject it.
    QuaternionSlerp(&out, &a, &b, 0.0f);
    ExpectQuat(out, {0, 0, 0, 1});
    QuaternionSlerp(&out, &a, &b, 0.5f);
    ExpectQuat(out, {0, 0.3826834f, 0, 0.9238795f});
}

TEST(QuaternionSlerp, OutputMayAliasAnInput)
{
    D3DXQUATERNION a{0, 0, 0, 1};
    const D3DXQUATERNION b{0, 0.70710678f, 0, 0.70710678f};
    // Here a is read and overwritten in one call, so the blend must not use a component it has
    // already replaced. The expected value is the one for separate objects.
    QuaternionSlerp(&a, &a, &b, 0.5f);
    ExpectQuat(a, {0, 0.3826834f, 0, 0.9238795f});
}

// Two independent routes to one rotation must agree in all sixteen entries: axis to quaternion to
// matrix, and axis straight to matrix.
TEST(QuaternionToMatrix, MatchesTheAxisRotation)
{
    struct Case {
        D3DVECTOR axis;
        float angle;
    };
    // The rows cover a negative angle, an axis that is not of unit length and a zero angle, which
    // must give the identity.
    const Case cases[] = {
        {V(0, 1, 0), kPi / 2}, {V(1, 0, 0), 0.3f}, {V(0, 0, 1), -1.2f}, {V(1, 2, 3), 2.5f}, {V(-1, 0.5f, 0.2f), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.axis.x) + "," + std::to_string(c.axis.y) + "," + std::to_string(c.axis.z) +
                     " by " + std::to_string(c.angle));
        const D3DXQUATERNION q = AxisAngle(c.axis, c.angle);
        D3DMATRIX fromQuat;
        D3DMATRIX fromAxis;
        QuaternionToMatrix(&fromQuat, &q);
        D3DXMatrixRotationAxis(&fromAxis, &c.axis, c.angle);
        ExpectMatrix(fromQuat, fromAxis);
    }
}

TEST(MatrixRotationAxis, TurnsClockwiseLookingDownTheAxis)
{
    // Left-handed: a quarter turn about +y carries +x to -z and +z to +x.
    D3DMATRIX m;
    const D3DVECTOR y = V(0, 2, 0); // the axis need not be of unit length
    D3DXMatrixRotationAxis(&m, &y, kPi / 2);
    D3DVECTOR out;
    const D3DVECTOR px = V(1, 0, 0);
    const D3DVECTOR pz = V(0, 0, 1);
    // The transform returns its output pointer, so the call can be dereferenced in place and out
    // reused for the next check.
    ExpectVec(*D3DXVec3Transform(&out, &px, &m), 0, 0, -1);
    ExpectVec(*D3DXVec3Transform(&out, &pz, &m), 1, 0, 0);
}

TEST(MatrixMultiply, LeftOperandAppliesFirst)
{
    D3DMATRIX rotate;
    D3DMATRIX translate;
    D3DMATRIX both;
    const D3DVECTOR z = V(0, 0, 1);
    D3DXMatrixRotationAxis(&rotate, &z, kPi / 2); // +x to +y
    D3DXMatrixTranslation(&translate, 10, 0, 0);
    D3DXMatrixMultiply(&both, &rotate, &translate);
    const D3DVECTOR p = V(1, 0, 0);
    D3DVECTOR out;
    // Rotation first: (1, 0, 0) turns to (0, 1, 0), then moves to (10, 1, 0).
    ExpectVec(*D3DXVec3Transform(&out, &p, &both), 10, 1, 0);
    D3DXMatrixMultiply(&both, &translate, &rotate);
    // Translation first: (1, 0, 0) moves to (11, 0, 0), which then turns to (0, 11, 0).
    ExpectVec(*D3DXVec3Transform(&out, &p, &both), 0, 11, 0);
    // Aliasing the output with an operand gives the same product.
    D3DMATRIX aliased = translate;
    // Each entry of a product row needs the four old values of that row, so the routine cannot
    // write straight into an operand while it is still reading it.
    D3DXMatrixMultiply(&aliased, &aliased, &rotate);
    ExpectMatrix(aliased, both);
}

TEST(MatrixPostTranslate, AppendsATranslation)
{
    D3DMATRIX m;
    D3DXMatrixIdentity(&m);
    const D3DVECTOR v = V(1, 2, 3);
    MatrixPostTranslate(&m, &v);
    D3DMATRIX want;
    D3DXMatrixIdentity(&want);
    const float row3[4] = {1, 2, 3, 1};
    // Element 12 is the start of the fourth row. The trailing 1 keeps the corner entry as it was
    // in the identity.
    std::memcpy(reinterpret_cast<float*>(&want) + 12, row3, sizeof(row3));
    ExpectMatrix(m, want);

    // After a rotation the translation is not rotated.
    const D3DVECTOR z = V(0, 0, 1);
    D3DXMatrixRotationAxis(&m, &z, kPi / 2);
    MatrixPostTranslate(&m, &v);
    const D3DVECTOR p = V(1, 0, 0);
    D3DVECTOR out;
    // (1, 0, 0) turns to (0, 1, 0) and then gains (1, 2, 3). Translating before the rotation would
    // give (-2, 2, 3) instead.
    ExpectVec(*D3DXVec3Transform(&out, &p, &m), 1, 3, 3);
}

TEST(MatrixOrthoLH, MapsTheVolumeOntoTheClipCube)
{
    D3DMATRIX m;
    // The negative height flips y: 384 * 2 / -768 is -1. Depth runs from 0 at 0.5 to 1 at 10.5, so
    // z = 5.5 gives 5 / 10 = 0.5.
    D3DXMatrixOrthoLH(&m, 1024, -768, 0.5f, 10.5f);
    ExpectVec(Project(V(512, 384, 0.5f), m), 1, -1, 0);
    ExpectVec(Project(V(-512, -384, 10.5f), m), -1, 1, 1);
    ExpectVec(Project(V(0, 0, 5.5f), m), 0, 0, 0.5f);
}

TEST(MatrixPerspectiveFovLH, ScalesAndDepthsAsDocumented)
{
    D3DMATRIX m;
    const float fov = 1.2f;
    const float aspect = 4.0f / 3.0f;
    D3DXMatrixPerspectiveFovLH(&m, fov, aspect, 0.1f, 1000.0f);
    const float yScale = 1.0f / std::tan(fov / 2);
    EXPECT_NEAR(At(m, 1, 1), yScale, 1e-5f);
    EXPECT_NEAR(At(m, 0, 0), yScale / aspect, 1e-5f);
    // This entry copies the view-space z into w, and the zero below it keeps w free of a constant
    // part. Together they make the later division a perspective one.
    EXPECT_FLOAT_EQ(At(m, 2, 3), 1.0f);
    EXPECT_FLOAT_EQ(At(m, 3, 3), 0.0f);
    EXPECT_NEAR(Project(V(0, 0, 0.1f), m).z, 0.0f, 1e-5f);
    EXPECT_NEAR(Project(V(0, 0, 1000.0f), m).z, 1.0f, 1e-5f);
    // A point on the top edge of the field of view lands on y = 1.
    const float d = 7.0f;
    // The distance cancels out: y is d * tan(fov / 2) * yScale / d, which is 1 for any positive d.
    EXPECT_NEAR(Project(V(0, d * std::tan(fov / 2), d), m).y, 1.0f, 1e-5f);
    EXPECT_NEAR(Project(V(d * std::tan(fov / 2) * aspect, 0, d), m).x, 1.0f, 1e-5f);
}

TEST(MatrixLookAtLH, PutsTheTargetAheadOnPlusZ)
{
    D3DMATRIX m;
    const D3DVECTOR origin = V(0, 0, 0);
    const D3DVECTOR ahead = V(0, 0, 1);
    const D3DVECTOR up = V(0, 1, 0);
    D3DXMatrixLookAtLH(&m, &origin, &ahead, &up);
    D3DMATRIX identity;
    // An eye at the origin looking along +z with +y up is already in view space, so the matrix
    // must be the identity.
    ExpectMatrix(m, *D3DXMatrixIdentity(&identity));

    const D3DVECTOR eye = V(3, 4, -5);
    const D3DVECTOR at = V(-2, 1, 7);
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    D3DVECTOR out;
    ExpectVec(*D3DXVec3Transform(&out, &eye, &m), 0, 0, 0);
    D3DVECTOR diff;
    D3DXVec3Subtract(&diff, &at, &eye);
    // The target keeps its distance from the eye, here the square root of 25 + 9 + 144, about
    // 13.34. The larger magnitude carries more rounding, hence the wider tolerance.
    ExpectVec(*D3DXVec3Transform(&out, &at, &m), 0, 0, D3DXVec3Length(&diff), 1e-4f);
    // A point above the eye stays in the upper half of the view.
    const D3DVECTOR above = V(3, 9, -5);
    EXPECT_GT(D3DXVec3Transform(&out, &above, &m)->y, 0.0f);
    // Looking along +x, the world's +z is to the left (x < 0) in a
    // left-handed view.
    const D3DVECTOR alongX = V(1, 0, 0);
    D3DXMatrixLookAtLH(&m, &origin, &alongX, &up);
    EXPECT_LT(D3DXVec3Transform(&out, &ahead, &m)->x, -0.99f);
}

TEST(Vec3, ComponentOperations)
{
    D3DVECTOR out;
    const D3DVECTOR a = V(1, 2, 3);
    const D3DVECTOR b = V(-4, 0.5f, 2);
    ExpectVec(*D3DXVec3Add(&out, &a, &b), -3, 2.5f, 5);
    ExpectVec(*D3DXVec3Subtract(&out, &a, &b), 5, 1.5f, 1);
    // For x this is 1 + 0.25 * (-4 - 1) = -0.25.
    ExpectVec(*D3DXVec3Lerp(&out, &a, &b, 0.25f), -0.25f, 1.625f, 2.75f);
    const D3DVECTOR x = V(1, 0, 0);
    const D3DVECTOR y = V(0, 1, 0);
    ExpectVec(*D3DXVec3Cross(&out, &x, &y), 0, 0, 1);
    ExpectVec(*D3DXVec3Cross(&out, &a, &b), 2.5f, -14, 8.5f);
    const D3DVECTOR threeFour = V(3, 4, 0);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&threeFour), 5.0f);
    ExpectVec(*D3DXVec3Normalize(&out, &threeFour), 0.6f, 0.8f, 0);
    // Aliased output of the cross product must still use the old inputs.
    D3DVECTOR aliased = a;
    // Writing x = 2.5 too early would spoil y, which needs the old x: it would become -17 instead
    // of -14.
    ExpectVec(*D3DXVec3Cross(&aliased, &aliased, &b), 2.5f, -14, 8.5f);
}

TEST(Vec3, NormalizeOfZeroStaysFinite)
{
    const D3DVECTOR zero = V(0, 0, 0);
    // The nines make sure the zeros are really written. A plain division by the zero length would
    // leave NaN, which fails the comparison too.
    D3DVECTOR out = V(9, 9, 9);
    D3DXVec3Normalize(&out, &zero);
    ExpectVec(out, 0, 0, 0);
}

TEST(Vec3Transform, DoesNotDivideByW)
{
    D3DMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, kPi / 2, 1.0f, 1.0f, 3.0f);
    const D3DVECTOR p = V(2, 4, 2);
    D3DVECTOR out;
    // Undivided: x = 2, y = 4, z = 2 * 1.5 - 1.5; w would be 2.
    ExpectVec(*D3DXVec3Transform(&out, &p, &m), 2, 4, 1.5f);
}

TEST(Vec3CatmullRom, PassesThroughTheInnerPoints)
{
    const D3DVECTOR p0 = V(0, 0, 0);
    const D3DVECTOR p1 = V(1, 2, 0);
    const D3DVECTOR p2 = V(3, 3, 1);
    const D3DVECTOR p3 = V(4, 1, 5);
    D3DVECTOR out;
    // At s = 0 just the 2 p1 term remains, and at s = 1 the terms add up to p2. The outer points
    // shape the curve without lying on this piece of it.
    ExpectVec(*D3DXVec3CatmullRom(&out, &p0, &p1, &p2, &p3, 0.0f), 1, 2, 0);
    ExpectVec(*D3DXVec3CatmullRom(&out, &p0, &p1, &p2, &p3, 1.0f), 3, 3, 1);
    // Midpoint from the documented polynomial: 0.5 * (2 p1 + (p2 - p0) s
    // + (2 p0 - 5 p1 + 4 p2 - p3) s^2 + (-p0 + 3 p1 - 3 p2 + p3) s^3).
    ExpectVec(*D3DXVec3CatmullRom(&out, &p0, &p1, &p2, &p3, 0.5f), 2.0f, 2.75f, 0.25f);
    // Evenly spaced points on a line are followed at constant speed.
    const D3DVECTOR q0 = V(0, 0, 0);
    const D3DVECTOR q1 = V(1, 1, 1);
    const D3DVECTOR q2 = V(2, 2, 2);
    const D3DVECTOR q3 = V(3, 3, 3);
    // With equal spacing the square and cube terms cancel, leaving 0.5 * (2 + 2 * 0.3) = 1.3.
    ExpectVec(*D3DXVec3CatmullRom(&out, &q0, &q1, &q2, &q3, 0.3f), 1.3f, 1.3f, 1.3f);
}

} // namespace
