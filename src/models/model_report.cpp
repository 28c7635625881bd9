/*
 * Prints a model as indented text, from top to bottom: frames with their meshes, then the bounds,
 * then the animation sets. WriteModelReport first collects an index from combined-matrix address
 * to frame, because a bone knows its frame just by that address, and hands it down through
 * WriteFrames to WriteMesh. The model is taken non-const since computing the bounds recombines the
 * frame matrices. Two separate tables turn a load status into its symbol or into plain words.
 */
#include "models/model_report.h"

#include "models/model.h"
#include "xfile/xfile.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Six significant digits with trailing zeros dropped: 1.0f prints as 1, 0.25f as 0.25 and
// 1234567.0f as 1.23457e+06. The longest such text is well under the 32 bytes of the buffer.
std::string Number(float v)
{
    char b[32];
    std::snprintf(b, sizeof(b), "%g", static_cast<double>(v));
    return b;
}

using FrameByMatrix = std::map<const D3DMATRIX*, const CFrame*>;

// Needs a mesh whose sourceGeometry is set, as it is dereferenced unchecked. The frame index
// serves just to name the frames that the bones point to.
void WriteMesh(const CMesh& mesh, const FrameByMatrix& frames, const std::string& indent, std::ostream& out)
{
    const MeshGeometry& g = *mesh.sourceGeometry;
    out << indent << "mesh: " << g.vertexCount() << " vertices, " << g.indexCount() << " indices, "
        << mesh.materialCount << " materials" << (mesh.skinned ? ", skinned" : "") << "\n";
    // Without materials the batch loop below prints nothing, so this line tells the reader that
    // the indices are still drawn. A mesh with neither materials nor indices gets no such line.
    if (mesh.materialCount == 0 && g.indexCount() > 0) {
        out << indent << "  no material list: drawn once, untextured\n";
    }
    // Materials and textures are parallel arrays: entry i of one belongs to entry i of the other.
    // An empty texture file name means that the batch has no texture to report.
    for (std::uint32_t i = 0; i < mesh.materialCount; ++i) {
        const MeshMaterial& m = mesh.materials[i];
        out << indent << "  material " << i << " " << Quoted(m.name) << ": " << m.indexCount << " indices, alpha "
            << Number(m.material.diffuse.a);
        if (mesh.textures[i].fileName[0] != '\0') {
            out << ", texture " << Quoted(mesh.textures[i].fileName);
        }
        out << "\n";
    }
    for (const auto& [name, bone] : mesh.bones) {
        out << indent << "  bone " << Quoted(name) << ": " << bone->weightCount << " weights, ";
        // The order of the tests matters: before binding, a null frameMatrix says nothing about
        // the tree, so "not bound" must be ruled out before a null can be reported as a missing
        // frame.
        if (!mesh.bound) {
            out << "not bound\n";
        } else if (bone->frameMatrix == nullptr) {
            out << "no frame of that name\n";
        } else {
            auto it = frames.find(bone->frameMatrix);
            // A matrix that belongs to no indexed frame prints as ? instead of dereferencing the
            // end iterator.
            out << "binds to frame " << (it != frames.end() ? Quoted(it->second->name) : "?") << "\n";
        }
    }
    if (!mesh.duplicateOf.empty()) {
        out << indent << "  duplicated vertices: " << mesh.duplicateOf.size() << " entries, " << mesh.originalVertexCount
            << " originals\n";
    }
}

// Siblings are walked in the loop and children by recursion, so the stack grows with the depth of
// the tree and not with the length of a sibling chain. Two spaces are added per level, and a
// frame's mesh is written two further in, ahead of its children.
void WriteFrames(CFrame* first, const FrameByMatrix& frames, int depth, std::ostream& out)
{
    for (CFrame* f = first; f != nullptr; f = f->next.get()) {
        const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
        out << indent << "frame " << Quoted(f->name) << "\n";
        if (f->mesh) {
            WriteMesh(*f->mesh, frames, indent + "  ", out);
        }
        if (f->child) {
            WriteFrames(f->child.get(), frames, depth + 1, out);
        }
    }
}

}  // namespace

// A linear search over string literals, so the returned pointer stays valid for the life of the
// program. A success status is not in the table and gives null, which a caller has to test before
// printing.
const char* XFileStatusName(HRESULT status)
{
    struct Entry {
        HRESULT status;
        const char* name;
    };
    static constexpr Entry kNames[] = {
        {DXFILEERR_BADOBJECT, "DXFILEERR_BADOBJECT"},
        {DXFILEERR_BADVALUE, "DXFILEERR_BADVALUE"},
        {DXFILEERR_BADTYPE, "DXFILEERR_BADTYPE"},
        {DXFILEERR_BADALLOC, "DXFILEERR_BADALLOC"},
        {DXFILEERR_NOTFOUND, "DXFILEERR_NOTFOUND"},
        {DXFILEERR_BADFILETYPE, "DXFILEERR_BADFILETYPE"},
        {DXFILEERR_BADFILEVERSION, "DXFILEERR_BADFILEVERSION"},
        {DXFILEERR_BADFILEFLOATSIZE, "DXFILEERR_BADFILEFLOATSIZE"},
        {DXFILEERR_BADFILECOMPRESSIONTYPE, "DXFILEERR_BADFILECOMPRESSIONTYPE"},
        {DXFILEERR_BADFILE, "DXFILEERR_BADFILE"},
        {DXFILEERR_PARSEERROR, "DXFILEERR_PARSEERROR"},
        {DXFILEERR_NOTEMPLATE, "DXFILEERR_NOTEMPLATE"},
        {DXFILEERR_BADARRAYSIZE, "DXFILEERR_BADARRAYSIZE"},
        {DXFILEERR_BADDATAREFERENCE, "DXFILEERR_BADDATAREFERENCE"},
        {DXFILEERR_NOMOREOBJECTS, "DXFILEERR_NOMOREOBJECTS"},
        {DXFILEERR_NOMOREDATA, "DXFILEERR_NOMOREDATA"},
        {E_FAIL, "E_FAIL"},
    };
    for (const Entry& e : kNames) {
        if (e.status == status) {
            return e.name;
        }
    }
    return nullptr;
}

