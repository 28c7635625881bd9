// The .x reader: headers, templates, data layouts, children, references,
// both encodings, and damaged input.
#include "xfile/xfile.h"
#include "xfile/x_binary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the .x reader through its COM-style interfaces, feeding it in-memory images as text, as
// the binary form xtest::ToBinary makes of that text, or as tokens put together by hand. Reader
// registers the template sets and creates the enumerator; tests then pull objects with
// GetNextDataObject and GetNextObject and read the packed member blocks through At. Both
// enumerations keep a position, so a test that needs the start of a file again opens a second
// Reader. Ptr owns one reference for each interface pointer it holds, and a block is read while
// the Ptr of its object is still alive.
template <typename T>
class Ptr {
public:
    Ptr() = default;
    ~Ptr() { Reset(); }
    // Copying is deleted because two Ptrs holding the same pointer would each call Release on a
    // single reference.
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    void Reset()
    {
        if (p_ != nullptr) {
            p_->Release();
            p_ = nullptr;
        }
    }
    // Gives a callee the slot to fill. The old pointer is released first, so one Ptr can serve
    // several calls in a row without leaking, and it reads as null if the callee fails without
    // writing.
    T** Out()
    {
        Reset();
        return &p_;
    }
    T* operator->() const { return p_; }
    // Borrowed pointer: no reference is added, so it must not be used after the Ptr is reset or
    // destroyed.
    T* Get() const { return p_; }

private:
    T* p_ = nullptr;
};

struct Reader {
    // Members are destroyed in reverse order, so the enumerator is released before the file object
    // that created it.
    Ptr<IDirectXFile> file;
    Ptr<IDirectXFileEnumObject> objects;

    // Stops at the first failure and returns it, which lets the header test read its status
    // straight from here. With templates false, the file can use just the templates it declares
    // itself.
    HRESULT Open(const void* bytes, std::size_t size, bool templates = true)
    {
        HRESULT hr = DirectXFileCreate(file.Out());
        if (FAILED(hr)) {
            return hr;
        }
        if (templates) {
            for (std::string_view set : {XFileStandardTemplates(), XFileSkinTemplates(), XFileSceneTemplates()}) {
                // The interface takes a non-const pointer, hence the cast. The size is passed
                // explicitly because a string_view need not end in a null.
                hr = file->RegisterTemplates(const_cast<char*>(set.data()), static_cast<DWORD>(set.size()));
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
        DXFILELOADMEMORY memory{const_cast<void*>(bytes), static_cast<DWORD>(size)};
        return file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, objects.Out());
    }
    // Several callers pass a temporary string, or a literal that becomes one, and it is gone by
    // the next statement. The tests therefore depend on the enumerator not needing the caller's
    // bytes once Open has returned.
    HRESULT Open(const std::string& text, bool templates = true) { return Open(text.data(), text.size(), templates); }
};

std::string NameOf(IDirectXFileObject* object)
{
    char buffer[256];
    // Goes in as the capacity of the buffer, terminator included. Names used with this helper must
    // stay below 256 characters.
    DWORD length = sizeof(buffer);
    EXPECT_EQ(object->GetName(buffer, &length), DXFILE_OK);
    return buffer;
}

// Every top-level object until the enumeration stops, with the final status.
std::vector<std::string> TopLevelNames(Reader& r, HRESULT& end)
{
    std::vector<std::string> names;
    for (;;) {
        // A new Ptr for each round releases the previous object before the next one is requested.
        Ptr<IDirectXFileData> data;
        // The final status goes to the caller because the names alone cannot tell a clean end,
        // DXFILEERR_NOMOREOBJECTS, from a break in the file.
        end = r.objects->GetNextDataObject(data.Out());
        if (FAILED(end)) {
            return names;
        }
        names.push_back(NameOf(data.Get()));
    }
}

// Copies the bytes out instead of casting the address. Members are packed without padding, so a
// DWORD can sit at offset 3, where a direct access would be misaligned.
template <typename T>
T At(const void* block, std::size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(block) + offset, sizeof(T));
    return v;
}

TEST(XFileHeader, AcceptsTextAndBinaryWithEitherFloatSizeAndRefusesTheRest)
{
    struct Case {
        const char* header;
        HRESULT expected;
    };
    // A header is 16 bytes: four of magic, four of version, four of format and four of float size.
    // Compressed formats are recognised but refused with a status of their own, the magic is
    // case-sensitive, and a header cut short counts as a wrong file type.
    const Case cases[] = {
        {"xof 0302txt 0032", DXFILE_OK},
        {"xof 0303txt 0032", DXFILE_OK},
        {"xof 0302txt 0064", DXFILE_OK},
        {"xof 0302bin 0032", DXFILE_OK},
        {"xof 0303bin 0064", DXFILE_OK},
        {"xof 0302tzip0032", DXFILEERR_BADFILECOMPRESSIONTYPE},
        {"xof 0303bzip0032", DXFILEERR_BADFILECOMPRESSIONTYPE},
        {"xof 0302txt 0048", DXFILEERR_BADFILEFLOATSIZE},
        {"xof 0202txt 0032", DXFILEERR_BADFILEVERSION},
        {"xof 03a2txt 0032", DXFILEERR_BADFILEVERSION},
        {"xof 0302xml 0032", DXFILEERR_BADFILETYPE},
        {"XOF 0302txt 0032", DXFILEERR_BADFILETYPE},
        {"xof 0302txt", DXFILEERR_BADFILETYPE},
        {"", DXFILEERR_BADFILETYPE},
    };
    for (const Case& c : cases) {
        Reader r;
        // A binary body holds tokens only, so nothing follows its header.
        std::string image = c.header;
        // The size is tested first because substr(8, 3) throws when the string has fewer than 8
        // characters, as the empty header does.
        if (image.size() == 16 && image.substr(8, 3) != "bin") {
            image += "\n";
        }
        HRESULT hr = r.Open(image);
        EXPECT_EQ(hr, c.expected) << "header \"" << c.header << "\"";
        // An accepted header with no body is a valid empty file, so the first request must report
        // the normal end and not an error.
        if (SUCCEEDED(hr)) {
            Ptr<IDirectXFileData> data;
            EXPECT_EQ(r.objects->GetNextDataObject(data.Out()), DXFILEERR_NOMOREOBJECTS) << c.header;
        }
    }
}

