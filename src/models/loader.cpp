// Reading an .x image into a model. Every member is read through a cursor
// bounded by its data block, so a file whose counts disagree with its data,
// or that defines its own templates under known GUIDs, leaves the object out
// instead of reading past it.
#include "models/loader.h"

#include "models/model.h"
#include "xfile/xfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Material slots a list may hold beyond its face indexes and children: far
// more than any exported mesh uses, about a megabyte of records at most.
constexpr std::uint64_t kMaxUnfilledMaterials = 4096;

// Releases an object obtained from the reader when it goes out of scope.
template <typename T>
class Held {
public:
    Held() = default;
    // Takes over a reference the caller already has; none is added, so the object is released
    // once, here.
    explicit Held(T* object) : p_(object) {}
    ~Held()
    {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // The source is emptied so that only one of the two releases the object. This is what lets
    // Held objects be returned and kept in a vector.
    Held(Held&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    // Gives a call the slot to write its result into. The slot must be empty, because an earlier
    // pointer would be overwritten without being released.
    T** Out() { return &p_; }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Reads the members of one data block in order. at_ never passes size_, so Left() cannot wrap, and
// a read that does not fit fails without moving the position.
class Cursor {
public:
    Cursor(IDirectXFileData* owner, const void* data, DWORD size)
        : owner_(owner), base_(static_cast<const std::uint8_t*>(data)), size_(size)
    {
    }
    std::size_t Left() const { return size_ - at_; }
    bool U32(std::uint32_t& v) { return Bytes(&v, 4); }
    bool F32(float& v) { return Bytes(&v, 4); }
    // Comparing n with Left() / 4 keeps n * 4 from overflowing for a huge count.
    bool Floats(float* v, std::size_t n) { return n <= Left() / 4 && Bytes(v, n * 4); }
    bool Skip(std::size_t n)
    {
        if (n > Left()) {
            return false;
        }
        at_ += n;
        return true;
    }
    // A string member: only where the reader put a string pointer.
    bool Str(const char*& text)
    {
        // The block holds a pointer here, not characters, so the position moves on by the size of
        // a pointer. Asking the reader first keeps plain numbers from being followed as an
        // address.
        if (Left() < sizeof(const char*) || !XFileHasStringAt(owner_, at_)) {
            return false;
        }
        return Bytes(&text, sizeof(text));
    }

private:
    bool Bytes(void* out, std::size_t n)
    {
        if (n > Left()) {
            return false;
        }
        // memcpy is used because a member may lie at an address that does not suit its type.
        std::memcpy(out, base_ + at_, n);
        at_ += n;
        return true;
    }

    IDirectXFileData* owner_;
    const std::uint8_t* base_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// GetName takes the buffer size and returns the length through the same variable; only success
// matters here, so the length is dropped.
bool ReadName(IDirectXFileObject* object, char* buffer, DWORD size)
{
    DWORD length = size;
    return SUCCEEDED(object->GetName(buffer, &length));
}

// An object whose type cannot be read counts as not matching, so callers pass over it like any
// other kind.
bool IsType(IDirectXFileData* data, const GUID& type)
{
    const GUID* t = nullptr;
    return SUCCEEDED(data->GetType(&t)) && t != nullptr && *t == type;
}

// Copies at most 79 characters into an 80-byte field.
void CopyLimited(char (&field)[80], const char* text)
{
    // Clearing the whole field supplies the terminator and leaves no stale bytes behind it. A text
    // of 100 characters keeps its first 79.
    std::memset(field, 0, sizeof(field));
    std::size_t n = std::min(std::strlen(text), sizeof(field) - 1);
    std::memcpy(field, text, n);
}

// The result is empty when the object is not a data object, for example a reference. The query
// returns a reference of its own, which the Held releases apart from the one on the object passed
// in.
Held<IDirectXFileData> AsData(IDirectXFileObject* object)
{
    Held<IDirectXFileData> data;
    void* p = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IDirectXFileData, &p))) {
        *data.Out() = static_cast<IDirectXFileData*>(p);
    }
    return data;
}

Held<IDirectXFileDataReference> AsReference(IDirectXFileObject* object)
{
    Held<IDirectXFileDataReference> ref;
    void* p = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IDirectXFileDataReference, &p))) {
        *ref.Out() = static_cast<IDirectXFileDataReference*>(p);
    }
    return ref;
}

