// Vertex layouts of the scene's draws, one per flexible vertex format.
#pragma once

#include "gfx/d3d.h"

namespace scene {

struct VertexTex1 { // D3DFVF_XYZ | D3DFVF_TEX1
    float x, y, z;
    float u, v;
};
constexpr DWORD kFvfTex1 = D3DFVF_XYZ | D3DFVF_TEX1;

struct VertexTex2 { // D3DFVF_XYZ | D3DFVF_TEX2
    float x, y, z;
    float u0, v0;
    float u1, v1;
};
constexpr DWORD kFvfTex2 = D3DFVF_XYZ | D3DFVF_TEX2;

struct VertexRhwTex2 { // D3DFVF_XYZRHW | D3DFVF_TEX2
    float x, y, z, rhw;
    float u0, v0;
    float u1, v1;
};
constexpr DWORD kFvfRhwTex2 = D3DFVF_XYZRHW | D3DFVF_TEX2;

struct VertexDiffuse { // D3DFVF_XYZ | D3DFVF_DIFFUSE
    float x, y, z;
    DWORD colour;
};
constexpr DWORD kFvfDiffuse = D3DFVF_XYZ | D3DFVF_DIFFUSE;

struct VertexDiffuseTex1 { // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float x, y, z;
    DWORD colour;
    float u, v;
};
constexpr DWORD kFvfDiffuseTex1 = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

} // namespace scene
