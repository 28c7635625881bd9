// Loading .x images into models: frames, meshes, materials, normals, faces,
// both encodings, and damaged input.
#include "models/model.h"
#include "models/model_helpers.h"
#include "xfile/x_binary.h"
#include "xfile/xfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using mtest::Describe;
using mtest::LoadText;

// Loads .x images built in memory and compares the resulting frames, meshes, animations and status
// codes with expected values. Text bodies go through LoadText, which adds the file header; binary
// images are made from the same text with xtest::ToBinary, so one fixture, kEverything, serves
// both encodings. Two checks are shared: Describe turns a loaded model into text that can be
// compared whole, and ExpectDrawable walks the frames to see that indices and material counts
// agree. Each load gets a fresh CModel, so no result depends on an earlier load. The last test
// reads its input from disk instead.
std::vector<std::string> ChildNames(const CFrame& parent)
{
    std::vector<std::string> names;
    // child leads to the first sibling and next to the following one, so the walk stays on one
    // level and does not list grandchildren.
    for (const CFrame* f = parent.child.get(); f != nullptr; f = f->next.get()) {
        names.push_back(f->name);
    }
    return names;
}

// Two columns of points joined into four triangles: faces 0 to 3 are 012, 123, 234 and 345. No two
// faces have the same index triple, so an index list shows which faces are in it and in what
// order. The text stops before the mesh's closing brace, so that callers can append child objects.
const char kSixVertices[] = R"(6;
 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;1.0;0.0;, 0.0;2.0;0.0;, 1.0;2.0;0.0;;
 4; 3;0,1,2;, 3;1,2,3;, 3;2,3,4;, 3;3,4,5;;
)";

std::string Material(const char* name, float alpha, const std::string& children = "")
{
    return std::string("Material ") + name + " { 1.0;0.5;0.25;" + mtest::Num(alpha) + (alpha == 1.0f ? ".0" : "") +
           ";; 4.0; 0.1;0.2;0.3;; 0.0;0.0;0.0;; " + children + " }\n";
}

TEST(ModelLoad, TopLevelFramesEndUpInReverseFileOrderAndFindVisitsThemSo)
{
    CModel model;
    ASSERT_EQ(LoadText(model, "Frame A { Frame A1 {} Frame A2 {} }\nFrame B {}\nFrame C {}\n"), S_OK);
    // The reversal applies on each level by itself: the last frame read heads its parent's child
    // list, both under the root and under A.
    EXPECT_EQ(ChildNames(model.root), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(ChildNames(*model.root.Find("A")), (std::vector<std::string>{"A2", "A1"}));
    EXPECT_STREQ(model.root.name, "CD3DFile_Root");

    // Two names that differ only in case: the first in preorder wins.
    CModel cases;
    // Tail follows Wing in the text, so it precedes Wing in the tree. Preorder therefore visits
    // Tail, TIP, Wing, tip, and the search for "Tip" stops at TIP.
    ASSERT_EQ(LoadText(cases, "Frame Wing { Frame tip {} }\nFrame Tail { Frame TIP {} }\n"), S_OK);
    CFrame* found = cases.root.Find("Tip");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "TIP");
    EXPECT_EQ(cases.root.Find("nowhere"), nullptr);
}

