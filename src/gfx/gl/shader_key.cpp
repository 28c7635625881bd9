/*
 * Turns Direct3D render and texture stage state into a compact key and generates GLSL 3.30 shaders
 * from it. MakeShaderKey packs the state into one global word and one word per active stage,
 * ShaderKeyHash hashes the result, and the two generators work from the key alone. Whatever
 * changes the shader text must therefore be in the key, while unused arguments are left out so
 * that states with the same shader share one. The generators must agree on the names and
 * qualifiers of the v_ variables, or the program will not link.
 */
#include "gfx/gl/shader_key.h"

#include <algorithm>
#include <string>

namespace gfxgl {
namespace {

// An argument the operation ignores is left out of the key and does not count as a texture read.
bool UsesArg1(DWORD op) { return op != D3DTOP_DISABLE && op != D3DTOP_SELECTARG2; }
bool UsesArg2(DWORD op) { return op != D3DTOP_DISABLE && op != D3DTOP_SELECTARG1; }
// These blend by the texture's alpha even when neither argument names the texture.
bool UsesTextureAlpha(DWORD op) { return op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM; }
bool IsTextureArg(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }
// Argument bits kept in the key: the selector and the two modifiers.
DWORD PackArg(DWORD arg) { return (arg & 7u) | ((arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) >> 1); }
// Reverses PackArg: a complemented texture, 0x12, is packed as 0x0A and comes back as 0x12. A
// packed argument takes five bits and so fits the six-bit spacing of the fields in a stage word.
DWORD UnpackArg(DWORD packed) { return (packed & 7u) | ((packed & 0x18u) << 1); }

std::string Arg(DWORD packedArg, int stage)
{
    const DWORD arg = UnpackArg(packedArg);
    std::string value;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: value = "diffuse"; break;
    case D3DTA_CURRENT: value = "current"; break;
    case D3DTA_TEXTURE: value = "tex" + std::to_string(stage); break;
    case D3DTA_TFACTOR: value = "u_textureFactor"; break;
    case D3DTA_SPECULAR: value = "specular"; break;
    default: value = "current"; break;
    }
    // Replication comes before the complement: texture 0 with both reads as (vec4(1.0) -
    // vec4(tex0.a)).
    if (arg & D3DTA_ALPHAREPLICATE) value = "vec4(" + value + ".a)";
    if (arg & D3DTA_COMPLEMENT) value = "(vec4(1.0) - " + value + ")";
    return value;
}

// The expression of one operation on vec4 arguments a and b; the caller
// takes .rgb or .a of it.
std::string Operation(DWORD op, const std::string& a, const std::string& b, int stage)
{
    const std::string tex = "tex" + std::to_string(stage);
    switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return a + " * " + b;
    case D3DTOP_MODULATE2X: return "2.0 * " + a + " * " + b;
    case D3DTOP_MODULATE4X: return "4.0 * " + a + " * " + b;
    case D3DTOP_ADD: return a + " + " + b;
    case D3DTOP_ADDSIGNED: return a + " + " + b + " - vec4(0.5)";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a + " + " + b + " - vec4(0.5))";
    case D3DTOP_SUBTRACT: return a + " - " + b;
    case D3DTOP_ADDSMOOTH: return a + " + " + b + " - " + a + " * " + b;
    // mix(b, a, t) is a * t + b * (1 - t), so the first argument shows fully where the alpha is 1.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + b + ", " + a + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + b + ", " + a + ", " + tex + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + b + ", " + a + ", u_textureFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + b + ", " + a + ", current.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a + " + " + b + " * (1.0 - " + tex + ".a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return "vec4(" + a + ".rgb + " + a + ".a * " + b + ".rgb, 1.0)";
    case D3DTOP_MODULATECOLOR_ADDALPHA: return "vec4(" + a + ".rgb * " + b + ".rgb + vec3(" + a + ".a), 1.0)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return "vec4((1.0 - " + a + ".a) * " + b + ".rgb + " + a + ".rgb, 1.0)";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return "vec4((vec3(1.0) - " + a + ".rgb) * " + b + ".rgb + vec3(" + a + ".a), 1.0)";
    case D3DTOP_DOTPRODUCT3:
        return "vec4(clamp(4.0 * dot(" + a + ".rgb - vec3(0.5), " + b + ".rgb - vec3(0.5)), 0.0, 1.0))";
    default: return "current";
    }
}

