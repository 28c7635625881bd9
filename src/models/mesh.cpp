// Drawing a mesh by material, and its skin: binding bones to frames once,
// then deforming the working vertices at every draw.
#include "models/mesh.h"

#include "models/model.h"

// Skins a mesh on the processor and draws it in one batch per material. BindSkin turns the weight
// lists kept by bone into lists kept by vertex and ties each bone to a frame's matrix. Draw calls
// ApplySkin for a skinned mesh, which rebuilds the working positions from the source geometry and
// those lists before the batches go to the device. The influences hold pointers into the bones,
// and the bones hold pointers into the frames, so both must stay in place once bound.
CMesh::CMesh() = default;
CMesh::~CMesh() = default;

// Works as a counting sort: count the influences of each vertex, turn the counts into start
// offsets, then fill. It needs the whole frame tree in place, since a bone whose frame is not
// found now is left out for good. Without source geometry it returns with bound still false, so a
// later call can succeed.
void CMesh::BindSkin(CFrame& root)
{
    if (bound || !sourceGeometry) {
        return;
    }
    const std::uint32_t vertexCount = sourceGeometry->vertexCount();
    // Two passes over the bones build the per-vertex lists flat, in the
    // order bone by bone (by name), weight by weight.
    std::vector<std::uint32_t> counts(vertexCount + 1, 0);
    for (auto& [boneName, bone] : bones) {
        CFrame* frame = root.Find(boneName.c_str());
        bone->frameMatrix = frame != nullptr ? &frame->combinedMatrix : nullptr;
        if (bone->frameMatrix == nullptr) {
            continue;  // a bone without a frame has no matrix to follow
        }
        for (std::int32_t i = 0; i < bone->weightCount; ++i) {
            if (bone->vertexIndices[i] < vertexCount) {
                ++counts[bone->vertexIndices[i]];
            }
        }
    }
    // Running sums: counts of 2, 0 and 1 give starts 0, 2, 2, 3, so vertex 1 has an empty list and
    // the last entry is the total.
    influenceStart.assign(vertexCount + 1, 0);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        influenceStart[v + 1] = influenceStart[v] + counts[v];
    }
    influences.assign(influenceStart[vertexCount], SkinInfluence{0.0f, nullptr});
    // Next free slot of each vertex. The pass below must skip the same bones and indices as the
    // counting pass, or a list would run into its neighbour.
    std::vector<std::uint32_t> fill(influenceStart.begin(), influenceStart.end() - 1);
    for (auto& [boneName, bone] : bones) {
        if (bone->frameMatrix == nullptr) {
            continue;
        }
        for (std::int32_t i = 0; i < bone->weightCount; ++i) {
            std::uint32_t v = bone->vertexIndices[i];
            if (v < vertexCount) {
                influences[fill[v]++] = SkinInfluence{bone->weights[i], &bone->boneMatrix};
            }
        }
    }
    bound = true;
}