// Lists the same statuses as XFileStatusName; a status added to one table needs an entry in the
// other, or one of the two returns null for it.
const char* XFileStatusWords(HRESULT status)
{
    struct Entry {
        HRESULT status;
        const char* words;
    };
    static constexpr Entry kWords[] = {
        {DXFILEERR_BADFILETYPE, "not a .x file"},
        {DXFILEERR_BADFILEVERSION, "a .x file of a version this reader does not know"},
        {DXFILEERR_BADFILEFLOATSIZE, "a .x file with floats of a size this reader does not know"},
        {DXFILEERR_BADFILECOMPRESSIONTYPE, "a compressed .x file, which this reader does not read"},
        {DXFILEERR_BADFILE, "a damaged .x file"},
        {DXFILEERR_PARSEERROR, "a .x file that does not parse"},
        {DXFILEERR_NOTEMPLATE, "a .x file that uses a template it does not declare"},
        {DXFILEERR_BADARRAYSIZE, "an array whose size does not match its data"},
        {DXFILEERR_BADDATAREFERENCE, "a reference to an object that does not exist"},
        {DXFILEERR_NOTFOUND, "something the model needs is missing"},
        {DXFILEERR_BADOBJECT, "an object of the wrong kind"},
        {DXFILEERR_BADVALUE, "a value out of range"},
        {DXFILEERR_BADTYPE, "a value of the wrong type"},
        {DXFILEERR_BADALLOC, "out of memory"},
        {DXFILEERR_NOMOREOBJECTS, "no model in the file"},
        {DXFILEERR_NOMOREDATA, "the data ends early"},
        {E_FAIL, "the model could not be built"},
    };
    for (const Entry& e : kWords) {
        if (e.status == status) {
            return e.words;
        }
    }
    return nullptr;
}

void WriteModelReport(CModel& model, std::ostream& out)
{
    struct Collect final : FrameVisitor {
        FrameByMatrix frames;
        // The key is the address of the matrix inside the frame, not its values, so two frames
        // with equal matrices stay apart. The index holds for as long as the frames themselves
        // stay in place.
        void Visit(CFrame& frame) override { frames.emplace(&frame.combinedMatrix, &frame); }
    } collect;
    model.root.Accept(collect);
    WriteFrames(&model.root, collect.frames, 0, out);
    // Computed after the tree is written; it changes the contents of the combined matrices but not
    // their addresses, which are what the index relies on.
    ModelBounds b = model.ComputeBounds();
    if (b.valid) {
        out << "bounds: x " << Number(b.minX) << " .. " << Number(b.maxX) << ", y " << Number(b.minY) << " .. "
            << Number(b.maxY) << ", z " << Number(b.minZ) << " .. " << Number(b.maxZ) << "\n";
    } else {
        out << "bounds: none (no mesh)\n";
    }
    if (!model.controller) {
        out << "animation: none\n";
        return;
    }
    const CAnimController& c = *model.controller;
    for (const auto& set : c.sets) {
        out << "animation set " << Quoted(set->name) << ": " << set->animations.size() << " animations";
        // Every track is compared, without stopping at the first match, so a set that plays on two
        // tracks lists both.
        for (int t = 0; t < kAnimTrackCount; ++t) {
            if (c.tracks[t].set == set.get()) {
                out << ", on track " << t;
            }
        }
        out << "\n";
        for (const auto& anim : set->animations) {
            CFrame* frame = model.root.Find(anim->frameName.c_str());
            out << "  frame " << Quoted(anim->frameName) << ": " << anim->rotationKeys.size() << " rotation, "
                << anim->positionKeys.size() << " position, " << anim->scaleKeys.size() << " scale keys";
            // These tests run from the broadest cause to the narrowest, and just the first that
            // applies is printed. The null test must lead, since the next one dereferences the
            // frame.
            if (frame == nullptr) {
                out << " (no such frame)";
            } else if (frame->mesh && frame->mesh->skinned) {
                out << " (frame carries a skinned mesh: not driven)";
            } else if (set->byFrame.at(FrameNameTable::Instance().IdOf(anim->frameName)) != anim.get()) {
                out << " (an earlier animation of the set drives this frame)";
            }
            out << "\n";
        }
    }
}
