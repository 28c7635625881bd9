// Drawing a model through the device: combines, world transforms, the
// per-material batches with their blend states, alpha flags, fits.
#include "models/model.h"
#include "models/model_helpers.h"
#include "models/recording_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using mtest::LoadText;
using mtest::Translation;

// One triangle without materials, which draws as a single batch of three indices. Only the y of
// the first vertex can be chosen.
std::string Tri(const char* name, float y0 = 0.0f)
{
    return std::string("Mesh ") + name + " { 3; 0.0;" + mtest::Num(y0) + ".0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }";
}

// Applied as the world on the right, it scales translations as well: a frame at (1, 2, 3) under
// Scaling(2) ends at (2, 4, 6).
D3DMATRIX Scaling(float s)
{
    return D3DMATRIX{s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
}

TEST(ModelDraw, TheLastTopLevelFrameFollowsItsAnimationAndTheOthersKeepTheBindPose)
{
    CModel model;
    ASSERT_EQ(LoadText(model, "Frame Early { FrameTransformMatrix { " + Translation(0, 0, 7) + " } " + Tri("E") +
                                  " }\n"
                                  "Frame Last { FrameTransformMatrix { " +
                                  Translation(100, 0, 0) + " } " + Tri("L") + "\n" + " Frame Child { FrameTransformMatrix { " +
                                  Translation(0, 50, 0) + " } " + Tri("C") +
                                  " }\n"
                                  "}\n"
                                  "AnimationSet s { Animation { AnimationKey { 2; 1; 0; 3; 1.0, 2.0, 3.0;;; } { Last } } "
                                  "Animation { AnimationKey { 2; 1; 0; 3; 0.0, 0.0, 9.0;;; } { Early } } }\n"),
              S_OK);
    // Sampling and drawing are separate steps: this fills the frames' animation matrices, and Draw
    // combines them.
    model.controller->Advance(0.0f);
    mtest::RecordingDevice device;
    // A world other than the identity shows that each mesh is placed under the caller's transform.
    // Every expected translation below carries this factor of 2.
    device.world = Scaling(2.0f);
    EXPECT_EQ(model.Draw(&device), S_OK);
    ASSERT_EQ(device.draws.size(), 3u);
    // Drawn in list order: Last (read last), its child, then Early.
    // Last: its animation alone (local matrix not used), under the world.
    EXPECT_FLOAT_EQ(device.draws[0].world._41, 2.0f);
    // The animated z of 3 doubled. The frame's own x of 100 has no part in it.
    EXPECT_FLOAT_EQ(device.draws[0].world._43, 6.0f);
    // Child: its own translation ignored, it inherits only the animation
    // above it, and it is drawn relative to Last's mesh transform, which
    // already holds that animation.
    EXPECT_FLOAT_EQ(device.draws[1].world._41, 4.0f);
    // The animation counts twice for the child: (2 + 2) * 2 = 8. Its own y of 50 would have given
    // a far larger value.
    EXPECT_FLOAT_EQ(device.draws[1].world._42, 8.0f);
    // Early keeps the bind-pose combine of the load: local * parent * anim
    // as it was then, so neither its animation nor anything after.
    EXPECT_FLOAT_EQ(device.draws[2].world._43, 14.0f);
    // The z checked just above is 7 * 2 = 14. Using the animated 9 would have given 18, or more if
    // the two were added.
    EXPECT_FLOAT_EQ(device.draws[2].world._11, 2.0f);
    // The world transform is handed back as it was found.
    EXPECT_FLOAT_EQ(device.world._11, 2.0f);
    EXPECT_FLOAT_EQ(device.world._43, 0.0f);
}

// One mesh with three faces, one per material, whose alphas are 1, 0.99 and 0. Blending is on for
// every alpha below 1, and each batch must hold just the indices of its own face.
TEST(ModelDraw, EachMaterialIsOneBatchWithItsTextureAndBlendStates)
{
    mtest::FakeTextures textures;
    CModel model;
    const std::string body = std::string("Mesh M { 4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;1.0;0.0;; ") +
                             "3; 3;0,1,2;, 3;1,2,3;, 3;0,2,3;;\n"
                             "MeshMaterialList { 3; 3; 0,1,2;;\n"
                             " Material Opaque { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { \"a.png\"; } }\n"
                             " Material Almost { 1.0;1.0;1.0;0.99;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"
                             " Material Clear { 1.0;1.0;1.0;0.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { \"c.png\"; } }\n"
                             "} }\n";
    ASSERT_EQ(LoadText(model, body, &textures), S_OK);

    // The blend factors are single values because they are the same for all three batches, even
    // for the opaque one, where blending itself is off.
    struct Case {
        bool alphaFlag;
        DWORD expectedBlend[3];
        DWORD expectedSrc;
        DWORD expectedDest;
    };
    // The second row repeats the values put into the device below. With the flag off, each draw
    // must see the caller's states unchanged.
    const Case cases[] = {
        {true, {FALSE, TRUE, TRUE}, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {false, {7, 7, 7}, 2, 3},
    };
    for (const Case& c : cases) {
        model.SetAlphaBlending(c.alphaFlag);
        mtest::RecordingDevice device;
        // 7 is neither TRUE nor FALSE, so a draw that set the state, or failed to put it back,
        // would be noticed.
        device.states[D3DRENDERSTATE_ALPHABLENDENABLE] = 7;
        device.states[D3DRENDERSTATE_SRCBLEND] = 2;
        device.states[D3DRENDERSTATE_DESTBLEND] = 3;
        // Stage 1 starts out occupied so that clearing it can be seen. Unlike the blend states, it
        // is not put back.
        device.textures[1] = textures.HandleOf(9);
        model.Draw(&device);
        ASSERT_EQ(device.draws.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const mtest::DrawCall& d = device.draws[i];
            EXPECT_EQ(d.alphaBlend, c.expectedBlend[i]) << "flag " << c.alphaFlag << " batch " << i;
            EXPECT_EQ(d.srcBlend, c.expectedSrc);
            EXPECT_EQ(d.destBlend, c.expectedDest);
            EXPECT_EQ(d.indices.size(), 3u);
        }
        EXPECT_EQ(device.draws[0].indices, (std::vector<WORD>{0, 1, 2}));
        EXPECT_EQ(device.draws[2].indices, (std::vector<WORD>{0, 2, 3}));
        // Handles follow the order in which the textures are asked for: a.png is the first and
        // c.png the second. The material between them names no texture and must not keep the one
        // from the batch before.
        EXPECT_EQ(device.draws[0].texture, textures.HandleOf(1));
        EXPECT_EQ(device.draws[1].texture, nullptr);
        EXPECT_EQ(device.draws[2].texture, textures.HandleOf(2));
        EXPECT_EQ(device.textures[1], nullptr) << "stage 1 is cleared";
        // Every state read is put back, in the order DESTBLEND, SRCBLEND,
        // ALPHABLENDENABLE.
        EXPECT_EQ(device.states[D3DRENDERSTATE_ALPHABLENDENABLE], 7u);
        EXPECT_EQ(device.states[D3DRENDERSTATE_SRCBLEND], 2u);
        EXPECT_EQ(device.states[D3DRENDERSTATE_DESTBLEND], 3u);
        const std::vector<std::string>& log = device.log;
        // Finds the first batch, whose log entry gives its three indices. The states are put back
        // straight after it, so each batch starts from the caller's values rather than from those
        // of the batch before.
        auto draw = std::find(log.begin(), log.end(), "draw 3");
        ASSERT_NE(draw, log.end());
        // The three entries after the draw are read next, so the log must reach at least that far.
        ASSERT_GE(log.end() - draw, 4);
        EXPECT_EQ(draw[1], "set 20=3");
        EXPECT_EQ(draw[2], "set 19=2");
        EXPECT_EQ(draw[3], "set 27=7");
        if (!c.alphaFlag) {
            for (auto it = log.begin(); it != draw; ++it) {
                EXPECT_EQ(it->rfind("set", 0), std::string::npos) << "no state set before the first draw: " << *it;
            }
        }
    }
}

TEST(ModelDraw, AMeshWithoutMaterialsDrawsOnceUntextured)
{
    CModel model;
    ASSERT_EQ(LoadText(model, "Frame F { " + Tri("Plain") + " }\n"), S_OK);
    mtest::RecordingDevice device;
    // Only a non-null value is needed here, and the address of the device serves as one. It lets
    // the test see that drawing without a texture clears stage 0.
    device.textures[0] = reinterpret_cast<IDirect3DTexture2*>(&device);
    model.Draw(&device);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].texture, nullptr);
    EXPECT_EQ(device.draws[0].alphaBlend, static_cast<DWORD>(FALSE));
    EXPECT_EQ(device.draws[0].indices.size(), 3u);
}

