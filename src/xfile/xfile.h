// Our DirectX File stand-in: a reader of .x files (text and binary encodings,
// 32- or 64-bit floats; compressed files are refused) behind the COM-style
// interfaces that the model loader drives. Data blocks follow the template
// members packed in order: WORD 2 bytes, DWORD and FLOAT 4, DOUBLE 8, CHAR and
// UCHAR 1, arrays inline, strings as pointers to NUL-terminated text.
// Objects of templates the reader does not know are passed over at the top
// of a file and inside open templates ("[...]"), as other writers' files
// hold them; elsewhere they end the file with DXFILEERR_NOTEMPLATE.
#pragma once

#include "platform/com.h"
#include "platform/win_types.h"

#include <cstddef>
#include <string_view>

// DirectX File status values (facility 0x876), with their DirectX numbers.
constexpr HRESULT MakeDxFileError(DWORD code) { return MakeHresult(0x88760000u | code); }
constexpr HRESULT DXFILE_OK = 0;
constexpr HRESULT DXFILEERR_BADOBJECT = MakeDxFileError(850);
constexpr HRESULT DXFILEERR_BADVALUE = MakeDxFileError(851);
constexpr HRESULT DXFILEERR_BADTYPE = MakeDxFileError(852);
constexpr HRESULT DXFILEERR_BADALLOC = MakeDxFileError(854);
constexpr HRESULT DXFILEERR_NOTFOUND = MakeDxFileError(855);
constexpr HRESULT DXFILEERR_BADFILETYPE = MakeDxFileError(861);
constexpr HRESULT DXFILEERR_BADFILEVERSION = MakeDxFileError(862);
constexpr HRESULT DXFILEERR_BADFILEFLOATSIZE = MakeDxFileError(863);
constexpr HRESULT DXFILEERR_BADFILECOMPRESSIONTYPE = MakeDxFileError(864);
constexpr HRESULT DXFILEERR_BADFILE = MakeDxFileError(865);
constexpr HRESULT DXFILEERR_PARSEERROR = MakeDxFileError(866);
constexpr HRESULT DXFILEERR_NOTEMPLATE = MakeDxFileError(867);
constexpr HRESULT DXFILEERR_BADARRAYSIZE = MakeDxFileError(868);
constexpr HRESULT DXFILEERR_BADDATAREFERENCE = MakeDxFileError(869);
constexpr HRESULT DXFILEERR_NOMOREOBJECTS = MakeDxFileError(871);
constexpr HRESULT DXFILEERR_NOMOREDATA = MakeDxFileError(874);

// Load options of CreateEnumObject. Only loading from memory is offered:
// the system reads every model through the archive first.
constexpr DWORD DXFILELOAD_FROMMEMORY = 0x02;

struct DXFILELOADMEMORY {
    LPVOID lpMemory;
    DWORD dSize;
};

