// Models: trees of named frames that carry meshes, loaded from .x images,
// skinned on the processor and driven by animation sets. All matrices are
// row-vector D3DMATRIX values: in A * B the transform A applies first.
#pragma once

#include "gfx/d3d.h"
#include "models/animation.h"
#include "models/mesh.h"

#include <cstddef>
#include <memory>

class CFrame;

class FrameVisitor {
public:
    virtual void Visit(CFrame& frame) = 0;

protected:
    ~FrameVisitor() = default;
};

class CFrame {
public:
    explicit CFrame(const char* frameName = "");
    virtual void Accept(FrameVisitor& visitor);
    virtual ~CFrame();
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    // First frame named `frameName` without regard to case, in preorder: this
    // frame, its child subtree, then the following siblings with theirs.
    CFrame* Find(const char* frameName);
    // combined = local * parent * anim with a parent, local without one; for
    // this frame and its following siblings, then down their children.
    void CombineBindPose(const D3DMATRIX* parent);
    // combined = anim * parent for this frame and its whole child subtree
    // (not its siblings).
    void CombineAnimated(const D3DMATRIX& parent);
    // Draws this frame's mesh, its children relative to it, then the
    // following siblings, each restoring the world transform it found.
    void DrawTree(IDirect3DDevice3* device);
    // Gives the frame its mesh; a mesh it carried before is destroyed.
    void SetMesh(std::unique_ptr<CMesh> newMesh) { mesh = std::move(newMesh); }
    // Puts `frame` at the head of the child list.
    void AddChild(std::unique_ptr<CFrame> frame);
    void SetName(const char* frameName);

    char name[512];  // at most 79 characters are ever stored
    D3DMATRIX localMatrix;
    D3DMATRIX animMatrix;
    D3DMATRIX combinedMatrix;
    std::unique_ptr<CMesh> mesh;
    std::unique_ptr<CFrame> next;
    std::unique_ptr<CFrame> child;
};

// The scene's supplier of textures. `name` is the key and `fileName` the file
// to read; the loader passes the texture file name of the .x file for both.
class TextureSource {
public:
    virtual IDirect3DTexture2* GetTexture(const char* name, const char* fileName) = 0;

protected:
    ~TextureSource() = default;
};

struct ModelBounds {
    bool valid = false;
    float minX = 0, minY = 0, minZ = 0;
    float maxX = 0, maxY = 0, maxZ = 0;
};

class CModel {
public:
    CModel();
    ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // Reads one .x image into the tree below the root and into `controller`;
    // a negative status when the image cannot be read, with whatever was
    // read before the failure kept. A model may be loaded more than once.
    HRESULT Load(const void* image, std::size_t size, TextureSource* textures);
    // Uniform scale so that the extent along x, y or z becomes the value. A
    // model without a mesh or with no extent along that axis is left as it is.
    void FitWidth(float width);
    void FitHeight(float height);
    void FitDepth(float depth);
    void SetAlphaBlending(bool enabled);
    // Draws every mesh under the device's world transform; returns 0.
    HRESULT Draw(IDirect3DDevice3* device);
    // Bind-pose combine, then the box of every mesh's source vertices.
    ModelBounds ComputeBounds();

    float scale = 1.0f;
    CFrame root;
    std::unique_ptr<CAnimController> controller;  // destroyed before the tree
    D3DMATRIX modelMatrix;

private:
    void Fit(int axis, float value);
};

// Visitors of the tree.
class AlphaFlagVisitor final : public FrameVisitor {
public:
    explicit AlphaFlagVisitor(bool value) : value_(value) {}
    void Visit(CFrame& frame) override;

private:
    bool value_;
};

class BoundsVisitor final : public FrameVisitor {
public:
    void Visit(CFrame& frame) override;
    ModelBounds box;
};

class SkinBindVisitor final : public FrameVisitor {
public:
    explicit SkinBindVisitor(CFrame& root) : root_(root) {}
    void Visit(CFrame& frame) override;

private:
    CFrame& root_;
};