TEST(ModelDraw, NothingToDrawLeavesTheDeviceAsItWas)
{
    CModel model;
    mtest::RecordingDevice device;
    device.world = Scaling(3.0f);
    // An empty model is not an error: Draw succeeds without a draw call.
    EXPECT_EQ(model.Draw(&device), S_OK);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_FLOAT_EQ(device.world._11, 3.0f);
    // A mesh on the root itself draws with the identity.
    ASSERT_EQ(LoadText(model, Tri("Root")), S_OK);
    // The same device is used again, and its world is still the scale of 3 because the first Draw
    // left it alone. The mesh on the root has no transform of its own, so that scale arrives
    // unchanged.
    model.Draw(&device);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_FLOAT_EQ(device.draws[0].world._11, 3.0f);
    EXPECT_FLOAT_EQ(device.draws[0].world._41, 0.0f);
}

TEST(ModelFit, FitsMeasureTheBindPoseAndReplaceEachOther)
{
    CModel model;
    ASSERT_EQ(LoadText(model, "Frame F { FrameTransformMatrix { " + Translation(0, 5, 0) +
                                  " } Mesh Box { 2; -2.0;-1.0;0.0;, 2.0;1.0;8.0;; 0; } }\n"),
              S_OK);
    // Bounds come from the vertices, so a mesh without faces counts. The box reaches from -1 to 1
    // in y, and its frame lifts it by 5 to 4 and 6.
    ModelBounds b = model.ComputeBounds();
    ASSERT_TRUE(b.valid);
    EXPECT_FLOAT_EQ(b.minY, 4.0f);
    EXPECT_FLOAT_EQ(b.maxY, 6.0f);

    model.FitHeight(0.04f);
    // The factor is the wanted size over the measured one: 0.04 / 2 = 0.02.
    EXPECT_FLOAT_EQ(model.scale, 0.02f);
    const float* m = &model.modelMatrix._11;
    // Indices 0, 5 and 10 are the scaling diagonal, and 15 has to stay 1. The model is scaled
    // about the origin and not moved, although its box is centred on y = 5.
    for (int i = 0; i < 16; ++i) {
        float expected = (i == 0 || i == 5 || i == 10) ? 0.02f : (i == 15 ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(m[i], expected) << "entry " << i;
    }
    model.FitWidth(2.0f);
    // The box is 4 wide, so 2 / 4 = 0.5. Measuring the already shrunk model would have given a
    // much larger factor.
    EXPECT_FLOAT_EQ(model.scale, 0.5f);
    EXPECT_FLOAT_EQ(model.modelMatrix._22, 0.5f) << "the width fit replaces the height fit";
    model.FitDepth(4.0f);
    EXPECT_FLOAT_EQ(model.modelMatrix._33, 0.5f);
    model.FitHeight(0.0f);
    EXPECT_FLOAT_EQ(model.modelMatrix._11, 0.0f) << "a height of 0 shrinks the model to nothing";

    // The model matrix applies before the world transform when drawing.
    model.FitWidth(8.0f);
    mtest::RecordingDevice device;
    device.world = D3DMATRIX{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    model.Draw(&device);
    ASSERT_EQ(device.draws.size(), 0u) << "the box mesh has no faces";
    // The caller's translation is still there after the draw, with no trace of the model's scale
    // of 2.
    EXPECT_FLOAT_EQ(device.world._41, 10.0f);
}

// An extent of zero cannot be divided by, so such a fit must leave the matrix as it was. The flat
// triangle is 1 wide, so FitWidth(2) sets a scale of 2, and FitHeight finds no height and keeps
// it. Without a mesh neither fit finds an extent.
TEST(ModelFit, NoExtentLeavesTheModelMatrixAsItIs)
{
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"no mesh", "Frame F {}\n"},
        {"flat along the axis", "Mesh Flat { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;0.0;1.0;; 1; 3;0,1,2;; }\n"},
    };
    for (const Case& c : cases) {
        CModel model;
        ASSERT_EQ(LoadText(model, c.body), S_OK) << c.name;
        model.FitWidth(2.0f);
        const float before = model.modelMatrix._11;
        model.FitHeight(3.0f);
        EXPECT_FLOAT_EQ(model.modelMatrix._22, model.modelMatrix._11) << c.name;
        EXPECT_FLOAT_EQ(model.modelMatrix._11, before) << c.name;
        // Dividing 3 by a height of 0 would have left infinity here.
        EXPECT_TRUE(std::isfinite(model.scale)) << c.name;
    }
}

TEST(ModelTree, WalksHandleWideTreesWithoutDeepRecursion)
{
    // Many siblings side by side: destroying, finding and visiting them
    // must not recurse once per sibling.
    std::string body;
    // The count is high enough that one nested call per sibling could use up the stack.
    for (int i = 0; i < 100000; ++i) {
        body += "Frame f" + std::to_string(i) + "{}";
    }
    auto model = std::make_unique<CModel>();
    ASSERT_EQ(LoadText(*model, body), S_OK);
    // Frames read later come earlier in the list, so f0 stands at its far end and the search has
    // to pass all the others.
    EXPECT_NE(model->root.Find("f0"), nullptr);
    model->SetAlphaBlending(false);
    mtest::RecordingDevice device;
    model->Draw(&device);
    // Destroying the model here, inside the test, makes the release of the long list part of what
    // is tested.
    model.reset();
}

}  // namespace