// The faces of a mesh as the file gives them: any number of indices each.
struct FaceList {
    std::vector<std::uint32_t> start;  // per face, into indices; one more at the end
    std::vector<std::uint32_t> indices;
    // start must hold its leading 0 before this is called. A triangle followed by a quad gives
    // start = {0, 3, 7}, so count() is 2 and face 1 uses indices 3 to 6.
    std::uint32_t count() const { return static_cast<std::uint32_t>(start.size() - 1); }
};

// Turns faces into triangle indices in the mesh's source geometry, which must exist before a face
// is added. It holds references only, so the mesh and the face list must outlive it.
class MeshBuilder {
public:
    MeshBuilder(CMesh& mesh, const FaceList& faces) : mesh_(mesh), faces_(faces) {}

    // Appends face j as triangles: a polygon becomes a fan around its first
    // vertex; a face with an index beyond the vertices is dropped whole, so
    // no such index ever reaches drawing. Returns the indices added.
    std::uint32_t AddFace(std::uint32_t j)
    {
        MeshGeometry& g = *mesh_.sourceGeometry;
        const std::uint32_t* f = faces_.indices.data() + faces_.start[j];
        const std::uint32_t n = faces_.start[j + 1] - faces_.start[j];
        // Points and lines make no triangle; leaving here also keeps n - 2 below from wrapping.
        if (n < 3) {
            return 0;
        }
        // The whole face is checked before its first index is appended, so a bad face leaves
        // nothing half written.
        for (std::uint32_t k = 0; k < n; ++k) {
            if (f[k] >= g.vertexCount()) {
                return 0;
            }
        }
        // A quad 0, 1, 2, 3 becomes (0, 1, 2) and (0, 2, 3), and the returned count is 3 * (4 - 2)
        // = 6.
        for (std::uint32_t k = 1; k + 1 < n; ++k) {
            g.indices.push_back(static_cast<WORD>(f[0]));
            g.indices.push_back(static_cast<WORD>(f[k]));
            g.indices.push_back(static_cast<WORD>(f[k + 1]));
        }
        return 3 * (n - 2);
    }

    std::uint32_t AddAll()
    {
        std::uint32_t added = 0;
        for (std::uint32_t j = 0; j < faces_.count(); ++j) {
            added += AddFace(j);
        }
        return added;
    }

private:
    CMesh& mesh_;
    const FaceList& faces_;
};

// Gives each vertex the normalised sum of its triangles' unit normals, so a small triangle counts
// as much as a large one. It reads the triangle indices and therefore has to run after they are
// filled.
void ComputeNormals(MeshGeometry& g)
{
    std::vector<D3DVECTOR> sums(g.vertexCount(), D3DVECTOR{0.0f, 0.0f, 0.0f});
    for (std::size_t i = 0; i + 2 < g.indices.size(); i += 3) {
        const MeshVertex& a = g.vertices[g.indices[i]];
        const MeshVertex& b = g.vertices[g.indices[i + 1]];
        const MeshVertex& c = g.vertices[g.indices[i + 2]];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
        // The cross product of the first two edges sets the facing. The triangle (0, 0, 0), (0, 1,
        // 0), (1, 0, 0) gives (0, 0, -1), towards a viewer on the negative z side.
        float nx = uy * vz - uz * vy;
        float ny = uz * vx - ux * vz;
        float nz = ux * vy - uy * vx;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A degenerate triangle has no direction to add.
        if (!(len > 0.0f)) {
            continue;
        }
        nx /= len;
        ny /= len;
        nz /= len;
        for (std::size_t k = 0; k < 3; ++k) {
            D3DVECTOR& s = sums[g.indices[i + k]];
            s.x += nx;
            s.y += ny;
            s.z += nz;
        }
    }
    for (std::uint32_t v = 0; v < g.vertexCount(); ++v) {
        const D3DVECTOR& s = sums[v];
        const float len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
        MeshVertex& out = g.vertices[v];
        // A vertex that no triangle turns anywhere keeps a zero normal
        // rather than a division by zero.
        if (len > 0.0f) {
            out.nx = s.x / len;
            out.ny = s.y / len;
            out.nz = s.z / len;
        } else {
            out.nx = out.ny = out.nz = 0.0f;
        }
    }
}