// The header has to be the very first bytes, so the raw string opens with it. Both comment styles
// appear, and the material and its texture are nested three levels deep so that one file serves
// the layout, child, truncation and float size tests. The text ends in a newline after the last
// brace, which the truncation test allows for.
const char kMeshFile[] = R"(xof 0302txt 0032
// a comment
# another comment
Mesh Tri <11111111-2222-3333-4444-555566667777> {
 3;
 0.0; 0.0; 0.0;,
 1.0; 0.0; 0.0;,
 0.0; 1.0; 0.0;;
 1;
 3; 0, 1, 2;;
 MeshMaterialList {
  1; 1; 0;;
  Material Red {
   1.0; 0.0; 0.0; 0.5;;
   8.0;
   0.25; 0.25; 0.25;;
   0.0; 0.0; 0.0;;
   TextureFilename { "red.png"; }
  }
 }
}
)";

TEST(XFileData, MeshBlockFollowsTheTemplateMembersPackedInOrder)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        std::vector<std::uint8_t> bin = xtest::ToBinary(kMeshFile);
        Reader r;
        ASSERT_EQ(binary ? r.Open(bin.data(), bin.size()) : r.Open(kMeshFile), DXFILE_OK);
        Ptr<IDirectXFileData> mesh;
        ASSERT_EQ(r.objects->GetNextDataObject(mesh.Out()), DXFILE_OK);
        EXPECT_EQ(NameOf(mesh.Get()), "Tri");
        const GUID* type = nullptr;
        ASSERT_EQ(mesh->GetType(&type), DXFILE_OK);
        EXPECT_EQ(*type, TID_D3DRMMesh);
        GUID id{};
        mesh->GetId(&id);
        EXPECT_EQ(id, (GUID{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}}));

        DWORD size = 0;
        void* block = nullptr;
        ASSERT_EQ(mesh->GetData(nullptr, &size, &block), DXFILE_OK);
        // nVertices, 3 x 3 floats, nFaces, one face of 1 + 3 DWORDs.
        ASSERT_EQ(size, 4u + 36u + 4u + 16u);
        EXPECT_EQ(At<DWORD>(block, 0), 3u);
        // Vertices start at offset 4 and take 12 bytes each, so 4 + 12 is x of the second vertex
        // and 4 + 24 + 4 is y of the third. These are the two non-zero coordinates, which makes a
        // shifted layout show up.
        EXPECT_FLOAT_EQ(At<float>(block, 4 + 12), 1.0f);
        EXPECT_FLOAT_EQ(At<float>(block, 4 + 24 + 4), 1.0f);
        EXPECT_EQ(At<DWORD>(block, 40), 1u);
        EXPECT_EQ(At<DWORD>(block, 44), 3u);
        EXPECT_EQ(At<DWORD>(block, 56), 2u);

        // One member on its own.
        DWORD faceSize = 0;
        void* faces = nullptr;
        ASSERT_EQ(mesh->GetData("faces", &faceSize, &faces), DXFILE_OK);
        EXPECT_EQ(faceSize, 16u);
        // A named member comes back as a pointer into the same block, not as a separate copy. The
        // faces start after nVertices, the vertices and nFaces: 4 + 36 + 4 = 44.
        EXPECT_EQ(static_cast<std::uint8_t*>(faces) - static_cast<std::uint8_t*>(block), 44);
        EXPECT_EQ(mesh->GetData("noSuchMember", &faceSize, &faces), DXFILEERR_NOTFOUND);

        // Children: the list, then inside it the material, then its texture
        // name as a string pointer.
        Ptr<IDirectXFileObject> child;
        ASSERT_EQ(mesh->GetNextObject(child.Out()), DXFILE_OK);
        void* p = nullptr;
        ASSERT_EQ(child->QueryInterface(IID_IDirectXFileData, &p), S_OK);
        // QueryInterface has already added a reference to p. Storing it through Out() makes this
        // Ptr the owner of that reference without another AddRef, while child goes on holding its
        // own.
        Ptr<IDirectXFileData> list;
        *list.Out() = static_cast<IDirectXFileData*>(p);
        Ptr<IDirectXFileObject> none;
        EXPECT_EQ(mesh->GetNextObject(none.Out()), DXFILEERR_NOMOREOBJECTS);

        Ptr<IDirectXFileObject> materialObject;
        ASSERT_EQ(list->GetNextObject(materialObject.Out()), DXFILE_OK);
        ASSERT_EQ(materialObject->QueryInterface(IID_IDirectXFileData, &p), S_OK);
        Ptr<IDirectXFileData> material;
        *material.Out() = static_cast<IDirectXFileData*>(p);
        ASSERT_EQ(material->GetData(nullptr, &size, &block), DXFILE_OK);
        // Eleven floats: four of face colour, one of power, three of specular and three of
        // emissive colour, so 11 x 4 = 44. Alpha is therefore at offset 12 and power at 16.
        ASSERT_EQ(size, 44u);
        EXPECT_FLOAT_EQ(At<float>(block, 12), 0.5f);
        EXPECT_FLOAT_EQ(At<float>(block, 16), 8.0f);

        Ptr<IDirectXFileObject> textureObject;
        ASSERT_EQ(material->GetNextObject(textureObject.Out()), DXFILE_OK);
        ASSERT_EQ(textureObject->QueryInterface(IID_IDirectXFileData, &p), S_OK);
        Ptr<IDirectXFileData> texture;
        *texture.Out() = static_cast<IDirectXFileData*>(p);
        ASSERT_EQ(texture->GetData(nullptr, &size, &block), DXFILE_OK);
        // A string member takes the size of a pointer in the block, whatever the length of its
        // text, and the characters are reached through that pointer.
        ASSERT_EQ(size, sizeof(const char*));
        EXPECT_STREQ(At<const char*>(block, 0), "red.png");
        EXPECT_TRUE(XFileHasStringAt(texture.Get(), 0));
        // Offset 0 of the material holds the red component, a float, so it must not be reported as
        // a string even though the block has bytes there.
        EXPECT_FALSE(XFileHasStringAt(material.Get(), 0));
    }
}