const char* Comparison(DWORD func)
{
    switch (func) {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return "alpha8 < u_alphaRef";
    case D3DCMP_EQUAL: return "alpha8 == u_alphaRef";
    case D3DCMP_LESSEQUAL: return "alpha8 <= u_alphaRef";
    case D3DCMP_GREATER: return "alpha8 > u_alphaRef";
    case D3DCMP_NOTEQUAL: return "alpha8 != u_alphaRef";
    case D3DCMP_GREATEREQUAL: return "alpha8 >= u_alphaRef";
    default: return "true";
    }
}

// The shifts with exclusive-or and the multiplication by an odd constant can each be undone, so
// two different inputs never collide here.
std::uint64_t Hash64(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

} // namespace

bool IsSupportedTextureOp(DWORD op)
{
    return op >= D3DTOP_DISABLE && op <= D3DTOP_DOTPRODUCT3 && op != D3DTOP_PREMODULATE &&
           op != D3DTOP_BUMPENVMAP && op != D3DTOP_BUMPENVMAPLUMINANCE;
}

// Works on the packed stage word, so the operations and arguments must be in key.stage[s] before
// it is called.
bool ShaderKey::samplesTexture(int s) const
{
    const DWORD cop = colorOp(s);
    const DWORD aop = alphaOp(s);
    const bool colorReads = (UsesArg1(cop) && IsTextureArg(UnpackArg(colorArg1(s)))) ||
                            (UsesArg2(cop) && IsTextureArg(UnpackArg(colorArg2(s)))) || UsesTextureAlpha(cop);
    const bool alphaReads = (UsesArg1(aop) && IsTextureArg(UnpackArg(alphaArg1(s)))) ||
                            (UsesArg2(aop) && IsTextureArg(UnpackArg(alphaArg2(s)))) || UsesTextureAlpha(aop);
    return colorReads || alphaReads;
}

std::size_t ShaderKeyHash::operator()(const ShaderKey& key) const
{
    std::uint64_t h = Hash64(key.global + 0x9e3779b97f4a7c15ULL);
    for (int s = 0; s < key.stageCount(); ++s) {
        // The previous h goes into each round, so the same stage words in another order hash
        // differently. Stages past stageCount() are not read.
        h = Hash64(h ^ (key.stage[s] + 0x9e3779b97f4a7c15ULL + (h << 6)));
    }
    return static_cast<std::size_t>(h);
}

ShaderKey MakeShaderKey(const DWORD (&rs)[kRenderStateCount], const DWORD (&ts)[kMaxStages][kStageStateCount],
                        unsigned textureMask, DWORD fvf)
{
    ShaderKey key;
    const bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    const bool specular = (fvf & D3DFVF_SPECULAR) != 0 && rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
    DWORD alphaFunc = 0;
    if (rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0) {
        const DWORD f = rs[D3DRENDERSTATE_ALPHAFUNC];
        // A disabled test, D3DCMP_ALWAYS and values out of range all become 0 and share a shader
        // without a test. What remains is 1 to 7 and fits three bits.
        alphaFunc = (f >= D3DCMP_NEVER && f < D3DCMP_ALWAYS) ? f : 0;
    }
    const bool flat = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;

    int stages = 0;
    for (int s = 0; s < kMaxStages; ++s) {
        const DWORD cop = ts[s][D3DTSS_COLOROP];
        // A disabled colour operation ends the cascade; an operation we cannot
        // express ends it too (ValidateDevice reports it).
        if (cop == D3DTOP_DISABLE || !IsSupportedTextureOp(cop)) break;
        DWORD aop = ts[s][D3DTSS_ALPHAOP];
        // Unlike the colour operation, an unsupported alpha operation does not end the cascade;
        // the stage passes the current alpha on.
        if (!IsSupportedTextureOp(aop)) aop = D3DTOP_DISABLE;
        // Modulating texture by current, with alpha selected from the texture as first argument,
        // gives 4 | 2 << 5 | 1 << 11 | 2 << 17 | 2 << 22 = 0x840844.
        std::uint64_t word = cop;
        if (UsesArg1(cop)) word |= std::uint64_t{PackArg(ts[s][D3DTSS_COLORARG1])} << 5;
        if (UsesArg2(cop)) word |= std::uint64_t{PackArg(ts[s][D3DTSS_COLORARG2])} << 11;
        word |= std::uint64_t{aop} << 17;
        if (UsesArg1(aop)) word |= std::uint64_t{PackArg(ts[s][D3DTSS_ALPHAARG1])} << 22;
        if (UsesArg2(aop)) word |= std::uint64_t{PackArg(ts[s][D3DTSS_ALPHAARG2])} << 28;
        key.stage[s] = word;
        // The coordinate set and the presence of a texture enter the key only for a stage that
        // samples, so changing them elsewhere needs no new shader. The word has to be stored
        // first, because samplesTexture reads it.
        if (key.samplesTexture(s)) {
            key.stage[s] |= std::uint64_t{ts[s][D3DTSS_TEXCOORDINDEX] & 7u} << 34;
            if ((textureMask & (1u << s)) != 0) key.stage[s] |= std::uint64_t{1} << 37;
        }
        ++stages;
    }
    // Bit 0 is pretransformed, 1 diffuse, 2 specular, 3 to 6 the coordinate sets, 7 to 9 the alpha
    // test, 11 flat, and 12 upwards the stage count. Pretransformed vertices with diffuse, one
    // coordinate set, D3DCMP_GREATEREQUAL and one stage give 0x138B.
    key.global = (rhw ? 1u : 0u) | ((fvf & D3DFVF_DIFFUSE) != 0 ? 2u : 0u) | (specular ? 4u : 0u) |
                 (std::min<DWORD>(texCount, 8) << 3) | (alphaFunc << 7) | (flat ? (1u << 11) : 0u) |
                 (static_cast<std::uint32_t>(stages) << 12);
    return key;
}