// Turns data objects of the file into frames, meshes and animation sets. The objects' children are
// taken by repeated GetNextObject calls, and a part that cannot be read is mostly left out while
// its siblings are still loaded.
class Reader {
public:
    explicit Reader(TextureSource* textures) : textures_(textures) {}

    // Builds the frame with its whole subtree first and attaches it to the parent at the end, so a
    // failure on the way discards the subtree and leaves the parent as it was.
    HRESULT LoadFrame(IDirectXFileData* data, CFrame& parent)
    {
        char name[80];
        if (!ReadName(data, name, sizeof(name))) {
            return E_FAIL;
        }
        auto frame = std::make_unique<CFrame>(name);
        for (;;) {
            Held<IDirectXFileObject> child;
            // The end of the children also arrives as a failure code, so any failure simply ends
            // the list.
            if (FAILED(data->GetNextObject(child.Out()))) {
                break;
            }
            Held<IDirectXFileData> childData = AsData(child.Get());
            if (!childData) {
                continue;
            }
            if (IsType(childData.Get(), TID_D3DRMFrame)) {
                // The result is ignored on purpose of the loop's flow: a nested frame or mesh that
                // fails is missing from the tree, and the next child is read as usual.
                LoadFrame(childData.Get(), *frame);
            } else if (IsType(childData.Get(), TID_D3DRMMesh)) {
                LoadMesh(childData.Get(), *frame);
            } else if (IsType(childData.Get(), TID_D3DRMFrameTransformMatrix)) {
                DWORD size = 0;
                void* block = nullptr;
                if (FAILED(childData->GetData(nullptr, &size, &block))) {
                    return E_FAIL;
                }
                // A block of any other size is not a matrix this code can copy, so the frame keeps
                // the local matrix it was created with.
                if (size == sizeof(D3DMATRIX)) {
                    std::memcpy(&frame->localMatrix, block, sizeof(D3DMATRIX));
                }
            }
        }
        parent.AddChild(std::move(frame));
        return S_OK;
    }

