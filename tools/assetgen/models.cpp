// The models, as text .x files: the bat and the owl as skinned meshes on a
// body bone and two bones per wing, with a wing-beat set "fly"; the boat as
// one rigid mesh with a rocking set "one". Modelled along +x (the direction
// of travel), y up, z across; the scene fits each to its height.
//
// The scene plays animation keys as the whole local transform of each bone
// (rotation, then the bone's offset from its parent), so every key list
// carries the offset as well; frames that no key drives are drawn as if
// their local transform were the identity.
#include "catalogue.h"

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

namespace assetgen {

namespace {

struct Vertex {
    Vec3 p;
    double u = 0, v = 0;
    // Bone weights: name → weight.
    std::map<std::string, double> weights;
    int duplicateOf = -1;   // index of the vertex it copies, or -1
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::array<int, 3>> faces;

    int Add(Vec3 p, double u, double v, std::map<std::string, double> w)
    {
        vertices.push_back({p, u, v, std::move(w), -1});
        return static_cast<int>(vertices.size()) - 1;
    }
    void Tri(int a, int b, int c) { faces.push_back({a, b, c}); }
    void Quad(int a, int b, int c, int d)
    {
        Tri(a, b, c);
        Tri(a, c, d);
    }
};

std::string F(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", std::fabs(v) < 5e-7 ? 0.0 : v);
    return buf;
}

// Smooth vertex normals: the sum of the faces' normals around each vertex.
std::vector<Vec3> Normals(const MeshData& m)
{
    std::vector<Vec3> n(m.vertices.size());
    for (const auto& f : m.faces) {
        const Vec3 a = m.vertices[f[0]].p, b = m.vertices[f[1]].p, c = m.vertices[f[2]].p;
        const Vec3 fn = Normalise(Cross(b - a, c - b));
        for (int k : f) {
            n[k] = n[k] + fn;
        }
    }
    for (Vec3& v : n) {
        v = Normalise(v);
    }
    return n;
}

struct Material {
    std::string name;
    Color diffuse;
    std::string texture;
};

struct Bone {
    std::string name;
    Vec3 bindOffsetInModel;   // the bone's origin in model space at bind pose
};

// The Mesh object, with normals, texture coordinates, one material and,
// for skinned meshes, the skin header, duplication table and weights.
std::string MeshText(const std::string& name, const MeshData& m, const Material& mat, const std::vector<Bone>& bones,
                     const std::string& indent)
{
    std::ostringstream o;
    const std::size_t nv = m.vertices.size(), nf = m.faces.size();
    o << indent << "Mesh " << name << " {\n" << indent << " " << nv << ";\n";
    for (std::size_t i = 0; i < nv; ++i) {
        const Vec3& p = m.vertices[i].p;
        o << indent << " " << F(p.x) << ";" << F(p.y) << ";" << F(p.z) << ";" << (i + 1 < nv ? "," : ";") << "\n";
    }
    o << indent << " " << nf << ";\n";
    for (std::size_t i = 0; i < nf; ++i) {
        const auto& f = m.faces[i];
        o << indent << " 3;" << f[0] << "," << f[1] << "," << f[2] << ";" << (i + 1 < nf ? "," : ";") << "\n";
    }
    const std::vector<Vec3> normals = Normals(m);
    o << indent << " MeshNormals {\n" << indent << "  " << nv << ";\n";
    for (std::size_t i = 0; i < nv; ++i) {
        o << indent << "  " << F(normals[i].x) << ";" << F(normals[i].y) << ";" << F(normals[i].z) << ";"
          << (i + 1 < nv ? "," : ";") << "\n";
    }
    o << indent << "  " << nf << ";\n";
    for (std::size_t i = 0; i < nf; ++i) {
        const auto& f = m.faces[i];
        o << indent << "  3;" << f[0] << "," << f[1] << "," << f[2] << ";" << (i + 1 < nf ? "," : ";") << "\n";
    }
    o << indent << " }\n";
    o << indent << " MeshTextureCoords {\n" << indent << "  " << nv << ";\n";
    for (std::size_t i = 0; i < nv; ++i) {
        o << indent << "  " << F(m.vertices[i].u) << ";" << F(m.vertices[i].v) << ";" << (i + 1 < nv ? "," : ";")
          << "\n";
    }
    o << indent << " }\n";
    o << indent << " MeshMaterialList {\n" << indent << "  1;\n" << indent << "  " << nf << ";\n";
    for (std::size_t i = 0; i < nf; ++i) {
        o << indent << "  0" << (i + 1 < nf ? "," : ";") << "\n";
    }
    o << indent << "  Material " << mat.name << " {\n"
      << indent << "   " << F(mat.diffuse.r) << ";" << F(mat.diffuse.g) << ";" << F(mat.diffuse.b) << ";"
      << F(mat.diffuse.a) << ";;\n"
      << indent << "   8.000000;\n"
      << indent << "   0.100000;0.100000;0.100000;;\n"
      << indent << "   0.000000;0.000000;0.000000;;\n"
      << indent << "   TextureFilename {\n"
      << indent << "    \"" << mat.texture << "\";\n"
      << indent << "   }\n"
      << indent << "  }\n"
      << indent << " }\n";
    if (!bones.empty()) {
        std::size_t originals = nv;
        for (std::size_t i = 0; i < nv; ++i) {
            if (m.vertices[i].duplicateOf >= 0) {
                originals = std::min(originals, i);
            }
        }
        std::size_t maxPerVertex = 1;
        for (const Vertex& v : m.vertices) {
            maxPerVertex = std::max(maxPerVertex, v.weights.size());
        }
        o << indent << " XSkinMeshHeader {\n"
          << indent << "  " << maxPerVertex << ";\n"
          << indent << "  " << std::min<std::size_t>(maxPerVertex * 3, 12) << ";\n"
          << indent << "  " << bones.size() << ";\n"
          << indent << " }\n";
        o << indent << " VertexDuplicationIndices {\n" << indent << "  " << nv << ";\n" << indent << "  " << originals
          << ";\n";
        for (std::size_t i = 0; i < nv; ++i) {
            const int d = m.vertices[i].duplicateOf >= 0 ? m.vertices[i].duplicateOf : static_cast<int>(i);
            o << indent << "  " << d << (i + 1 < nv ? "," : ";") << "\n";
        }
        o << indent << " }\n";
        for (const Bone& b : bones) {
            std::vector<std::pair<std::size_t, double>> list;
            for (std::size_t i = 0; i < nv; ++i) {
                const auto it = m.vertices[i].weights.find(b.name);
                if (it != m.vertices[i].weights.end() && it->second > 0) {
                    list.push_back({i, it->second});
                }
            }
            o << indent << " SkinWeights {\n" << indent << "  \"" << b.name << "\";\n" << indent << "  " << list.size()
              << ";\n";
            for (std::size_t k = 0; k < list.size(); ++k) {
                o << indent << "  " << list[k].first << (k + 1 < list.size() ? "," : ";") << "\n";
            }
            for (std::size_t k = 0; k < list.size(); ++k) {
                o << indent << "  " << F(list[k].second) << (k + 1 < list.size() ? "," : ";") << "\n";
            }
            // The offset takes a model-space point into the bone's space: the
            // inverse of the bone's bind pose, a pure translation here.
            const Vec3 t = b.bindOffsetInModel * -1.0;
            o << indent << "  1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,"
              << "0.000000,0.000000,1.000000,0.000000," << F(t.x) << "," << F(t.y) << "," << F(t.z) << ",1.000000;;\n"
              << indent << " }\n";
        }
    }
    o << indent << "}\n";
    return o.str();
}

std::string MatrixText(Vec3 t, const std::string& indent)
{
    std::ostringstream o;
    o << indent << "FrameTransformMatrix {\n"
      << indent << " 1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,"
      << "0.000000,0.000000,1.000000,0.000000," << F(t.x) << "," << F(t.y) << "," << F(t.z) << ",1.000000;;\n"
      << indent << "}\n";
    return o.str();
}

// One key list of an AnimationKey: rotations are written w, x, y, z.
struct Key {
    int time;
    std::array<double, 4> q;   // x, y, z, w of the rotation the key stands for
    Vec3 pos;
};

// A key's quaternion for the rotation matrix D3DXMatrixRotationAxis(axis,
// angle). The player turns the stored quaternion into its matrix with the
// sign of w flipped, so the stored value is the conjugate.
std::array<double, 4> KeyRotation(Vec3 axis, double angle)
{
    axis = Normalise(axis);
    const double s = std::sin(angle / 2), c = std::cos(angle / 2);
    return {-axis.x * s, -axis.y * s, -axis.z * s, c};
}

// Composes two key rotations: first a, then b (matrix a × b).
std::array<double, 4> Then(const std::array<double, 4>& a, const std::array<double, 4>& b)
{
    // Stored values are conjugates; conj(a)·conj(b)... kept simple by
    // composing the true rotations and conjugating the result.
    const double ax = -a[0], ay = -a[1], az = -a[2], aw = a[3];
    const double bx = -b[0], by = -b[1], bz = -b[2], bw = b[3];
    // Row-vector convention: p·A·B is the rotation B∘A, i.e. the quaternion b·a.
    const double x = bw * ax + bx * aw + by * az - bz * ay;
    const double y = bw * ay - bx * az + by * aw + bz * ax;
    const double z = bw * az + bx * ay - by * ax + bz * aw;
    const double w = bw * aw - bx * ax - by * ay - bz * az;
    return {-x, -y, -z, w};
}

std::string AnimationText(const std::string& frame, const std::vector<Key>& keys)
{
    std::ostringstream o;
    const std::size_t n = keys.size();
    o << " Animation {\n";
    o << "  AnimationKey {\n   0;\n   " << n << ";\n";
    for (std::size_t i = 0; i < n; ++i) {
        const auto& q = keys[i].q;
        o << "   " << keys[i].time << ";4;" << F(q[3]) << "," << F(q[0]) << "," << F(q[1]) << "," << F(q[2]) << ";;"
          << (i + 1 < n ? "," : ";") << "\n";
    }
    o << "  }\n";
    o << "  AnimationKey {\n   1;\n   " << n << ";\n";
    for (std::size_t i = 0; i < n; ++i) {
        o << "   " << keys[i].time << ";3;1.000000,1.000000,1.000000;;" << (i + 1 < n ? "," : ";") << "\n";
    }
    o << "  }\n";
    o << "  AnimationKey {\n   2;\n   " << n << ";\n";
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& p = keys[i].pos;
        o << "   " << keys[i].time << ";3;" << F(p.x) << "," << F(p.y) << "," << F(p.z) << ";;"
          << (i + 1 < n ? "," : ";") << "\n";
    }
    o << "  }\n";
    o << "  { " << frame << " }\n";
    o << " }\n";
    return o.str();
}

const char* kHeader = "xof 0303txt 0032\n";

// ---------------------------------------------------------------- winged creatures

// What the bat and the owl share: the rig (a body bone and two bones per
// wing), the way wing vertices are weighted to it, the seam vertices at the
// shoulders and the wing-beat. Their meshes are built apart, each to its
// own shape.

struct WingRig {
    double shoulder;   // z where the wing leaves the body
    double elbow;      // z where the outer bone takes over
};

// Bone weights of a vertex `z` out from the body on one side.
std::map<std::string, double> WingWeights(const WingRig& rig, double z, const std::string& inner, const std::string& outer)
{
    if (z < rig.shoulder + 0.03) {
        return {{"Body", 0.5}, {inner, 0.5}};
    }
    if (std::fabs(z - rig.elbow) < 0.04) {
        const double t = Clamp01((z - (rig.elbow - 0.04)) / 0.08);
        return {{inner, 1 - t}, {outer, t}};
    }
    if (z < rig.elbow) {
        return {{inner, 1.0}};
    }
    return {{outer, 1.0}};
}

// Shoulder seams: a vertex that the body and the wing share in place but
// not in texture coordinates is written once as an original and again, at
// the end of the list, as its duplicate. Faces name a duplicate by a
// negative placeholder until the list is closed.
struct SeamList {
    std::vector<Vertex> duplicates;
    int Add(MeshData& m, Vec3 p, double bodyU, double bodyV, double wingU, double wingV,
            const std::map<std::string, double>& w)
    {
        const int original = m.Add(p, bodyU, bodyV, w);
        duplicates.push_back({p, wingU, wingV, w, original});
        return -static_cast<int>(duplicates.size());
    }
    void Close(MeshData& m) const
    {
        const int first = static_cast<int>(m.vertices.size());
        m.vertices.insert(m.vertices.end(), duplicates.begin(), duplicates.end());
        for (auto& f : m.faces) {
            for (int& i : f) {
                if (i < 0) {
                    i = first + (-i - 1);
                }
            }
        }
    }
};

struct WingBeat {
    int period;       // ticks per beat
    int glidePhase;   // ticks at which the wings stand level
    double beat, tipBeat, bob;
};

// The .x text of a winged creature: its skinned mesh on the rig and the
// wing-beat set "fly".
std::string WingedCreature(const MeshData& m, const WingRig& rig, const Material& material, const WingBeat& b)
{
    const Vec3 shoulderL{0, 0, rig.shoulder}, shoulderR{0, 0, -rig.shoulder};
    const Vec3 elbowL{0, 0, rig.elbow}, elbowR{0, 0, -rig.elbow};
    const std::vector<Bone> bones = {{"Body", {0, 0, 0}},
                                     {"WingL", shoulderL},
                                     {"WingLTip", elbowL},
                                     {"WingR", shoulderR},
                                     {"WingRTip", elbowR}};
    std::ostringstream o;
    o << kHeader << "\n";
    o << "Frame Creature {\n" << MatrixText({0, 0, 0}, " ");
    o << MeshText("CreatureSkin", m, material, bones, " ");
    o << " Frame Body {\n" << MatrixText({0, 0, 0}, "  ");
    o << "  Frame WingL {\n" << MatrixText(shoulderL, "   ");
    o << "   Frame WingLTip {\n" << MatrixText(elbowL - shoulderL, "    ") << "   }\n  }\n";
    o << "  Frame WingR {\n" << MatrixText(shoulderR, "   ");
    o << "   Frame WingRTip {\n" << MatrixText(elbowR - shoulderR, "    ") << "   }\n  }\n";
    o << " }\n}\n\n";
    // The wing-beat: keys every sixteenth of a beat; the last equals the first.
    // At `glidePhase` ticks the wings stand level (the owl holds that pose
    // when it glides).
    std::vector<Key> bodyKeys, lKeys, ltKeys, rKeys, rtKeys;
    const int steps = 16;
    for (int i = 0; i <= steps; ++i) {
        const int t = b.period * i / steps;
        const double ph = 2 * kPi * (t - b.glidePhase) / b.period;
        const double up = b.beat * std::sin(ph);                  // inner wing raised
        const double tip = b.tipBeat * std::sin(ph - 0.6) * 0.8;  // outer wing lags
        const double pitch = 0.05 * std::sin(ph + 1.2);
        bodyKeys.push_back({t, KeyRotation({0, 0, 1}, pitch), {0, -b.bob * std::sin(ph), 0}});
        // Rotation about the flight axis x: for the left wing (+z) raising is a
        // negative angle, for the right wing (−z) a positive one.
        lKeys.push_back({t, KeyRotation({1, 0, 0}, -up), shoulderL});
        ltKeys.push_back({t, KeyRotation({1, 0, 0}, -tip), elbowL - shoulderL});
        rKeys.push_back({t, KeyRotation({1, 0, 0}, up), shoulderR});
        rtKeys.push_back({t, KeyRotation({1, 0, 0}, tip), elbowR - shoulderR});
    }
    o << "AnimationSet fly {\n";
    o << AnimationText("Body", bodyKeys) << AnimationText("WingL", lKeys) << AnimationText("WingLTip", ltKeys)
      << AnimationText("WingR", rKeys) << AnimationText("WingRTip", rtKeys);
    o << "}\n";
    return o.str();
}

// A squashed sphere of `rings` × `segments`, skinned to the body bone.
void Ellipsoid(MeshData& m, Vec3 c, Vec3 r, int rings, int segments, double v0, double v1,
               const std::map<std::string, double>& w)
{
    const int base = static_cast<int>(m.vertices.size());
    for (int i = 0; i <= rings; ++i) {
        const double phi = kPi * i / rings;
        for (int j = 0; j <= segments; ++j) {
            const double th = 2 * kPi * j / segments;
            const Vec3 p{c.x + r.x * std::cos(phi), c.y + r.y * std::sin(phi) * std::cos(th),
                         c.z + r.z * std::sin(phi) * std::sin(th)};
            m.Add(p, static_cast<double>(j) / segments, Lerp(v0, v1, static_cast<double>(i) / rings), w);
        }
    }
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const int a = base + i * (segments + 1) + j, b = a + 1, c2 = a + segments + 1, d = c2 + 1;
            m.Quad(a, c2, d, b);
        }
    }
}

