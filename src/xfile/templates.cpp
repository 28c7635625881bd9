// The template sets the model loader registers, written out from the
// published members and GUIDs of each template. They are kept in the text
// encoding, which the reader takes like any other .x image.
#include "xfile/xfile.h"

namespace {

// Three constant .x images, each a header followed by template definitions and no data objects,
// are handed out as views by the functions at the end. The skinning and scene sets use types such
// as Vector and ColorRGB that this set defines, so it has to be registered with them. Member order
// and types fix the packed layout callers read: Material is 16 + 4 + 12 + 12 = 44 bytes, while
// nFaces in Mesh sits at 4 + 12 × nVertices. The GUIDs must keep matching the TID constants in
// xfile.h, by which loaded objects are recognised.
constexpr char kStandard[] = R"(xof 0302txt 0032
template Header {
 <3D82AB43-62DA-11cf-AB39-0020AF71E433>
 WORD major;
 WORD minor;
 DWORD flags;
}
template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}
template Coords2d {
 <F6F23F44-7686-11cf-8F52-0040333594A3>
 FLOAT u;
 FLOAT v;
}
template Matrix4x4 {
 <F6F23F45-7686-11cf-8F52-0040333594A3>
 array FLOAT matrix[16];
}
template ColorRGBA {
 <35FF44E0-6C7C-11cf-8F52-0040333594A3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
 FLOAT alpha;
}
template ColorRGB {
 <D3E16E81-7835-11cf-8F52-0040333594A3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
}
template IndexedColor {
 <1630B820-7842-11cf-8F52-0040333594A3>
 DWORD index;
 ColorRGBA indexColor;
}
template Boolean {
 <4885AE61-78E8-11cf-8F52-0040333594A3>
 WORD truefalse;
}
template Boolean2d {
 <4885AE63-78E8-11cf-8F52-0040333594A3>
 Boolean u;
 Boolean v;
}
template MaterialWrap {
 <4885AE60-78E8-11cf-8F52-0040333594A3>
 Boolean u;
 Boolean v;
}
template TextureFilename {
 <A42790E1-7810-11cf-8F52-0040333594A3>
 STRING filename;
}
template Material {
 <3D82AB4D-62DA-11cf-AB39-0020AF71E433>
 ColorRGBA faceColor;
 FLOAT power;
 ColorRGB specularColor;
 ColorRGB emissiveColor;
 [...]
}
template MeshFace {
 <3D82AB5F-62DA-11cf-AB39-0020AF71E433>
 DWORD nFaceVertexIndices;
 array DWORD faceVertexIndices[nFaceVertexIndices];
}
template MeshFaceWraps {
 <4885AE62-78E8-11cf-8F52-0040333594A3>
 DWORD nFaceWrapValues;
 array Boolean2d faceWrapValues[nFaceWrapValues];
}
template MeshTextureCoords {
 <F6F23F40-7686-11cf-8F52-0040333594A3>
 DWORD nTextureCoords;
 array Coords2d textureCoords[nTextureCoords];
}
template MeshMaterialList {
 <F6F23F42-7686-11cf-8F52-0040333594A3>
 DWORD nMaterials;
 DWORD nFaceIndexes;
 array DWORD faceIndexes[nFaceIndexes];
 [Material]
}
template MeshNormals {
 <F6F23F43-7686-11cf-8F52-0040333594A3>
 DWORD nNormals;
 array Vector normals[nNormals];
 DWORD nFaceNormals;
 array MeshFace faceNormals[nFaceNormals];
}
template MeshVertexColors {
 <1630B821-7842-11cf-8F52-0040333594A3>
 DWORD nVertexColors;
 array IndexedColor vertexColors[nVertexColors];
}
template Mesh {
 <3D82AB44-62DA-11cf-AB39-0020AF71E433>
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nFaces;
 array MeshFace faces[nFaces];
 [...]
}
template FrameTransformMatrix {
 <F6F23F41-7686-11cf-8F52-0040333594A3>
 Matrix4x4 frameMatrix;
}
template Frame {
 <3D82AB46-62DA-11cf-AB39-0020AF71E433>
 [...]
}
template FloatKeys {
 <10DD46A9-775B-11cf-8F52-0040333594A3>
 DWORD nValues;
 array FLOAT values[nValues];
}
template TimedFloatKeys {
 <F406B180-7B3B-11cf-8F52-0040333594A3>
 DWORD time;
 FloatKeys tfkeys;
}
template AnimationKey {
 <10DD46A8-775B-11cf-8F52-0040333594A3>
 DWORD keyType;
 DWORD nKeys;
 array TimedFloatKeys keys[nKeys];
}
template AnimationOptions {
 <E2BF56C0-840F-11cf-8F52-0040333594A3>
 DWORD openclosed;
 DWORD positionquality;
}
template Animation {
 <3D82AB4F-62DA-11cf-AB39-0020AF71E433>
 [...]
}
template AnimationSet {
 <3D82AB50-62DA-11cf-AB39-0020AF71E433>
 [Animation]
}
template InlineData {
 <3A23EEA0-94B1-11d0-AB39-0020AF71E433>
 [BINARY]
}
template Url {
 <3A23EEA1-94B1-11d0-AB39-0020AF71E433>
 DWORD nUrls;
 array STRING urls[nUrls];
}
template ProgressiveMesh {
 <8A63C360-997D-11d0-941C-0080C80CFA7B>
 [Url, InlineData]
}
template Guid {
 <A42790E0-7810-11cf-8F52-0040333594A3>
 DWORD data1;
 WORD data2;
 WORD data3;
 array UCHAR data4[8];
}
template StringProperty {
 <7F0F21E0-BFE1-11d1-82C0-00A0C9697271>
 STRING key;
 STRING value;
}
template PropertyBag {
 <7F0F21E1-BFE1-11d1-82C0-00A0C9697271>
 [StringProperty]
}
template ExternalVisual {
 <98116AA0-BDBA-11d1-82C0-00A0C9697271>
 Guid guidExternalVisual;
 [...]
}
template RightHanded {
 <7F5D5EA0-D53A-11d1-82C0-00A0C9697271>
 DWORD bRightHanded;
}
)";