std::string GenerateVertexShader(const ShaderKey& key)
{
    // The qualifier has to match in both shaders; texture coordinates stay smooth under flat
    // shading.
    const char* interp = key.flat() ? "flat " : "";
    std::string s = "#version 330 core\n";
    s += key.pretransformed() ? "layout(location = 0) in vec4 a_position;\nuniform vec4 u_rhwMap;\n"
                              : "layout(location = 0) in vec3 a_position;\nuniform mat4 u_transform;\n";
    if (key.hasDiffuse()) {
        s += "layout(location = 1) in vec4 a_diffuse;\n";
        s += std::string(interp) + "out vec4 v_diffuse;\n";
    }
    if (key.addsSpecular()) {
        s += "layout(location = 2) in vec4 a_specular;\n";
        s += std::string(interp) + "out vec4 v_specular;\n";
    }
    for (int t = 0; t < key.texCoordCount(); ++t) {
        s += "layout(location = " + std::to_string(kAttribTexCoord0 + t) + ") in vec2 a_tex" + std::to_string(t) +
             ";\nout vec2 v_tex" + std::to_string(t) + ";\n";
    }
    // GenerateFragmentShader asks for more than this before it reads v_rowPlace. An output left
    // unread still links, but an input without its output would not, so this condition must remain
    // the wider one.
    const bool water = key.waterLayer() && key.texCoordCount() >= 1;
    if (water) s += "out float v_rowPlace;\n";
    s += "void main() {\n";
    // Multiplying by w cancels the later perspective divide: x and y land at ndc, and z from 0..1
    // becomes -1..1. For an rhw of 0, w is 1 to avoid dividing by zero.
    if (key.pretransformed()) {
        // Screen pixels to device coordinates; w = 1 / rhw keeps texture
        // coordinates perspective-correct as Direct3D interpolates them.
        s += "    float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
             "    vec2 ndc = a_position.xy * u_rhwMap.xy + u_rhwMap.zw;\n"
             "    gl_Position = vec4(ndc, 2.0 * a_position.z - 1.0, 1.0) * w;\n";
    } else {
        s += "    gl_Position = u_transform * vec4(a_position, 1.0);\n";
    }
    if (key.hasDiffuse()) s += "    v_diffuse = a_diffuse;\n";
    if (key.addsSpecular()) s += "    v_specular = a_specular;\n";
    for (int t = 0; t < key.texCoordCount(); ++t) {
        s += "    v_tex" + std::to_string(t) + " = a_tex" + std::to_string(t) + ";\n";
    }
    if (water) s += "    v_rowPlace = a_tex0.y;\n";
    s += "}\n";
    return s;
}

