// The COM objects of our DirectX File stand-in over a parsed document. Every
// object holds the document, so data blocks and names stay valid while any
// object of the file is alive.
#include "xfile/xfile.h"

#include "xfile/document.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

using xfile::Document;
using xfile::Node;

// Serves both GetName methods with a two-step protocol: a null buffer asks for the size, and a
// second call with a buffer copies the name. Sizes include the terminating zero, so "Cube" needs
// 5.
HRESULT CopyName(const std::string& name, LPSTR buffer, DWORD* length)
{
    if (length == nullptr) {
        return DXFILEERR_BADVALUE;
    }
    auto needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr) {
        *length = needed;
        return DXFILE_OK;
    }
    // Too small a buffer is left untouched, but the caller still learns the size. With "Cube" and
    // a length of 4, the call fails and sets the length to 5, enough for a retry.
    if (*length < needed) {
        *length = needed;
        return DXFILEERR_BADVALUE;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *length = needed;
    return DXFILE_OK;
}

IDirectXFileData* MakeData(std::shared_ptr<const Document> doc, const Node* node);

// A view of one data block. The node is a plain pointer into the document's tree, so it must
// always come from the same document that doc_ keeps alive.
class FileData final : public RefCounted<IDirectXFileData> {
public:
    FileData(std::shared_ptr<const Document> doc, const Node* node) : doc_(std::move(doc)), node_(node) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IDirectXFileObject || riid == IID_IDirectXFileData) {
            // The caller receives a counted reference and must release it, whichever of the three
            // interfaces it asked for.
            AddRef();
            *object = static_cast<IDirectXFileData*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT GetName(LPSTR buffer, DWORD* length) override { return CopyName(node_->name, buffer, length); }

    // A block without an id also succeeds and yields a zeroed GUID, so the return code does not
    // tell the two cases apart.
    HRESULT GetId(GUID* id) override
    {
        if (id == nullptr) {
            return DXFILEERR_BADVALUE;
        }
        *id = node_->hasId ? node_->id : GUID{};
        return DXFILE_OK;
    }

    // Hands out a pointer into the document's own bytes, not a copy. Objects made over the same
    // node share those bytes, so a write through the pointer is visible to them all. The caller
    // must not free it.
    HRESULT GetData(LPCSTR member, DWORD* size, void** data) override
    {
        if (size == nullptr || data == nullptr) {
            return DXFILEERR_BADVALUE;
        }
        std::size_t offset = 0;
        // A null member means the whole block. A named one narrows this to its span: offset 12 and
        // size 4 give the address 12 bytes into the data and a size of 4.
        std::size_t bytes = node_->data.size();
        if (member != nullptr) {
            const xfile::MemberSpan* found = nullptr;
            // Names are compared exactly, and if two spans share a name the first one wins.
            for (const auto& span : node_->members) {
                if (span.name == member) {
                    found = &span;
                    break;
                }
            }
            if (found == nullptr) {
                return DXFILEERR_NOTFOUND;
            }
            offset = found->offset;
            bytes = found->size;
        }
        *size = static_cast<DWORD>(bytes);
        // An empty block still gets a valid address, so callers never see null.
        *data = bytes == 0 ? static_cast<void*>(&empty_) : const_cast<std::uint8_t*>(node_->data.data() + offset);
        return DXFILE_OK;
    }

    HRESULT GetType(const GUID** type) override
    {
        if (type == nullptr) {
            return DXFILEERR_BADVALUE;
        }
        *type = &node_->type->guid;
        return DXFILE_OK;
    }

    HRESULT GetNextObject(IDirectXFileObject** child) override;

    // Matches exact offsets only: with 8 and 20 listed, 8 is true and 9 is false. The binary
    // search needs stringOffsets in ascending order, so whatever fills that list must keep it
    // sorted.
    bool HasStringAt(std::size_t offset) const
    {
        const auto& offsets = node_->stringOffsets;
        return std::binary_search(offsets.begin(), offsets.end(), offset);
    }

private:
    std::shared_ptr<const Document> doc_;
    const Node* node_;
    // Belongs to this object, not to the node: it only moves forward, and a second FileData over
    // the same node starts again at the first child.
    std::size_t nextChild_ = 0;
    // Gives zero-byte results an address. That address lives only as long as this object, unlike
    // data pointers into the document.
    std::uint32_t empty_ = 0;
};

