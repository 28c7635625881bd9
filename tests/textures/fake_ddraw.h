// A DirectDraw object, surfaces, textures and a device that keep their
// pixels in memory and record what they were asked, for the texture
// manager's tests. Surfaces pad each row, so a copy that ignores the pitch
// shows; calls can be told to fail; live objects are counted, so a leak
// shows too.
#pragma once

#include "gfx/d3d.h"
#include "gfx/ddraw.h"

#include <cstdint>
#include <vector>

namespace fake {

// Counts surfaces and textures; the DirectDraw and Device objects are not included. A test that
// has released all it took should find it back at its starting value.
inline int liveObjects = 0;

// DirectDraw and its surfaces hold this by reference, so it must outlive them, and a switch
// flipped during a test also affects surfaces that already exist.
struct Control {
    // Counted from 0 over all calls, failed ones included; -1 matches no call.
    int failCreateSurfaceAt = -1;   // index of the CreateSurface call that fails
    bool failLock = false;
    bool failQueryTexture = false;
    // An odd padding keeps the pitch apart from width times pixel size: 4 pixels of 2 bytes make 8
    // + 7 = 15 bytes a row.
    int rowPadding = 7;             // extra bytes at the end of every row
    std::vector<DDSURFACEDESC2> created;   // every description CreateSurface received
    int detached = 0;
};

class Surface;

class Texture final : public RefCounted<IDirect3DTexture2> {
public:
    explicit Texture(Surface* owner);
    ~Texture() override;
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Load(LPDIRECT3DTEXTURE2) override { return E_NOTIMPL; }
    Surface* owner;
};

class Surface final : public RefCounted<IDirectDrawSurface4> {
public:
    Surface(Control& control, const DDSURFACEDESC2& desc) : control_(control), desc_(desc)
    {
        ++liveObjects;
        const DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
        // A format without a bit count, such as one from FourCcFormat, is stored with 4 bytes a
        // pixel.
        bytesPerPixel = bits == 0 ? 4 : static_cast<int>(bits / 8);
        pitch = static_cast<long>(desc.dwWidth) * bytesPerPixel + control.rowPadding;
        // The filler is not zero, so that bytes a copy left out differ from black ones it wrote.
        memory.assign(static_cast<std::size_t>(pitch) * desc.dwHeight, 0xCD);
    }
    ~Surface() override
    {
        --liveObjects;
        // A surface gives up its reference to the next level, so releasing the top one passes down
        // the whole chain.
        SafeRelease(nextLevel);
        SafeRelease(depth);
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        // Only a surface created with the texture capability has a texture interface, and each
        // successful query makes a new Texture object. failQueryTexture turns the query into an
        // ordinary refusal.
        if (riid == IID_IDirect3DTexture2 && !control_.failQueryTexture &&
            (desc_.ddsCaps.dwCaps & DDSCAPS_TEXTURE) != 0) {
            *object = static_cast<IDirect3DTexture2*>(new Texture(this));
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE4 attached) override
    {
        // There is room for one attached surface, and a second is refused until the first is
        // detached.
        if (depth != nullptr) {
            return DDERR_SURFACEALREADYATTACHED;
        }
        depth = attached;
        // The surface holds a reference of its own, given back on detaching or in the destructor.
        depth->AddRef();
        return S_OK;
    }
    HRESULT Blt(LPRECT, LPDIRECTDRAWSURFACE4, LPRECT, DWORD, LPDDBLTFX) override { return E_NOTIMPL; }
    HRESULT BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE4, LPRECT, DWORD) override { return E_NOTIMPL; }
    HRESULT DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE4 attached) override
    {
        // Only the surface attached at present can be detached; null or another one is refused and
        // not counted in detached.
        if (attached == nullptr || attached != depth) {
            return DDERR_SURFACENOTATTACHED;
        }
        ++control_.detached;
        SafeRelease(depth);
        return S_OK;
    }
    HRESULT Flip(LPDIRECTDRAWSURFACE4, DWORD) override { return E_NOTIMPL; }
    HRESULT GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE4* attached) override
    {
        *attached = nullptr;
        if ((caps->dwCaps & DDSCAPS_MIPMAP) != 0 && nextLevel != nullptr) {
            // The caller receives its own reference and has to release it, also while walking down
            // a mip chain.
            nextLevel->AddRef();
            *attached = nextLevel;
            return S_OK;
        }
        return DDERR_NOTFOUND;
    }
    HRESULT GetCaps(LPDDSCAPS2 caps) override
    {
        *caps = desc_.ddsCaps;
        return S_OK;
    }
    HRESULT GetPixelFormat(LPDDPIXELFORMAT format) override
    {
        *format = desc_.ddpfPixelFormat;
        return S_OK;
    }
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override
    {
        *desc = desc_;
        // desc_ is what the creator asked for, so the real row length has to be put in.
        desc->lPitch = pitch;
        return S_OK;
    }
    HRESULT IsLost() override { return S_OK; }
    HRESULT Lock(LPRECT, LPDDSURFACEDESC2 desc, DWORD flags, void*) override
    {
        // Stored before the failure check, so a refused lock leaves its flags behind too.
        lockFlags = flags;
        if (control_.failLock) {
            return DDERR_SURFACEBUSY;
        }
        *desc = desc_;
        // The rectangle is ignored: the pointer leads to the first byte of the surface even when a
        // part was asked for.
        desc->lpSurface = memory.data();
        desc->lPitch = pitch;
        // Goes up only for a successful lock and down with each Unlock, so 0 means the calls were
        // balanced.
        ++locks;
        return S_OK;
    }
    HRESULT Restore() override { return S_OK; }
    HRESULT Unlock(LPRECT) override
    {
        --locks;
        return S_OK;
    }

    // The pixel value (little-endian, bytesPerPixel bytes) at (x, y).
    std::uint32_t Pixel(int x, int y) const
    {
        std::uint32_t v = 0;
        // Rows are pitch bytes apart, not width times pixel size: with a pitch of 15 and 2 bytes a
        // pixel, (3, 2) starts at byte 2 * 15 + 3 * 2 = 36.
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
                               static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel);
        for (int i = 0; i < bytesPerPixel; ++i) {
            v |= static_cast<std::uint32_t>(memory[at + static_cast<std::size_t>(i)]) << (8 * i);
        }
        return v;
    }
    const DDSURFACEDESC2& Desc() const { return desc_; }

    int bytesPerPixel = 4;
    long pitch = 0;
    std::vector<std::uint8_t> memory;
    Surface* nextLevel = nullptr;
    IDirectDrawSurface4* depth = nullptr;
    DWORD lockFlags = 0;
    int locks = 0;