    // Reads positions and faces, then the child objects, and only then fills what the children did
    // not supply. The mesh reaches the frame at the very end, so an early return leaves the frame
    // without a half-built one.
    HRESULT LoadMesh(IDirectXFileData* data, CFrame& frame)
    {
        char name[80];
        DWORD size = 0;
        void* block = nullptr;
        if (!ReadName(data, name, sizeof(name)) || FAILED(data->GetData(nullptr, &size, &block))) {
            return E_FAIL;
        }
        Cursor c(data, block, size);
        std::uint32_t nVertices = 0;
        // A vertex takes 12 bytes, so a count of 1000 needs 12000 bytes left. Checking before the
        // allocation also means that the reads in the loop below cannot run short.
        if (!c.U32(nVertices) || nVertices > kMaxMeshVertices || nVertices > c.Left() / 12) {
            return E_FAIL;
        }
        auto mesh = std::make_unique<CMesh>();
        mesh->sourceGeometry = std::make_unique<MeshGeometry>();
        MeshGeometry& g = *mesh->sourceGeometry;
        g.vertices.assign(nVertices, MeshVertex{});
        for (MeshVertex& v : g.vertices) {
            c.F32(v.x);
            c.F32(v.y);
            c.F32(v.z);
        }
        FaceList faces;
        std::uint32_t nFaces = 0;
        // Each face needs at least its own 4-byte corner count, which bounds the number of faces,
        // and with it the reservation, by the size of the block.
        if (!c.U32(nFaces) || nFaces > c.Left() / 4) {
            return E_FAIL;
        }
        faces.start.reserve(nFaces + 1);
        // The leading 0 lets face j always span start[j] to start[j + 1], the first face included.
        faces.start.push_back(0);
        for (std::uint32_t j = 0; j < nFaces; ++j) {
            std::uint32_t n = 0;
            if (!c.U32(n) || n > c.Left() / 4) {
                return E_FAIL;
            }
            for (std::uint32_t k = 0; k < n; ++k) {
                std::uint32_t index = 0;
                c.U32(index);
                faces.indices.push_back(index);
            }
            faces.start.push_back(static_cast<std::uint32_t>(faces.indices.size()));
        }
        MeshBuilder builder(*mesh, faces);
        bool materialsSeen = false;
        bool normalsSeen = false;
        for (;;) {
            Held<IDirectXFileObject> child;
            if (FAILED(data->GetNextObject(child.Out()))) {
                break;
            }
            Held<IDirectXFileData> childData = AsData(child.Get());
            if (!childData) {
                continue;
            }
            IDirectXFileData* d = childData.Get();
            DWORD childSize = 0;
            void* childBlock = nullptr;
            const GUID* type = nullptr;
            // Unlike in LoadFrame, a child whose type or data cannot be read fails the whole mesh.
            if (FAILED(d->GetType(&type)) || FAILED(d->GetData(nullptr, &childSize, &childBlock))) {
                return E_FAIL;
            }
            Cursor cc(d, childBlock, childSize);
            if (*type == DXFILEOBJ_XSkinMeshHeader) {
                // LoadAnimationSet looks at this flag and registers no animation output for a
                // frame that holds such a mesh.
                mesh->skinned = 1;
            } else if (*type == DXFILEOBJ_SkinWeights) {
                ReadBone(cc, *mesh);
            } else if (*type == TID_D3DRMMeshMaterialList) {
                // One list fills the index array; a further one is ignored.
                if (!materialsSeen) {
                    // A refused list leaves the flag false, so a later list in the same mesh still
                    // gets its chance.
                    materialsSeen = ReadMaterialList(d, cc, *mesh, faces, builder);
                }
            } else if (*type == TID_D3DRMMeshNormals) {
                std::uint32_t n = 0;
                // Normals are used only when there is one per vertex, since they are stored in the
                // vertices. With any other count the flag stays false and they are computed from
                // the triangles.
                if (cc.U32(n) && n == nVertices && n <= cc.Left() / 12) {
                    for (MeshVertex& v : g.vertices) {
                        cc.F32(v.nx);
                        cc.F32(v.ny);
                        cc.F32(v.nz);
                    }
                    normalsSeen = true;
                }
            } else if (*type == TID_D3DRMMeshTextureCoords) {
                std::uint32_t n = 0;
                // A texture coordinate takes 8 bytes. A count that differs from the vertex count
                // leaves the coordinates as the vertices were created.
                if (cc.U32(n) && n == nVertices && n <= cc.Left() / 8) {
                    for (MeshVertex& v : g.vertices) {
                        cc.F32(v.tu);
                        cc.F32(v.tv);
                    }
                }
            } else if (*type == DXFILEOBJ_VertexDuplicationIndices) {
                std::uint32_t nIndices = 0;
                std::uint32_t nOriginal = 0;
                if (cc.U32(nIndices) && cc.U32(nOriginal) && nIndices <= cc.Left() / 4) {
                    mesh->originalVertexCount = nOriginal;
                    // Clearing first makes a further block of this kind replace the earlier one
                    // instead of adding to it.
                    mesh->duplicateOf.clear();
                    mesh->duplicateOf.reserve(nIndices);
                    for (std::uint32_t i = 0; i < nIndices; ++i) {
                        std::uint32_t v = 0;
                        cc.U32(v);
                        mesh->duplicateOf.push_back(static_cast<WORD>(v));
                    }
                }
            }
        }
        // ReadMaterialList returns false only before it has added a face, so the index array is
        // still empty here and no face is drawn twice.
        if (!materialsSeen) {
            builder.AddAll();
        }
        if (!normalsSeen) {
            ComputeNormals(g);
        }
        // The copy comes after indices and normals are final, so both geometries start out equal.
        // They share no storage, and a change to the working one leaves the source intact.
        mesh->workingGeometry = std::make_unique<MeshGeometry>(g);
        frame.SetMesh(std::move(mesh));
        return S_OK;
    }

