// Frames, the model object, its fits and its drawing. Walks go along a
// sibling list in a loop and recurse only into children: a file may put
// thousands of frames side by side, while nesting is bounded by the reader.
#include "models/model.h"

#include "math/d3dx_math.h"
#include "models/loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Loads, measures, scales and draws a model held as a tree of frames. Load parses the image,
// combines the bind pose and binds the skins; Draw combines the matrices again from the animation
// matrices and then walks the tree. Both ways of combining write the same combinedMatrix, which
// the bounds, the drawing and the bound bones read, so it must be brought up to date before any of
// them. Visitors carry the work that touches each mesh.
D3DMATRIX Identity()
{
    D3DMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

}  // namespace

CFrame::CFrame(const char* frameName)
    : localMatrix(Identity()), animMatrix(Identity()), combinedMatrix(Identity())
{
    SetName(frameName);
}

// Each sibling's next is moved out before the sibling is destroyed, so its own destructor finds an
// empty list and the stack does not grow with the number of siblings.
CFrame::~CFrame()
{
    // Unlink the following siblings one by one instead of letting each
    // destructor destroy the next.
    std::unique_ptr<CFrame> sibling = std::move(next);
    while (sibling) {
        std::unique_ptr<CFrame> after = std::move(sibling->next);
        sibling.reset();
        sibling = std::move(after);
    }
}

// Longer names are cut to leave the last byte zero; a null name gives an empty one.
void CFrame::SetName(const char* frameName)
{
    std::memset(name, 0, sizeof(name));
    if (frameName != nullptr) {
        std::memcpy(name, frameName, std::min(std::strlen(frameName), sizeof(name) - 1));
    }
}

// Adds at the front: adding A and then B leaves B before A. The frame's own next is overwritten,
// so it must arrive without siblings.
void CFrame::AddChild(std::unique_ptr<CFrame> frame)
{
    frame->next = std::move(child);
    child = std::move(frame);
}

void CFrame::Accept(FrameVisitor& visitor)
{
    for (CFrame* f = this; f != nullptr; f = f->next.get()) {
        visitor.Visit(*f);
        if (f->child) {
            f->child->Accept(visitor);
        }
    }
}

