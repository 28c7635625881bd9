/*
 * Textures are made as DirectDraw surfaces in one of the device's own formats and kept by name
 * until released. Init comes first, as it fills formats_, which FindFormat searches for each load
 * or creation. Load decodes and passes the picture to LoadDecoded, which measures it; that and
 * CreateTexture both go through AddRecord and CreateSurface, and only a record whose surface was
 * made in full joins records_. The records own their interfaces, so pointers handed out by the
 * lookups end with the record.
 */
#include "textures/tex_manager.h"

#include "textures/image_decoder.h"
#include "textures/surface_copy.h"

#include <algorithm>

namespace {

struct FormatRow {
    PixelFormatId id;
    const char* name;
    bool alpha;
    DWORD bits;
    DWORD red, green, blue, alphaMask;
};

// The rows must stay in the order of the format numbers, because RowOf and FormatName index them
// with id - 1.
constexpr FormatRow kRows[] = {
    {PF_A4R4G4B4, "A4R4G4B4", true, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {PF_R5G6B5, "R5G6B5", false, 16, 0xF800, 0x07E0, 0x001F, 0},
    {PF_B5G6R5, "B5G6R5", false, 16, 0x001F, 0x07E0, 0xF800, 0},
    {PF_R5G5B5, "R5G5B5", false, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {PF_A1R5G5B5, "A1R5G5B5", true, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {PF_R8G8B8, "R8G8B8", false, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {PF_B8G8R8, "B8G8R8", false, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {PF_X8R8G8B8, "X8R8G8B8", false, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {PF_X8B8G8R8, "X8B8G8R8", false, 32, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {PF_A8R8G8B8, "A8R8G8B8", true, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
    {PF_A8B8G8R8, "A8B8G8R8", true, 32, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000},
};

// Needs an id from 1 to 11; PF_NONE would index before the table.
const FormatRow& RowOf(PixelFormatId id) { return kRows[id - 1]; }

// The bit count is compared as well as the masks because R8G8B8 and X8R8G8B8 share their masks and
// differ only in being 24 or 32 bits wide. Alpha is left to the caller.
bool MatchesColour(const DDPIXELFORMAT& f, const FormatRow& row)
{
    return f.dwRGBBitCount == row.bits && f.dwRBitMask == row.red && f.dwGBitMask == row.green &&
           f.dwBBitMask == row.blue;
}

// Reads the flag the device reported, not the format number, so it also works for entries without
// a number.
bool HasAlphaFlag(const FormatEntry& e) { return (e.format.dwFlags & DDPF_ALPHAPIXELS) != 0; }

// Takes the pointer by reference and nulls it, so that a second release of the same variable does
// nothing.
template <typename Interface>
void ReleaseInterface(Interface*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

} // namespace

// Each member holds a reference of its own: the texture from QueryInterface, the surface and depth
// buffer from CreateSurface. Any of them may be null, which is what lets a half-made record be
// destroyed.
TextureRecord::~TextureRecord()
{
    ReleaseInterface(texture);
    ReleaseInterface(surface);
    ReleaseInterface(depth);
}

CTexManager6::~CTexManager6() { records_.clear(); }

PixelFormatId CTexManager6::ClassifyPixelFormat(const DDPIXELFORMAT& f)
{
    const DWORD r = f.dwRBitMask;
    const DWORD g = f.dwGBitMask;
    const DWORD b = f.dwBBitMask;
    const DWORD n = f.dwRGBBitCount;
    // The alpha mask picks the candidate and the colour masks must then agree. A format that
    // claims alpha with another mask gets PF_NONE and is not taken for an opaque one: with red
    // 0xFF0000 at 32 bits, alpha 0xFF000000 gives A8R8G8B8, while the same colours without the
    // alpha flag give X8R8G8B8.
    if ((f.dwFlags & DDPF_ALPHAPIXELS) != 0 && n >= 16) {
        const DWORD a = f.dwRGBAlphaBitMask;
        if (a == 0xF000) {
            return MatchesColour(f, RowOf(PF_A4R4G4B4)) ? PF_A4R4G4B4 : PF_NONE;
        }
        if (a == 0x8000) {
            return MatchesColour(f, RowOf(PF_A1R5G5B5)) ? PF_A1R5G5B5 : PF_NONE;
        }
        if (a == 0xFF000000) {
            if (MatchesColour(f, RowOf(PF_A8R8G8B8))) {
                return PF_A8R8G8B8;
            }
            return MatchesColour(f, RowOf(PF_A8B8G8R8)) ? PF_A8B8G8R8 : PF_NONE;
        }
        return PF_NONE;
    }
    if ((r == 0 && g == 0 && b == 0) || n < 16) {
        return PF_NONE;
    }
    for (PixelFormatId id : {PF_R5G6B5, PF_B5G6R5, PF_R5G5B5, PF_R8G8B8, PF_B8G8R8, PF_X8R8G8B8, PF_X8B8G8R8}) {
        if (MatchesColour(f, RowOf(id))) {
            return id;
        }
    }
    return PF_NONE;
}

const char* CTexManager6::FormatName(int id)
{
    if (id < 1 || id > kPixelFormatCount) {
        return nullptr;
    }
    return kRows[id - 1].name;
}

int CTexManager6::FindFormat(int format) const
{
    const int count = static_cast<int>(formats_.size());
    // Values below 100 are format numbers and find the first entry with that number; the rest are
    // selectors that describe what is wanted. The result is an index into formats_, or -1.
    if (format < 100) {
        for (int i = 0; i < count; ++i) {
            if (formats_[static_cast<std::size_t>(i)].id == format) {
                return i;
            }
        }
        return -1;
    }
    bool wantAlpha = false;
    int exactBytes = 0;      // the first entry of this width
    int order = 0;           // +1 the widest, -1 the narrowest
    switch (format) {
    case SELECT_OPAQUE_WIDEST: order = 1; break;
    case SELECT_OPAQUE_NARROWEST: order = -1; break;
    case SELECT_OPAQUE_32: exactBytes = 4; break;
    case SELECT_OPAQUE_24: exactBytes = 3; break;
    case SELECT_OPAQUE_16: exactBytes = 2; break;
    case SELECT_ALPHA_WIDEST: wantAlpha = true; order = 1; break;
    case SELECT_ALPHA_NARROWEST: wantAlpha = true; order = -1; break;
    case SELECT_ALPHA_32: wantAlpha = true; exactBytes = 4; break;
    case SELECT_ALPHA_16: wantAlpha = true; exactBytes = 2; break;
    default: return -1;
    }
    // With 16-, 32-, 16- and 32-bit opaque entries in that order, the widest is index 1 and the
    // narrowest index 0. An exact width returns at its first match instead, and stays -1 if there
    // is none.
    int best = -1;
    int bestBytes = 0;
    for (int i = 0; i < count; ++i) {
        const FormatEntry& e = formats_[static_cast<std::size_t>(i)];
        const int bytes = BytesPerPixel(e.id);
        // Entries without a format number have 0 bytes per pixel and are skipped, since no pixels
        // could be written in them.
        if (bytes == 0 || HasAlphaFlag(e) != wantAlpha) {
            continue;
        }
        if (exactBytes != 0) {
            if (bytes == exactBytes) {
                return i;
            }
            continue;
        }
        // Strict comparisons: ties go to the earliest entry.
        if (best < 0 || (order > 0 && bytes > bestBytes) || (order < 0 && bytes < bestBytes)) {
            best = i;
            bestBytes = bytes;
        }
    }
    return best;
}

// Called once per format during Init's enumeration, with the manager as context. Unnumbered
// formats are stored too, and the device's order is kept, which decides ties in FindFormat. The
// return value asks for the next format.
HRESULT CTexManager6::OnTextureFormat(LPDDPIXELFORMAT format, LPVOID context)
{
    auto* self = static_cast<CTexManager6*>(context);
    if (format != nullptr) {
        FormatEntry entry;
        entry.id = ClassifyPixelFormat(*format);
        entry.format = *format;
        self->formats_.push_back(entry);
    }
    return D3DENUMRET_OK;
}

HRESULT CTexManager6::Init(IDirectDraw4* directDraw, IDirect3DDevice3* device)
{
    // Without a device the call reports success and changes nothing, so existing textures survive
    // it.
    if (device == nullptr) {
        return S_OK;
    }
    // The old records go before the pointers are replaced, because their surfaces were made by the
    // previous DirectDraw object.
    if (initialised_) {
        ReleaseAll();
    }
    directDraw_ = directDraw;
    device_ = device;
    device_->EnumTextureFormats(&CTexManager6::OnTextureFormat, this);
    initialised_ = true;
    return S_OK;
}

// Fills record.surface and, for textures, record.texture. On failure whatever was already made
// stays in the record, and AddRecord's destruction of it does the cleaning up.
HRESULT CTexManager6::CreateSurface(TextureRecord& record, const FormatEntry& entry, DecodedImage* image)
{
    if (directDraw_ == nullptr) {
        return E_FAIL;
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(record.width);
    desc.dwHeight = static_cast<DWORD>(record.height);
    desc.ddpfPixelFormat = entry.format;

    // A pool that is neither video nor system memory leaves this 0, and a texture then asks for
    // DirectDraw's texture management, which cannot be combined with an explicit memory choice.
    DWORD poolBits = 0;
    if (record.pool == POOL_VIDEO) {
        poolBits = DDSCAPS_VIDEOMEMORY;
    } else if (record.pool == POOL_SYSTEM) {
        poolBits = DDSCAPS_SYSTEMMEMORY;
    }
    // The plain flag wins over the others: such a surface gets no mip levels, no render-target
    // capability and no texture interface.
    const bool plain = (record.flags & TEXFLAG_PLAIN) != 0;
    const bool mipmap = !plain && (record.flags & TEXFLAG_MIPMAP) != 0;
    if (plain) {
        desc.ddsCaps.dwCaps = poolBits | DDSCAPS_OFFSCREENPLAIN;
    } else {
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | poolBits;
        if (mipmap) {
            desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        }
        if ((record.flags & TEXFLAG_RENDERTARGET) != 0) {
            desc.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
        }
        desc.ddsCaps.dwCaps2 = poolBits == 0 ? DDSCAPS2_TEXTUREMANAGE : 0;
    }
    int levels = 0;
    if (mipmap) {
        int w = record.width;
        int h = record.height;
        // Counts halvings until both sides are at most 2, which leaves out the smallest levels.
        // For 256 × 64 the longer side takes seven steps to reach 2, so there are levels 0 to 6
        // and the last is 4 pixels wide.
        while (w > 2 || h > 2) {
            w /= 2;
            h /= 2;
            ++levels;
        }
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = static_cast<DWORD>(levels);
    }

    HRESULT hr = directDraw_->CreateSurface(&desc, &record.surface, nullptr);
    if (FAILED(hr)) {
        record.surface = nullptr;
        return hr;
    }
    if (record.surface == nullptr) {
        return E_FAIL;
    }

    if (image != nullptr) {
        hr = CopyImageToSurface(*image->Level(0), record.format, record.surface);
        if (FAILED(hr)) {
            return hr;
        }
        IDirectDrawSurface4* current = record.surface;
        // The extra reference lets the loop release `current` the same way at every level while
        // the record keeps its own reference to the top surface.
        current->AddRef();
        for (int i = 1; mipmap && i < levels; ++i) {
            // Smaller levels are built only when the picture did not bring them. If the level is
            // still absent, copying stops there without counting as a failure.
            if (image->Level(i) == nullptr) {
                image->BuildMipLevels();
                if (image->Level(i) == nullptr) {
                    break;
                }
            }
            DDSCAPS2 caps{};
            caps.dwCaps = DDSCAPS_MIPMAP;
            IDirectDrawSurface4* next = nullptr;
            // Each surface in the chain leads to the next smaller one, which arrives with its own
            // reference. The current one is released before the result is checked, so the error
            // return has nothing left to free.
            hr = current->GetAttachedSurface(&caps, &next);
            ReleaseInterface(current);
            if (FAILED(hr) || next == nullptr) {
                return FAILED(hr) ? hr : E_FAIL;
            }
            current = next;
            hr = CopyImageToSurface(*image->Level(i), record.format, current);
            if (FAILED(hr)) {
                ReleaseInterface(current);
                return hr;
            }
        }
        ReleaseInterface(current);
    }

    if (!plain) {
        void* texture = nullptr;
        hr = record.surface->QueryInterface(IID_IDirect3DTexture2, &texture);
        if (FAILED(hr)) {
            return hr;
        }
        record.texture = static_cast<IDirect3DTexture2*>(texture);
    }
    return S_OK;
}

TextureRecord* CTexManager6::Load(std::string_view name, const void* bytes, std::size_t count, int format, int pool,
                                  int flags, const std::function<void()>& decoded)
{
    // Checked before decoding so that no work is spent on a format the device lacks. This return
    // leaves the last decode error as it was; a successful decode clears it.
    if (FindFormat(format) < 0) {
        return nullptr;
    }
    DecodedImage image;
    if (!image.Decode(bytes, count)) {
        lastDecodeError_ = image.Error();
        return nullptr;
    }
    lastDecodeError_.clear();
    // The callback runs after a successful decode and before any surface exists, so it may be
    // followed by a null result.
    if (decoded) {
        decoded();
    }
    return LoadDecoded(name, std::move(image), format, pool, flags);
}

TextureRecord* CTexManager6::LoadDecoded(std::string_view name, DecodedImage&& image, int format, int pool, int flags)
{
    const int index = FindFormat(format);
    if (index < 0 || image.Empty()) {
        return nullptr;
    }
    // Measured before the surface is made, so that the pixels can go as
    // soon as the texture holds them. Lower mip levels blur past level 0's
    // tiles; those textures are drawn whole.
    TileCoverage coverage;
    if ((flags & TEXFLAG_MIPMAP) == 0) {
        coverage = MeasureCoverage(*image.Level(0), kCoverageTileSize);
    }
    const std::vector<std::uint8_t>& texels = image.Level(0)->rgba;
    // Stays true while red, green and blue are 0 in every pixel, whatever the alpha: (0, 0, 0,
    // 255) keeps it true, (0, 0, 1, 0) ends the scan. It has to be worked out before Clear
    // discards the pixels.
    bool colourless = true;
    for (std::size_t i = 0; i + 3 < texels.size() && colourless; i += 4) {
        colourless = (texels[i] | texels[i + 1] | texels[i + 2]) == 0;
    }
    TextureRecord* record = AddRecord(name, formats_[static_cast<std::size_t>(index)], pool, flags, image.Width(),
                                      image.Height(), &image);
    // The parameter is an rvalue reference, so this empties the caller's own image, even when no
    // record could be made.
    image.Clear();
    if (record != nullptr) {
        record->colourless = colourless;
    }
    if (record != nullptr && !coverage.tiles.empty()) {
        record->coverage = std::move(coverage);
        // A format without alpha samples as opaque whatever the picture held.
        if (LayoutOf(record->format).alpha.levels <= 1) {
            std::fill(record->coverage.tiles.begin(), record->coverage.tiles.end(), TileKind::Opaque);
        }
        // Computed after the tiles may have been set to opaque, so that the pieces agree with what
        // the format can show.
        record->pieces = CoveredPieces(record->coverage);
    }
    return record;
}

// Makes a surface of the given size without writing pixels to it, and measures no coverage.
TextureRecord* CTexManager6::CreateTexture(std::string_view name, int width, int height, int format, int pool,
                                           int flags)
{
    const int index = FindFormat(format);
    if (index < 0 || width <= 0 || height <= 0) {
        return nullptr;
    }
    return AddRecord(name, formats_[static_cast<std::size_t>(index)], pool, flags, width, height, nullptr);
}

TextureRecord* CTexManager6::AddRecord(std::string_view name, const FormatEntry& entry, int pool, int flags, int width,
                                       int height, DecodedImage* image)
{
    auto record = std::make_unique<TextureRecord>();
    record->name = std::string(name);
    record->format = entry.id;
    record->pool = pool;
    record->flags = flags;
    record->width = width;
    record->height = height;
    if (FAILED(CreateSurface(*record, entry, image))) {
        return nullptr; // the record's destructor releases what was made
    }
    // Records are held by pointer, so the address returned stays valid as the list grows. Names
    // are not checked for duplicates: lookups find the earliest, and releasing it uncovers the
    // next.
    records_.push_back(std::move(record));
    return records_.back().get();
}

// The given surface only supplies its pixel format. A new depth buffer is made at the texture's
// own size, owned by the record and attached to its surface; the caller's surface is neither kept
// nor attached.
HRESULT CTexManager6::AttachDepthBuffer(std::string_view name, IDirectDrawSurface4* depthSurface)
{
    TextureRecord* record = nullptr;
    for (const auto& r : records_) {
        if (r->name == name) {
            record = r.get();
            break;
        }
    }
    if (record == nullptr) {
        return E_FAIL;
    }
    if (depthSurface == nullptr || directDraw_ == nullptr) {
        return E_INVALIDARG;
    }
    DDSURFACEDESC2 given{};
    given.dwSize = sizeof(given);
    HRESULT hr = depthSurface->GetSurfaceDesc(&given);
    if (FAILED(hr)) {
        return hr;
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    desc.dwWidth = static_cast<DWORD>(record->width);
    desc.dwHeight = static_cast<DWORD>(record->height);
    desc.ddpfPixelFormat = given.ddpfPixelFormat;
    if (record->depth != nullptr) {
        // Detached first, so the new one is not refused as a second depth
        // buffer and the old one's memory really goes.
        record->surface->DeleteAttachedSurface(0, record->depth);
        ReleaseInterface(record->depth);
    }
    hr = directDraw_->CreateSurface(&desc, &record->depth, nullptr);
    if (FAILED(hr)) {
        record->depth = nullptr;
        return hr;
    }
    if (record->depth == nullptr) {
        return E_FAIL;
    }
    // The record already owns the depth buffer here, so it is released with the record even if
    // attaching fails.
    return record->surface->AddAttachedSurface(record->depth);
}

const TextureRecord* CTexManager6::FindRecord(std::string_view name) const
{
    for (const auto& r : records_) {
        if (r->name == name) {
            return r.get();
        }
    }
    return nullptr;
}

// Null means either an unknown name or a plain surface, which has no texture interface;
// FindSurface tells the two apart. No reference is added for the caller.
IDirect3DTexture2* CTexManager6::FindTexture(std::string_view name) const
{
    const TextureRecord* r = FindRecord(name);
    return r != nullptr ? r->texture : nullptr;
}

IDirectDrawSurface4* CTexManager6::FindSurface(std::string_view name) const
{
    const TextureRecord* r = FindRecord(name);
    return r != nullptr ? r->surface : nullptr;
}

int CTexManager6::GetWidth(std::string_view name) const
{
    const TextureRecord* r = FindRecord(name);
    return r != nullptr ? r->width : 0;
}

int CTexManager6::GetHeight(std::string_view name) const
{
    const TextureRecord* r = FindRecord(name);
    return r != nullptr ? r->height : 0;
}

bool CTexManager6::Release(std::string_view name)
{
    const auto found = std::find_if(records_.begin(), records_.end(),
                                    [&](const std::unique_ptr<TextureRecord>& r) { return r->name == name; });
    if (found == records_.end()) {
        return false;
    }
    // Erasing runs the record's destructor, which releases its interfaces; pointers obtained
    // earlier for this record must not be used afterwards.
    records_.erase(found);
    return true;
}

void CTexManager6::ReleaseAll()
{
    if (!initialised_) {
        return;
    }
    // Only the records go. The formats and the initialised state remain, so new textures can be
    // made without another Init.
    records_.clear();
}