std::string GenerateFragmentShader(const ShaderKey& key)
{
    const char* interp = key.flat() ? "flat " : "";
    std::string s = "#version 330 core\n";
    if (key.hasDiffuse()) s += std::string(interp) + "in vec4 v_diffuse;\n";
    if (key.addsSpecular()) s += std::string(interp) + "in vec4 v_specular;\n";
    for (int t = 0; t < key.texCoordCount(); ++t) s += "in vec2 v_tex" + std::to_string(t) + ";\n";
    // Both values are uniforms outside the key, so changing them needs no new program.
    s += "uniform vec4 u_textureFactor;\nuniform float u_alphaRef;\n";
    for (int st = 0; st < key.stageCount(); ++st) {
        if (key.samplesTexture(st) && key.hasTexture(st)) {
            s += "uniform sampler2D u_texture" + std::to_string(st) + ";\n";
        }
    }
    const bool water = key.waterLayer() && key.stageCount() >= 2 && key.texCoordCount() >= 1 &&
                       key.samplesTexture(1) && key.hasTexture(1);
    if (water) {
        s += "in float v_rowPlace;\nuniform vec2 u_waterShiftOf[256];\nuniform float u_waterTopRef;\n";
    }
    s += "out vec4 fragColor;\nvoid main() {\n";
    if (water) {
        // The pass that would have drawn this pixel first (its alpha test is
        // the first to accept the pattern's alpha) is looked up by that
        // alpha: a loop over the passes would run for every pixel in the
        // software rasteriser, whose pixels go through it side by side.
        const int set = key.texCoordIndex(1);
        const std::string coord = set < key.texCoordCount() ? "v_tex" + std::to_string(set) : "vec2(0.0)";
        // Rounding gives a whole number from 0 to 255, which stays within the 256 shifts: alpha
        // 1.0 reads entry 255.
        s += "    float waterAlpha8 = floor(texture(u_texture1, " + coord + ").a * 255.0 + 0.5);\n"
             "    if (waterAlpha8 > u_waterTopRef) discard;\n"
             "    vec2 waterCoord0 = v_tex0 + v_rowPlace * u_waterShiftOf[int(waterAlpha8)];\n";
    }
    // A vertex without a colour is opaque white, as in Direct3D.
    s += key.hasDiffuse() ? "    vec4 diffuse = v_diffuse;\n" : "    vec4 diffuse = vec4(1.0);\n";
    s += key.addsSpecular() ? "    vec4 specular = v_specular;\n" : "    vec4 specular = vec4(1.0);\n";
    // Stage 0 thus finds the diffuse colour when it asks for current.
    s += "    vec4 current = diffuse;\n";
    for (int st = 0; st < key.stageCount(); ++st) {
        const std::string n = std::to_string(st);
        if (key.samplesTexture(st)) {
            const int set = key.texCoordIndex(st);
            std::string coord = set < key.texCoordCount() ? "v_tex" + std::to_string(set) : "vec2(0.0)";
            if (water && set == 0) coord = "waterCoord0";
            // A stage without a texture reads opaque white.
            s += key.hasTexture(st) ? "    vec4 tex" + n + " = texture(u_texture" + n + ", " + coord + ");\n"
                                    : "    vec4 tex" + n + " = vec4(1.0);\n";
        }
        const DWORD cop = key.colorOp(st);
        const DWORD aop = key.alphaOp(st);
        const std::string color =
            Operation(cop, Arg(key.colorArg1(st), st), Arg(key.colorArg2(st), st), st);
        const std::string alpha = aop == D3DTOP_DISABLE
                                      ? std::string("current")
                                      : Operation(aop, Arg(key.alphaArg1(st), st), Arg(key.alphaArg2(st), st), st);
        // Colour and alpha are both worked out from the old current before it is overwritten. The
        // brackets are needed because Operation can return a bare sum. The clamp runs at each
        // stage, so 4.0 * 0.5 * 0.9 = 1.8 goes on as 1.0.
        s += "    {\n        vec3 c = (" + color + ").rgb;\n        float a = (" + alpha + ").a;\n";
        s += "        current = clamp(vec4(c, a), 0.0, 1.0);\n    }\n";
    }
    // Added after the last stage and before the alpha test; alpha stays as the cascade left it.
    if (key.addsSpecular()) s += "    current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
    // The water layer's pass choice is its alpha test.
    if (key.alphaFunc() != 0 && !water) {
        // Compared as the 8-bit value the reference is given in, so that a
        // texel of 128 against a reference of 128 is exactly equal.
        s += "    float alpha8 = floor(current.a * 255.0 + 0.5);\n";
        s += std::string("    if (!(") + Comparison(key.alphaFunc()) + ")) discard;\n";
    }
    s += "    fragColor = current;\n}\n";
    return s;
}

} // namespace gfxgl