// Interface identifiers.
inline constexpr IID IID_IDirectXFile = {0x3D82AB40, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr IID IID_IDirectXFileEnumObject = {0x3D82AB41, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr IID IID_IDirectXFileObject = {0x3D82AB43, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr IID IID_IDirectXFileData = {0x3D82AB44, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr IID IID_IDirectXFileDataReference = {0x3D82AB45, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr IID IID_IDirectXFileBinary = {0x3D82AB46, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};

// Template identifiers of the standard set.
inline constexpr GUID TID_D3DRMHeader = {0x3D82AB43, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr GUID TID_D3DRMMesh = {0x3D82AB44, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr GUID TID_D3DRMFrame = {0x3D82AB46, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr GUID TID_D3DRMMaterial = {0x3D82AB4D, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr GUID TID_D3DRMAnimation = {0x3D82AB4F, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr GUID TID_D3DRMAnimationSet = {0x3D82AB50, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr GUID TID_D3DRMFrameTransformMatrix = {0xF6F23F41, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
inline constexpr GUID TID_D3DRMMeshTextureCoords = {0xF6F23F40, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
inline constexpr GUID TID_D3DRMMeshMaterialList = {0xF6F23F42, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
inline constexpr GUID TID_D3DRMMeshNormals = {0xF6F23F43, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
inline constexpr GUID TID_D3DRMTextureFilename = {0xA42790E1, 0x7810, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
inline constexpr GUID TID_D3DRMAnimationKey = {0x10DD46A8, 0x775B, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
// The skinning set.
inline constexpr GUID DXFILEOBJ_XSkinMeshHeader = {0x3CF169CE, 0xFF7C, 0x44AB, {0x93, 0xC0, 0xF7, 0x8F, 0x62, 0xD1, 0x72, 0xE2}};
inline constexpr GUID DXFILEOBJ_VertexDuplicationIndices = {0xB8D65549, 0xD7C9, 0x4995, {0x89, 0xCF, 0x53, 0xA9, 0xA8, 0xB0, 0x31, 0xE3}};
inline constexpr GUID DXFILEOBJ_SkinWeights = {0x6F0D123B, 0xBAD2, 0x4167, {0xA0, 0xD0, 0x80, 0x22, 0x4F, 0x25, 0xFA, 0xBB}};

struct IDirectXFileData;

struct IDirectXFileObject : IUnknown {
    // The object's name into `buffer` of *length bytes; *length becomes the
    // size needed including the NUL. A null buffer only asks for the size; a
    // buffer too small fails with DXFILEERR_BADVALUE. Unnamed objects give "".
    virtual HRESULT GetName(LPSTR buffer, DWORD* length) = 0;
    // The instance GUID written in the file; GUID_NULL (all zero) without one.
    virtual HRESULT GetId(GUID* id) = 0;
};

struct IDirectXFileData : IDirectXFileObject {
    // With member null: the whole data block; else one top-level member.
    // The block stays valid while any object of the file is held.
    virtual HRESULT GetData(LPCSTR member, DWORD* size, void** data) = 0;
    // The GUID of the object's template (a pointer into the template record).
    virtual HRESULT GetType(const GUID** type) = 0;
    // The next child object in file order (a data object or a reference);
    // DXFILEERR_NOMOREOBJECTS after the last.
    virtual HRESULT GetNextObject(IDirectXFileObject** child) = 0;
};

struct IDirectXFileDataReference : IDirectXFileObject {
    // The data object named by the reference; DXFILEERR_NOTFOUND when the
    // file holds none by that name (and GUID, when the reference gives one).
    virtual HRESULT Resolve(IDirectXFileData** target) = 0;
};

struct IDirectXFileEnumObject : IUnknown {
    // Top-level data objects in file order; DXFILEERR_NOMOREOBJECTS after the
    // last, or the parse error met where reading the file had to stop.
    virtual HRESULT GetNextDataObject(IDirectXFileData** object) = 0;
    virtual HRESULT GetDataObjectById(REFGUID id, IDirectXFileData** object) = 0;
    virtual HRESULT GetDataObjectByName(LPCSTR name, IDirectXFileData** object) = 0;
};

struct IDirectXFile : IUnknown {
    // source: a DXFILELOADMEMORY record with DXFILELOAD_FROMMEMORY.
    virtual HRESULT CreateEnumObject(LPVOID source, DWORD options, IDirectXFileEnumObject** enumObject) = 0;
    // A whole .x image (header included) holding template definitions only.
    virtual HRESULT RegisterTemplates(LPVOID data, DWORD size) = 0;
};

HRESULT DirectXFileCreate(IDirectXFile** file);

// True when the data block of `data` (one of this reader's objects) holds a
// string pointer at byte `offset`. A file may define its own template under
// a known GUID with other members; a caller checks before it follows a
// pointer out of a block.
bool XFileHasStringAt(IDirectXFileData* data, std::size_t offset);

// The three template sets that the model loader registers, as .x images:
// the standard DirectX templates, the skinning set and the scene-file set.
std::string_view XFileStandardTemplates();
std::string_view XFileSkinTemplates();
std::string_view XFileSceneTemplates();