// ---------------------------------------------------------------- bat

// A slim body, a small head with tall pointed ears, a membrane tail and
// long wings of one skin across nine stations, scalloped deeply between
// the fingers.
std::string MakeBat()
{
    MeshData m;
    const std::map<std::string, double> body = {{"Body", 1.0}};
    const double bodyLength = 0.16, bodyHeight = 0.04, bodyWidth = 0.06, headRadius = 0.025, tail = 0.07;
    const Vec3 head{0.095, 0.004, 0};
    Ellipsoid(m, {0, 0, 0}, {bodyLength / 2, bodyHeight / 2, bodyWidth / 2}, 6, 10, 0.55, 0.95, body);
    Ellipsoid(m, head, {headRadius, headRadius * 0.95, headRadius}, 5, 8, 0.6, 0.9, body);
    // Ears: upright triangles on the head, seen from both sides.
    for (double side : {-1.0, 1.0}) {
        const double hgt = headRadius * 0.9;
        const Vec3 base0{head.x + headRadius * 0.3, head.y + headRadius * 0.6, side * headRadius * 0.35};
        const Vec3 base1{head.x - headRadius * 0.3, head.y + headRadius * 0.6, side * headRadius * 0.55};
        const Vec3 tip{head.x - headRadius * 0.1, head.y + headRadius * 0.6 + hgt, side * headRadius * 0.6};
        const int a = m.Add(base0, 0.1, 0.7, body), b = m.Add(base1, 0.2, 0.7, body), c = m.Add(tip, 0.15, 0.6, body);
        m.Tri(a, b, c);
        m.Tri(a, c, b);
    }
    // Tail: a flat membrane behind the body.
    {
        const double x0 = -bodyLength * 0.4, x1 = x0 - tail;
        const int a = m.Add({x0, 0, 0.02}, 0.5, 0.05, body), b = m.Add({x0, 0, -0.02}, 0.5, 0.05, body);
        const int c = m.Add({x1, 0, -tail * 0.55}, 0.4, 0.3, body), d = m.Add({x1, 0, tail * 0.55}, 0.6, 0.3, body);
        const int e = m.Add({x1 - tail * 0.1, 0, 0}, 0.5, 0.35, body);
        m.Tri(a, b, e);
        m.Tri(b, c, e);
        m.Tri(a, e, d);
    }
    // Wings: for each side a membrane of three rows (leading edge, middle,
    // trailing edge) across the stations (z, leading x, trailing x): the
    // leading edge forward of the body's middle, the trailing edge scalloped
    // between the fingers. Long, broad wings: fitted to its small height,
    // the span is what reads as a bat.
    const std::vector<std::array<double, 3>> stations = {
        {0.03, 0.04, -0.06},   {0.12, 0.06, -0.095}, {0.2, 0.07, -0.07},   {0.27, 0.075, -0.11}, {0.35, 0.065, -0.045},
        {0.42, 0.055, -0.09},  {0.48, 0.035, -0.02}, {0.54, 0.018, -0.055}, {0.59, -0.008, -0.012}};
    const WingRig rig{stations[0][0], 0.27};
    SeamList seams;
    const double span = stations.back()[0];
    for (double side : {1.0, -1.0}) {
        const std::string inner = side > 0 ? "WingL" : "WingR", outer = side > 0 ? "WingLTip" : "WingRTip";
        std::vector<std::array<int, 3>> rows;
        for (std::size_t k = 0; k < stations.size(); ++k) {
            const auto& st = stations[k];
            const double z = st[0];
            const auto w = WingWeights(rig, z, inner, outer);
            std::array<int, 3> row{};
            for (int r = 0; r < 3; ++r) {
                const double x = Lerp(st[1], st[2], r / 2.0);
                // A slight camber: the middle of the membrane sits a touch higher.
                const Vec3 p{x, (r == 1 ? 0.004 : 0.0), side * z};
                const double u = 0.05 + 0.9 * z / span, v = 0.05 + 0.4 * r / 2.0;
                row[r] = k == 0 ? seams.Add(m, p, 0.5, 0.6, u, v, w) : m.Add(p, u, v, w);
            }
            rows.push_back(row);
        }
        for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
            for (int r = 0; r < 2; ++r) {
                const std::array<int, 4> q = {rows[k][r], rows[k + 1][r], rows[k + 1][r + 1], rows[k][r + 1]};
                // Winding chosen so the upper side faces +y on both wings.
                if (side > 0) {
                    m.Quad(q[0], q[3], q[2], q[1]);
                } else {
                    m.Quad(q[0], q[1], q[2], q[3]);
                }
            }
        }
    }
    seams.Close(m);
    // Scenes 1 and 2 play the set at five times real time: 4800 ticks per
    // beat are five beats a second.
    return WingedCreature(m, rig, {"CreatureMaterial", {0.5, 0.52, 0.58, 1.0}, "bat.dds"}, {4800, 0, 0.8, 0.5, 0.012});
}