// Matrix4x4 and Vector are not defined here but come from the standard set. The block of
// SkinWeights starts with a pointer and holds two arrays of nWeights entries, so matrixOffset has
// no fixed place: after a pointer of P bytes it lies at P + 4 + 8 × nWeights, which is P + 20 for
// two weights. The header text must start right after the opening parenthesis, since a line break
// there would come before the xof signature and the header would not be valid.
constexpr char kSkin[] = R"(xof 0303txt 0032
template XSkinMeshHeader {
 <3CF169CE-FF7C-44ab-93C0-F78F62D172E2>
 WORD nMaxSkinWeightsPerVertex;
 WORD nMaxSkinWeightsPerFace;
 WORD nBones;
}
template VertexDuplicationIndices {
 <B8D65549-D7C9-4995-89CF-53A9A8B031E3>
 DWORD nIndices;
 DWORD nOriginalVertices;
 array DWORD indices[nIndices];
}
template SkinWeights {
 <6F0D123B-BAD2-4167-A0D0-80224F25FABB>
 STRING transformNodeName;
 DWORD nWeights;
 array DWORD vertexIndices[nWeights];
 array FLOAT weights[nWeights];
 Matrix4x4 matrixOffset;
}
template Patch {
 <A3EB5D44-FC22-429D-9AFB-3221CB9719A6>
 DWORD nControlIndices;
 array DWORD controlIndices[nControlIndices];
}
template PatchMesh {
 <D02C95CC-EDBA-4305-9B5D-1820D7704BBF>
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nPatches;
 array Patch patches[nPatches];
 [...]
}
)";

// Coords2d, Vector and the two colour types come from the standard set; nothing here needs the
// skinning set. Strings take a pointer's size in the packed block, so offsets depend on the
// platform: in XSNFFileEffect effectFile is at byte 8 with 4-byte pointers and at byte 12 with
// 8-byte ones. As 12 is not a multiple of 8, such a pointer is better copied out of the block than
// read through a cast.
constexpr char kScene[] = R"(xof 0303txt 0032
template XSNFRectangle {
 <5EBD4D84-B0CE-4218-A2A3-DBD7C0169133>
 Coords2d min;
 Coords2d max;
}
template XSNFRect {
 <666D763A-9EDE-4778-B088-D2514453DAC9>
 DWORD x1;
 DWORD y1;
 DWORD x2;
 DWORD y2;
}
template XSNFCube {
 <8D633D3C-F551-4D87-A9F4-3A452986C698>
 Vector min;
 Vector max;
}
template XSNFPlane {
 <64C5B859-7EB7-4217-8940-CBE6E4A42C02>
 FLOAT a;
 FLOAT b;
 FLOAT c;
 FLOAT d;
}
template XSNFFileName {
 <9955A6B7-1582-4735-848F-BC32BC171ADA>
 STRING fileName;
}
template XSNFFrameName {
 <E7736283-219B-4F02-A7CB-84B2925ED625>
 STRING frameName;
}
template XSNFShaderName {
 <5FFC894D-4B35-484F-B45B-D275FABF0A0C>
 STRING name;
}
template XSNFMaterial {
 <DF0A9B0B-3FE3-4C39-8074-89AB0B4568D2>
 ColorRGBA diffuseColor;
 ColorRGBA ambientColor;
 FLOAT power;
 ColorRGB specularColor;
 ColorRGB emissiveColor;
}
template XSNFExtendedMaterial {
 <30806D90-88AA-470a-9663-F38161F5ED8F>
 [...]
}
template XSNFTextureMap {
 <EC499B13-BAD5-42c0-8FDE-E41CD38F358A>
 WORD mapType;
 WORD amount;
 STRING mapFileName;
}
template XSNFFileEffect {
 <DD3CB3C9-35D2-4C62-AE4E-4EBC2E1373F7>
 STRING name;
 DWORD priority;
 STRING effectFile;
 DWORD flags;
 STRING techniqueName;
}
)";

}  // namespace

// The size comes from the array type, less one for the closing NUL, so the reader is not given a
// zero byte after the last template. This works because kStandard is an array; with a pointer,
// sizeof would give the pointer's size. The view refers to static storage, so it stays valid for
// the whole run and the caller frees nothing.
std::string_view XFileStandardTemplates() { return {kStandard, sizeof(kStandard) - 1}; }
// The view is a complete image with its own header, so it is registered by a separate call and not
// appended to the standard text.
std::string_view XFileSkinTemplates() { return {kSkin, sizeof(kSkin) - 1}; }
// The characters are constant, so a caller that casts the view's pointer to the LPVOID of
// RegisterTemplates must not write through it.
std::string_view XFileSceneTemplates() { return {kScene, sizeof(kScene) - 1}; }