void CMesh::ApplySkin()
{
    if (!bound || !sourceGeometry || !workingGeometry) {
        return;
    }
    // Refresh every boneMatrix before any vertex is touched, because the influences read them by
    // pointer. With row vectors, offset times frame applies the offset matrix first.
    for (auto& [boneName, bone] : bones) {
        if (bone->frameMatrix != nullptr) {
            const D3DMATRIX& a = bone->offsetMatrix;
            const D3DMATRIX& b = *bone->frameMatrix;
            D3DMATRIX& r = bone->boneMatrix;
            const float* pa = &a._11;
            const float* pb = &b._11;
            float* pr = &r._11;
            for (int row = 0; row < 4; ++row) {
                for (int col = 0; col < 4; ++col) {
                    pr[row * 4 + col] = pa[row * 4 + 0] * pb[0 * 4 + col] + pa[row * 4 + 1] * pb[1 * 4 + col] +
                                        pa[row * 4 + 2] * pb[2 * 4 + col] + pa[row * 4 + 3] * pb[3 * 4 + col];
                }
            }
        }
    }
    // Reading from the source keeps the deformation from piling up draw after draw. The source
    // needs at least as many vertices as the working geometry.
    const MeshVertex* src = sourceGeometry->vertices.data();
    MeshVertex* dst = workingGeometry->vertices.data();
    const std::uint32_t count = workingGeometry->vertexCount();
    const bool duplicates = !duplicateOf.empty();
    for (std::uint32_t c = 0; c < count; ++c) {
        // A copy takes the position of a vertex skinned earlier in this pass;
        // an entry that names no such vertex leaves c skinned on its own.
        if (duplicates && c >= originalVertexCount && c < duplicateOf.size() && duplicateOf[c] < c) {
            const MeshVertex& original = dst[duplicateOf[c]];
            dst[c].x = original.x;
            dst[c].y = original.y;
            dst[c].z = original.z;
        } else {
            float x = 0.0f;
            float y = 0.0f;
            float z = 0.0f;
            const float sx = src[c].x;
            const float sy = src[c].y;
            const float sz = src[c].z;
            // Weights are summed as given, not normalised. With weights 0.75 and 0.25 on bones
            // that shift x by 4 and by 0, x moves by 3.
            for (const SkinInfluence* in = InfluencesBegin(c); in != InfluencesEnd(c); ++in) {
                const D3DMATRIX& m = *in->matrix;
                const float w = in->weight;
                x += w * (sx * m._11 + sy * m._21 + sz * m._31 + m._41);
                y += w * (sx * m._12 + sy * m._22 + sz * m._32 + m._42);
                z += w * (sx * m._13 + sy * m._23 + sz * m._33 + m._43);
            }
            dst[c].x = x;
            dst[c].y = y;
            dst[c].z = z;
        }
        // Copies take these from their own source vertex, so they can share a position yet differ
        // in texture coordinates. Normals are not written here.
        dst[c].tu = src[c].tu;
        dst[c].tv = src[c].tv;
    }
}

void CMesh::Draw(IDirect3DDevice3* device)
{
    if (!workingGeometry) {
        return;
    }
    if (skinned) {
        ApplySkin();
    }
    MeshGeometry& g = *workingGeometry;
    // A mesh without materials draws its triangles once, untextured, as an
    // opaque batch.
    const std::uint32_t batches = materialCount == 0 ? 1 : materialCount;
    std::uint32_t cursor = 0;
    for (std::uint32_t i = 0; i < batches; ++i) {
        const bool hasMaterial = materialCount != 0;
        const std::uint32_t count = hasMaterial ? materials[i].indexCount : g.indexCount();
        const float alpha = hasMaterial ? materials[i].material.diffuse.a : 1.0f;
        DWORD alphaBlend = 0;
        DWORD srcBlend = 0;
        DWORD destBlend = 0;
        device->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &alphaBlend);
        // With alphaFlag 0 the caller's blend states stay in force. Otherwise diffuse alpha
        // decides: 0.5 blends, while 1.0 turns blending off even if the caller had it on.
        if (alphaFlag) {
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, alpha < 1.0f ? TRUE : FALSE);
        }
        device->SetTexture(0, hasMaterial ? textures[i].texture : nullptr);
        device->SetTexture(1, nullptr);
        device->GetRenderState(D3DRENDERSTATE_SRCBLEND, &srcBlend);
        if (alphaFlag) {
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        }
        device->GetRenderState(D3DRENDERSTATE_DESTBLEND, &destBlend);
        if (alphaFlag) {
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        // The batches together hold exactly the index array; an empty batch
        // is not handed to the device.
        if (count > 0 && cursor + count <= g.indexCount()) {
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kMeshVertexFormat, g.vertices.data(), g.vertexCount(),
                                         g.indices.data() + cursor, count, 0);
        }
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, destBlend);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, srcBlend);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, alphaBlend);
        // Batches lie end to end in the index array: counts of 6 and 12 start at 0 and 6. The
        // cursor advances even when nothing was drawn, so later batches keep their own start.
        cursor += count;
    }
}
