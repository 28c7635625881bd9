// Skinned meshes: binding bones to frames, deforming the working vertices,
// duplicated vertices, and binding across loads.
#include "models/model.h"
#include "models/model_helpers.h"
#include "models/recording_device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mtest::LoadText;
using mtest::Translation;

std::string SkinFile(const std::string& duplicates)
{
    return std::string("Frame Root {\n"
                       " Frame Bone1 { FrameTransformMatrix { ") +
           Translation(10, 0, 0) +
           " } }\n"
           " Frame Bone2 { FrameTransformMatrix { " +
           Translation(0, 20, 0) +
           " } }\n"
           " Frame Skin { Mesh SkinMesh {\n"
           "  5; 1.0;0.0;0.0;, 0.0;1.0;0.0;, 0.0;0.0;1.0;, 7.0;7.0;7.0;, 0.0;0.0;2.0;;\n"
           "  1; 3;0,1,2;;\n"
           "  MeshTextureCoords { 5; 0.1;0.2;, 0.3;0.4;, 0.5;0.6;, 0.7;0.8;, 0.9;1.0;; }\n"
           "  XSkinMeshHeader { 2; 2; 2; }\n" +
           duplicates +
           "  SkinWeights { \"bone2\"; 3; 0, 1, 4; 0.75, 0.5, 1.0; " + std::string(mtest::kIdentity) +
           " }\n"
           "  SkinWeights { \"Bone1\"; 1; 0; 0.25; " +
           Translation(-1, 0, 0) +
           " }\n"
           "  SkinWeights { \"Ghost\"; 1; 2; 1.0; " +
           std::string(mtest::kIdentity) +
           " }\n"
           " } }\n"
           "}\n";
}

const MeshVertex& Working(CModel& model, std::uint32_t v)
{
    return model.root.Find("Skin")->mesh->workingGeometry->vertices[v];
}