// ---------------------------------------------------------------- owl

// A barrel of rings along x, each an ellipse (half-height, half-width,
// centre height) given by `profile` at t from tail (0) to neck (1), closed
// at both ends by a point.
void Loft(MeshData& m, double x0, double x1, int stations, int around,
          const std::function<std::array<double, 3>(double)>& profile, double v0, double v1,
          const std::map<std::string, double>& w)
{
    const int base = static_cast<int>(m.vertices.size());
    for (int i = 0; i <= stations; ++i) {
        const double t = static_cast<double>(i) / stations;
        const auto [ry, rz, yc] = profile(t);
        for (int j = 0; j <= around; ++j) {
            const double th = 2 * kPi * j / around;
            m.Add({Lerp(x0, x1, t), yc + ry * std::cos(th), rz * std::sin(th)}, static_cast<double>(j) / around,
                  Lerp(v0, v1, t), w);
        }
    }
    for (int i = 0; i < stations; ++i) {
        for (int j = 0; j < around; ++j) {
            const int a = base + i * (around + 1) + j, b = a + 1, c = a + around + 1, d = c + 1;
            m.Quad(a, b, d, c);
        }
    }
    for (int end = 0; end < 2; ++end) {
        const int ring = base + (end == 0 ? 0 : stations * (around + 1));
        const auto [ry, rz, yc] = profile(end == 0 ? 0.0 : 1.0);
        const double x = end == 0 ? x0 - 0.004 : x1 + 0.004;
        const int tip = m.Add({x, yc, 0}, 0.5, end == 0 ? v0 : v1, w);
        for (int j = 0; j < around; ++j) {
            if (end == 0) {
                m.Tri(tip, ring + j + 1, ring + j);
            } else {
                m.Tri(tip, ring + j, ring + j + 1);
            }
        }
        (void)ry;
        (void)rz;
    }
}