private:
    Control& control_;
    DDSURFACEDESC2 desc_;
};

inline Texture::Texture(Surface* s) : owner(s)
{
    ++liveObjects;
    // The texture keeps its surface alive, so a caller may release the surface first and still use
    // owner.
    owner->AddRef();
}
inline Texture::~Texture()
{
    --liveObjects;
    owner->Release();
}

class DirectDraw final : public RefCounted<IDirectDraw4> {
public:
    explicit DirectDraw(Control& control) : control_(control) {}
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE4* surface, IUnknown*) override
    {
        // The index is taken before the description is stored, so the first call is 0. A call that
        // fails is recorded as well.
        const int index = static_cast<int>(control_.created.size());
        control_.created.push_back(*desc);
        *surface = nullptr;
        if (index == control_.failCreateSurfaceAt) {
            return DDERR_OUTOFVIDEOMEMORY;
        }
        if (!IsSurfaceDescSize(desc->dwSize) || desc->dwWidth == 0 || desc->dwHeight == 0) {
            return DDERR_INVALIDPARAMS;
        }
        auto* top = new Surface(control_, *desc);
        // A mip chain: each level halves, at least 1 pixel, reached through
        // GetAttachedSurface.
        const DWORD levels = (desc->dwFlags & DDSD_MIPMAPCOUNT) != 0 ? desc->dwMipMapCount : 1;
        Surface* last = top;
        DDSURFACEDESC2 level = *desc;
        // Each new level hangs on the one before it, which keeps the reference from its creation.
        // With 4 levels, 8x2 is followed by 4x1, 2x1 and 1x1; a count of 0 or 1 leaves the top
        // surface alone.
        for (DWORD i = 1; i < levels; ++i) {
            level.dwWidth = level.dwWidth > 1 ? level.dwWidth / 2 : 1;
            level.dwHeight = level.dwHeight > 1 ? level.dwHeight / 2 : 1;
            last->nextLevel = new Surface(control_, level);
            last = last->nextLevel;
        }
        *surface = top;
        return S_OK;
    }
    HRESULT GetDisplayMode(LPDDSURFACEDESC2) override { return E_NOTIMPL; }
    HRESULT GetMonitorFrequency(LPDWORD) override { return E_NOTIMPL; }
    HRESULT RestoreDisplayMode() override { return S_OK; }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return S_OK; }
    HRESULT SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD) override { return S_OK; }
    HRESULT RestoreAllSurfaces() override { return S_OK; }
    HRESULT TestCooperativeLevel() override { return S_OK; }

private:
    Control& control_;
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
// Every device operation does nothing; the tests only need the format list.
class DeviceBase : public IDirect3DDevice3 {
public:
// The list included below is expanded through these two macros: an unknown entry disappears, and
// an operation becomes an override that returns Ret{}, which for an HRESULT is 0, or S_OK.
#define VELMORA_DEVICE3_UNKNOWN_OPERATION(position, Ret, Name, params, args)
#define VELMORA_DEVICE3_OPERATION(position, Ret, Name, params, args) \
    Ret Name params override { return Ret{}; }
#include "gfx/device3_operations.inc"
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

class Device final : public DeviceBase {
public:
    explicit Device(std::vector<DDPIXELFORMAT> formats) : formats_(std::move(formats)) {}
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is fixed and Release deletes nothing, so whoever created the device owns it, on
    // the stack for instance.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override
    {
        // The callback gets a copy, so whatever it writes there leaves the list as it was.
        // Stopping early still returns S_OK.
        for (DDPIXELFORMAT f : formats_) {
            if (callback(&f, context) == D3DENUMRET_CANCEL) {
                break;
            }
        }
        return S_OK;
    }

private:
    std::vector<DDPIXELFORMAT> formats_;
};

inline DDPIXELFORMAT Rgb(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a = 0)
{
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(f);
    // The alpha flag follows the mask, so leaving out the last argument describes an opaque
    // format.
    f.dwFlags = DDPF_RGB | (a != 0 ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

inline DDPIXELFORMAT FourCcFormat(DWORD code)
{
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(f);
    f.dwFlags = DDPF_FOURCC;
    f.dwFourCC = code;
    return f;
}

inline DDPIXELFORMAT Depth16()
{
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(f);
    f.dwFlags = DDPF_ZBUFFER;
    f.dwZBufferBitDepth = 16;
    f.dwZBitMask = 0xFFFF;
    return f;
}

} // namespace fake