void ExpectAt(const MeshVertex& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

TEST(Skin, WeightsBlendTheBonePositionsAsTheyAre)
{
    CModel model;
    ASSERT_EQ(LoadText(model, SkinFile("")), S_OK);
    CMesh& mesh = *model.root.Find("Skin")->mesh;
    ASSERT_TRUE(mesh.skinned);
    ASSERT_TRUE(mesh.bound);
    // Bones are bound by name without regard to case; a bone without a frame
    // follows nothing.
    EXPECT_EQ(mesh.bones.at("bone2")->frameMatrix, &model.root.Find("Bone2")->combinedMatrix);
    EXPECT_EQ(mesh.bones.at("Ghost")->frameMatrix, nullptr);

    // The bind-pose combine of the load placed the bones.
    mesh.ApplySkin();
    // Vertex 0: 0.25 of (1,0,0) offset by -1 and moved by 10 along x, plus
    // 0.75 of (1,0,0) moved by 20 along y.
    ExpectAt(Working(model, 0), 0.25f * 10.0f + 0.75f * 1.0f, 0.75f * 20.0f, 0.0f, "two bones");
    // Vertex 1: weights adding up to 0.5 land halfway from the origin.
    ExpectAt(Working(model, 1), 0.0f, 0.5f * 21.0f, 0.0f, "half weight");
    // Vertex 2 hangs only on the bone without a frame, vertex 3 on none.
    ExpectAt(Working(model, 2), 0.0f, 0.0f, 0.0f, "missing bone");
    ExpectAt(Working(model, 3), 0.0f, 0.0f, 0.0f, "no influence");
    // Texture coordinates come from the source, normals stay as loaded.
    EXPECT_FLOAT_EQ(Working(model, 3).tu, 0.7f);
    EXPECT_EQ(Working(model, 0).nx, mesh.sourceGeometry->vertices[0].nx);
    // The source stays the bind pose.
    EXPECT_FLOAT_EQ(mesh.sourceGeometry->vertices[0].x, 1.0f);
}

TEST(Skin, DuplicatesCopyTheSkinnedPositionOfTheirOriginal)
{
    struct Case {
        const char* name;
        std::string table;
        float x3, y3, z3;  // expected working position of vertex 3
        float z4;          // and the z of vertex 4
    };
    const float v0x = 0.25f * 10.0f + 0.75f;
    const float v0y = 15.0f;
    const Case cases[] = {
        {"no table: every vertex on its own", "", 0, 0, 0, 2},
        {"3 and 4 copy 0 and 1", "VertexDuplicationIndices { 5; 3; 0, 1, 2, 0, 1; }\n", v0x, v0y, 0, 0},
        {"an entry beyond the vertices skins on its own", "VertexDuplicationIndices { 5; 3; 0, 1, 2, 0, 9; }\n", v0x,
         v0y, 0, 2},
        {"a table shorter than the vertices", "VertexDuplicationIndices { 4; 3; 0, 1, 2, 0; }\n", v0x, v0y, 0, 2},
        {"an entry pointing forward skins on its own", "VertexDuplicationIndices { 5; 3; 0, 1, 2, 4, 4; }\n", 0, 0, 0,
         2},
    };
    for (const Case& c : cases) {
        CModel model;
        ASSERT_EQ(LoadText(model, SkinFile(c.table)), S_OK) << c.name;
        model.root.Find("Skin")->mesh->ApplySkin();
        ExpectAt(Working(model, 3), c.x3, c.y3, c.z3, c.name);
        EXPECT_NEAR(Working(model, 4).z, c.z4, 1e-5f) << c.name;
        // Texture coordinates stay the copy's own.
        EXPECT_FLOAT_EQ(Working(model, 4).tu, 0.9f) << c.name;
    }
}

TEST(Skin, DrawingSkinsAgainFromTheAnimatedBones)
{
    CModel model;
    const std::string file = SkinFile("") +
                             "AnimationSet move { Animation { AnimationKey { 2; 1; 0; 3; 0.0, 0.0, 5.0;;; } "
                             "{ Bone1 } } }\n";
    ASSERT_EQ(LoadText(model, file), S_OK);
    ASSERT_NE(model.controller, nullptr);
    model.controller->Advance(0.0f);
    mtest::RecordingDevice device;
    model.Draw(&device);
    ASSERT_EQ(device.draws.size(), 1u);
    const std::vector<float>& v = device.draws[0].vertices;
    // The animated combine ignores local matrices: Bone1 stands at its key
    // (0,0,5), Bone2 at the origin.
    EXPECT_NEAR(v[0], 0.25f * 0.0f + 0.75f * 1.0f, 1e-5f);
    EXPECT_NEAR(v[1], 0.0f, 1e-5f);
    EXPECT_NEAR(v[2], 0.25f * 5.0f, 1e-5f);
    // The vertex format and index range handed to the device.
    EXPECT_EQ(device.draws[0].vertexFormat, 0x112u);
    EXPECT_EQ(device.draws[0].indices, (std::vector<WORD>{0, 1, 2}));
}

TEST(Skin, ASecondLoadBindsOnlyItsOwnMeshesAgainstTheWholeTree)
{
    CModel model;
    const std::string mesh = "Mesh M { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; "
                             "XSkinMeshHeader { 1; 1; 1; } SkinWeights { \"bone\"; 1; 0; 1.0; " +
                             std::string(mtest::kIdentity) + " } }";
    ASSERT_EQ(LoadText(model, "Frame bone {}\nFrame First { " + mesh + " }\n"), S_OK);
    CMesh& first = *model.root.Find("First")->mesh;
    const D3DMATRIX* firstTarget = first.bones.at("bone")->frameMatrix;
    EXPECT_EQ(firstTarget, &model.root.Find("bone")->combinedMatrix);

    ASSERT_EQ(LoadText(model, "Frame BONE {}\nFrame Second { " + mesh + " }\n"), S_OK);
    CMesh& second = *model.root.Find("Second")->mesh;
    // The new file's frames come first in preorder.
    CFrame* upper = model.root.Find("Second")->next.get();
    ASSERT_NE(upper, nullptr);
    EXPECT_STREQ(upper->name, "BONE");
    EXPECT_EQ(second.bones.at("bone")->frameMatrix, &upper->combinedMatrix);
    EXPECT_EQ(first.bones.at("bone")->frameMatrix, firstTarget) << "bound before, not bound again";
}

}  // namespace