// A closed wedge: a triangle base and an apex, seen from every side.
void Wedge(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 apex, double u, double v, const std::map<std::string, double>& w)
{
    const int ia = m.Add(a, u, v, w), ib = m.Add(b, u + 0.02, v, w), ic = m.Add(c, u + 0.01, v + 0.02, w);
    const int ip = m.Add(apex, u + 0.01, v - 0.03, w);
    m.Tri(ia, ib, ip);
    m.Tri(ib, ic, ip);
    m.Tri(ic, ia, ip);
    m.Tri(ia, ic, ib);
}

// An owl in flight: a deep, rounded body tapering to the tail, a big round
// head with a short hooked beak and two ear tufts swept back, a short broad
// tail fan with a rounded edge, and broad wings of even chord that end in a
// rounded tip with the primaries' slots. The wings are thin shells (an
// upper and a lower skin, thickest at the leading edge) so they read from
// above and below.
std::string MakeOwl()
{
    MeshData m;
    const std::map<std::string, double> body = {{"Body", 1.0}};
    // Body: deepest at the breast, narrowing to the tail.
    Loft(m, -0.13, 0.1, 10, 14,
         [](double t) {
             const double f = std::pow(std::sin(kPi * (0.06 + 0.88 * std::pow(t, 0.8))), 0.7);
             return std::array<double, 3>{0.063 * f, 0.062 * f, -0.012 * f};
         },
         0.55, 0.95, body);
    // Head: nearly as wide as the body, a little flattened at the face.
    const Vec3 head{0.135, 0.028, 0};
    const double hr = 0.066;
    Ellipsoid(m, head, {hr * 0.86, hr * 0.95, hr}, 7, 12, 0.62, 0.92, body);
    // Beak: a small hooked point under the face.
    Wedge(m, {head.x + hr * 0.8, head.y - 0.004, 0.009}, {head.x + hr * 0.8, head.y - 0.004, -0.009},
          {head.x + hr * 0.78, head.y + 0.012, 0}, {head.x + hr * 0.98, head.y - 0.02, 0}, 0.5, 0.9, body);
    // Ear tufts: swept back and out from the crown.
    for (double side : {-1.0, 1.0}) {
        const Vec3 a{head.x + 0.018, head.y + hr * 0.86, side * 0.024}, b{head.x - 0.012, head.y + hr * 0.88, side * 0.044};
        const Vec3 c{head.x + 0.002, head.y + hr * 0.93, side * 0.012};
        const Vec3 apex{head.x - 0.03, head.y + hr * 1.55, side * 0.05};
        Wedge(m, a, b, c, apex, 0.2, 0.66, body);
    }
    // Tail: a fan from the rump to a rounded edge, upper and lower skin.
    {
        const Vec3 root{-0.105, -0.012, 0};
        const int fan = 8;
        for (int skin = 0; skin < 2; ++skin) {
            const double dy = skin == 0 ? 0.003 : -0.003;
            const int centre = m.Add({root.x, root.y + dy, 0}, 0.5, 0.08, body);
            std::vector<int> edge;
            for (int j = 0; j <= fan; ++j) {
                const double a = kPi * (-0.42 + 0.84 * j / fan);
                // Broad and short, its edge rounded.
                edge.push_back(m.Add({root.x - 0.1 * std::cos(a) - 0.012, root.y + dy * 0.3, 0.085 * std::sin(a)},
                                     0.3 + 0.4 * j / fan, 0.3, body));
            }
            for (int j = 0; j < fan; ++j) {
                // The upper skin faces +y, the lower one −y.
                if (skin == 0) {
                    m.Tri(centre, edge[j], edge[j + 1]);
                } else {
                    m.Tri(centre, edge[j + 1], edge[j]);
                }
            }
        }
    }
    // Wings: stations from the shoulder out to the rounded tip, five rows
    // from the leading to the trailing edge.
    const WingRig rig{0.045, 0.26};
    const double tipZ = 0.47;
    const int stations = 16, rows = 5;
    auto outline = [&](double s, double& lead, double& trail) {
        // Even chord over the arm; beyond it the outline closes in a round
        // tip, the trailing edge notched where the primaries part.
        const double round = s < 0.5 ? 1.0 : std::sqrt(std::max(0.0, 1.0 - std::pow((s - 0.5) / 0.505, 2)));
        const double slots = SmoothStep(0.62, 0.8, s) * std::pow(0.5 + 0.5 * std::cos(2 * kPi * 6.0 * (s - 0.62)), 4);
        const double centre = -0.018 - 0.03 * s * s;
        const double half = 0.112 + 0.012 * std::sin(kPi * Clamp01(s / 0.6));
        // The wrist stands a little forward, the secondaries bulge behind.
        const double wrist = 0.018 * std::exp(-std::pow((s - 0.45) / 0.18, 2));
        const double bulge = 0.014 * std::sin(kPi * Clamp01(s / 0.75));
        lead = centre + half * round + wrist * round;
        trail = centre - (half + bulge) * round * (1.0 - 0.22 * slots);
    };
    SeamList seams;
    for (double side : {1.0, -1.0}) {
        const std::string inner = side > 0 ? "WingL" : "WingR", outer = side > 0 ? "WingLTip" : "WingRTip";
        // [skin][station][row]
        std::vector<std::vector<int>> top, bottom;
        for (int k = 0; k < stations; ++k) {
            // Denser towards the tip, where the outline turns.
            const double s = 0.995 * (1.0 - std::pow(1.0 - static_cast<double>(k) / (stations - 1), 1.5));
            const double z = Lerp(rig.shoulder, tipZ, s);
            double lead = 0, trail = 0;
            outline(s, lead, trail);
            const auto w = WingWeights(rig, z, inner, outer);
            std::vector<int> t(rows), b(rows);
            for (int r = 0; r < rows; ++r) {
                const double c = static_cast<double>(r) / (rows - 1);
                const double x = Lerp(lead, trail, c);
                // A gentle arch across the chord and a thick leading edge
                // that thins out to the trailing edge and the tip.
                const double mid = 0.01 * std::sin(kPi * c) * (1.0 - s) + 0.008 * s;
                const double thick = 0.014 * (1.0 - 0.8 * s) * std::sqrt(1.0 - c);
                const double u = 0.05 + 0.9 * (z - rig.shoulder) / (tipZ - rig.shoulder), v = 0.05 + 0.4 * c;
                const Vec3 pt{x, mid + thick * 0.5, side * z}, pb{x, mid - thick * 0.5, side * z};
                if (k == 0) {
                    t[r] = seams.Add(m, pt, 0.5, 0.6, u, v, w);
                    b[r] = seams.Add(m, pb, 0.5, 0.6, u, v, w);
                } else {
                    t[r] = m.Add(pt, u, v, w);
                    b[r] = m.Add(pb, u, v, w);
                }
            }
            top.push_back(t);
            bottom.push_back(b);
        }
        for (int k = 0; k + 1 < stations; ++k) {
            for (int r = 0; r + 1 < rows; ++r) {
                // The upper skin faces +y, the lower one −y, on both wings.
                const std::array<int, 4> qt = {top[k][r], top[k + 1][r], top[k + 1][r + 1], top[k][r + 1]};
                const std::array<int, 4> qb = {bottom[k][r], bottom[k + 1][r], bottom[k + 1][r + 1], bottom[k][r + 1]};
                if (side > 0) {
                    m.Quad(qt[0], qt[3], qt[2], qt[1]);
                    m.Quad(qb[0], qb[1], qb[2], qb[3]);
                } else {
                    m.Quad(qt[0], qt[1], qt[2], qt[3]);
                    m.Quad(qb[0], qb[3], qb[2], qb[1]);
                }
            }
        }
        // The leading edge and the tip close the shell.
        for (int k = 0; k + 1 < stations; ++k) {
            if (side > 0) {
                m.Quad(top[k][0], top[k + 1][0], bottom[k + 1][0], bottom[k][0]);
            } else {
                m.Quad(top[k][0], bottom[k][0], bottom[k + 1][0], top[k + 1][0]);
            }
        }
    }
    seams.Close(m);
    // Played at real time: a beat of 0.4 s; at 480 ticks (0.1 s, the pose
    // the owl holds when it is not climbing) the wings are level.
    return WingedCreature(m, rig, {"CreatureMaterial", {0.55, 0.56, 0.6, 1.0}, "owl.dds"}, {1920, 480, 0.55, 0.35, 0.008});
}