TEST(XFileData, SmallMembersKeepTheirOwnSize)
{
    const std::string file = R"(xof 0303txt 0032
template Packed {
 <01020304-0506-0708-090A-0B0C0D0E0F10>
 WORD a;
 UCHAR b;
 DWORD c;
 array WORD d[2];
 DOUBLE e;
 STRING s;
}
Packed P { 65535; 7; 4000000000; 1, 2; 0.5; "text"; }
)";
    Reader r;
    ASSERT_EQ(r.Open(file), DXFILE_OK);
    Ptr<IDirectXFileData> data;
    ASSERT_EQ(r.objects->GetNextDataObject(data.Out()), DXFILE_OK);
    DWORD size = 0;
    void* block = nullptr;
    ASSERT_EQ(data->GetData(nullptr, &size, &block), DXFILE_OK);
    // No padding is added: a is at 0, b at 2, c at 3, d at 7, e at 11 and s at 19. The second
    // element of d is therefore at 9.
    ASSERT_EQ(size, 2u + 1u + 4u + 4u + 8u + sizeof(const char*));
    EXPECT_EQ(At<WORD>(block, 0), 65535);
    EXPECT_EQ(At<std::uint8_t>(block, 2), 7);
    // 4000000000 is above the largest signed 32-bit value, 2147483647, so this fails if the number
    // is read as signed.
    EXPECT_EQ(At<DWORD>(block, 3), 4000000000u);
    EXPECT_EQ(At<WORD>(block, 9), 2);
    EXPECT_DOUBLE_EQ(At<double>(block, 11), 0.5);
    EXPECT_STREQ(At<const char*>(block, 19), "text");
}

// Shared can be reached by name and by GUID, Later is referenced before it is defined, and Missing
// is defined nowhere. Inner and the matrix are plain children placed around the references, so the
// order of delivery can be checked across both kinds.
const char kReferences[] = R"(xof 0302txt 0032
Material Shared <AAAAAAAA-0000-0000-0000-000000000001> { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
Frame Outer {
 Frame Inner { }
 { Shared }
 { <AAAAAAAA-0000-0000-0000-000000000001> }
 { Later }
 { Missing }
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }
}
Frame Later { }
)";

TEST(XFileChildren, InFileOrderWithReferencesResolvedByNameAndGuid)
{
    Reader r;
    ASSERT_EQ(r.Open(kReferences), DXFILE_OK);
    HRESULT end = S_OK;
    // The top level in order.
    {
        // TopLevelNames runs an enumeration to its end, so it gets a Reader of its own and leaves
        // r at the first object.
        Reader again;
        ASSERT_EQ(again.Open(kReferences), DXFILE_OK);
        EXPECT_EQ(TopLevelNames(again, end), (std::vector<std::string>{"Shared", "Outer", "Later"}));
        EXPECT_EQ(end, DXFILEERR_NOMOREOBJECTS);
    }
    Ptr<IDirectXFileData> skip;
    // Shared comes first at the top level and has to be taken before Outer can be reached.
    ASSERT_EQ(r.objects->GetNextDataObject(skip.Out()), DXFILE_OK);
    Ptr<IDirectXFileData> outer;
    ASSERT_EQ(r.objects->GetNextDataObject(outer.Out()), DXFILE_OK);

    struct Expected {
        bool reference;
        const char* name;      // as GetName reports it
        const char* resolves;  // name of the target, or null when it must fail
    };
    // The second Shared entry is the reference written as a GUID: GetName still reports the name
    // of its target. For plain children the last field is not used, because the loop moves on
    // before resolving.
    const Expected expected[] = {
        {false, "Inner", nullptr},  {true, "Shared", "Shared"}, {true, "Shared", "Shared"},
        {true, "Later", "Later"},   {true, "Missing", nullptr}, {false, "", nullptr},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        Ptr<IDirectXFileObject> child;
        ASSERT_EQ(outer->GetNextObject(child.Out()), DXFILE_OK);
        EXPECT_EQ(NameOf(child.Get()), e.name);
        void* p = nullptr;
        HRESULT isRef = child->QueryInterface(IID_IDirectXFileDataReference, &p);
        EXPECT_EQ(SUCCEEDED(isRef), e.reference);
        if (FAILED(isRef)) {
            continue;
        }
        Ptr<IDirectXFileDataReference> ref;
        *ref.Out() = static_cast<IDirectXFileDataReference*>(p);
        // A reference must not pass for a data object; its target is reached through Resolve. The
        // earlier value of p already belongs to ref, so p is free to be reused here.
        EXPECT_NE(child->QueryInterface(IID_IDirectXFileData, &p), S_OK);
        Ptr<IDirectXFileData> target;
        HRESULT hr = ref->Resolve(target.Out());
        if (e.resolves == nullptr) {
            EXPECT_EQ(hr, DXFILEERR_NOTFOUND);
            // A failed Resolve must leave the output null, or the Ptr would later release
            // something it does not own.
            EXPECT_EQ(target.Get(), nullptr);
        } else {
            ASSERT_EQ(hr, DXFILE_OK);
            EXPECT_EQ(NameOf(target.Get()), e.resolves);
        }
    }
    Ptr<IDirectXFileObject> after;
    EXPECT_EQ(outer->GetNextObject(after.Out()), DXFILEERR_NOMOREOBJECTS);
}