TEST(ModelLoad, MeshPlacementRules)
{
    // The two meshes differ in vertex count, six against three, so the count alone tells which one
    // a frame holds.
    const std::string mesh = std::string("Mesh First {") + kSixVertices + "}\n";
    const std::string second = "Mesh Second { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }\n";
    {
        CModel model;
        ASSERT_EQ(LoadText(model, mesh), S_OK);
        ASSERT_NE(model.root.mesh, nullptr) << "a top-level mesh belongs to the root";
        EXPECT_EQ(model.root.mesh->sourceGeometry->vertexCount(), 6u);
    }
    {
        CModel model;
        ASSERT_EQ(LoadText(model, "Frame F {\n" + mesh + second + "}\n"), S_OK);
        CFrame* f = model.root.Find("F");
        ASSERT_NE(f->mesh, nullptr);
        EXPECT_EQ(f->mesh->sourceGeometry->vertexCount(), 3u) << "the second mesh replaces the first";
    }
    {
        // An empty file, and one with only objects that are not read.
        CModel model;
        ASSERT_EQ(LoadText(model, ""), S_OK);
        // A top-level Material is read only when a material list refers to it, so by itself it
        // adds neither a frame nor a mesh. With no animation set in the file the controller stays
        // null, which callers have to allow for.
        ASSERT_EQ(LoadText(model, "Header { 1; 0; 1; }\nMaterial M { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"),
                  S_OK);
        EXPECT_EQ(model.root.child, nullptr);
        EXPECT_EQ(model.root.mesh, nullptr);
        EXPECT_EQ(model.controller, nullptr);
    }
}

