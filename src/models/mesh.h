// A mesh as the model draws it: source and working geometry in the vertex
// format D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, per-material batches of
// triangles, and the skin that deforms the working vertices on the processor.
#pragma once

#include "gfx/d3d.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CFrame;

struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};
static_assert(sizeof(MeshVertex) == 32);

constexpr DWORD kMeshVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Indices are 16-bit: a mesh with more vertices is refused when loading.
constexpr std::uint32_t kMaxMeshVertices = 65536;

struct MeshGeometry {
    std::vector<MeshVertex> vertices;
    std::vector<WORD> indices;  // three per triangle

    std::uint32_t vertexCount() const { return static_cast<std::uint32_t>(vertices.size()); }
    std::uint32_t indexCount() const { return static_cast<std::uint32_t>(indices.size()); }
};

struct MaterialColor {
    float r, g, b, a;
};

// Direct3D's material record, laid out as DirectX 6 lays out D3DMATERIAL.
// Drawing takes only the diffuse alpha from it.
struct MeshD3DMaterial {
    DWORD dwSize;
    MaterialColor diffuse;
    MaterialColor ambient;
    MaterialColor specular;
    MaterialColor emissive;
    float power;
    DWORD hTexture;
    DWORD dwRampSize;
};
static_assert(sizeof(MeshD3DMaterial) == 80);

struct MeshMaterial {
    MeshD3DMaterial material;
    char name[80];
    std::uint32_t indexCount;
};

struct MeshTexture {
    char fileName[80];
    IDirect3DTexture2* texture;  // not owned: the texture source keeps it
};

struct SkinBone {
    std::string name;  // the frame that drives the bone
    std::int32_t weightCount = 0;
    std::vector<std::uint32_t> vertexIndices;
    std::vector<float> weights;
    D3DMATRIX offsetMatrix{};
    D3DMATRIX boneMatrix{};
    const D3DMATRIX* frameMatrix = nullptr;  // the bone frame's combinedMatrix
};

struct SkinInfluence {
    float weight;
    const D3DMATRIX* matrix;  // a boneMatrix of the same mesh
};

class CMesh {
public:
    CMesh();
    ~CMesh();
    CMesh(const CMesh&) = delete;
    CMesh& operator=(const CMesh&) = delete;

    // Binds the skin once to the frames of the tree below `root`.
    void BindSkin(CFrame& root);
    // Recomputes the working positions from the bones' current frames.
    void ApplySkin();
    // Draws the batches with the device's current world transform.
    void Draw(IDirect3DDevice3* device);

    // The influences of vertex v: [InfluencesBegin(v), InfluencesEnd(v)).
    const SkinInfluence* InfluencesBegin(std::uint32_t v) const { return influences.data() + influenceStart[v]; }
    const SkinInfluence* InfluencesEnd(std::uint32_t v) const { return influences.data() + influenceStart[v + 1]; }

    std::unique_ptr<MeshGeometry> sourceGeometry;
    std::unique_ptr<MeshGeometry> workingGeometry;
    std::uint32_t materialCount = 0;
    std::unique_ptr<MeshMaterial[]> materials;
    std::unique_ptr<MeshTexture[]> textures;
    std::uint32_t skinned = 0;
    std::uint32_t alphaFlag = 1;

    // Skin. Bones are ordered by name, bytes compared with case.
    std::map<std::string, std::unique_ptr<SkinBone>> bones;
    // One list per source vertex, stored flat: the list of vertex v is
    // influences[influenceStart[v] .. influenceStart[v + 1]).
    std::vector<SkinInfluence> influences;
    std::vector<std::uint32_t> influenceStart;
    std::uint32_t originalVertexCount = 0;
    std::vector<WORD> duplicateOf;
    bool bound = false;
};