    // Reads one bone: its name, n vertex indices, n weights and a 16-float offset matrix. A block
    // too short for any of these adds no bone.
    static void ReadBone(Cursor& c, CMesh& mesh)
    {
        const char* name = nullptr;
        std::uint32_t n = 0;
        // An index and a weight take 8 bytes together, so this check covers both arrays before
        // they are sized. The other limit keeps n within the signed weightCount.
        if (!c.Str(name) || !c.U32(n) || n > 0x7FFFFFFFu || n > c.Left() / 8) {
            return;
        }
        auto bone = std::make_unique<SkinBone>();
        bone->name = name;
        bone->weightCount = static_cast<std::int32_t>(n);
        bone->vertexIndices.resize(n);
        bone->weights.resize(n);
        for (auto& v : bone->vertexIndices) {
            c.U32(v);
        }
        c.Floats(bone->weights.data(), n);
        if (!c.Floats(&bone->offsetMatrix._11, 16)) {
            return;
        }
        // The name is still readable as the key because the pointer is given up only in the
        // assignment itself. A second bone of the same name replaces the first.
        mesh.bones[bone->name] = std::move(bone);
    }

    // False when the list is unusable, so that the mesh draws as one without
    // materials.
    bool ReadMaterialList(IDirectXFileData* list, Cursor& c, CMesh& mesh, const FaceList& faces,
                          MeshBuilder& builder)
    {
        std::uint32_t nMaterials = 0;
        std::uint32_t nFaceIndexes = 0;
        // This runs before the vector is sized, so the face indexes are known to be in the block
        // and the reads below succeed.
        if (!c.U32(nMaterials) || !c.U32(nFaceIndexes) || nFaceIndexes > c.Left() / 4) {
            return false;
        }
        std::vector<std::uint32_t> faceMaterial(nFaceIndexes);
        for (auto& m : faceMaterial) {
            c.U32(m);
        }
        // The children are collected before the count is judged, because their number is part of
        // the limit below. Their contents are looked at only once the slots exist.
        std::vector<Held<IDirectXFileObject>> children;
        for (;;) {
            Held<IDirectXFileObject> child;
            if (FAILED(list->GetNextObject(child.Out()))) {
                break;
            }
            children.push_back(std::move(child));
        }
        // A list may name more materials than its faces use or its children
        // fill (exporters keep a scene's whole material table); those slots
        // stay zero. Only a count far beyond anything the file could fill is
        // refused, so that a few bytes cannot ask for gigabytes.
        if (nMaterials == 0 ||
            nMaterials > std::max<std::uint64_t>(std::uint64_t{nFaceIndexes} + children.size() + 1, kMaxUnfilledMaterials)) {
            return false;
        }
        mesh.materialCount = nMaterials;
        mesh.materials = std::make_unique<MeshMaterial[]>(nMaterials);
        mesh.textures = std::make_unique<MeshTexture[]>(nMaterials);
        // With one material, or with a list that does not give one index per face, there is
        // nothing to group by, so all faces go to slot 0 in file order.
        if (nMaterials == 1 || nFaceIndexes != faces.count()) {
            mesh.materials[0].indexCount = builder.AddAll();
        } else {
            // Triangles grouped by material, in material order, each group in
            // file order; a face naming no material is never added.
            std::vector<std::uint32_t> order;
            order.reserve(faces.count());
            for (std::uint32_t j = 0; j < faces.count(); ++j) {
                if (faceMaterial[j] < nMaterials) {
                    order.push_back(j);
                }
            }
            // Stability keeps file order inside a group: face materials {1, 0, 1} give the order
            // 1, 0, 2.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return faceMaterial[a] < faceMaterial[b]; });
            for (std::uint32_t j : order) {
                // AddFace returns 0 for a face it drops, so the counts match the index array, and
                // a group begins at the sum of the counts of the slots before it.
                mesh.materials[faceMaterial[j]].indexCount += builder.AddFace(j);
            }
        }
        std::uint32_t slot = 0;
        for (auto& child : children) {
            // Children beyond the declared number of materials are ignored, as there is no slot
            // for them.
            if (slot >= nMaterials) {
                break;
            }
            Held<IDirectXFileData> material = AsData(child.Get());
            // A material may stand in the list itself or be a reference to one defined elsewhere
            // in the file; both end up in the same variable.
            if (!material) {
                Held<IDirectXFileDataReference> ref = AsReference(child.Get());
                if (!ref || FAILED(ref->Resolve(material.Out()))) {
                    continue;
                }
            }
            if (!IsType(material.Get(), TID_D3DRMMaterial)) {
                continue;
            }
            // The slot number moves on even when the material fails to load, so the materials
            // after it keep the numbers that the face indexes use. Children that are not materials
            // take no slot.
            LoadMaterial(material.Get(), mesh, slot++);
        }
        return true;
    }