TEST(XFileObjects, TopLevelObjectsByNameAndByGuid)
{
    Reader r;
    ASSERT_EQ(r.Open(kReferences), DXFILE_OK);
    Ptr<IDirectXFileData> data;
    ASSERT_EQ(r.objects->GetDataObjectByName("Later", data.Out()), DXFILE_OK);
    EXPECT_EQ(NameOf(data.Get()), "Later");
    EXPECT_EQ(r.objects->GetDataObjectByName("Inner", data.Out()), DXFILEERR_NOTFOUND) << "top level only";
    // The last two groups of the text form make up the eight trailing bytes, so a GUID ending in
    // 000000000001 has its 1 in the last of them.
    ASSERT_EQ(r.objects->GetDataObjectById({0xAAAAAAAA, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}, data.Out()), DXFILE_OK);
    EXPECT_EQ(NameOf(data.Get()), "Shared");
    EXPECT_EQ(r.objects->GetDataObjectById({1, 2, 3, {}}, data.Out()), DXFILEERR_NOTFOUND);
    // Looking up does not move the enumeration.
    ASSERT_EQ(r.objects->GetNextDataObject(data.Out()), DXFILE_OK);
    EXPECT_EQ(NameOf(data.Get()), "Shared");
}

TEST(XFileObjects, NamesAreCopiedOnlyIntoABufferThatHoldsThem)
{
    Reader r;
    ASSERT_EQ(r.Open(std::string("xof 0302txt 0032\nFrame ") + std::string(79, 'n') + " {}\nFrame {}\n"), DXFILE_OK);
    Ptr<IDirectXFileData> data;
    ASSERT_EQ(r.objects->GetNextDataObject(data.Out()), DXFILE_OK);
    DWORD needed = 0;
    // A null buffer asks for the size needed, which counts the terminator: 79 characters + 1 = 80.
    EXPECT_EQ(data->GetName(nullptr, &needed), DXFILE_OK);
    EXPECT_EQ(needed, 80u);
    // Exactly one byte short: the characters would fit but the terminator would not, and the call
    // must refuse instead of truncating.
    char small[79];
    DWORD length = sizeof(small);
    EXPECT_EQ(data->GetName(small, &length), DXFILEERR_BADVALUE);
    char fits[80];
    length = sizeof(fits);
    EXPECT_EQ(data->GetName(fits, &length), DXFILE_OK);
    EXPECT_EQ(std::string(fits), std::string(79, 'n'));

    ASSERT_EQ(r.objects->GetNextDataObject(data.Out()), DXFILE_OK);
    EXPECT_EQ(NameOf(data.Get()), "");
}

TEST(XFileTemplates, RegisteredSetsAndTheFileOwnDefinitions)
{
    // Without the standard set a Frame is unknown: passed over, not delivered.
    {
        Reader r;
        ASSERT_EQ(r.Open(std::string("xof 0302txt 0032\nFrame A {}\n"), false), DXFILE_OK);
        Ptr<IDirectXFileData> data;
        EXPECT_EQ(r.objects->GetNextDataObject(data.Out()), DXFILEERR_NOMOREOBJECTS);
    }
    // A template defined in the file serves its data, in either encoding.
    const std::string own = R"(xof 0302txt 0032
template Pair { <12345678-1234-1234-1234-123456789ABC> DWORD n; array FLOAT v[n]; [...] }
Pair P { 2; 0.5, 1.5;; Frame Inside {} }
)";
    for (bool binary : {false, true}) {
        std::vector<std::uint8_t> bin = xtest::ToBinary(own);
        Reader r;
        // The registered sets are needed as well, since Frame comes from them while Pair comes
        // from the file.
        ASSERT_EQ(binary ? r.Open(bin.data(), bin.size(), true) : r.Open(own), DXFILE_OK);
        Ptr<IDirectXFileData> data;
        ASSERT_EQ(r.objects->GetNextDataObject(data.Out()), DXFILE_OK) << binary;
        const GUID* type = nullptr;
        data->GetType(&type);
        EXPECT_EQ(type->Data1, 0x12345678u);
        DWORD size = 0;
        void* block = nullptr;
        data->GetData(nullptr, &size, &block);
        ASSERT_EQ(size, 12u);
        EXPECT_FLOAT_EQ(At<float>(block, 8), 1.5f);
        Ptr<IDirectXFileObject> child;
        ASSERT_EQ(data->GetNextObject(child.Out()), DXFILE_OK);
        EXPECT_EQ(NameOf(child.Get()), "Inside");
    }
    // A set that fails registers nothing and reports why.
    Ptr<IDirectXFile> file;
    ASSERT_EQ(DirectXFileCreate(file.Out()), DXFILE_OK);
    // The semicolon after x is missing. Text templates must have it, whereas the hand-built binary
    // declarations further down are accepted with the last one left out.
    std::string bad = "xof 0302txt 0032\ntemplate T { <12345678-1234-1234-1234-123456789ABC> DWORD x }\n";
    EXPECT_EQ(file->RegisterTemplates(bad.data(), static_cast<DWORD>(bad.size())), DXFILEERR_PARSEERROR);
    std::string data = "xof 0302txt 0032\ntemplate T { DWORD x; }\nT a { 1; }\n";
    // This set has a template without a GUID and a data object after it. The test asks for a
    // failure, which is a negative HRESULT, and does not fix which one.
    EXPECT_LT(file->RegisterTemplates(data.data(), static_cast<DWORD>(data.size())), 0);
}

