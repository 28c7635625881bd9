/*
 * Flies each creature along a curve through four control points: the stretch from the second to
 * the third is flown, and the outer two shape its bends. Evaluate moves t along that stretch and,
 * once t passes 1, has Advance shift the points and add a new fourth one. The Flock constructor
 * fills the paths with random points first. The choices draw from crt::rand, so adding or
 * reordering a draw changes the paths that follow.
 */
#include "scene/flock.h"

#include "math/d3dx_math.h"
#include "platform/crt_random.h"

#include <cassert>
#include <cmath>

namespace scene {
namespace {

D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3DVECTOR Add(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3DVECTOR Normalised(const D3DVECTOR& v)
{
    D3DVECTOR out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

// Drops the climb of h, so the result is level and may be shorter than 1 until Advance normalises
// it.
D3DVECTOR TurnedAboutVertical(const D3DVECTOR& h, float a)
{
    return {h.x * std::cos(a) - h.z * std::sin(a), 0.0f, h.x * std::sin(a) + h.z * std::cos(a)};
}

D3DVECTOR PointAt(const std::array<D3DVECTOR, 4>& p, float t)
{
    D3DVECTOR out;
    D3DXVec3CatmullRom(&out, &p[0], &p[1], &p[2], &p[3], t);
    return out;
}

} // namespace

void FlightPath::Advance()
{
    auto& p = controlPoints;
    p[0] = p[1];
    p[1] = p[2];
    p[2] = p[3];
    const D3DVECTOR heading = Normalised(Sub(p[2], p[1]));
    const D3DVECTOR home = Normalised(Sub(*centre_, p[2]));
    const float a = static_cast<float>(crt::rand() % 1000) * 0.001f;
    const D3DVECTOR left = TurnedAboutVertical(heading, a);
    const D3DVECTOR right = TurnedAboutVertical(heading, -a);
    const D3DVECTOR towardsLeft = Add(home, left);
    const D3DVECTOR towardsRight = Add(home, right);
    // Two unit directions add up to a longer sum the closer they agree, so the longer sum marks
    // the turn nearer to home.
    const bool chooseLeft = D3DXVec3Length(&towardsRight) < D3DXVec3Length(&towardsLeft);
    D3DVECTOR n = Normalised(chooseLeft ? left : right);
    n.x *= 5.0f;
    n.z *= 5.0f;
    n.y = static_cast<float>(crt::rand() % 1000) * 0.005f - 2.5f;
    D3DVECTOR next = Add(p[2], n);
    if (next.y < 5.0f) {
        next.y = 5.0f;
    }
    if (next.y > 5.0f && next.y < 15.0f) {
        // 8 and 9 pass, so two in ten of these points dive to 0.7. The point after that reaches at
        // most 3.195 and is raised to 5, which ends the dive.
        if (crt::rand() % 10 > 7) {
            next.y = 0.7f;
        }
    }
    if (next.y > 40.0f) {
        next.y = 40.0f;
    }
    p[3] = next;
}

D3DMATRIX FlightPath::Evaluate(double stepMs)
{
    t += static_cast<float>(stepMs / static_cast<double>(crt::rand() % 1000 - 500 + 2000));
    if (t > 1.0f) {
        t = 0.0f;
        Advance();
    }
    const D3DVECTOR pos = PointAt(controlPoints, t);
    // Near the end of the stretch the difference is taken backwards, so that t stays within 0 to 1
    // and f still points along the flight.
    const D3DVECTOR f = t + 0.005f <= 1.0f ? Sub(PointAt(controlPoints, t + 0.005f), pos)
                                          : Sub(pos, PointAt(controlPoints, t - 0.005f));
    const D3DVECTOR up{0.0f, 1.0f, 0.0f};
    D3DVECTOR side;
    D3DXVec3Cross(&side, &f, &up);
    side = Normalised(side);
    const D3DVECTOR forward = Normalised(f);
    D3DVECTOR upAxis;
    D3DXVec3Cross(&upAxis, &side, &forward);
    upAxis = Normalised(upAxis);

    D3DMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = forward.x;
    // Positive while climbing; DrawCreatures reads it to choose the wing beat.
    m._12 = forward.y;
    m._13 = forward.z;
    m._21 = upAxis.x;
    m._22 = upAxis.y;
    m._23 = upAxis.z;
    m._31 = side.x;
    m._32 = side.y;
    m._33 = side.z;
    m._41 = pos.x;
    m._42 = pos.y;
    m._43 = pos.z;
    return m;
}

Flock::Flock(int creatures) : count(creatures)
{
    assert(creatures >= 0 && creatures <= 4);
    for (int i = 0; i < count; ++i) {
        auto path = std::make_unique<FlightPath>(&centre);
        for (D3DVECTOR& point : path->controlPoints) {
            point.x = static_cast<float>(crt::rand() % 2000 - 1000) * 0.05f + centre.x;
            point.z = static_cast<float>(crt::rand() % 2000 - 1000) * 0.05f + centre.z;
            point.y = static_cast<float>(crt::rand() % 1000) * 0.025f;
        }
        path->t = static_cast<float>(crt::rand() % 100) * 0.01f;
        // Two steps leave the last random point as p[1] and a made one as p[2], so the first
        // stretch flown is already of ordinary length.
        path->Advance();
        path->Advance();
        paths[static_cast<std::size_t>(i)] = std::move(path);
    }
}

} // namespace scene