    HRESULT LoadMaterial(IDirectXFileData* data, CMesh& mesh, std::uint32_t k)
    {
        DWORD size = 0;
        void* block = nullptr;
        if (FAILED(data->GetData(nullptr, &size, &block))) {
            return E_FAIL;
        }
        Cursor c(data, block, size);
        float v[11];
        // The eleven floats are four for the diffuse colour, one for the power, three for specular
        // and three for emissive.
        if (!c.Floats(v, 11)) {
            return E_FAIL;
        }
        MeshD3DMaterial m{};
        m.dwSize = sizeof(MeshD3DMaterial);
        m.diffuse = {v[0], v[1], v[2], v[3]};
        // The file's record has no ambient colour, so the diffuse one serves for both.
        m.ambient = m.diffuse;
        m.power = v[4];
        m.specular = {v[5], v[6], v[7], 0.0f};
        m.emissive = {v[8], v[9], v[10], 0.0f};
        MeshTexture& texture = mesh.textures[k];
        Held<IDirectXFileObject> first;
        // Only the first child is examined for a texture file name.
        if (SUCCEEDED(data->GetNextObject(first.Out()))) {
            Held<IDirectXFileData> file = AsData(first.Get());
            if (file && IsType(file.Get(), TID_D3DRMTextureFilename)) {
                DWORD fileSize = 0;
                void* fileBlock = nullptr;
                const char* fileName = nullptr;
                if (FAILED(file->GetData(nullptr, &fileSize, &fileBlock))) {
                    return S_OK;
                }
                Cursor fc(file.Get(), fileBlock, fileSize);
                if (!fc.Str(fileName) || fileName == nullptr) {
                    return S_OK;
                }
                IDirect3DTexture2* t = nullptr;
                // Without a texture source the file name is still recorded and the texture pointer
                // stays null. With one, a texture it cannot supply fails the material before
                // anything is written to its slot.
                if (textures_ != nullptr) {
                    t = textures_->GetTexture(fileName, fileName);
                    if (t == nullptr) {
                        return E_FAIL;
                    }
                }
                CopyLimited(texture.fileName, fileName);
                texture.texture = t;
            }
        }
        char name[128];
        if (!ReadName(data, name, sizeof(name))) {
            texture = MeshTexture{};
            return E_FAIL;
        }
        // The buffer is larger than the field, so a name of 80 to 127 characters is shortened here
        // rather than failing the read.
        CopyLimited(mesh.materials[k].name, name);
        mesh.materials[k].material = m;
        return S_OK;
    }

    // Adds one set to the controller being built and connects it to the frames already in the
    // tree. Frames are looked up by name in root, so they have to be loaded before the set that
    // moves them.
    void LoadAnimationSet(IDirectXFileData* data, CFrame& root, std::unique_ptr<CAnimController>& local)
    {
        char name[80];
        if (!ReadName(data, name, sizeof(name))) {
            return;
        }
        auto set = std::make_unique<CAnimSet>();
        set->name = name;
        std::set<std::string> frameNames;
        for (;;) {
            Held<IDirectXFileObject> child;
            if (FAILED(data->GetNextObject(child.Out()))) {
                break;
            }
            Held<IDirectXFileData> anim = AsData(child.Get());
            if (anim) {
                LoadAnimation(anim.Get(), *set, frameNames);
            }
        }
        // A set without a single named animation would move nothing and is dropped, which also
        // avoids creating a controller for it.
        if (set->animations.empty()) {
            return;
        }
        set->IndexFrames();
        // The plain pointer is taken now because set is empty once it has been moved into the
        // controller, and track 0 needs it.
        CAnimSet* added = set.get();
        if (!local) {
            local = std::make_unique<CAnimController>();
            local->AddSet(std::move(set));
            // Only the first set is put on a track, enabled with full weight from time 0. Later
            // sets wait in the controller until they are selected.
            local->tracks[0] = AnimTrack{0.0f, 1.0f, 1, added};
        } else {
            local->AddSet(std::move(set));
        }
        for (const std::string& frameName : frameNames) {
            CFrame* frame = root.Find(frameName.c_str());
            // A frame with a skinned mesh is placed by its bones instead.
            if (frame != nullptr && !(frame->mesh && frame->mesh->skinned)) {
                // Several sets usually name the same frames; replacing keeps one entry for each
                // name, so the matrix is not written repeatedly in an update.
                local->RegisterOutput(frameName, &frame->animMatrix, true);
            }
        }
    }