TEST(XFileTemplates, TheThreeSetsRegisterInBothEncodings)
{
    for (std::string_view set : {XFileStandardTemplates(), XFileSkinTemplates(), XFileSceneTemplates()}) {
        for (bool binary : {false, true}) {
            // A new file object for each set and encoding, so no registration can lean on, or
            // clash with, an earlier one. Each set must therefore register without the other two.
            Ptr<IDirectXFile> file;
            ASSERT_EQ(DirectXFileCreate(file.Out()), DXFILE_OK);
            std::vector<std::uint8_t> image = binary ? xtest::ToBinary(set) : std::vector<std::uint8_t>(set.begin(), set.end());
            EXPECT_EQ(file->RegisterTemplates(image.data(), static_cast<DWORD>(image.size())), DXFILE_OK)
                << set.substr(0, 16) << (binary ? " binary" : " text");
        }
    }
}

TEST(XFileErrors, ObjectsBeforeABreakAreDeliveredThenTheError)
{
    struct Case {
        const char* name;
        std::string tail;
        HRESULT expected;
    };
    // Unknown objects are an error here because they stand in restricted or closed templates; in
    // open ones they are passed over. In the case left open, two braces open and one closes, and
    // the Frame appended after it is balanced, so the data runs out before the object ends.
    const Case cases[] = {
        {"unknown template where only Animation may stand", "AnimationSet S { Nonsense X { } }\n",
         DXFILEERR_NOTEMPLATE},
        {"unknown template in a closed template", "Header { 1; 0; 0; Nonsense X { } }\n", DXFILEERR_NOTEMPLATE},
        {"unknown object left open", "Nonsense X { Inner { }\n", DXFILEERR_NOMOREDATA},
        {"unclosed object", "Frame X { Frame Y {\n", DXFILEERR_NOMOREDATA},
        {"number where a name belongs", "Frame X { 12 }\n", DXFILEERR_NOTEMPLATE},
        {"text where a number belongs", "Header { 1; oops; 0; }\n", DXFILEERR_PARSEERROR},
        {"unterminated string", "TextureFilename { \"open; }\n", DXFILEERR_PARSEERROR},
        {"broken guid", "Frame X { <1234> }\n", DXFILEERR_PARSEERROR},
        {"empty reference", "Frame X { { } }\n", DXFILEERR_BADDATAREFERENCE},
        {"stray character", "Frame X { @ }\n", DXFILEERR_PARSEERROR},
    };
    for (const Case& c : cases) {
        Reader r;
        // Opening must succeed, because damage in the body is reported by the enumeration and not
        // by CreateEnumObject. The broken tail sits between two good frames.
        ASSERT_EQ(r.Open("xof 0302txt 0032\nFrame First {}\n" + c.tail + "Frame Never {}\n"), DXFILE_OK) << c.name;
        HRESULT end = S_OK;
        // Never must not appear: after a break the reader does not search for the next intact
        // object.
        EXPECT_EQ(TopLevelNames(r, end), std::vector<std::string>{"First"}) << c.name;
        EXPECT_EQ(end, c.expected) << c.name;
    }
}

TEST(XFileErrors, ClaimedCountsBeyondTheDataAreRefusedWithoutAllocating)
{
    struct Case {
        const char* name;
        std::string body;
        HRESULT expected;
    };
    // Counts come from the file and cannot be taken at their word. 65536 x 65536 is 2^32, which
    // wraps to 0 in 32 bits and would look harmless. Elements of an empty template use up no
    // input, so the remaining data puts no limit on how many are claimed. Five vertices claimed
    // against two given end in a parse error instead of a bad array size.
    const Case cases[] = {
        {"four billion vertices", "Mesh M { 4000000000; 0.0; 0.0; 0.0;; 0; }", DXFILEERR_BADARRAYSIZE},
        {"more vertices than given", "Mesh M { 5; 0.0;0.0;0.0;, 1.0;0.0;0.0;; 1; 3; 0,1,2;; }",
         DXFILEERR_PARSEERROR},
        {"two dimensions that multiply past the file",
         "template Grid { <12345678-0000-0000-0000-000000000001> DWORD a; DWORD b; array DWORD c[a][b]; }\n"
         "Grid G { 65536; 65536; 1; }",
         DXFILEERR_BADARRAYSIZE},
        {"a size named by no member",
         "template Bad { <12345678-0000-0000-0000-000000000002> array DWORD c[nothing]; }\nBad B { 1; }",
         DXFILEERR_BADARRAYSIZE},
        {"a template that holds itself",
         "template Loop { <12345678-0000-0000-0000-000000000003> Loop inner; }\nLoop L { }",
         DXFILEERR_BADOBJECT},
        {"empty elements without end",
         "template Empty { <12345678-0000-0000-0000-000000000004> }\n"
         "template Many { <12345678-0000-0000-0000-000000000005> DWORD n; array Empty e[n]; }\n"
         "template Lots { <12345678-0000-0000-0000-000000000006> DWORD n; array Many m[n]; }\n"
         "Lots L { 200; 200; }",
         DXFILEERR_BADARRAYSIZE},
    };
    for (const Case& c : cases) {
        for (bool binary : {false, true}) {
            std::string text = "xof 0302txt 0032\n" + c.body + "\n";
            std::vector<std::uint8_t> bin = xtest::ToBinary(text);
            Reader r;
            ASSERT_EQ(binary ? r.Open(bin.data(), bin.size()) : r.Open(text), DXFILE_OK) << c.name;
            Ptr<IDirectXFileData> data;
            HRESULT hr = r.objects->GetNextDataObject(data.Out());
            EXPECT_LT(hr, 0) << c.name << (binary ? " binary" : " text");
            // Binary images must fail too, but the exact status is fixed for text alone.
            if (!binary) {
                EXPECT_EQ(hr, c.expected) << c.name;
            }
        }
    }
}

