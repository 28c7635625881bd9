// The models, read with the project's own .x loader and posed with its
// animation controller and skinning, as the scene plays them.
#include "asset_tree.h"

#include "models/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

class RecordingTextures final : public TextureSource {
public:
    IDirect3DTexture2* GetTexture(const char* name, const char* fileName) override
    {
        EXPECT_STREQ(name, fileName);
        asked.insert(fileName);
        return nullptr;   // the test draws nothing
    }
    std::set<std::string> asked;
};

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

struct Loaded {
    CModel model;
    RecordingTextures textures;
    HRESULT status = E_FAIL;
    explicit Loaded(const std::string& name)
    {
        const std::vector<std::uint8_t> bytes = asset_test::ReadTreeFile(name);
        status = model.Load(bytes.data(), bytes.size(), &textures);
    }
    // Poses the model at `seconds` as a draw does: advance, combine, skin.
    void Pose(float seconds)
    {
        model.controller->Advance(seconds);
        model.root.child->CombineAnimated(Identity());
        if (CMesh* mesh = model.root.child->mesh.get(); mesh != nullptr && mesh->skinned != 0) {
            mesh->ApplySkin();
        }
    }
    const MeshGeometry& Working() { return *model.root.child->mesh->workingGeometry; }
};

// Height of the wing tips (the vertices furthest out on each side).
std::pair<float, float> TipHeights(const MeshGeometry& g)
{
    float left = 0, right = 0, zl = 0, zr = 0;
    for (const MeshVertex& v : g.vertices) {
        if (v.z > zl) {
            zl = v.z;
            left = v.y;
        }
        if (v.z < zr) {
            zr = v.z;
            right = v.y;
        }
    }
    return {left, right};
}

} // namespace