    // The key lists and the frame name may stand in any order among the
    // Animation's children: AnimationKey objects are key lists, and a
    // reference or a data object that starts with a string names the frame
    // (the first one counts). Other children, such as AnimationOptions, are
    // skipped. Without a name the Animation is dropped.
    static void LoadAnimation(IDirectXFileData* data, CAnimSet& set, std::set<std::string>& frameNames)
    {
        auto anim = std::make_unique<CFrameAnim>();
        bool named = false;
        for (;;) {
            Held<IDirectXFileObject> child;
            if (FAILED(data->GetNextObject(child.Out()))) {
                break;
            }
            Held<IDirectXFileData> childData = AsData(child.Get());
            if (childData && IsType(childData.Get(), TID_D3DRMAnimationKey)) {
                ReadKeys(childData.Get(), *anim);
                continue;
            }
            // Once the name is known only key lists still matter, and those were handled above.
            if (named) {
                continue;
            }
            if (childData) {
                DWORD size = 0;
                void* block = nullptr;
                const char* text = nullptr;
                if (SUCCEEDED(childData->GetData(nullptr, &size, &block))) {
                    Cursor c(childData.Get(), block, size);
                    if (c.Str(text) && text != nullptr) {
                        anim->frameName = text;
                        named = true;
                    }
                }
                continue;
            }
            Held<IDirectXFileDataReference> ref = AsReference(child.Get());
            Held<IDirectXFileData> target;
            char name[80];
            // For a reference the name is that of the object it points to, not of the reference
            // itself.
            if (ref && SUCCEEDED(ref->Resolve(target.Out())) && ReadName(target.Get(), name, sizeof(name))) {
                anim->frameName = name;
                named = true;
            }
        }
        if (!named) {
            return;
        }
        // The name is copied out before the move, after which anim no longer points to the
        // animation.
        frameNames.insert(anim->frameName);
        set.animations.push_back(std::move(anim));
    }

    // keyType 0 rotation (w, x, y, z in the file), 1 scale, 2 position;
    // matrix keys (4) and others are ignored. A key with the wrong number of
    // values is left out; a list whose keys would run past the data ends.
    static void ReadKeys(IDirectXFileData* data, CFrameAnim& anim)
    {
        DWORD size = 0;
        void* block = nullptr;
        if (FAILED(data->GetData(nullptr, &size, &block))) {
            return;
        }
        Cursor c(data, block, size);
        std::uint32_t keyType = 0;
        std::uint32_t nKeys = 0;
        if (!c.U32(keyType) || !c.U32(nKeys) || keyType > 2) {
            return;
        }
        const std::uint32_t expected = keyType == 0 ? 4 : 3;
        std::vector<RotationKey> rotations;
        std::vector<VectorKey> vectors;
        // nKeys is not checked against the data, and nothing is reserved from it; a count that is
        // too large just ends at the first key that does not fit.
        for (std::uint32_t i = 0; i < nKeys; ++i) {
            std::uint32_t time = 0;
            std::uint32_t count = 0;
            if (!c.U32(time) || !c.U32(count) || count > c.Left() / 4) {
                break;
            }
            // The time is taken as signed, so 0xFFFFFFFF becomes -1. A float holds whole ticks
            // exactly up to 16777216, which is about 3495 seconds at 4800 ticks each.
            const float t = static_cast<float>(static_cast<std::int32_t>(time));
            if (count != expected) {
                // The values are stepped over so that the next key starts at the right place. The
                // check above has already shown that they fit in the block.
                c.Skip(std::size_t{count} * 4);
                continue;
            }
            float v[4];
            // count equals expected here, 3 or 4, so it cannot exceed the array.
            c.Floats(v, count);
            if (keyType == 0) {
                // The file's first value, w, goes last: (w, x, y, z) is stored as (x, y, z, w).
                rotations.push_back(RotationKey{t, v[1], v[2], v[3], v[0]});
            } else {
                vectors.push_back(VectorKey{t, v[0], v[1], v[2]});
            }
        }
        if (keyType == 0) {
            // The list is assigned, not appended, so a later list of the same kind replaces an
            // earlier one. Keys stay in file order, and sampling expects their times to ascend.
            anim.rotationKeys = std::move(rotations);
        } else if (keyType == 1) {
            anim.scaleKeys = std::move(vectors);
        } else {
            anim.positionKeys = std::move(vectors);
        }
    }

private:
    TextureSource* textures_;
};