// Checks the index order that drawing by material depends on: the triangles of material 0 come
// first, then those of material 1, and so on, with file order kept within one material. Each
// material then covers one unbroken run of indexCount indices.
TEST(ModelLoad, MaterialListGroupsTrianglesByMaterial)
{
    struct Case {
        const char* name;
        std::string list;
        std::vector<WORD> indices;
        // Indices, not triangles, for each material slot, so one face counts 3. The length of the
        // list is also the expected materialCount.
        std::vector<std::uint32_t> counts;
    };
    // First case traced: faces 0 to 3 name materials 2, 0, 2, 1. Material 0 takes face 1 (1,2,3),
    // material 1 takes face 3 (3,4,5), and material 2 takes faces 0 and 2 (0,1,2 and 2,3,4), which
    // gives counts 3, 3 and 6. In the fourth case face 1 names material 7 of 2, so its triangle
    // vanishes from the indices and 9 of 12 remain.
    const Case cases[] = {
        {"three materials, faces 2 0 2 1",
         "MeshMaterialList { 3; 4; 2,0,2,1;; " + Material("M0", 1.0f) + Material("M1", 1.0f) + Material("M2", 1.0f) +
             "}",
         {1, 2, 3, 3, 4, 5, 0, 1, 2, 2, 3, 4},
         {3, 3, 6}},
        {"one material: all faces in file order",
         "MeshMaterialList { 1; 4; 0,0,0,0;; " + Material("M0", 1.0f) + "}",
         {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5},
         {12}},
        {"fewer face indexes than faces: material 0 draws all",
         "MeshMaterialList { 2; 2; 1,1;; " + Material("M0", 1.0f) + Material("M1", 1.0f) + "}",
         {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5},
         {12, 0}},
        {"a face naming no material is never added",
         "MeshMaterialList { 2; 4; 0,7,1,0;; " + Material("M0", 1.0f) + Material("M1", 1.0f) + "}",
         {0, 1, 2, 3, 4, 5, 2, 3, 4},
         {6, 3}},
        {"more materials than the faces name or the children fill: all kept, the rest empty",
         "MeshMaterialList { 8; 4; 1,0,1,0;; " + Material("M0", 1.0f) + Material("M1", 1.0f) + "}",
         {1, 2, 3, 3, 4, 5, 0, 1, 2, 2, 3, 4},
         {6, 6, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CModel model;
        ASSERT_EQ(LoadText(model, std::string("Mesh M {") + kSixVertices + c.list + "}\n"), S_OK) << c.name;
        const CMesh& mesh = *model.root.mesh;
        EXPECT_EQ(mesh.sourceGeometry->indices, c.indices) << c.name;
        // The working copy must have the same order as the source, since the material counts
        // describe runs in both.
        EXPECT_EQ(mesh.workingGeometry->indices, c.indices) << c.name;
        // Must stop the test on a mismatch, because the loop below indexes materials by the
        // expected length.
        ASSERT_EQ(mesh.materialCount, c.counts.size()) << c.name;
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(mesh.materials[i].indexCount, c.counts[i]) << c.name << " material " << i;
        }
    }
}

TEST(ModelLoad, MaterialsTexturesAndReferences)
{
    mtest::FakeTextures textures;
    textures.refuse = "missing.png";
    // Shared stands outside the mesh and is reached only through the reference { Shared }. The
    // list declares five slots but has six children; the reference that resolves to nothing is the
    // one that uses no slot. Each of the four faces names its own material, so slots 0 to 3 get
    // one triangle each and slot 4 none.
    const std::string body = Material("Shared", 0.5f, "TextureFilename { \"shared.png\"; }") + "Mesh M {" +
                             kSixVertices +
                             "MeshMaterialList { 5; 4; 0,1,2,3;;\n"
                             " { Shared }\n" +
                             Material("Second", 1.0f, "Header { 1; 0; 0; } TextureFilename { \"never.png\"; }") +
                             Material("Refused", 1.0f, "TextureFilename { \"missing.png\"; }") +
                             " { NoSuchMaterial }\n" + Material("Plain", 0.25f) + Material("Extra", 1.0f) + "}\n}\n";
    CModel model;
    ASSERT_EQ(LoadText(model, body, &textures), S_OK);
    const CMesh& mesh = *model.root.mesh;
    ASSERT_EQ(mesh.materialCount, 5u);
    // The texture source gets the file name twice; a TextureFilename that is
    // not the first child is never asked for.
    EXPECT_EQ(textures.requests, (std::vector<std::string>{"shared.png|shared.png", "missing.png|missing.png"}));

    // Slot 0 through the reference.
    EXPECT_STREQ(mesh.materials[0].name, "Shared");
    EXPECT_EQ(mesh.materials[0].material.dwSize, 80u);
    EXPECT_FLOAT_EQ(mesh.materials[0].material.diffuse.a, 0.5f);
    // The file's material has no ambient colour; the face colour 1.0, 0.5, 0.25 serves as both
    // diffuse and ambient, so green is 0.5 here too.
    EXPECT_FLOAT_EQ(mesh.materials[0].material.ambient.g, 0.5f);
    EXPECT_FLOAT_EQ(mesh.materials[0].material.specular.b, 0.3f);
    // Specular has only three numbers in the file, so its alpha stays zero.
    EXPECT_FLOAT_EQ(mesh.materials[0].material.specular.a, 0.0f);
    EXPECT_FLOAT_EQ(mesh.materials[0].material.power, 4.0f);
    EXPECT_STREQ(mesh.textures[0].fileName, "shared.png");
    // Requests are numbered from 1, because the fake records a request before it picks the handle.
    EXPECT_EQ(mesh.textures[0].texture, textures.HandleOf(1));
    // Slot 1: no texture requested.
    EXPECT_STREQ(mesh.materials[1].name, "Second");
    EXPECT_EQ(mesh.textures[1].texture, nullptr);
    // Slot 2: refused texture leaves the slot zero, batch kept.
    EXPECT_STREQ(mesh.materials[2].name, "");
    // The text gives this material alpha 1.0, so a zero shows that none of its values were copied.
    EXPECT_FLOAT_EQ(mesh.materials[2].material.diffuse.a, 0.0f);
    EXPECT_EQ(mesh.textures[2].texture, nullptr);
    // Face 2 names slot 2. Its triangle stays in the batch although the material itself was not
    // filled in.
    EXPECT_EQ(mesh.materials[2].indexCount, 3u);
    // The missing reference takes no slot: Plain goes to 3, Extra to 4.
    EXPECT_STREQ(mesh.materials[3].name, "Plain");
    EXPECT_STREQ(mesh.materials[4].name, "Extra");
}

TEST(ModelLoad, NormalsTextureCoordinatesAndTheFrameMatrix)
{
    // One triangle, with the mesh left open so that each block can append its own normals and
    // coordinates.
    const std::string quad = R"(Mesh Q { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;;
)";
    {
        // Normals that fit are copied; coordinates that fit too.
        CModel model;
        ASSERT_EQ(LoadText(model, quad + "MeshNormals { 3; 0.0;0.0;1.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,2;; }\n"
                                          "MeshTextureCoords { 3; 0.0;0.0;, 1.0;0.0;, 0.0;1.0;; }\n}\n"),
                  S_OK);
        // Vertex 1 takes the second entry of both lists: normal (0,1,0) and coordinates (1,0).
        const MeshVertex& v1 = model.root.mesh->sourceGeometry->vertices[1];
        EXPECT_FLOAT_EQ(v1.ny, 1.0f);
        EXPECT_FLOAT_EQ(v1.tu, 1.0f);
        EXPECT_FLOAT_EQ(model.root.mesh->workingGeometry->vertices[2].tv, 1.0f);
    }
    {
        // Fewer normals than vertices: ignored and computed; too few
        // coordinates: ignored.
        CModel model;
        // The values are picked to show up if they were used: the rejected normals point along x,
        // while the computed one points along z, and the rejected coordinates are 0.5 rather than
        // 0.
        ASSERT_EQ(LoadText(model, quad + "MeshNormals { 2; 1.0;0.0;0.0;, 1.0;0.0;0.0;; 0; ; }\n"
                                          "MeshTextureCoords { 2; 0.5;0.5;, 0.5;0.5;; }\n}\n"),
                  S_OK);
        for (const MeshVertex& v : model.root.mesh->sourceGeometry->vertices) {
            // (B - A) x (C - B) = (1,0,0) x (-1,1,0) = (0,0,1).
            EXPECT_FLOAT_EQ(v.nz, 1.0f);
            EXPECT_FLOAT_EQ(v.nx, 0.0f);
            EXPECT_FLOAT_EQ(v.tu, 0.0f);
        }
    }
    {
        // A frame matrix of another size is ignored (a file may redefine it).
        CModel model;
        ASSERT_EQ(LoadText(model, "template FrameTransformMatrix { <F6F23F41-7686-11cf-8F52-0040333594A3> "
                                  "array FLOAT m[12]; }\n"
                                  "Frame F { FrameTransformMatrix { 2.0,0.0,0.0, 0.0,2.0,0.0, 0.0,0.0,2.0, 5.0,5.0,5.0;; } }\n"),
                  S_OK);
        // The rejected matrix would have given 2 and 5. The 1 and 0 of the identity show that the
        // frame kept its default.
        EXPECT_FLOAT_EQ(model.root.Find("F")->localMatrix._11, 1.0f);
        EXPECT_FLOAT_EQ(model.root.Find("F")->localMatrix._41, 0.0f);
    }
    {
        CModel model;
        ASSERT_EQ(LoadText(model, std::string("Frame G { FrameTransformMatrix { ") + mtest::Translation(1, 2, 3) + " } }\n"),
                  S_OK);
        // The translation sits in the fourth row, so _41, _42 and _43 hold x, y and z.
        EXPECT_FLOAT_EQ(model.root.Find("G")->localMatrix._42, 2.0f);
    }
}