TEST(XFileErrors, NestingIsLimitedTo256Objects)
{
    // Builds a chain of frames, each inside the one before, and then closes them all at once, so
    // the text is well formed and depth is the one thing that can be wrong with it.
    auto nested = [](int depth) {
        std::string s = "xof 0302txt 0032\n";
        for (int i = 0; i < depth; ++i) {
            s += "Frame F" + std::to_string(i) + " {\n";
        }
        s += std::string(static_cast<std::size_t>(depth), '}');
        return s;
    };
    // 256 and 257 lie on either side of the limit. 100000 must give the same status as 257 and not
    // run the reader out of stack.
    for (int depth : {256, 257, 100000}) {
        Reader r;
        ASSERT_EQ(r.Open(nested(depth)), DXFILE_OK);
        Ptr<IDirectXFileData> data;
        HRESULT hr = r.objects->GetNextDataObject(data.Out());
        if (depth <= 256) {
            EXPECT_EQ(hr, DXFILE_OK) << depth;
        } else {
            EXPECT_EQ(hr, DXFILEERR_BADFILE) << depth;
        }
    }
}

TEST(XFileErrors, EveryTruncationOfBothEncodingsEndsWithAStatus)
{
    std::vector<std::uint8_t> bin = xtest::ToBinary(kMeshFile);
    std::string text = kMeshFile;
    // The null entry stands for the text encoding, which is held in a string and converted inside
    // the loop.
    const std::vector<std::uint8_t>* encodings[] = {&bin, nullptr};
    for (const auto* image : encodings) {
        std::vector<std::uint8_t> bytes = image ? *image : std::vector<std::uint8_t>(text.begin(), text.end());
        // The object is whole once its closing brace is in.
        const std::size_t whole = image ? bytes.size() : text.rfind('}') + 1;
        // The longest cut still lacks the last byte of the object. For text the trailing newline
        // is left out of the range, since a cut just before it would hold the complete object and
        // load.
        for (std::size_t n = 0; n < whole; ++n) {
            // Each cut gets its own buffer of n bytes, so a read past the end leaves the buffer
            // instead of quietly finding the rest of the file. At n = 0 the data pointer may be
            // null.
            std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            Reader r;
            HRESULT hr = r.Open(cut.data(), cut.size());
            if (FAILED(hr)) {
                EXPECT_LT(n, 16u) << "only a short header fails to open";
                continue;
            }
            Ptr<IDirectXFileData> data;
            hr = r.objects->GetNextDataObject(data.Out());
            // A cut inside the one object loses it; only the whole file gives it.
            EXPECT_NE(hr, DXFILE_OK) << (image ? "binary" : "text") << " cut at " << n;
        }
    }
}

TEST(XFileBinary, SixtyFourBitFloatsReadAsFloats)
{
    // The second argument selects 64-bit floats in the image. The block keeps the template's
    // 4-byte FLOAT, so its size is still 4 + 36 + 4 + 16 = 60; nine floats stored as doubles would
    // have made it 96.
    std::vector<std::uint8_t> bin = xtest::ToBinary(kMeshFile, true);
    Reader r;
    ASSERT_EQ(r.Open(bin.data(), bin.size()), DXFILE_OK);
    Ptr<IDirectXFileData> mesh;
    ASSERT_EQ(r.objects->GetNextDataObject(mesh.Out()), DXFILE_OK);
    DWORD size = 0;
    void* block = nullptr;
    ASSERT_EQ(mesh->GetData(nullptr, &size, &block), DXFILE_OK);
    EXPECT_EQ(size, 60u);
    EXPECT_FLOAT_EQ(At<float>(block, 4 + 12), 1.0f);
}