class FileReference final : public RefCounted<IDirectXFileDataReference> {
public:
    FileReference(std::shared_ptr<const Document> doc, const Node* node) : doc_(std::move(doc)), node_(node) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IDirectXFileObject || riid == IID_IDirectXFileDataReference) {
            AddRef();
            *object = static_cast<IDirectXFileDataReference*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // A reference answers with the name of what it names, as DirectX File does.
    HRESULT GetName(LPSTR buffer, DWORD* length) override
    {
        // An unresolved reference still has a name to report, the one written in the reference
        // itself.
        const Node* target = doc_->Resolve(*node_);
        return CopyName(target != nullptr ? target->name : node_->targetName, buffer, length);
    }

    HRESULT GetId(GUID* id) override
    {
        if (id == nullptr) {
            return DXFILEERR_BADVALUE;
        }
        *id = node_->hasId ? node_->id : GUID{};
        return DXFILE_OK;
    }

    // Each successful call creates a new FileData, so its child cursor starts at zero even if the
    // target was walked before.
    HRESULT Resolve(IDirectXFileData** target) override
    {
        if (target == nullptr) {
            return DXFILEERR_BADVALUE;
        }
        const Node* found = doc_->Resolve(*node_);
        if (found == nullptr) {
            *target = nullptr;
            return DXFILEERR_NOTFOUND;
        }
        *target = MakeData(doc_, found);
        return DXFILE_OK;
    }

private:
    std::shared_ptr<const Document> doc_;
    const Node* node_;
};

// Defined after FileReference because it constructs one. Callers must ask the returned object
// which interface it supports, since references and nested data blocks come out of the same
// sequence in file order.
HRESULT FileData::GetNextObject(IDirectXFileObject** child)
{
    if (child == nullptr) {
        return DXFILEERR_BADVALUE;
    }
    if (nextChild_ >= node_->children.size()) {
        *child = nullptr;
        return DXFILEERR_NOMOREOBJECTS;
    }
    const Node* next = node_->children[nextChild_++].get();
    if (next->isReference) {
        *child = new FileReference(doc_, next);
    } else {
        *child = MakeData(doc_, next);
    }
    return DXFILE_OK;
}

IDirectXFileData* MakeData(std::shared_ptr<const Document> doc, const Node* node)
{
    return new FileData(std::move(doc), node);
}

class FileEnum final : public RefCounted<IDirectXFileEnumObject> {
public:
    explicit FileEnum(std::shared_ptr<const Document> doc) : doc_(std::move(doc)) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IDirectXFileEnumObject) {
            AddRef();
            *object = static_cast<IDirectXFileEnumObject*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT GetNextDataObject(IDirectXFileData** object) override
    {
        if (object == nullptr) {
            return DXFILEERR_BADVALUE;
        }
        *object = nullptr;
        // Once the objects run out, each further call returns the status stored in the document,
        // so how the enumeration ends is decided there and not here.
        if (next_ >= doc_->objects.size()) {
            return doc_->endStatus;
        }
        *object = MakeData(doc_, doc_->objects[next_++].get());
        return DXFILE_OK;
    }

    // Searches top-level objects only, not their children, and leaves the position of
    // GetNextDataObject unchanged.
    HRESULT GetDataObjectById(REFGUID id, IDirectXFileData** object) override
    {
        if (object == nullptr) {
            return DXFILEERR_BADVALUE;
        }
        for (const auto& node : doc_->objects) {
            // The hasId test keeps blocks without an id from matching, whatever their id field
            // holds.
            if (node->hasId && node->id == id) {
                *object = MakeData(doc_, node.get());
                return DXFILE_OK;
            }
        }
        *object = nullptr;
        return DXFILEERR_NOTFOUND;
    }

    HRESULT GetDataObjectByName(LPCSTR name, IDirectXFileData** object) override
    {
        if (object == nullptr || name == nullptr) {
            return DXFILEERR_BADVALUE;
        }
        // Top-level objects only, as with the search by id; among duplicate names the earliest in
        // the list is returned.
        for (const auto& node : doc_->objects) {
            if (node->name == name) {
                *object = MakeData(doc_, node.get());
                return DXFILE_OK;
            }
        }
        *object = nullptr;
        return DXFILEERR_NOTFOUND;
    }

private:
    std::shared_ptr<const Document> doc_;
    std::size_t next_ = 0;
};

