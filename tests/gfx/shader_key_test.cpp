// The shader key holds exactly the states that change a program's code,
// and the generated source follows the key. No GL context needed.
#include "gfx/gl/shader_key.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace gfxgl {
namespace {

// One full set of inputs for MakeShaderKey. The arrays start at zero, the constructor then sets
// the states whose default is not zero, and a test changes the few fields it is about before it
// asks for the key.
struct States {
    DWORD rs[kRenderStateCount] = {};
    DWORD ts[kMaxStages][kStageStateCount] = {};
    // One bit per stage, set when that stage has a texture bound: 1 is stage 0 alone, 3 is stages
    // 0 and 1.
    unsigned textures = 1u;
    // The vertices carry one coordinate set, so only index 0 names a set that exists until a test
    // asks for D3DFVF_TEX2.
    DWORD fvf = D3DFVF_XYZ | D3DFVF_TEX1;

    States()
    {
        // The device's defaults.
        rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
        rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
        rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
        rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
        // Only stage 0 is on. The later stages have their arguments filled in but are disabled, so
        // a test turns one on by setting its colour operation alone.
        for (int s = 0; s < kMaxStages; ++s) {
            ts[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            ts[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
            ts[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
            ts[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            ts[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            ts[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
            // Each stage reads the set of its own number, so stage 1 uses set 1 without a test
            // having to say so.
            ts[s][D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
        }
    }
    // The key is made anew from the present fields on each call, so a test can change a state and
    // ask again.
    ShaderKey Key() const { return MakeShaderKey(rs, ts, textures, fvf); }
};

// A named edit of the default states. The name labels a failure through SCOPED_TRACE, and one name
// also picks a special path in the first test.
struct Change {
    const char* name;
    std::function<void(States&)> apply;
};

TEST(ShaderKeyTest, StatesThatOnlyFeedUniformsOrGlStateLeaveTheKeyAlone)
{
    const Change changes[] = {
        {"alpha reference", [](States& s) { s.rs[D3DRENDERSTATE_ALPHAREF] = 128; }},
        {"texture factor", [](States& s) { s.rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0x80000000; }},
        {"blending", [](States& s) {
             s.rs[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
             s.rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
             s.rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
         }},
        {"depth", [](States& s) {
             s.rs[D3DRENDERSTATE_ZENABLE] = TRUE;
             s.rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESS;
             s.rs[D3DRENDERSTATE_ZWRITEENABLE] = FALSE;
         }},
        {"cull mode", [](States& s) { s.rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE; }},
        {"filters and addressing", [](States& s) {
             s.ts[0][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
             s.ts[0][D3DTSS_MIPFILTER] = D3DTFP_LINEAR;
             s.ts[0][D3DTSS_ADDRESS] = D3DTADDRESS_CLAMP;
         }},
        {"alpha function while the test is off", [](States& s) { s.rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_GREATER; }},
        {"argument 2 of select-argument-1",
         [](States& s) { s.ts[0][D3DTSS_ALPHAARG2] = D3DTA_TFACTOR; }},
        {"states of a stage after a disabled one", [](States& s) {
             // Stage 1 keeps its default of disabled here, so the cascade stops before stage 2 and
             // nothing set on stage 2 may reach the key.
             s.ts[2][D3DTSS_COLOROP] = D3DTOP_ADD;
             s.ts[2][D3DTSS_COLORARG1] = D3DTA_TFACTOR;
         }},
        {"coordinate index of a stage that reads no texture", [](States& s) {
             // Colour and alpha must both leave the texture. If either still read it, the
             // coordinate index would shape the program and the keys would rightly differ.
             s.ts[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
             s.ts[0][D3DTSS_COLORARG1] = D3DTA_DIFFUSE;
             s.ts[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
             s.textures = 0;
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        States base;
        // This edit changes the key by itself, so it is applied to the base too and only the index
        // and the bound texture differ between the two. The string must match the table entry
        // exactly: rename one alone and the edit is compared with the defaults and fails.
        if (std::string(c.name) == "coordinate index of a stage that reads no texture") {
            c.apply(base);
            States changed = base;
            changed.ts[0][D3DTSS_TEXCOORDINDEX] = 3;
            // Binding a texture that no argument reads must not change the key either, so both
            // differences are checked in one comparison.
            changed.textures = 1;
            EXPECT_EQ(base.Key(), changed.Key());
            continue;
        }
        States changed;
        c.apply(changed);
        EXPECT_EQ(base.Key(), changed.Key());
    }
}

TEST(ShaderKeyTest, StatesThatShapeTheProgramChangeTheKey)
{
    const Change changes[] = {
        {"alpha test on", [](States& s) {
             // Enabling the test is not enough for this case: the default function is always,
             // which needs no code, so the entry sets a real comparison as well.
             s.rs[D3DRENDERSTATE_ALPHATESTENABLE] = TRUE;
             s.rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_GREATER;
         }},
        {"colour operation", [](States& s) { s.ts[0][D3DTSS_COLOROP] = D3DTOP_ADD; }},
        {"colour argument read", [](States& s) { s.ts[0][D3DTSS_COLORARG2] = D3DTA_TFACTOR; }},
        {"alpha operation", [](States& s) { s.ts[0][D3DTSS_ALPHAOP] = D3DTOP_BLENDFACTORALPHA; }},
        {"argument modifier", [](States& s) { s.ts[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE | D3DTA_COMPLEMENT; }},
        {"second stage on", [](States& s) { s.ts[1][D3DTSS_COLOROP] = D3DTOP_SELECTARG1; }},
        {"coordinate index", [](States& s) { s.ts[0][D3DTSS_TEXCOORDINDEX] = 1; }},
        {"no texture bound", [](States& s) { s.textures = 0; }},
        {"pre-transformed vertices", [](States& s) { s.fvf = D3DFVF_XYZRHW | D3DFVF_TEX1; }},
        {"vertex colour", [](States& s) { s.fvf |= D3DFVF_DIFFUSE; }},
        {"flat shading", [](States& s) { s.rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_FLAT; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        States changed;
        c.apply(changed);
        EXPECT_FALSE(States().Key() == changed.Key());
        // Unequal keys may share a hash by the rules of hashing. This asks more, that these
        // particular changes reach the hash, so a new hash function can fail here while the keys
        // are still right.
        EXPECT_NE(ShaderKeyHash{}(States().Key()), ShaderKeyHash{}(changed.Key()));
    }
}

TEST(ShaderKeyTest, TheCascadeEndsAtTheFirstDisabledStage)
{
    // Stages 0 and 1 are on and stage 2 is disabled by default, so the count is 2 and the
    // operation on stage 3 is never reached.
    States s;
    s.ts[1][D3DTSS_COLOROP] = D3DTOP_ADD;
    s.ts[3][D3DTSS_COLOROP] = D3DTOP_ADD;
    EXPECT_EQ(s.Key().stageCount(), 2);
    // With stage 0 off the count is 0, although stages 1 and 3 still hold an operation.
    s.ts[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    EXPECT_EQ(s.Key().stageCount(), 0);
    // An operation the generator cannot express ends the cascade too.
    States bump;
    bump.ts[1][D3DTSS_COLOROP] = D3DTOP_BUMPENVMAP;
    EXPECT_EQ(bump.Key().stageCount(), 1);
}

TEST(GeneratedShaderTest, AlphaTestIsCodeOnlyWhenOnAndNotAlways)
{
    struct Case {
        const char* name;
        DWORD enable, func;
        const char* expected; // null: no test in the source
    };
    // The first two rows each lack one half of the condition: a real comparison that is not
    // enabled, and an enabled test that lets everything pass. Both must give source without a
    // discard.
    const Case cases[] = {
        {"off", FALSE, D3DCMP_GREATER, nullptr},
        {"always", TRUE, D3DCMP_ALWAYS, nullptr},
        {"greater", TRUE, D3DCMP_GREATER, "alpha8 > u_alphaRef"},
        {"greater-or-equal", TRUE, D3DCMP_GREATEREQUAL, "alpha8 >= u_alphaRef"},
        {"less-or-equal", TRUE, D3DCMP_LESSEQUAL, "alpha8 <= u_alphaRef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        States s;
        s.rs[D3DRENDERSTATE_ALPHATESTENABLE] = c.enable;
        s.rs[D3DRENDERSTATE_ALPHAFUNC] = c.func;
        // The source is searched as text and not compiled, so the names and spacing in the
        // generator's output are part of what these tests fix.
        const std::string fs = GenerateFragmentShader(s.Key());
        if (c.expected == nullptr) {
            EXPECT_EQ(fs.find("discard"), std::string::npos) << fs;
        } else {
            EXPECT_NE(fs.find(c.expected), std::string::npos) << fs;
            EXPECT_NE(fs.find("discard"), std::string::npos) << fs;
        }
    }
}

TEST(GeneratedShaderTest, WaterLayerChoosesItsPassInsteadOfTheAlphaTest)
{
    // The water's states: stage 0 the reflection's colour on set 0, stage 1
    // the screen-space pattern's alpha on set 1, alpha test less-or-equal.
    States s;
    s.fvf = D3DFVF_XYZ | D3DFVF_TEX2;
    s.textures = 3u;
    s.ts[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    s.ts[1][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    // Stage 1 hands on the colour of stage 0 unchanged and uses its own texture for alpha only.
    s.ts[1][D3DTSS_COLORARG1] = D3DTA_CURRENT;
    s.ts[1][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    s.ts[1][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    s.rs[D3DRENDERSTATE_ALPHATESTENABLE] = TRUE;
    s.rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_LESSEQUAL;
    const ShaderKey plain = s.Key();
    ShaderKey water = plain;
    // The bit is set on the finished key, because none of the four inputs of MakeShaderKey says
    // that a draw is the water layer.
    water.global |= ShaderKey::kWaterLayerBit;
    EXPECT_FALSE(plain.waterLayer());
    EXPECT_FALSE(plain == water) << "the water layer is a program of its own";

    const std::string fs = GenerateFragmentShader(water);
    const std::string vs = GenerateVertexShader(water);
    // The pass: looked up by the pattern's alpha on set 1, none above the
    // highest reference; set 0 moves by its shift times the place between the rows.
    EXPECT_NE(fs.find("texture(u_texture1, v_tex1).a"), std::string::npos) << fs;
    EXPECT_NE(fs.find("if (waterAlpha8 > u_waterTopRef) discard"), std::string::npos) << fs;
    EXPECT_NE(fs.find("v_tex0 + v_rowPlace * u_waterShiftOf[int(waterAlpha8)]"), std::string::npos) << fs;
    EXPECT_NE(fs.find("texture(u_texture0, waterCoord0)"), std::string::npos) << fs;
    EXPECT_EQ(fs.find("u_alphaRef)) discard"), std::string::npos) << "no per-draw alpha test: " << fs;
    // The fragment shader reads v_rowPlace, so the vertex shader has to write a varying of the
    // same name or the two would not link.
    EXPECT_NE(vs.find("v_rowPlace = a_tex0.y"), std::string::npos) << vs;
    // Without the bit the same states give the plain alpha test.
    EXPECT_NE(GenerateFragmentShader(plain).find("alpha8 <= u_alphaRef"), std::string::npos);
    // The water uniforms must stay out of the ordinary program, which shares every state with the
    // water one.
    EXPECT_EQ(GenerateFragmentShader(plain).find("u_water"), std::string::npos);
}

TEST(GeneratedShaderTest, SamplersAndCoordinatesFollowTheStagesThatReadTextures)
{
    States s;
    s.fvf = D3DFVF_XYZ | D3DFVF_TEX2;
    s.textures = 0x3;
    s.ts[1][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    s.ts[1][D3DTSS_COLORARG1] = D3DTA_CURRENT;
    s.ts[1][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    s.ts[1][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    // This equals the default for stage 1. It is spelled out because the search for v_tex1 below
    // depends on it.
    s.ts[1][D3DTSS_TEXCOORDINDEX] = 1;
    std::string fs = GenerateFragmentShader(s.Key());
    EXPECT_NE(fs.find("texture(u_texture0, v_tex0)"), std::string::npos) << fs;
    EXPECT_NE(fs.find("texture(u_texture1, v_tex1)"), std::string::npos) << fs;

    // Stage 1 reads only the current value: no sampler for it.
    s.ts[1][D3DTSS_ALPHAARG1] = D3DTA_CURRENT;
    // Texture 1 is still bound, so the sampler disappears because no argument reads it and not
    // because the binding is gone.
    fs = GenerateFragmentShader(s.Key());
    EXPECT_EQ(fs.find("u_texture1"), std::string::npos) << fs;

    // A stage without a texture reads opaque white; a coordinate set the
    // vertices do not have reads (0, 0).
    States none;
    none.textures = 0;
    fs = GenerateFragmentShader(none.Key());
    EXPECT_NE(fs.find("vec4 tex0 = vec4(1.0)"), std::string::npos) << fs;
    EXPECT_EQ(fs.find("sampler2D"), std::string::npos) << fs;
    States missing;
    // Index 2 asks for a third coordinate set while the default vertices carry only set 0. The
    // texture is still sampled, but at a constant place.
    missing.ts[0][D3DTSS_TEXCOORDINDEX] = 2;
    fs = GenerateFragmentShader(missing.Key());
    EXPECT_NE(fs.find("texture(u_texture0, vec2(0.0))"), std::string::npos) << fs;
}

TEST(GeneratedShaderTest, VertexShaderMatchesThePositionKind)
{
    States s;
    const std::string transformed = GenerateVertexShader(s.Key());
    EXPECT_NE(transformed.find("u_transform * vec4(a_position, 1.0)"), std::string::npos) << transformed;
    // Pre-transformed vertices are already in screen space, so the shader only maps them with
    // u_rhwMap and must not apply the transform as well.
    s.fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    const std::string rhw = GenerateVertexShader(s.Key());
    EXPECT_NE(rhw.find("u_rhwMap"), std::string::npos) << rhw;
    EXPECT_EQ(rhw.find("u_transform"), std::string::npos) << rhw;
    EXPECT_NE(rhw.find("v_diffuse = a_diffuse"), std::string::npos) << rhw;
}

} // namespace
} // namespace gfxgl
