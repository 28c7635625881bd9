// Fixed-function drawing as generated GLSL. ShaderKey packs only the states
// that change the shader's code (the vertex format, the active stages'
// operations, arguments, coordinate sets and whether they have a texture,
// the alpha-test function, flat shading); everything else (matrices, the
// texture factor, the alpha reference, filters, addressing, blending,
// depth) is a uniform or GL state, so changing it never compiles a shader.
// No GL calls here: the key and the source are testable without a context.
#pragma once

#include "gfx/d3d.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace gfxgl {

constexpr int kMaxStages = 8;
// Texture-stage state types are stored 0..kStageStateCount-1.
constexpr int kStageStateCount = 32;
constexpr int kRenderStateCount = 256;

// Vertex attribute locations of the generated programs.
enum AttributeLocation : int {
    kAttribPosition = 0,
    kAttribDiffuse = 1,
    kAttribSpecular = 2,
    kAttribTexCoord0 = 3, // up to kAttribTexCoord0 + 7
};

struct ShaderKey {
    // Bits 0: pre-transformed (XYZRHW); 1: vertex diffuse; 2: specular added;
    // 3-6: texture-coordinate sets; 7-10: alpha-test function (0 = none);
    // 11: flat shading; 12-15: active stages; 16: the water layer's pass
    // choice (see gfx/water_layer_pass.h), set only by that draw.
    std::uint32_t global = 0;
    // Per active stage, bits 0-4 colour op, 5-10 colour arg 1, 11-16 colour
    // arg 2, 17-21 alpha op, 22-27 alpha arg 1, 28-33 alpha arg 2, 34-36
    // texture-coordinate index, 37 texture bound. Arguments an operation does
    // not read are 0; inactive stages are 0.
    std::uint64_t stage[kMaxStages] = {};

    bool operator==(const ShaderKey& other) const = default;

    bool pretransformed() const { return (global & 1u) != 0; }
    bool hasDiffuse() const { return (global & 2u) != 0; }
    bool addsSpecular() const { return (global & 4u) != 0; }
    int texCoordCount() const { return static_cast<int>((global >> 3) & 15u); }
    DWORD alphaFunc() const { return (global >> 7) & 15u; }
    bool flat() const { return (global & (1u << 11)) != 0; }
    int stageCount() const { return static_cast<int>((global >> 12) & 15u); }
    bool waterLayer() const { return (global & kWaterLayerBit) != 0; }
    static constexpr std::uint32_t kWaterLayerBit = 1u << 16;

    DWORD colorOp(int s) const { return static_cast<DWORD>(stage[s] & 31u); }
    DWORD colorArg1(int s) const { return static_cast<DWORD>((stage[s] >> 5) & 63u); }
    DWORD colorArg2(int s) const { return static_cast<DWORD>((stage[s] >> 11) & 63u); }
    DWORD alphaOp(int s) const { return static_cast<DWORD>((stage[s] >> 17) & 31u); }
    DWORD alphaArg1(int s) const { return static_cast<DWORD>((stage[s] >> 22) & 63u); }
    DWORD alphaArg2(int s) const { return static_cast<DWORD>((stage[s] >> 28) & 63u); }
    int texCoordIndex(int s) const { return static_cast<int>((stage[s] >> 34) & 7u); }
    bool hasTexture(int s) const { return ((stage[s] >> 37) & 1u) != 0; }
    // True when the stage reads its texture (an argument or a texture-alpha blend).
    bool samplesTexture(int s) const;
};

struct ShaderKeyHash {
    std::size_t operator()(const ShaderKey& key) const;
};

// The key for a draw: the device's render states and texture-stage states
// (indexed by state number), which stages have a texture bound (bit per
// stage) and the vertex format.
ShaderKey MakeShaderKey(const DWORD (&renderStates)[kRenderStateCount],
                        const DWORD (&stageStates)[kMaxStages][kStageStateCount], unsigned textureMask, DWORD fvf);

// True when the operation is one the generator implements.
bool IsSupportedTextureOp(DWORD op);

// Passes the water layer's program can choose from.
constexpr int kMaxWaterPasses = 32;

// GLSL 3.30 core sources for the key. A water-layer key adds u_waterShiftOf
// (vec2[256]: for each 8-bit alpha of stage 1's texture, the shift of the
// first pass whose reference reaches it) and u_waterTopRef (float, the
// highest reference; a pixel above it is drawn by no pass): set 0 is moved
// by the pixel's shift times the vertex's original set-0 v (0 on the top
// row, 1 on the bottom).
// Uniforms: u_transform (mat4, the
// whole transform to GL clip space, for untransformed vertices), u_rhwMap
// (vec4: scale x, y and offset x, y from pixels to GL device coordinates,
// for pre-transformed vertices), u_textureFactor (vec4), u_alphaRef (float,
// 0..255), u_texture0..7 (sampler2D).
std::string GenerateVertexShader(const ShaderKey& key);
std::string GenerateFragmentShader(const ShaderKey& key);

} // namespace gfxgl
