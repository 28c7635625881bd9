// IDirect3D3 (device, viewport and vertex-buffer creation, depth formats),
// viewports and vertex buffers.
#include "gfx/gl/gl_objects.h"

#include <new>

namespace gfxgl {

// The viewport is built from the owner's context alone, with no device passed in; Clear2 refuses
// to run while its device is null.
HRESULT Direct3DFace::CreateViewport(LPDIRECT3DVIEWPORT3* viewport, IUnknown* outer)
{
    if (viewport == nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
    // An exception must not cross the COM-style interface, so a failed allocation becomes an
    // HRESULT.
    try {
        *viewport = new ViewportGl(owner_->context());
    } catch (const std::bad_alloc&) {
        *viewport = nullptr;
        return DDERR_OUTOFMEMORY;
    }
    return D3D_OK;
}

// The result pointer is nulled before the other checks, so a failure after that point leaves the
// caller with null rather than a stale device.
HRESULT Direct3DFace::CreateDevice(REFCLSID deviceGuid, LPDIRECTDRAWSURFACE4 renderTarget, LPDIRECT3DDEVICE3* device,
                                   IUnknown* outer)
{
    if (device == nullptr) return DDERR_INVALIDPARAMS;
    *device = nullptr;
    if (outer != nullptr) return DDERR_INVALIDPARAMS;
    // The hardware device is the one offered; the RGB software device of
    // DirectX renders the same way here.
    if (deviceGuid != IID_IDirect3DHALDevice && deviceGuid != IID_IDirect3DRGBDevice) return DDERR_INVALIDPARAMS;
    // The cast gives null both for a null pointer and for a surface of another implementation, so
    // one test covers both.
    auto* target = dynamic_cast<SurfaceGl*>(renderTarget);
    // Back buffers made by CreatePrimary carry DDSCAPS_3DDEVICE on their own; other surfaces must
    // have been created with it to be a target.
    if (target == nullptr || target->isDepth() || (target->caps() & DDSCAPS_3DDEVICE) == 0) {
        return DDERR_INVALIDCAPS;
    }
    if (target->lost()) return DDERR_SURFACELOST;
    // Binding comes before construction, so a context that can't be made current fails with no
    // device to undo.
    if (!owner_->context()->MakeCurrent()) return D3DERR_INITFAILED;
    try {
        *device = new DeviceGl(owner_, target);
    } catch (const std::bad_alloc&) {
        return DDERR_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT Direct3DFace::CreateVertexBuffer(LPD3DVERTEXBUFFERDESC desc, LPDIRECT3DVERTEXBUFFER* vertexBuffer,
                                         DWORD flags, IUnknown* outer)
{
    (void)flags;
    if (vertexBuffer == nullptr) return DDERR_INVALIDPARAMS;
    *vertexBuffer = nullptr;
    if (desc == nullptr || desc->dwSize != sizeof(D3DVERTEXBUFFERDESC) || outer != nullptr) return DDERR_INVALIDPARAMS;
    // The stride follows from the vertex format: position, normal and one 2D texture coordinate
    // take 12 + 12 + 8 = 32 bytes.
    const DWORD stride = D3DFvfVertexSize(desc->dwFVF);
    // Direct3D's vertex indices are 16-bit WORDs; with 65535 vertices the highest index is 65534.
    if (stride == 0 || desc->dwNumVertices == 0 || desc->dwNumVertices > 65535) return DDERR_INVALIDPARAMS;
    try {
        // The product is taken in size_t, and the bytes start as zero. At stride 32 the largest
        // buffer is 32 * 65535 = 2097120 bytes.
        std::vector<std::uint8_t> memory(static_cast<std::size_t>(stride) * desc->dwNumVertices, 0);
        *vertexBuffer = new VertexBufferGl(*desc, std::move(memory));
    } catch (const std::bad_alloc&) {
        return DDERR_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT Direct3DFace::EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    if (callback == nullptr) return DDERR_INVALIDPARAMS;
    if (deviceGuid != IID_IDirect3DHALDevice && deviceGuid != IID_IDirect3DRGBDevice) return DDERR_INVALIDPARAMS;
    // CreateDepthSurface matches requests against this same list, so a format reported here is one
    // it recognises.
    for (const DDPIXELFORMAT& format : EnumeratedDepthFormats()) {
        // The callback takes a non-const pointer; the copy keeps its writes out of the list.
        DDPIXELFORMAT copy = format;
        // Cancelling only ends the enumeration early; the call still succeeds.
        if (callback(&copy, context) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
}

HRESULT ViewportGl::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirect3DViewport3) {
        *object = static_cast<IDirect3DViewport3*>(this);
        // The caller receives its own reference and must release it.
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT ViewportGl::GetViewport2(LPD3DVIEWPORT2 viewport)
{
    if (viewport == nullptr || viewport->dwSize != sizeof(D3DVIEWPORT2)) return DDERR_INVALIDPARAMS;
    // There is nothing to report until SetViewport2 has succeeded.
    if (!hasData_) return DDERR_INVALIDPARAMS;
    *viewport = data_;
    return D3D_OK;
}

HRESULT ViewportGl::SetViewport2(LPD3DVIEWPORT2 viewport)
{
    if (viewport == nullptr || viewport->dwSize != sizeof(D3DVIEWPORT2)) return DDERR_INVALIDPARAMS;
    // The depth range must lie within 0 to 1 and may be empty: 0.5 to 0.5 passes, 0.6 to 0.4 does
    // not. A rejected call leaves the previous data in force.
    if (viewport->dwWidth == 0 || viewport->dwHeight == 0 || viewport->dvClipWidth == 0.0f ||
        viewport->dvClipHeight == 0.0f || viewport->dvMinZ < 0.0f || viewport->dvMaxZ > 1.0f ||
        viewport->dvMinZ > viewport->dvMaxZ) {
        return DDERR_INVALIDPARAMS;
    }
    data_ = *viewport;
    hasData_ = true;
    // The number moves on with each accepted call, even for identical data, so a value remembered
    // earlier no longer matches.
    ++version_;
    return D3D_OK;
}

// The mask drops the stencil flag, so this older call leaves stencil contents alone; Clear2 can
// clear them.
HRESULT ViewportGl::Clear(DWORD count, LPD3DRECT rects, DWORD flags)
{
    // Without a background material the background is black; depth clears to 1.
    return Clear2(count, rects, flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), 0x00000000u, 1.0f, 0);
}

HRESULT ViewportGl::Clear2(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil)
{
    // Both a device and stored viewport data are needed before anything can be cleared.
    if (device == nullptr || !hasData_) return DDERR_INVALIDPARAMS;
    return device->ClearTarget(*this, count, rects, flags, color, z, stencil);
}

HRESULT VertexBufferGl::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirect3DVertexBuffer) {
        *object = static_cast<IDirect3DVertexBuffer*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT VertexBufferGl::Lock(DWORD flags, LPVOID* data, LPDWORD size)
{
    (void)flags;
    if (data == nullptr) return DDERR_INVALIDPARAMS;
    // Locks don't nest: a second one fails until Unlock, and the first pointer stays in use.
    if (locked_) return D3DERR_VERTEXBUFFERLOCKED;
    *data = memory_.data();
    // The size is optional and counts bytes, not vertices.
    if (size != nullptr) *size = static_cast<DWORD>(memory_.size());
    locked_ = true;
    return D3D_OK;
}

HRESULT VertexBufferGl::Unlock()
{
    if (!locked_) return DDERR_NOTLOCKED;
    // The caller wrote straight into memory_, so there is nothing to copy back here.
    locked_ = false;
    return D3D_OK;
}

HRESULT VertexBufferGl::GetVertexBufferDesc(LPD3DVERTEXBUFFERDESC desc)
{
    // The caller fills in dwSize beforehand, which guards against writing past a smaller
    // structure.
    if (desc == nullptr || desc->dwSize != sizeof(D3DVERTEXBUFFERDESC)) return DDERR_INVALIDPARAMS;
    *desc = desc_;
    return D3D_OK;
}

} // namespace gfxgl