TEST(AssetModels, CreaturesAreSkinnedOnBodyAndWingBonesAndBeatTheirWings)
{
    struct Case {
        const char* file;
        const char* texture;
        float beatSeconds;   // one wing-beat in controller seconds
        float height;        // the scene's fit
    };
    const Case cases[] = {{"bat.x", "bat.dds", 1.0f, 0.04f}, {"owl_fly.x", "owl.dds", 0.4f, 0.085f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Loaded m(c.file);
        ASSERT_GE(m.status, 0);
        EXPECT_EQ(m.textures.asked, std::set<std::string>{c.texture});
        ASSERT_NE(m.model.root.child, nullptr);
        CMesh* mesh = m.model.root.child->mesh.get();
        ASSERT_NE(mesh, nullptr) << "the skinned mesh hangs on the top frame, which no key drives";
        EXPECT_NE(mesh->skinned, 0u);
        std::set<std::string> bones;
        for (const auto& [name, bone] : mesh->bones) {
            bones.insert(name);
            EXPECT_NE(m.model.root.Find(name.c_str()), nullptr) << "bone without a frame: " << name;
        }
        EXPECT_EQ(bones, (std::set<std::string>{"Body", "WingL", "WingLTip", "WingR", "WingRTip"}));
        EXPECT_LT(mesh->originalVertexCount, mesh->sourceGeometry->vertexCount()) << "shoulder seams are duplicated";
        EXPECT_EQ(mesh->duplicateOf.size(), mesh->sourceGeometry->vertexCount());
        EXPECT_EQ(mesh->materialCount, 1u);
        ASSERT_NE(m.model.controller, nullptr);
        ASSERT_EQ(m.model.controller->SelectSet(0, "fly", 1.0f, true), 0);

        // Over one beat the tips rise and fall together; a beat later the
        // pose is the same again.
        float lo = 1e9f, hi = -1e9f;
        for (int k = 0; k < 16; ++k) {
            m.Pose(c.beatSeconds * k / 16.0f);
            const auto [l, r] = TipHeights(m.Working());
            EXPECT_NEAR(l, r, 1e-3f) << "wings beat together at step " << k;
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
        m.Pose(0.3f * c.beatSeconds);
        const MeshGeometry first = m.Working();
        m.Pose(1.3f * c.beatSeconds);
        for (std::size_t i = 0; i < first.vertices.size(); ++i) {
            ASSERT_NEAR(first.vertices[i].y, m.Working().vertices[i].y, 1e-3f) << "the beat does not repeat";
        }
        const ModelBounds bind = m.model.ComputeBounds();
        const float span = bind.maxZ - bind.minZ;
        EXPECT_GT(hi - lo, span * 0.3f) << "the wings hardly move";
        // The scene fits the height; the span it then gets must read at
        // thirty units from the camera.
        m.model.FitHeight(c.height);
        EXPECT_GT(span * m.model.scale, 0.2f);
        EXPECT_LT(span * m.model.scale, 0.8f);
        EXPECT_GT(bind.maxX, 0.0f) << "head forward, along +x";
    }
}

TEST(AssetModels, OwlGlidesOnLevelWings)
{
    // When the owl is not climbing the scene holds the pose at 0.1 s.
    Loaded m("owl_fly.x");
    ASSERT_GE(m.status, 0);
    ASSERT_EQ(m.model.controller->SelectSet(0, "fly", 1.0f, true), 0);
    m.Pose(0.1f);
    const auto [l, r] = TipHeights(m.Working());
    EXPECT_LT(std::fabs(l), 0.06f);
    EXPECT_LT(std::fabs(r), 0.06f);
}

// The shape of a creature at bind pose: its extents, and the chord (the
// wing's extent along x) over a band of the left half-span.
struct CreatureShape {
    std::size_t vertices = 0;
    float length = 0, height = 0, span = 0;
    float Chord(const MeshGeometry& g, float from, float to) const
    {
        float lo = 1e9f, hi = -1e9f;
        for (const MeshVertex& v : g.vertices) {
            if (v.z >= from * span / 2 && v.z <= to * span / 2) {
                lo = std::min(lo, v.x);
                hi = std::max(hi, v.x);
            }
        }
        return hi - lo;
    }
};

TEST(AssetModels, OwlIsAModelOfItsOwnShapeNotTheBats)
{
    struct Measured {
        CreatureShape shape;
        float tipChord = 0, midChord = 0;
    };
    auto measure = [](const char* file) {
        Loaded m(file);
        EXPECT_GE(m.status, 0) << file;
        Measured out;
        if (m.status < 0) {
            return out;
        }
        const MeshGeometry& g = *m.model.root.child->mesh->sourceGeometry;
        const ModelBounds b = m.model.ComputeBounds();
        out.shape = {g.vertexCount(), b.maxX - b.minX, b.maxY - b.minY, b.maxZ - b.minZ};
        out.tipChord = out.shape.Chord(g, 0.9f, 1.0f);
        out.midChord = out.shape.Chord(g, 0.4f, 0.6f);
        return out;
    };
    const Measured bat = measure("bat.x"), owl = measure("owl_fly.x");
    ASSERT_GT(bat.shape.span, 0.0f);
    ASSERT_GT(owl.shape.span, 0.0f);
    EXPECT_NE(owl.shape.vertices, bat.shape.vertices) << "one mesh for both";
    // Stout, big-headed and short-winged against the bat's slim body and
    // long wings.
    EXPECT_GT(owl.shape.height / owl.shape.span, 1.5f * bat.shape.height / bat.shape.span);
    EXPECT_GT(owl.shape.length / owl.shape.span, 1.3f * bat.shape.length / bat.shape.span);
    // Broad wings that end round: over the outer tenth of the half-span the
    // owl's wing keeps a good part of its chord, where the bat's runs to a point.
    EXPECT_GT(owl.tipChord, 0.4f * owl.midChord) << "the owl's wing ends in a point";
    EXPECT_LT(bat.tipChord, 0.4f * bat.midChord);
}

TEST(AssetModels, BoatRocksGentlyAndRepeats)
{
    Loaded m("boat.x");
    ASSERT_GE(m.status, 0);
    EXPECT_EQ(m.textures.asked, std::set<std::string>{"boat.dds"});
    ASSERT_NE(m.model.root.child, nullptr);
    ASSERT_NE(m.model.root.child->mesh, nullptr);
    EXPECT_EQ(m.model.root.child->mesh->skinned, 0u);
    ASSERT_NE(m.model.controller, nullptr);
    ASSERT_EQ(m.model.controller->SelectSet(0, "one", 1.0f, true), 0);
    const CFrame& boat = *m.model.root.child;
    float maxTilt = 0;
    for (int k = 0; k < 24; ++k) {
        m.Pose(0.2f * k);
        maxTilt = std::max({maxTilt, std::fabs(boat.animMatrix._23), std::fabs(boat.animMatrix._12)});
        EXPECT_NEAR(boat.animMatrix._22, 1.0f, 0.01f) << "stays upright";
    }
    EXPECT_GT(maxTilt, 0.02f) << "it rocks";
    EXPECT_LT(maxTilt, 0.1f) << "gently";
    m.Pose(1.0f);
    const D3DMATRIX a = boat.animMatrix;
    m.Pose(1.0f + 4.8f);
    EXPECT_NEAR(a._23, boat.animMatrix._23, 1e-4f);
    EXPECT_NEAR(a._42, boat.animMatrix._42, 1e-4f);
    // Fitted to the scene's height of 1, the boat is a small rowing boat.
    const ModelBounds bind = m.model.ComputeBounds();
    m.model.FitHeight(1.0f);
    const float length = (bind.maxX - bind.minX) * m.model.scale;
    EXPECT_GT(length, 1.8f);
    EXPECT_LT(length, 3.5f);
    EXPECT_LT(bind.minY, 0.0f) << "the hull reaches below the waterline at y = 0";
}

#ifdef VELMORA_MODELTOOL
TEST(AssetModels, ModelToolReportsEverySetAndBoundBone)
{
    struct Case {
        const char* file;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> wings = {
        "animation set \"fly\"",
        "skinned",
        "texture \"",
        "bone \"Body\": ",
        "bone \"WingL\": ",
        "bone \"WingLTip\": ",
        "bone \"WingR\": ",
        "bone \"WingRTip\": ",
        "duplicated vertices",
    };
    const Case cases[] = {{"bat.x", wings}, {"owl_fly.x", wings}, {"boat.x", {"animation set \"one\"", "frame \"Boat\"", "texture \"boat.dds\""}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Both paths come from the build, quoted for the shell.
        const std::string command =
            std::string("'") + VELMORA_MODELTOOL + "' info '" + asset_test::TreePath(c.file) + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string report;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            report.append(buffer, n);
        }
        ASSERT_EQ(pclose(pipe), 0) << report;
        for (const std::string& e : c.expected) {
            EXPECT_NE(report.find(e), std::string::npos) << "missing: " << e << "\n" << report;
        }
        // Every bone found its frame.
        for (std::size_t at = report.find("bone \""); at != std::string::npos; at = report.find("bone \"", at + 1)) {
            const std::string line = report.substr(at, report.find('\n', at) - at);
            EXPECT_NE(line.find("binds to frame \""), std::string::npos) << line;
        }
    }
}
#endif