// ---------------------------------------------------------------- boat

// A rowing boat with two thwarts, a pair of oars shipped along the sides and
// a lantern on a post at the stern; waterline at y = 0.
std::string MakeBoat()
{
    MeshData m;
    const std::map<std::string, double> none;
    const int stations = 11, around = 9;
    const double half = 1.2;
    auto section = [&](double x, double inset) {
        const double t = x / half;
        const double beam = 0.52 * std::pow(std::max(0.0, 1 - t * t), 0.55) + 0.015;
        const double sheer = 0.2 + 0.07 * t * t;
        const double keel = -0.13 + 0.05 * t * t;
        std::vector<Vec3> pts;
        for (int k = 0; k < around; ++k) {
            const double a = kPi * k / (around - 1);   // 0: port gunwale … π: starboard gunwale
            const double c = std::cos(a), sn = std::sin(a);
            const double y = sheer - (sheer - keel) * std::pow(sn, 0.7);
            pts.push_back({x, y + inset * 0.6 * sn, (beam - inset) * c});
        }
        return pts;
    };
    std::vector<std::vector<int>> outer, inner;
    for (int i = 0; i < stations; ++i) {
        const double x = -half + 2 * half * i / (stations - 1);
        std::vector<int> o, in;
        const auto po = section(x, 0.0), pi = section(x, 0.03);
        for (int k = 0; k < around; ++k) {
            o.push_back(m.Add(po[k], static_cast<double>(i) / (stations - 1), 0.05 + 0.65 * k / (around - 1), none));
            in.push_back(m.Add(pi[k], static_cast<double>(i) / (stations - 1), 0.7 - 0.6 * k / (around - 1), none));
        }
        outer.push_back(o);
        inner.push_back(in);
    }
    for (int i = 0; i + 1 < stations; ++i) {
        for (int k = 0; k + 1 < around; ++k) {
            m.Quad(outer[i][k], outer[i + 1][k], outer[i + 1][k + 1], outer[i][k + 1]);
            m.Quad(inner[i][k], inner[i][k + 1], inner[i + 1][k + 1], inner[i + 1][k]);
        }
        // Gunwale caps join the two skins.
        m.Quad(outer[i][0], inner[i][0], inner[i + 1][0], outer[i + 1][0]);
        m.Quad(outer[i][around - 1], outer[i + 1][around - 1], inner[i + 1][around - 1], inner[i][around - 1]);
    }
    // Transom and stem close the ends.
    for (int k = 0; k + 1 < around; ++k) {
        m.Quad(outer[0][k], outer[0][k + 1], inner[0][k + 1], inner[0][k]);
        m.Quad(outer[stations - 1][k], inner[stations - 1][k], inner[stations - 1][k + 1], outer[stations - 1][k + 1]);
    }
    auto box = [&](Vec3 lo, Vec3 hi, double u0, double v0, double u1, double v1) {
        const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                           {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
        for (const auto& f : faces) {
            const int a = m.Add(c[f[0]], u0, v0, none), b = m.Add(c[f[1]], u1, v0, none);
            const int cc = m.Add(c[f[2]], u1, v1, none), d = m.Add(c[f[3]], u0, v1, none);
            m.Quad(a, b, cc, d);
        }
    };
    // Thwarts.
    box({0.25, 0.09, -0.45}, {0.45, 0.12, 0.45}, 0.1, 0.1, 0.9, 0.2);
    box({-0.55, 0.09, -0.4}, {-0.35, 0.12, 0.4}, 0.1, 0.3, 0.9, 0.4);
    // Oars shipped along both sides, resting on the thwarts.
    box({-0.7, 0.13, 0.3}, {0.95, 0.16, 0.34}, 0.0, 0.5, 1.0, 0.55);
    box({-0.75, 0.13, -0.34}, {0.9, 0.16, -0.3}, 0.0, 0.6, 1.0, 0.65);
    box({0.6, 0.125, 0.28}, {0.95, 0.14, 0.4}, 0.0, 0.5, 1.0, 0.55);
    box({0.55, 0.125, -0.4}, {0.9, 0.14, -0.28}, 0.0, 0.6, 1.0, 0.65);
    // Lantern post at the stern and the lantern on it.
    box({-1.02, 0.0, -0.02}, {-0.98, 0.78, 0.02}, 0.55, 0.8, 0.95, 0.95);
    box({-1.03, 0.74, -0.03}, {-0.91, 0.78, 0.03}, 0.55, 0.8, 0.95, 0.95);
    box({-0.97, 0.62, -0.045}, {-0.88, 0.73, 0.045}, 0.05, 0.78, 0.45, 0.98);
    box({-0.985, 0.73, -0.055}, {-0.865, 0.75, 0.055}, 0.55, 0.8, 0.95, 0.95);
    std::ostringstream o;
    o << kHeader << "\n";
    o << "Frame Boat {\n" << MatrixText({0, 0, 0}, " ");
    o << MeshText("BoatHull", m, {"BoatWood", {0.85, 0.87, 0.9, 1.0}, "boat.dds"}, {}, " ");
    o << "}\n\n";
    // Gentle rocking, played at real time: a roll of 4.8 s with a slower
    // pitch and a small heave, all repeating after 23040 ticks.
    std::vector<Key> keys;
    const int period = 23040, steps = 24;
    for (int i = 0; i <= steps; ++i) {
        const int t = period * i / steps;
        const double u = static_cast<double>(t) / period;
        const double roll = 0.045 * std::sin(2 * kPi * u);
        const double pitch = 0.015 * std::sin(2 * kPi * 2 * u + 1.0);
        const double heave = 0.012 * std::sin(2 * kPi * 2 * u + 2.2);
        keys.push_back({t, Then(KeyRotation({1, 0, 0}, roll), KeyRotation({0, 0, 1}, pitch)), {0, heave, 0}});
    }
    o << "AnimationSet one {\n" << AnimationText("Boat", keys) << "}\n";
    return o.str();
}

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

} // namespace

void AddModels(std::vector<AssetFile>& out)
{
    out.push_back({"bat.x", [] { return ToBytes(MakeBat()); }});
    out.push_back({"owl_fly.x", [] { return ToBytes(MakeOwl()); }});
    out.push_back({"boat.x", [] { return ToBytes(MakeBoat()); }});
}

} // namespace assetgen
