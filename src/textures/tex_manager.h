// The texture manager: learns the device's texture formats, numbers them,
// chooses one per request, creates the DirectDraw surfaces (textures with
// or without a mip chain, render targets, plain off-screen surfaces), fills
// them from decoded pictures and finds them again by name.
#pragma once

#include "gfx/d3d.h"
#include "gfx/ddraw.h"
#include "textures/pixel_format.h"
#include "textures/tile_coverage.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DecodedImage;

// Format codes of Load and CreateTexture beside the format numbers 1..11.
enum FormatSelector : int {
    SELECT_OPAQUE_WIDEST = 100,
    SELECT_OPAQUE_NARROWEST = 101,
    SELECT_OPAQUE_32 = 102,
    SELECT_OPAQUE_24 = 103,
    SELECT_OPAQUE_16 = 104,
    SELECT_ALPHA_WIDEST = 200,
    SELECT_ALPHA_NARROWEST = 201,
    SELECT_ALPHA_32 = 202,
    SELECT_ALPHA_16 = 203,
};

// Memory placement of a texture.
enum TexturePool : int {
    POOL_MANAGED = 0,   // no placement asked; Direct3D manages the texture
    POOL_VIDEO = 1,
    POOL_SYSTEM = 2,
};

// Bits of a record's flags.
constexpr int TEXFLAG_MIPMAP = 1;
constexpr int TEXFLAG_PLAIN = 2;          // off-screen surface, no texture
constexpr int TEXFLAG_RENDERTARGET = 4;

struct FormatEntry {
    PixelFormatId id = PF_NONE;
    DDPIXELFORMAT format{};
};

struct TextureRecord {
    std::string name;
    PixelFormatId format = PF_NONE;
    int pool = POOL_MANAGED;
    int flags = 0;
    int width = 0;
    int height = 0;
    IDirectDrawSurface4* surface = nullptr;
    IDirect3DTexture2* texture = nullptr;
    IDirectDrawSurface4* depth = nullptr;
    // Where a loaded picture without a mip chain shows and where it is
    // opaque; empty for render targets and mipmapped textures.
    TileCoverage coverage;
    // CoveredPieces(coverage), worked out once at load for every draw.
    std::vector<CoveredPiece> pieces;
    // A loaded picture whose every texel's colour is black: one that
    // carries only alpha, whatever its format.
    bool colourless = false;

    TextureRecord() = default;
    TextureRecord(const TextureRecord&) = delete;
    TextureRecord& operator=(const TextureRecord&) = delete;
    ~TextureRecord();
};

class CTexManager6 {
public:
    CTexManager6() = default;
    CTexManager6(const CTexManager6&) = delete;
    CTexManager6& operator=(const CTexManager6&) = delete;
    ~CTexManager6();

    // Learns the device's texture formats (appended to those known) and
    // keeps both interfaces, without a reference. A second call releases
    // every record first. A null device changes nothing. Returns 0.
    HRESULT Init(IDirectDraw4* directDraw, IDirect3DDevice3* device);

    // Decodes a DDS or JPEG picture and makes a texture of its size in the
    // chosen format (a number 1..11 or a selector); null when no format
    // fits, the picture cannot be decoded or a surface call fails, in which
    // case nothing is kept. `decoded`, when given, is called once the bytes
    // are no longer read (before the surface is made), so that the caller
    // may free them while the texture is built.
    TextureRecord* Load(std::string_view name, const void* bytes, std::size_t count, int format, int pool, int flags,
                        const std::function<void()>& decoded = {});
    // The same for a picture decoded already (on another thread, say); the
    // image's pixels are given up as the texture takes them.
    TextureRecord* LoadDecoded(std::string_view name, DecodedImage&& image, int format, int pool, int flags);
    // A texture of the given size with undefined contents; null on failure.
    TextureRecord* CreateTexture(std::string_view name, int width, int height, int format, int pool, int flags);
    // Gives the named texture a depth surface in the pixel format of
    // `depthSurface` and attaches it. 0, E_FAIL for an unknown name, or the
    // failing call's status.
    HRESULT AttachDepthBuffer(std::string_view name, IDirectDrawSurface4* depthSurface);

    // Lookups by exact name; the first record of a name answers. Pointers
    // carry no reference and stay valid until ReleaseAll, or until Release
    // of their record.
    IDirect3DTexture2* FindTexture(std::string_view name) const;
    IDirectDrawSurface4* FindSurface(std::string_view name) const;
    int GetWidth(std::string_view name) const;
    int GetHeight(std::string_view name) const;
    const TextureRecord* FindRecord(std::string_view name) const;

    void ReleaseAll();
    // Lets go of the first record of the name (its texture, surface and
    // depth surface); false when there is none.
    bool Release(std::string_view name);

    static PixelFormatId ClassifyPixelFormat(const DDPIXELFORMAT& format);
    // "A4R4G4B4" … "A8B8G8R8", or null for ids outside 1..11.
    static const char* FormatName(int id);
    // Index into Formats() for a format number or selector, or -1.
    int FindFormat(int format) const;

    const std::vector<FormatEntry>& Formats() const { return formats_; }
    std::size_t RecordCount() const { return records_.size(); }
    // Every record in the order made (loaded pictures and render targets
    // alike), for walks such as the restore of lost surfaces.
    const TextureRecord& RecordAt(std::size_t index) const { return *records_[index]; }
    // Why the last Load failed to decode, for tools and tests.
    const std::string& LastDecodeError() const { return lastDecodeError_; }

private:
    static HRESULT OnTextureFormat(LPDDPIXELFORMAT format, LPVOID context);
    HRESULT CreateSurface(TextureRecord& record, const FormatEntry& entry, DecodedImage* image);
    // A record of the given size in the entry's format, its surfaces made
    // (and filled from `image` when there is one), kept in the list; null
    // when a surface cannot be made.
    TextureRecord* AddRecord(std::string_view name, const FormatEntry& entry, int pool, int flags, int width,
                             int height, DecodedImage* image);

    std::vector<FormatEntry> formats_;
    std::vector<std::unique_ptr<TextureRecord>> records_;
    IDirectDraw4* directDraw_ = nullptr;
    IDirect3DDevice3* device_ = nullptr;
    bool initialised_ = false;
    std::string lastDecodeError_;
};
