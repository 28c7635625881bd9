// A skinned, animated model drawn on the headless OpenGL device: the pixels
// land where the bone's animation puts the mesh, in its texture's colour.
#include "gfx/gl_fixture.h"
#include "models/model.h"
#include "models/model_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ModelPixels : public gfxtest::GlDevice {
protected:
    class OneTexture final : public TextureSource {
    public:
        IDirect3DTexture2* texture = nullptr;
        IDirect3DTexture2* GetTexture(const char*, const char*) override { return texture; }
    };

    // A square of side 1 around the origin hung on one bone, which the "fly"
    // set moves to x = +0.5 at 0 s and to x = -0.5 at 1 s.
    static std::string SquareFile()
    {
        return std::string("Frame Creature {\n"
                           " Frame Bone {}\n"
                           " Mesh Square { 4; -0.5;-0.5;0.5;, 0.5;-0.5;0.5;, 0.5;0.5;0.5;, -0.5;0.5;0.5;;\n"
                           "  2; 3;0,1,2;, 3;0,2,3;;\n"
                           "  MeshTextureCoords { 4; 0.0;1.0;, 1.0;1.0;, 1.0;0.0;, 0.0;0.0;; }\n"
                           "  MeshMaterialList { 1; 2; 0,0;; Material Red { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; "
                           "0.0;0.0;0.0;; TextureFilename { \"red.png\"; } } }\n"
                           "  XSkinMeshHeader { 1; 1; 1; }\n"
                           "  SkinWeights { \"Bone\"; 4; 0,1,2,3; 1.0,1.0,1.0,1.0; ") +
               mtest::kIdentity +
               " }\n"
               " }\n"
               "}\n"
               "AnimationSet fly { Animation { AnimationKey { 2; 2; 0; 3; 0.5,0.0,0.0;;, 4800; 3; -0.5,0.0,0.0;;; } "
               "{ Bone } } }\n";
    }

    gfxgl::Image DrawAt(CModel& model, float seconds)
    {
        model.controller->Advance(seconds);
        D3DMATRIX identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device_->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
        device_->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity);
        device_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &identity);
        device_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        // The texture's colour alone, whatever the lighting makes of the
        // vertices.
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        EXPECT_TRUE(SUCCEEDED(device_->BeginScene()));
        Clear(gfxtest::Argb(255, 0, 0, 0));
        model.Draw(device_);
        EXPECT_TRUE(SUCCEEDED(device_->EndScene()));
        gfxgl::Image image;
        EXPECT_TRUE(SUCCEEDED(gfxgl::ReadSurface(back_, &image)));
        return image;
    }
};

TEST_F(ModelPixels, TheSkinFollowsTheAnimatedBoneOnTheDevice)
{
    OneTexture textures;
    textures.texture = SolidTexture(gfxtest::Argb(255, 255, 0, 0));
    ASSERT_NE(textures.texture, nullptr);
    CModel model;
    const std::string file = mtest::X(SquareFile());
    ASSERT_EQ(model.Load(file.data(), file.size(), &textures), S_OK);
    ASSERT_NE(model.controller, nullptr);

    const gfxtest::Rgba red{255, 0, 0, 255};
    const gfxtest::Rgba black{0, 0, 0, 255};
    // 64 x 48 pixels; clip x from -1 to 1. At 0 s the square spans x 0 .. 1.
    gfxgl::Image right = DrawAt(model, 0.0f);
    EXPECT_TRUE(gfxtest::ColorNear(right, 48, 24, red, 8));
    EXPECT_TRUE(gfxtest::ColorNear(right, 16, 24, black, 8));
    EXPECT_TRUE(gfxtest::ColorNear(right, 48, 4, black, 8)) << "the square is one unit high";
    // At 1 s it spans x -1 .. 0.
    gfxgl::Image left = DrawAt(model, 1.0f);
    EXPECT_TRUE(gfxtest::ColorNear(left, 16, 24, red, 8));
    EXPECT_TRUE(gfxtest::ColorNear(left, 48, 24, black, 8));
    // Halfway it is centred.
    gfxgl::Image middle = DrawAt(model, 0.5f);
    EXPECT_TRUE(gfxtest::ColorNear(middle, 32, 24, red, 8));
    EXPECT_TRUE(gfxtest::ColorNear(middle, 4, 24, black, 8));
    EXPECT_TRUE(gfxtest::ColorNear(middle, 60, 24, black, 8));
}

}  // namespace