// Depth first, starting with this frame and going on through its siblings; the first match wins.
// As case is ignored, bones named "Arm" and "arm" would be bound to the same frame.
CFrame* CFrame::Find(const char* frameName)
{
    if (frameName == nullptr) {
        return nullptr;
    }
    for (CFrame* f = this; f != nullptr; f = f->next.get()) {
        // lstrcmpiA and strcasecmp agree on the ASCII names that models use.
        if (strcasecmp(f->name, frameName) == 0) {
            return f;
        }
        if (f->child) {
            if (CFrame* found = f->child->Find(frameName)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Without a parent, combinedMatrix is localMatrix alone and animMatrix is ignored. Below that, the
// order is local, parent, animation. Parents are finished before their children, which read the
// result through the pointer.
void CFrame::CombineBindPose(const D3DMATRIX* parent)
{
    for (CFrame* f = this; f != nullptr; f = f->next.get()) {
        if (parent != nullptr) {
            D3DMATRIX t;
            D3DXMatrixMultiply(&t, &f->localMatrix, parent);
            D3DXMatrixMultiply(&f->combinedMatrix, &t, &f->animMatrix);
        } else {
            f->combinedMatrix = f->localMatrix;
        }
        if (f->child) {
            f->child->CombineBindPose(&f->combinedMatrix);
        }
    }
}

// localMatrix plays no part here, so animMatrix has to carry the frame's whole transform relative
// to its parent. Covers this frame and what lies below it, not its siblings.
void CFrame::CombineAnimated(const D3DMATRIX& parent)
{
    D3DXMatrixMultiply(&combinedMatrix, &animMatrix, &parent);
    for (CFrame* c = child.get(); c != nullptr; c = c->next.get()) {
        c->CombineAnimated(combinedMatrix);
    }
}

void CFrame::DrawTree(IDirect3DDevice3* device)
{
    for (CFrame* f = this; f != nullptr; f = f->next.get()) {
        D3DMATRIX saved;
        device->GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
        if (f->mesh) {
            D3DMATRIX world;
            D3DXMatrixMultiply(&world, &f->combinedMatrix, &saved);
            device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
            f->mesh->Draw(device);
        }
        if (f->child) {
            f->child->DrawTree(device);
        }
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
    }
}

void AlphaFlagVisitor::Visit(CFrame& frame)
{
    if (frame.mesh) {
        frame.mesh->alphaFlag = value_ ? 1 : 0;
    }
}

void BoundsVisitor::Visit(CFrame& frame)
{
    if (!frame.mesh || !frame.mesh->sourceGeometry) {
        return;
    }
    for (const MeshVertex& v : frame.mesh->sourceGeometry->vertices) {
        D3DVECTOR p{v.x, v.y, v.z};
        D3DVECTOR q;
        D3DXVec3Transform(&q, &p, &frame.combinedMatrix);
        // The first vertex seeds the box. Starting from zeros would pull in the origin: x from 5
        // to 8 would measure 8 wide instead of 3.
        if (!box.valid) {
            box.valid = true;
            box.minX = box.maxX = q.x;
            box.minY = box.maxY = q.y;
            box.minZ = box.maxZ = q.z;
            continue;
        }
        box.minX = std::fmin(box.minX, q.x);
        box.minY = std::fmin(box.minY, q.y);
        box.minZ = std::fmin(box.minZ, q.z);
        box.maxX = std::fmax(box.maxX, q.x);
        box.maxY = std::fmax(box.maxY, q.y);
        box.maxZ = std::fmax(box.maxZ, q.z);
    }
}

// Bones are looked up from the root, not from the mesh's frame, since the driving frames may sit
// in another branch.
void SkinBindVisitor::Visit(CFrame& frame)
{
    if (frame.mesh && frame.mesh->skinned) {
        frame.mesh->BindSkin(root_);
    }
}

CModel::CModel() : root("CD3DFile_Root"), modelMatrix(Identity()) {}

CModel::~CModel()
{
    // The controller points into the frames' animation matrices.
    controller.reset();
}

HRESULT CModel::Load(const void* image, std::size_t size, TextureSource* textures)
{
    CXFileLoader loader(textures);
    HRESULT hr = loader.Parse(image, size, root, &controller);
    if (FAILED(hr)) {
        return hr;
    }
    root.CombineBindPose(nullptr);
    // Binding waits until parsing is complete because BindSkin looks up each frame just once.
    SkinBindVisitor binder(root);
    root.Accept(binder);
    return S_OK;
}

// Measures the undeformed source vertices in the bind pose, without modelMatrix. It overwrites the
// combined matrices, which Draw then computes afresh for the frames it animates.
ModelBounds CModel::ComputeBounds()
{
    root.CombineBindPose(nullptr);
    BoundsVisitor visitor;
    root.Accept(visitor);
    return visitor.box;
}

// One factor scales all three axes, so proportions hold and the latest fit replaces earlier ones.
// A height of 4 fitted to 2 gives 0.5, and fitting to 2 again still gives 0.5, as the bounds leave
// out modelMatrix.
void CModel::Fit(int axis, float value)
{
    ModelBounds b = ComputeBounds();
    if (!b.valid) {
        return;
    }
    float extent = axis == 0 ? b.maxX - b.minX : axis == 1 ? b.maxY - b.minY : b.maxZ - b.minZ;
    // No extent to measure: a division would give an infinite or undefined
    // scale, so the model keeps the matrix it has.
    if (!(extent > 0.0f) || !std::isfinite(extent)) {
        return;
    }
    float s = value / extent;
    // Catches a quotient that overflows on a tiny extent, as well as a value that is itself
    // infinite or NaN.
    if (!std::isfinite(s)) {
        return;
    }
    D3DXMatrixIdentity(&modelMatrix);
    modelMatrix._11 = s;
    modelMatrix._22 = s;
    modelMatrix._33 = s;
    scale = s;
}

void CModel::FitWidth(float width) { Fit(0, width); }
void CModel::FitHeight(float height) { Fit(1, height); }
void CModel::FitDepth(float depth) { Fit(2, depth); }

// Changes the meshes now in the tree; one added later starts from its own default.
void CModel::SetAlphaBlending(bool enabled)
{
    AlphaFlagVisitor visitor(enabled);
    root.Accept(visitor);
}

HRESULT CModel::Draw(IDirect3DDevice3* device)
{
    if (device == nullptr) {
        return S_OK;
    }
    D3DMATRIX w0;
    device->GetTransform(D3DTRANSFORMSTATE_WORLD, &w0);
    D3DMATRIX w;
    // The model's scale applies first, then the caller's world transform, which is put back at the
    // end.
    D3DXMatrixMultiply(&w, &modelMatrix, &w0);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &w);
    // Must come before DrawTree: skinned meshes read these matrices through their bones'
    // frameMatrix while drawing.
    if (root.child) {
        root.child->CombineAnimated(Identity());
    }
    root.DrawTree(device);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &w0);
    return S_OK;
}