TEST(XFileForeign, UnknownObjectsInOpenTemplatesArePassedOverInBothEncodings)
{
    // Objects of templates the reader does not know, as exporters write
    // them: at the top, inside an open Mesh and Frame, holding braces,
    // strings, GUIDs, references and number lists of their own.
    const std::string text = R"(xof 0303txt 0032
AnimTicksPerSecond { 4800; }
Frame Body {
 Mesh M {
  3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;
  1; 3;0,1,2;;
  DeclData { <BF22E553-292C-4781-9FEA-62BD554BDD93> 1; 2;0;3;0;; 2; 7, 8;; Inner { "}{"; { Body } } }
  MeshNormals { 1; 0.0;0.0;1.0;; 1; 3;0,0,0;; }
 }
 VendorExtra Named { 1.5; Deeper { Deepest { } } }
 Frame Child {}
}
Frame After {}
)";
    for (bool binary : {false, true}) {
        std::vector<std::uint8_t> image =
            binary ? xtest::ToBinary(text) : std::vector<std::uint8_t>(text.begin(), text.end());
        Reader r;
        ASSERT_EQ(r.Open(image.data(), image.size()), DXFILE_OK);
        HRESULT end = S_OK;
        EXPECT_EQ(TopLevelNames(r, end), (std::vector<std::string>{"Body", "After"})) << binary;
        EXPECT_EQ(end, DXFILEERR_NOMOREOBJECTS) << binary;

        // The first Reader has been run to its end, so the children are read from a new one.
        Reader again;
        ASSERT_EQ(again.Open(image.data(), image.size()), DXFILE_OK);
        Ptr<IDirectXFileData> body;
        ASSERT_EQ(again.objects->GetNextDataObject(body.Out()), DXFILE_OK);
        std::vector<std::string> children;
        for (;;) {
            Ptr<IDirectXFileObject> child;
            if (FAILED(body->GetNextObject(child.Out()))) {
                break;
            }
            children.push_back(NameOf(child.Get()));
        }
        // Named, from the unknown VendorExtra, leaves no trace: no placeholder child and no gap in
        // the order.
        EXPECT_EQ(children, (std::vector<std::string>{"M", "Child"})) << binary;
    }
}

// Binary template declarations written token by token, as a binary writer
// lays them out, including the member semicolon before '}' that writers
// leave out (the published binary Matrix4x4 has none).
class BinaryTokens {
public:
    // The length of 16 leaves out the literal's terminating null, which would otherwise be read as
    // the start of the first token.
    BinaryTokens() { Bytes("xof 0303bin 0032", 16); }
    BinaryTokens& T(std::uint16_t token) { return Word(token); }
    // Token, DWORD length, then the characters with no terminator. The same record serves for type
    // names, object names and member names, and its position decides which is meant.
    BinaryTokens& Name(const std::string& name)
    {
        Word(1);
        Dword(static_cast<std::uint32_t>(name.size()));
        return Bytes(name.data(), name.size());
    }
    BinaryTokens& Integer(std::uint32_t value) { return Word(3).Dword(value); }
    // Just the first field varies, which is enough to keep the templates of one image apart.
    BinaryTokens& Guid(std::uint32_t first)
    {
        Word(5).Dword(first).Word(0x1234).Word(0x5678);
        const std::uint8_t tail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        return Bytes(tail, 8);
    }
    // One token and a count cover the whole run of values, with no separators between them. The
    // reader has to divide the run among members by following the template.
    BinaryTokens& Integers(const std::vector<std::uint32_t>& values)
    {
        Word(6).Dword(static_cast<std::uint32_t>(values.size()));
        for (std::uint32_t v : values) {
            Dword(v);
        }
        return *this;
    }
    BinaryTokens& Floats(const std::vector<float>& values)
    {
        Word(7).Dword(static_cast<std::uint32_t>(values.size()));
        for (float v : values) {
            Bytes(&v, 4);
        }
        return *this;
    }
    // A string and its terminator, a DWORD as published or, as some
    // exporters write it, a two-byte token.
    BinaryTokens& String(const std::string& text, std::uint16_t terminator, bool shortTerminator)
    {
        Word(2).Dword(static_cast<std::uint32_t>(text.size())).Bytes(text.data(), text.size());
        return shortTerminator ? Word(terminator) : Dword(terminator);
    }
    // Refers to the builder's own storage, so finish adding tokens before taking pointers from it;
    // a later append may move the bytes.
    const std::vector<std::uint8_t>& Image() const { return out_; }

private:
    // Values are written in the byte order of the host, so the image is little-endian, as the
    // format requires, when the tests run on a little-endian machine.
    BinaryTokens& Word(std::uint16_t v) { return Bytes(&v, 2); }
    BinaryTokens& Dword(std::uint32_t v) { return Bytes(&v, 4); }
    BinaryTokens& Bytes(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        // The source must not lie inside out_, because inserting a vector's own range into itself
        // is undefined. The callers pass locals, parameters and strings.
        out_.insert(out_.end(), b, b + n);
        return *this;
    }
    std::vector<std::uint8_t> out_;
};

constexpr std::uint16_t kOBrace = 10, kCBrace = 11, kOBracket = 14, kCBracket = 15, kDot = 18, kSemicolon = 20,
                        kTemplate = 31, kDword = 41, kFloat = 42, kLpstr = 49, kArray = 52;
constexpr std::uint16_t kComma = 19;

