// Skinning and drawing one creature model eight times per frame, as the
// scene does for its four creatures and their reflections: processor time
// per frame, with a device that only takes the calls.
#include "models/model.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// The methods are generated from the operation list, so the class stays concrete when the list
// grows. A value-initialised HRESULT is zero, which is S_OK, so code that checks a call's result
// takes its success path.
class SinkDevice final : public IDirect3DDevice3 {
public:
#define VELMORA_DEVICE3_OPERATION(position, Ret, Name, params, args) \
    Ret Name params override { return Ret{}; }
// An alias is enough, since the preprocessor expands it at the point of use inside the list.
#define VELMORA_DEVICE3_UNKNOWN_OPERATION VELMORA_DEVICE3_OPERATION
#include "gfx/device3_operations.inc"
};
#pragma GCC diagnostic pop

constexpr int kColumns = 50;
constexpr int kRows = 30;  // 1500 vertices
constexpr int kBones = 20;

// Fixed notation with four decimals, so that a number never reaches the file text with an
// exponent.
std::string F(float v)
{
    char b[32];
    std::snprintf(b, sizeof(b), "%.4f", static_cast<double>(v));
    return b;
}

// An identity rotation with the translation in the last row, the row-vector layout of X files. The
// closing ";;" is part of the text, so callers add none.
std::string Matrix(float tx, float ty, float tz)
{
    return "1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, " + F(tx) + "," + F(ty) + "," + F(tz) + ",1.0;;";
}

// A strip of 50 x 30 vertices along x, hung on a chain of 20 bones; every
// vertex follows the two bones nearest to it.
std::string CreatureFile()
{
    std::string x = "xof 0302txt 0032\nFrame Creature {\n";
    // A frame is opened here and left open, so that bone b becomes the child of bone b - 1; the
    // run of kBones closing braces below ends them together. With an offset of 1 from the parent,
    // bone b rests at x = b.
    for (int b = 0; b < kBones; ++b) {
        x += "Frame Bone" + std::to_string(b) + " { FrameTransformMatrix { " + Matrix(b == 0 ? 0.0f : 1.0f, 0, 0) +
             " }\n";
    }
    x += std::string(kBones, '}') + "\nFrame Body { Mesh BodyMesh {\n" + std::to_string(kColumns * kRows) + ";\n";
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // Columns 0 to 49 are spread over x = 0 to 19, from the first bone to the last. The
            // very last vertex takes ";" to end the array where the others take ",".
            x += F(c * (kBones - 1) / float(kColumns - 1)) + ";" + F(r * 0.1f) + ";0.0;" +
                 (r == kRows - 1 && c == kColumns - 1 ? ";" : ",");
        }
    }
    const int quads = (kColumns - 1) * (kRows - 1);
    x += "\n" + std::to_string(quads * 2) + ";\n";
    for (int r = 0; r + 1 < kRows; ++r) {
        for (int c = 0; c + 1 < kColumns; ++c) {
            int v = r * kColumns + c;
            bool last = r + 2 == kRows && c + 2 == kColumns;
            // The quad's two triangles share the diagonal from v + 1 to v + kColumns: for v = 0
            // they are 0,1,50 and 1,51,50.
            x += "3;" + std::to_string(v) + "," + std::to_string(v + 1) + "," + std::to_string(v + kColumns) + ";,";
            x += "3;" + std::to_string(v + 1) + "," + std::to_string(v + kColumns + 1) + "," +
                 std::to_string(v + kColumns) + ";" + (last ? ";" : ",");
        }
    }
    x += "\nMeshMaterialList { 1; 1; 0;; Material Skin { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n";
    x += "XSkinMeshHeader { 2; 4; " + std::to_string(kBones) + "; }\n";
    for (int b = 0; b < kBones; ++b) {
        std::string indices;
        std::string weights;
        int n = 0;
        for (int v = 0; v < kColumns * kRows; ++v) {
            // Column 10 lies at 190 / 49 = 3.878, so bone 3 gets weight 0.1224 and bone 4 gets
            // 0.8776, which add up to 1. The strict comparison below leaves a vertex exactly on a
            // bone, as in columns 0 and 49, with that one bone at weight 1.
            float pos = (v % kColumns) * (kBones - 1) / float(kColumns - 1);
            float d = std::fabs(pos - b);
            if (d < 1.0f) {
                indices += (n ? "," : "") + std::to_string(v);
                weights += (n ? "," : "") + F(1.0f - d);
                ++n;
            }
        }
        // The offset matrix moves by -b and so cancels the bone's rest position: in the rest pose
        // the vertices stay where the mesh puts them.
        x += "SkinWeights { \"Bone" + std::to_string(b) + "\"; " + std::to_string(n) + "; " + indices + "; " +
             weights + "; " + Matrix(-float(b), 0, 0) + " }\n";
    }
    x += "} }\n}\nAnimationSet fly {\n";
    for (int b = 0; b < kBones; ++b) {
        float a = 0.2f;
        // The rotation keys are quaternions with w first: cos 0.2 and sin 0.2 on z turn a bone by
        // 0.4 radians at tick 2400 and back by 4800. Turns add up along the chain. The position
        // key repeats the frame's own offset, so the bones keep their spacing while animated.
        x += "Animation { AnimationKey { 0; 3; 0; 4; 1.0,0.0,0.0,0.0;;, 2400; 4; " + F(std::cos(a)) + ",0.0,0.0," +
             F(std::sin(a)) + ";;, 4800; 4; 1.0,0.0,0.0,0.0;;; }\n AnimationKey { 2; 1; 0; 3; " +
             F(b == 0 ? 0.0f : 1.0f) + ",0.0,0.0;;; } { Bone" + std::to_string(b) + " } }\n";
    }
    return x + "}\n";
}

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main()
{
    const std::string file = CreatureFile();
    CModel model;
    double t0 = CpuSeconds();
    HRESULT hr = model.Load(file.data(), file.size(), nullptr);
    double loadSeconds = CpuSeconds() - t0;
    // The loops below use the controller without a test, so a model that loaded without an
    // animation is refused too.
    if (FAILED(hr) || !model.controller) {
        std::fprintf(stderr, "bench_models: the creature model did not load (0x%08X)\n", static_cast<unsigned>(hr));
        return 1;
    }
    model.controller->Advance(0.0f);
    model.SetAlphaBlending(false);
    SinkDevice device;

    constexpr int kFrames = 2000;
    constexpr int kDrawsPerFrame = 8;
    // Warm up, then measure.
    for (int f = 0; f < 50; ++f) {
        model.controller->Advance(f / 60.0f);
        model.Draw(&device);
    }
    t0 = CpuSeconds();
    for (int f = 0; f < kFrames; ++f) {
        model.controller->Advance(f / 60.0f);
        for (int d = 0; d < kDrawsPerFrame; ++d) {
            model.Draw(&device);
        }
    }
    // Divided by frames, not draws: the figure covers one Advance and eight calls of Draw.
    double perFrame = (CpuSeconds() - t0) / kFrames;
    const CMesh& mesh = *model.root.Find("Body")->mesh;
    std::printf("model_vertices: %u\n", mesh.sourceGeometry->vertexCount());
    std::printf("model_bones: %zu\n", mesh.bones.size());
    std::printf("draws_per_frame: %d\n", kDrawsPerFrame);
    std::printf("load_text_ms: %.3f\n", loadSeconds * 1e3);
    std::printf("skin_draw_us_per_frame: %.1f\n", perFrame * 1e6);
    return 0;
}