TEST(ModelLoad, FacesOutsideTheVerticesAreDroppedAndPolygonsBecomeFans)
{
    CModel model;
    // Five vertices, so valid indices are 0 to 4. The quad 0,1,2,3 fans out from its first corner
    // into 012 and 023. The next three faces yield nothing: 5 is one past the end, 65536 would
    // turn into a valid 0 if it were cut to 16 bits before the range check, and two corners make
    // no triangle. The last face, 0,1,2,4,3, becomes 012, 024 and 043.
    ASSERT_EQ(LoadText(model, R"(Mesh P { 5; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, 0.5;2.0;0.0;;
 5; 4;0,1,2,3;, 3;0,1,5;, 3;2,3,65536;, 2;0,1;, 5;0,1,2,4,3;; }
)"),
              S_OK);
    EXPECT_EQ(model.root.mesh->sourceGeometry->indices,
              (std::vector<WORD>{0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 4, 0, 4, 3}));
}

TEST(ModelLoad, AMeshWithTooManyVerticesForSixteenBitIndicesIsLeftOut)
{
    // A WORD index reaches 65535 at most, so vertex 65536, the last of 65537, cannot be addressed.
    // The only face uses it.
    std::string big = "Frame F { Mesh Big { 65537;";
    for (int i = 0; i < 65537; ++i) {
        big += "0.0;0.0;0.0;,";
    }
    // Turns the comma after the last vertex into the semicolon that ends the list.
    big.back() = ';';
    big += "; 1; 3;0,1,65536;; } }\n";
    CModel model;
    ASSERT_EQ(LoadText(model, big), S_OK);
    ASSERT_NE(model.root.Find("F"), nullptr);
    // Only the mesh is dropped: the load still succeeds and the frame stays, so callers must
    // expect frames without a mesh.
    EXPECT_EQ(model.root.Find("F")->mesh, nullptr);
}