HRESULT Register(IDirectXFile* file, std::string_view templates)
{
    // The interface takes a non-const pointer, hence the cast.
    return file->RegisterTemplates(const_cast<char*>(templates.data()), static_cast<DWORD>(templates.size()));
}

}  // namespace

// Registers the templates, walks the top-level objects in file order and adds what they hold to
// root. Animation sets gather in a local controller and reach the caller's only if the walk ends
// normally. Passing a null controller skips animation sets.
HRESULT CXFileLoader::Parse(const void* image, std::size_t size, CFrame& root,
                            std::unique_ptr<CAnimController>* controller)
{
    // The size is narrowed to a DWORD for the interface, so an image that would not fit is refused
    // up front.
    if (image == nullptr || size > 0xFFFFFFFFu) {
        return DXFILEERR_BADVALUE;
    }
    Held<IDirectXFile> file;
    HRESULT hr = DirectXFileCreate(file.Out());
    if (FAILED(hr)) {
        return hr;
    }
    // The templates have to be registered before the enumeration starts, since they describe the
    // types the objects are read by.
    for (std::string_view set : {XFileStandardTemplates(), XFileSkinTemplates(), XFileSceneTemplates()}) {
        hr = Register(file.Get(), set);
        if (FAILED(hr)) {
            return hr;
        }
    }
    // The structure holds only a pointer to the image, not a copy of it, so the image must stay in
    // place while it is being read.
    DXFILELOADMEMORY memory{const_cast<void*>(image), static_cast<DWORD>(size)};
    Held<IDirectXFileEnumObject> objects;
    hr = file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, objects.Out());
    if (FAILED(hr)) {
        return hr;
    }
    Reader reader(textures_);
    std::unique_ptr<CAnimController> local;
    for (;;) {
        Held<IDirectXFileData> object;
        hr = objects->GetNextDataObject(object.Out());
        if (FAILED(hr)) {
            break;
        }
        if (IsType(object.Get(), TID_D3DRMFrame)) {
            // The results of single objects are not passed on: one that fails to load is left out,
            // and the walk continues.
            reader.LoadFrame(object.Get(), root);
        } else if (IsType(object.Get(), TID_D3DRMMesh)) {
            reader.LoadMesh(object.Get(), root);
        } else if (IsType(object.Get(), TID_D3DRMAnimationSet) && controller != nullptr) {
            reader.LoadAnimationSet(object.Get(), root, local);
        }
    }
    // The loop can end only on a failure code, and this one marks the regular end of the file.
    if (hr == DXFILEERR_NOMOREOBJECTS) {
        hr = S_OK;
    } else {
        // The file broke off: its animation sets go, its frames stay.
        local.reset();
    }
    if (local && controller != nullptr) {
        // A caller without a controller receives the local one whole, with track 0 playing and its
        // outputs registered.
        if (!*controller) {
            *controller = std::move(local);
        } else {
            // Later sets join the existing controller, whose tracks and
            // outputs stay as they were.
            for (auto& set : local->sets) {
                (*controller)->AddSet(std::move(set));
            }
        }
    }
    return hr;
}
