// Test helpers for models: loading text images, a texture source that
// records its requests, and a printout of everything a load produced so that
// two loads can be compared whole.
#pragma once

#include "models/model.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace mtest {

// Turns short object text into a loaded model, and a loaded model back into text. X puts the
// header in front of a body and LoadText hands the result to CModel::Load, with a FakeTextures
// where a test cares about textures. Describe goes the other way: it starts DescribeFrames at the
// root, then appends the animation sets. Numbers are printed through Num, so models loaded from
// different encodings can be compared as strings.
inline std::string X(const std::string& body) { return "xof 0302txt 0032\n" + body; }

// The image is a local string that is gone when this returns, so a model that tests go on reading
// must not keep pointers into it. Without a texture source, Load receives null.
inline HRESULT LoadText(CModel& model, const std::string& body, TextureSource* textures = nullptr)
{
    std::string image = X(body);
    return model.Load(image.data(), image.size(), textures);
}

class FakeTextures final : public TextureSource {
public:
    IDirect3DTexture2* GetTexture(const char* name, const char* fileName) override
    {
        // Recorded before the refusal is decided, so a refused request is listed too and uses up a
        // request number.
        requests.push_back(std::string(name) + "|" + fileName);
        if (std::string(name) == refuse) {
            return nullptr;
        }
        // Opaque handles: the model only passes them on.
        return reinterpret_cast<IDirect3DTexture2*>(&slots[requests.size() % 16]);
    }
    // Gives the handle that GetTexture returned for the given request, counted from 1. The handles
    // repeat after 16: request 17 gets the same one as request 1.
    IDirect3DTexture2* HandleOf(std::size_t request) { return reinterpret_cast<IDirect3DTexture2*>(&slots[request % 16]); }

    // One entry per request, as "name|fileName".
    std::vector<std::string> requests;
    std::string refuse;

private:
    // Only the addresses matter: they serve as distinct non-null handles and must never be used as
    // real textures.
    char slots[16] = {};
};

inline std::string Num(float v)
{
    char b[32];
    // Five significant digits hide the last-digit differences between encodings: 0.7071068 prints
    // as 0.70711. Negative zero compares equal to 0.0 and so prints as "0" rather than "-0".
    std::snprintf(b, sizeof(b), "%.5g", static_cast<double>(v) == 0.0 ? 0.0 : static_cast<double>(v));
    return b;
}

inline void DescribeMatrix(std::ostringstream& o, const D3DMATRIX& m)
{
    // Reads the sixteen members from _11 on as one array, row by row, so they must lie next to
    // each other in memory.
    const float* f = &m._11;
    for (int i = 0; i < 16; ++i) {
        o << Num(f[i]) << (i == 15 ? "" : ",");
    }
}

// Loops over siblings and recurses into children, so a frame is followed by its whole subtree,
// indented two spaces per level. The printout therefore depends on sibling order as well as on
// content.
inline void DescribeFrames(std::ostringstream& o, CFrame* frame, int depth)
{
    for (CFrame* f = frame; f != nullptr; f = f->next.get()) {
        o << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "frame " << f->name << " local ";
        DescribeMatrix(o, f->localMatrix);
        o << "\n";
        if (f->mesh) {
            const CMesh& m = *f->mesh;
            // Prints the source geometry; the working copy does not appear in the printout.
            const MeshGeometry& g = *m.sourceGeometry;
            o << "  mesh skinned=" << m.skinned << " vertices " << g.vertexCount() << ":";
            for (const MeshVertex& v : g.vertices) {
                o << " (" << Num(v.x) << " " << Num(v.y) << " " << Num(v.z) << " n " << Num(v.nx) << " " << Num(v.ny)
                  << " " << Num(v.nz) << " uv " << Num(v.tu) << " " << Num(v.tv) << ")";
            }
            o << "\n  indices:";
            for (WORD i : g.indices) {
                o << " " << i;
            }
            o << "\n";
            for (std::uint32_t i = 0; i < m.materialCount; ++i) {
                const MeshMaterial& mm = m.materials[i];
                o << "  material " << mm.name << " count " << mm.indexCount << " diffuse " << Num(mm.material.diffuse.r)
                  << " " << Num(mm.material.diffuse.a) << " power " << Num(mm.material.power) << " texture "
                  << m.textures[i].fileName << "\n";
            }
            for (const auto& [name, bone] : m.bones) {
                o << "  bone " << name << " weights";
                for (std::int32_t i = 0; i < bone->weightCount; ++i) {
                    o << " " << bone->vertexIndices[i] << ":" << Num(bone->weights[i]);
                }
                o << " offset ";
                DescribeMatrix(o, bone->offsetMatrix);
                o << "\n";
            }
            o << "  duplicates " << m.originalVertexCount << ":";
            for (WORD d : m.duplicateOf) {
                o << " " << d;
            }
            o << "\n";
        }
        if (f->child) {
            DescribeFrames(o, f->child.get(), depth + 1);
        }
    }
}

inline std::string Describe(CModel& model)
{
    std::ostringstream o;
    DescribeFrames(o, &model.root, 0);
    // Null when the file held no animation set; the printout then ends after the frames.
    if (model.controller) {
        for (const auto& set : model.controller->sets) {
            o << "set " << set->name << "\n";
            for (const auto& anim : set->animations) {
                o << "  anim " << anim->frameName << " rot";
                for (const RotationKey& k : anim->rotationKeys) {
                    o << " " << Num(k.time) << ":" << Num(k.x) << "," << Num(k.y) << "," << Num(k.z) << "," << Num(k.w);
                }
                o << " pos";
                for (const VectorKey& k : anim->positionKeys) {
                    o << " " << Num(k.time) << ":" << Num(k.x) << "," << Num(k.y) << "," << Num(k.z);
                }
                // Scale keys are given as a number of keys, without times or values.
                o << " scale " << anim->scaleKeys.size() << "\n";
            }
        }
    }
    return o.str();
}

inline const char* kIdentity = "1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;;";

inline std::string Translation(float x, float y, float z)
{
    return "1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, " + Num(x) + ".0," + Num(y) + ".0," + Num(z) +
           ".0,1.0;;";
}

}  // namespace mtest