// One file that uses every object the loader reads.
const std::string kEverything = std::string(R"(
template FrameName { <1D7C8C5A-0000-4000-8000-00000000F00D> STRING name; }
Material Skin { 0.8;0.7;0.6;1.0;; 10.0; 0.5;0.5;0.5;; 0.0;0.0;0.0;; TextureFilename { "skin.png"; } }
Frame Body {
 FrameTransformMatrix { )") + mtest::Translation(0, 1, 0) + R"( }
 Frame Wing {
  FrameTransformMatrix { )" + mtest::Translation(2, 0, 0) + R"( }
 }
 Frame SkinFrame {
  Mesh BodyMesh {
   4; -1.0;-1.0;0.0;, 1.0;-1.0;0.0;, 1.0;1.0;0.0;, -1.0;1.0;0.0;;
   2; 3;0,1,2;, 3;0,2,3;;
   MeshNormals { 4; 0.0;0.0;-1.0;, 0.0;0.0;-1.0;, 0.0;0.0;-1.0;, 0.0;0.0;-1.0;; 2; 3;0,1,2;, 3;0,2,3;; }
   MeshTextureCoords { 4; 0.0;1.0;, 1.0;1.0;, 1.0;0.0;, 0.0;0.0;; }
   MeshMaterialList { 2; 2; 1,0;; { Skin } Material Eye { 0.0;0.0;0.0;0.5;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
   XSkinMeshHeader { 2; 4; 2; }
   VertexDuplicationIndices { 4; 3; 0, 1, 2, 0; }
   SkinWeights { "Body"; 2; 0, 3; 0.5, 1.0; )" + mtest::kIdentity + R"( }
   SkinWeights { "Wing"; 2; 1, 2; 1.0, 0.5; )" + mtest::Translation(-2, 0, 0) + R"( }
  }
 }
}
AnimationSet fly {
 Animation {
  AnimationKey { 0; 2; 0; 4; 1.0, 0.0, 0.0, 0.0;;, 4800; 4; 0.7071068, 0.0, 0.7071068, 0.0;;; }
  AnimationKey { 2; 2; 0; 3; 0.0, 0.0, 0.0;;, 4800; 3; 0.0, 2.0, 0.0;;; }
  AnimationKey { 1; 1; 0; 3; 1.0, 1.0, 1.0;;; }
  { Wing }
 }
 Animation {
  FrameName { "body"; }
  AnimationKey { 2; 1; 0; 3; 0.0, 1.0, 0.0;;; }
 }
}
)";

TEST(ModelLoad, TextAndBinaryEncodingsLoadTheSameModel)
{
    // The text load is the reference. Its printout is first searched for known pieces, because two
    // loads that both missed an object would still compare equal.
    CModel text;
    ASSERT_EQ(LoadText(text, kEverything), S_OK);
    const std::string expected = Describe(text);
    // The fixture really exercises what it should.
    EXPECT_NE(expected.find("bone Wing weights 1:1 2:0.5"), std::string::npos) << expected;
    // The face list is 1,0: face 0 uses Eye and face 1 uses Skin, so Eye counts one triangle, 3
    // indices.
    EXPECT_NE(expected.find("material Eye count 3"), std::string::npos) << expected;
    // Rotation keys store w first in the file and print as x, y, z, w. The file's 0.7071068, 0,
    // 0.7071068, 0 therefore appears as 0,0.70711,0,0.70711. The 1 after "scale" is the number of
    // scale keys, not a value.
    EXPECT_NE(expected.find("anim Wing rot 0:0,0,0,1 4800:0,0.70711,0,0.70711 pos 0:0,0,0 4800:0,2,0 scale 1"),
              std::string::npos)
        << expected;
    // This animation names its frame through a FrameName object instead of a reference. The name
    // keeps the file's lower case, although the frame itself is called Body.
    EXPECT_NE(expected.find("anim body"), std::string::npos) << expected;

    // The same text is encoded once with 32-bit and once with 64-bit floats. Both must print
    // exactly like the text load, after Num has rounded to five significant digits.
    for (bool doubles : {false, true}) {
        std::vector<std::uint8_t> binary = xtest::ToBinary(mtest::X(kEverything), doubles);
        CModel model;
        ASSERT_EQ(model.Load(binary.data(), binary.size(), nullptr), S_OK);
        EXPECT_EQ(Describe(model), expected) << (doubles ? "64-bit floats" : "32-bit floats");
    }
}

// Checks the rules that drawing relies on, whatever the load returned: both geometries have the
// same vertex count, the indices form whole triangles and stay below the vertex count, and the
// material counts add up to the index count. Frames without a mesh pass. The string what goes into
// each failure message to tell which input was loaded.
void ExpectDrawable(CModel& model, const std::string& what)
{
    struct Check final : FrameVisitor {
        std::string what;
        // The ASSERT macros return from the function they stand in, so a failure ends this Visit
        // call, not the calling test.
        void Visit(CFrame& frame) override
        {
            if (!frame.mesh) {
                return;
            }
            const CMesh& m = *frame.mesh;
            const MeshGeometry& g = *m.workingGeometry;
            ASSERT_EQ(g.vertexCount(), m.sourceGeometry->vertexCount()) << what;
            ASSERT_EQ(g.indexCount() % 3, 0u) << what;
            for (WORD i : g.indices) {
                ASSERT_LT(i, g.vertexCount()) << what;
            }
            // 64 bits wide, so that adding many 32-bit counts cannot wrap round to a matching
            // total.
            std::uint64_t total = 0;
            for (std::uint32_t i = 0; i < m.materialCount; ++i) {
                total += m.materials[i].indexCount;
            }
            // A mesh may have triangles but no material list. The sum is then 0 and says nothing
            // about the indices.
            if (m.materialCount != 0) {
                ASSERT_EQ(total, g.indexCount()) << what;
            }
        }
    } check;
    check.what = what;
    model.root.Accept(check);
}

// Loads prefixes of one complete image, so that cuts fall inside headers, names, counts and arrays
// alike. The status is checked only for the shortest ones; the state of the model is checked for
// all.
TEST(ModelLoad, TruncatedImagesLoadWhatTheyHoldAndStayDrawable)
{
    for (bool binary : {false, true}) {
        std::string text = mtest::X(kEverything);
        std::vector<std::uint8_t> image =
            binary ? xtest::ToBinary(text) : std::vector<std::uint8_t>(text.begin(), text.end());
        // Binary images are cut at every byte and text at every third: 0, 3, 6 and so on. The full
        // length is left out, as n stays below the size.
        for (std::size_t n = 0; n < image.size(); n += binary ? 1 : 3) {
            CModel model;
            HRESULT hr = model.Load(image.data(), n, nullptr);
            std::string what = (binary ? "binary cut at " : "text cut at ") + std::to_string(n);
            ExpectDrawable(model, what);
            // The header takes 16 bytes, as in "xof 0302txt 0032", so any shorter image must fail.
            // Longer prefixes may end between two objects, and no status is demanded of them.
            if (n < 16) {
                EXPECT_LT(hr, 0) << what;
            }
        }
    }
}

TEST(ModelLoad, DamagedObjectsAreLeftOutAndTheRestLoads)
{
    struct Case {
        const char* name;
        std::string body;
        // Whether Load reports success. It can be true although the object was left out, and false
        // although earlier objects stay in the model.
        bool succeeds;
    };
    // A count that promises more array data than follows fails the load: 9 vertices with 2
    // present, or 3000000000 weights. Data that can be read but not used costs only the object and
    // the load succeeds: weight index 99 in a mesh of 3 vertices, or a material count of
    // 4000000000, which sizes no array in the list.
    const Case cases[] = {
        {"more vertices claimed than present",
         "Mesh M { 9; 0.0;0.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,2;; }\n", false},
        {"a face count beyond the faces",
         "Mesh M { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 7; 3;0,1,2;; }\n", false},
        {"a material count that nothing could fill",
         "Frame Bad { Mesh M { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; "
         "MeshMaterialList { 4000000000; 1; 0;; } } }\n",
         true},
        {"a skin weight count beyond its data",
         "Frame Bad { Mesh M { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; XSkinMeshHeader { 1; 1; 1; } "
         "SkinWeights { \"Ok\"; 3000000000; 0; 1.0; " +
             std::string(mtest::kIdentity) + " } } }\n",
         false},
        {"a skin weight naming a vertex outside the mesh",
         "Frame Bad { Mesh M { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; XSkinMeshHeader { 1; 1; 1; } "
         "SkinWeights { \"Ok\"; 2; 0, 99; 1.0, 1.0; " +
             std::string(mtest::kIdentity) + " } } }\n",
         true},
        {"a skin name that is not a string under a redefined template",
         "template SkinWeights { <6F0D123B-BAD2-4167-A0D0-80224F25FABB> DWORD a; DWORD b; DWORD c; }\n"
         "Frame Bad { Mesh M { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; XSkinMeshHeader { 1; 1; 1; } "
         "SkinWeights { 1; 2; 3; } } }\n",
         true},
        {"a frame name of 80 characters", "Frame " + std::string(80, 'n') + " { Frame Inner {} }\n", true},
        {"frames nested past the limit", [] {
             // Writes frames D0 to D299 inside one another and closes all 300, so the text is
             // balanced and only the depth can make the load fail.
             std::string s;
             for (int i = 0; i < 300; ++i) {
                 s += "Frame D" + std::to_string(i) + " {";
             }
             return s + std::string(300, '}') + "\n";
         }(),
         false},
    };
    for (const Case& c : cases) {
        CModel model;
        // Ok comes before the damage, so it must be found even where the load fails: objects
        // already read are not taken back.
        HRESULT hr = LoadText(model, "Frame Ok {}\n" + c.body);
        EXPECT_EQ(SUCCEEDED(hr), c.succeeds) << c.name << " status " << std::hex << hr;
        ASSERT_NE(model.root.Find("Ok"), nullptr) << c.name << ": what came before stays";
        // Only the case with the 80-character name has a frame Inner. Skipping its parent has to
        // skip it too, not move it up a level.
        EXPECT_EQ(model.root.Find("Inner"), nullptr) << c.name << ": nothing below a skipped object";
        ExpectDrawable(model, c.name);
    }
}

TEST(ModelLoad, CompressedAndForeignImagesAreRefusedWithTheReaderStatus)
{
    struct Case {
        std::string image;
        HRESULT expected;
    };
    // After the four signature characters and the four-digit version, characters 8 to 11 name the
    // encoding and 12 to 15 the float size. The first two images name a compressed encoding, the
    // third has no signature, and the last asks for 16-bit floats.
    const Case cases[] = {
        {"xof 0302tzip0032\x10\x00\x00\x00", DXFILEERR_BADFILECOMPRESSIONTYPE},
        {"xof 0303bzip0032", DXFILEERR_BADFILECOMPRESSIONTYPE},
        {"not an x file at all", DXFILEERR_BADFILETYPE},
        {"xof 0302txt 0016", DXFILEERR_BADFILEFLOATSIZE},
    };
    for (const Case& c : cases) {
        CModel model;
        // The reader's own code must come through Load unchanged, so that callers can tell a
        // compressed file from a foreign one.
        EXPECT_EQ(model.Load(c.image.data(), c.image.size(), nullptr), c.expected) << c.image;
        EXPECT_EQ(model.root.child, nullptr);
    }
}


TEST(ModelLoad, ExportedFileWithObjectsOfUnknownTemplatesLoadsItsMesh)
{
    // As other exporters write them: a tick rate at the top, a vertex
    // declaration inside the mesh, both of templates the reader does not
    // register, their braces and strings holding braces of their own.
    const std::string body = "AnimTicksPerSecond { 4800; }\n"
                             "Frame Body {\n Mesh M {" + std::string(kSixVertices) +
                             "  DeclData { 2; 2;0;3;0;, 1;0;5;0;; 3; 1, 2, 3;; Note { \"{ not a brace\"; { Ref } } }\n"
                             "  MeshMaterialList { 1; 4; 0,0,0,0;; " + Material("M0", 1.0f) + "}\n"
                             " }\n}\nFrame After {}\n";
    CModel model;
    // The string inside DeclData has an opening brace with no partner. If the skip counted it,
    // DeclData would seem to run on past its end and swallow the material list and the frame
    // After.
    ASSERT_EQ(LoadText(model, body), S_OK);
    const CFrame* frame = model.root.Find("Body");
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->mesh, nullptr) << "the mesh after the unknown objects";
    EXPECT_EQ(frame->mesh->materialCount, 1u) << "the material list after DeclData";
    // All four faces name material 0, so it draws 4 times 3 indices.
    EXPECT_EQ(frame->mesh->materials[0].indexCount, 12u);
    // After stands behind the closing braces of mesh and frame. Finding it at all shows that the
    // skip ended at the right brace.
    EXPECT_NE(model.root.Find("After"), nullptr);
}

// Other exporters' files, as Debian's assimp-testmodels holds them: every one
// that is not compressed loads, with the meshes its frames hold.
TEST(ModelLoad, OtherExportersFilesLoad)
{
    const std::filesystem::path folder = "/usr/share/assimp/models/X";
    // A missing folder fails the test rather than skipping it, and the message names the package
    // to install.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder << " is missing: install assimp-testmodels";
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        if (extension != ".x" && extension != ".X") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Takes 12 bytes at most, and fewer from a shorter file, so the range never runs past the
        // end of the data.
        const std::string header(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 12));
        // The length test must come first, because compare throws when its start position lies
        // beyond the end of the string.
        if (header.size() < 12 || header.compare(8, 4, "tzip") == 0 || header.compare(8, 4, "bzip") == 0) {
            continue;
        }
        CModel model;
        // EXPECT rather than ASSERT, so that one file that fails does not keep the others from
        // being tried.
        EXPECT_EQ(model.Load(bytes.data(), bytes.size(), nullptr), S_OK) << entry.path();
        ++loaded;
    }
    // Without a lower bound the test would pass on a folder that holds no usable file.
    EXPECT_GE(loaded, 7);
    // The binary cube: its frames and mesh, not only the file's first object.
    std::ifstream in(folder / "test_cube_binary.x", std::ios::binary);
    const std::vector<std::uint8_t> cube((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CModel model;
    ASSERT_EQ(model.Load(cube.data(), cube.size(), nullptr), S_OK);
    const CFrame* frame = model.root.Find("Cube");
    // On failure the message prints the whole model, which shows what was loaded instead.
    ASSERT_NE(frame, nullptr) << Describe(model);
    ASSERT_NE(frame->mesh, nullptr) << Describe(model);
}

}  // namespace