class DirectXFile final : public RefCounted<IDirectXFile> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IDirectXFile) {
            AddRef();
            *object = static_cast<IDirectXFile*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT CreateEnumObject(LPVOID source, DWORD options, IDirectXFileEnumObject** enumObject) override
    {
        if (enumObject == nullptr) {
            return DXFILEERR_BADVALUE;
        }
        *enumObject = nullptr;
        // Only the low four bits select the kind of source, so 0x25 is compared as 0x05 and higher
        // bits are ignored.
        if (source == nullptr || (options & 0x0F) != DXFILELOAD_FROMMEMORY) {
            return DXFILEERR_BADVALUE;
        }
        const auto* memory = static_cast<const DXFILELOADMEMORY*>(source);
        auto doc = std::make_shared<Document>();
        // The file's own templates serve this file only.
        xfile::TemplateMap templates = templates_;
        // Parsing works on the copied template map, so templates registered later do not affect
        // this enumerator. On failure the document is dropped and the output stays null.
        HRESULT hr = xfile::Parse(static_cast<const std::uint8_t*>(memory->lpMemory), memory->dSize, templates,
                                  doc.get());
        if (FAILED(hr)) {
            return hr;
        }
        *enumObject = new FileEnum(std::move(doc));
        return DXFILE_OK;
    }

    // Works in two stages: obtain the parsed set from the cache or the parser, then merge it into
    // this object's templates.
    HRESULT RegisterTemplates(LPVOID data, DWORD size) override
    {
        if (data == nullptr) {
            return DXFILEERR_BADVALUE;
        }
        // Every model load registers the same three sets; their parsed form
        // is kept (templates are immutable once parsed).
        std::string image(static_cast<const char*>(data), size);
        xfile::TemplateMap parsed;
        {
            // The lock covers only the lookup and the copy, so parsing does not hold up other
            // threads. Two threads may therefore parse the same image at once; emplace then keeps
            // the first result.
            std::lock_guard<std::mutex> lock(CacheMutex());
            auto it = Cache().find(image);
            if (it != Cache().end()) {
                parsed = it->second;
            }
        }
        // Empty stands for a cache miss, so an image that yields no templates is parsed again on
        // each call.
        if (parsed.empty()) {
            HRESULT hr = xfile::Parse(reinterpret_cast<const std::uint8_t*>(image.data()), size, parsed, nullptr);
            // All or nothing: a set that fails halfway registers none of it.
            if (FAILED(hr)) {
                return hr;
            }
            std::lock_guard<std::mutex> lock(CacheMutex());
            // Bounds the memory held by the cache. Nothing is evicted: after 16 distinct images,
            // further ones still register but are parsed every time.
            if (Cache().size() < 16) {
                Cache().emplace(image, parsed);
            }
        }
        // A later registration replaces an earlier template of the same name.
        for (auto& [name, tmpl] : parsed) {
            templates_[name] = tmpl;
        }
        return DXFILE_OK;
    }

private:
    static std::map<std::string, xfile::TemplateMap>& Cache()
    {
        // Shared by all DirectXFile objects and keyed by the full bytes of the image, so one
        // differing byte makes a separate entry. Access it only with CacheMutex held.
        static std::map<std::string, xfile::TemplateMap> cache;
        return cache;
    }
    static std::mutex& CacheMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    xfile::TemplateMap templates_;
};

}  // namespace

bool XFileHasStringAt(IDirectXFileData* data, std::size_t offset)
{
    // The cast gives null for a null pointer or for another implementation of the interface, and
    // both answer false.
    const auto* ours = dynamic_cast<const FileData*>(data);
    return ours != nullptr && ours->HasStringAt(offset);
}

HRESULT DirectXFileCreate(IDirectXFile** file)
{
    if (file == nullptr) {
        return DXFILEERR_BADVALUE;
    }
    *file = new DirectXFile();
    return DXFILE_OK;
}