TEST(XFileBinary, TemplateDeclarationsOfEveryBinaryForm)
{
    // Weights { DWORD n; array FLOAT w[n]; array DWORD pairs[n][2] [...] },
    // the last member without its semicolon, then Grid { FLOAT m[4][4] }
    // closed by '}' straight after the array, as published.
    BinaryTokens file;
    file.T(kTemplate).Name("Weights").T(kOBrace).Guid(0xA0000001);
    file.T(kDword).Name("n").T(kSemicolon);
    file.T(kArray).T(kFloat).Name("w").T(kOBracket).Name("n").T(kCBracket).T(kSemicolon);
    // One dimension is named by a member and the other is a literal. With n = 2 this gives 2 x 2 =
    // 4 integers.
    file.T(kArray).T(kDword).Name("pairs").T(kOBracket).Name("n").T(kCBracket).T(kOBracket).Integer(2).T(kCBracket);
    file.T(kOBracket).T(kDot).T(kDot).T(kDot).T(kCBracket).T(kCBrace);
    file.T(kTemplate).Name("Grid").T(kOBrace).Guid(0xA0000002);
    file.T(kArray).T(kFloat).Name("m").T(kOBracket).Integer(4).T(kCBracket).T(kOBracket).Integer(4).T(kCBracket);
    file.T(kCBrace);
    // Weights W { 2; 0.25, 0.75; 1, 2, 3, 4; Grid { 16 floats } Unknown { 9; } }
    file.Name("Weights").Name("W").T(kOBrace).Integers({2}).Floats({0.25f, 0.75f}).Integers({1, 2, 3, 4});
    std::vector<float> cells(16);
    for (int i = 0; i < 16; ++i) {
        cells[static_cast<std::size_t>(i)] = static_cast<float>(i);
    }
    file.Name("Grid").Name("G").T(kOBrace).Floats(cells).T(kCBrace);
    file.Name("Unknown").T(kOBrace).Integers({9}).T(kCBrace);
    file.T(kCBrace);

    Reader r;
    // No sets are registered, so everything must come from the declarations in the image, and
    // Unknown really has no template.
    ASSERT_EQ(r.Open(file.Image().data(), file.Image().size(), false), DXFILE_OK);
    Ptr<IDirectXFileData> weights;
    ASSERT_EQ(r.objects->GetNextDataObject(weights.Out()), DXFILE_OK);
    DWORD size = 0;
    void* block = nullptr;
    ASSERT_EQ(weights->GetData(nullptr, &size, &block), DXFILE_OK);
    // n takes 4 bytes, w 8 and pairs 16, 28 in all. Offset 8 is the second weight and offset 24
    // the last integer, 4 + 8 + 12.
    ASSERT_EQ(size, 4u + 2 * 4 + 4 * 4);
    EXPECT_EQ(At<std::uint32_t>(block, 0), 2u);
    EXPECT_FLOAT_EQ(At<float>(block, 8), 0.75f);
    EXPECT_EQ(At<std::uint32_t>(block, 24), 4u);
    Ptr<IDirectXFileObject> child;
    ASSERT_EQ(weights->GetNextObject(child.Out()), DXFILE_OK);
    EXPECT_EQ(NameOf(child.Get()), "G");
    Ptr<IDirectXFileData> grid;
    ASSERT_EQ(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(grid.Out())), S_OK);
    ASSERT_EQ(grid->GetData(nullptr, &size, &block), DXFILE_OK);
    ASSERT_EQ(size, 64u);
    EXPECT_FLOAT_EQ(At<float>(block, 60), 15.0f);
    // Out() releases the reference child had on G, while grid keeps its own from QueryInterface.
    EXPECT_EQ(weights->GetNextObject(child.Out()), DXFILEERR_NOMOREOBJECTS) << "the unknown child is passed over";
}

// As one exporter writes binary files: a template whose member has the
// template's own name, an object named like its type, and strings ended by
// a two-byte separator token.
TEST(XFileBinary, AnExportersQuirksLoadInTheBinaryEncoding)
{
    for (const bool shortTerminator : {false, true}) {
        SCOPED_TRACE(shortTerminator ? "two-byte string terminators" : "DWORD string terminators");
        BinaryTokens file;
        file.T(kTemplate).Name("AnimTicksPerSecond").T(kOBrace).Guid(0xA0000003);
        file.T(kDword).Name("AnimTicksPerSecond").T(kSemicolon).T(kCBrace);
        file.T(kTemplate).Name("Label").T(kOBrace).Guid(0xA0000004);
        file.T(kLpstr).Name("text").T(kSemicolon).T(kLpstr).Name("more").T(kSemicolon);
        file.T(kDword).Name("n").T(kSemicolon).T(kCBrace);
        // No object name here: the type name is followed directly by the brace. The Label object
        // below has both, and they are equal, so the reader must go by position and not by
        // comparing names.
        file.Name("AnimTicksPerSecond").T(kOBrace).Integers({24}).T(kCBrace);
        // The two terminator forms differ in what follows the token: the DWORD has two more bytes,
        // both zero, while after the short form the next token starts at once, 2 for the second
        // string or 6 for the integer list. Taking the wrong width would shift everything after it
        // by two bytes.
        file.Name("Label").Name("Label").T(kOBrace).String("Cube", kComma, shortTerminator);
        file.String("Mesh", kSemicolon, shortTerminator).Integers({7}).T(kCBrace);

        Reader r;
        ASSERT_EQ(r.Open(file.Image().data(), file.Image().size(), false), DXFILE_OK);
        Ptr<IDirectXFileData> ticks;
        ASSERT_EQ(r.objects->GetNextDataObject(ticks.Out()), DXFILE_OK);
        DWORD size = 0;
        void* block = nullptr;
        ASSERT_EQ(ticks->GetData("AnimTicksPerSecond", &size, &block), DXFILE_OK);
        ASSERT_EQ(size, 4u);
        EXPECT_EQ(At<std::uint32_t>(block, 0), 24u);
        Ptr<IDirectXFileData> label;
        ASSERT_EQ(r.objects->GetNextDataObject(label.Out()), DXFILE_OK);
        EXPECT_EQ(NameOf(label.Get()), "Label");
        ASSERT_EQ(label->GetData(nullptr, &size, &block), DXFILE_OK);
        ASSERT_EQ(size, 2 * sizeof(char*) + 4);
        EXPECT_STREQ(At<const char*>(block, 0), "Cube");
        EXPECT_STREQ(At<const char*>(block, sizeof(char*)), "Mesh");
        // The integer after both strings shows that the reader was still in step once the second
        // terminator had been read.
        EXPECT_EQ(At<std::uint32_t>(block, 2 * sizeof(char*)), 7u);
        Ptr<IDirectXFileData> none;
        EXPECT_EQ(r.objects->GetNextDataObject(none.Out()), DXFILEERR_NOMOREOBJECTS);
    }
}

}  // namespace
