// The parsed form of an .x image behind the COM objects of xfile.h:
// templates, the tree of data objects and references, and the parser.
#pragma once

#include "platform/com.h"
#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace xfile {

enum class Primitive { None, Word, Dword, Float, Double, Char, Uchar, Sword, Sdword, String };

struct Dimension {
    std::uint32_t size = 0;  // used when `member` is empty
    std::string member;      // the earlier member that holds the size
};

struct Member {
    std::string name;
    Primitive primitive = Primitive::None;  // None: a member of template type
    std::string typeName;
    std::vector<Dimension> dimensions;  // empty: not an array
};

struct Template {
    std::string name;
    GUID guid{};
    std::vector<Member> members;
    // "[...]": any child may follow the members, including objects of
    // templates this reader does not know, which are passed over.
    bool open = false;
};

// Templates by name; the file's own definitions join a copy made per parse.
using TemplateMap = std::map<std::string, std::shared_ptr<const Template>>;

struct MemberSpan {
    std::string name;
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct Node {
    bool isReference = false;
    std::string name;
    GUID id{};
    bool hasId = false;
    // Data objects.
    std::shared_ptr<const Template> type;
    std::vector<std::uint8_t> data;
    std::vector<std::unique_ptr<std::string>> strings;  // the text that string members point at
    std::vector<std::size_t> stringOffsets;  // where the block holds those pointers
    std::vector<MemberSpan> members;
    std::vector<std::unique_ptr<Node>> children;
    // References: the name and GUID written in the file.
    std::string targetName;
    bool hasTargetName = false;
};

struct Document {
    std::vector<std::unique_ptr<Node>> objects;
    // Where reading stopped: DXFILEERR_NOMOREOBJECTS after a whole file, else
    // the error met, reported after the objects read before it.
    HRESULT endStatus = 0;
    // First data object of each name and of each GUID, in preorder.
    std::map<std::string, const Node*> byName;
    std::vector<const Node*> named;  // every named data object, in preorder
    std::vector<const Node*> withId;

    const Node* Resolve(const Node& reference) const;
};

// Nested data objects deeper than this end the parse with an error, so that
// neither the reader nor the loader recurses without bound.
constexpr int kMaxObjectDepth = 256;
// Templates that contain templates deeper than this are refused (a template
// that contains itself would otherwise never end).
constexpr int kMaxTemplateDepth = 32;

// Parses a whole .x image. The header must be valid (its failure is the
// returned status, with nothing read); templates of the file are added to
// `templates`; data objects go to `document` when given, else a data
// object is an error (template-only images).
HRESULT Parse(const std::uint8_t* bytes, std::size_t size, TemplateMap& templates, Document* document);

}  // namespace xfile
