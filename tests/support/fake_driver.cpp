/*
 * Plays the part of DirectDraw and Direct3D for tests: it draws nothing, but keeps reference
 * counts, display mode and surface state, and logs what it is asked to do. A caller starts at the
 * function from Factory, queries DirectDraw for DirectDraw4 and that for Direct3D, which gives out
 * the device and viewports. Most operations pass through Call, which logs them and returns a
 * failure if the test has arranged one with Fail beforehand. The driver owns the objects, so a
 * last Release does not free them and the log, surfaces and remaining references can still be
 * examined afterwards.
 */
#include "support/fake_driver.h"

#include <sstream>

namespace testing_support {

namespace {

// Lower case and without padding, so 16 becomes "0x10". Expected log lines must be spelled the
// same way.
std::string Hex(DWORD value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

} // namespace

// The count starts at 0 and rises when Factory's function hands the object out. Release deletes
// nothing, since the driver holds the object, and it stops at 0 instead of wrapping round.
class FakeDriver::DirectDraw : public IDirectDraw {
public:
    explicit DirectDraw(FakeDriver& driver) : driver_(driver) {}
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        driver_.Note("DirectDraw::Release");
        return refs > 0 ? --refs : 0;
    }
    ULONG refs = 0;

private:
    FakeDriver& driver_;
};

class FakeDriver::DirectDraw4 : public IDirectDraw4 {
public:
    explicit DirectDraw4(FakeDriver& driver) : driver_(driver) {}
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        driver_.Note("DirectDraw4::Release");
        return refs > 0 ? --refs : 0;
    }
    HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE4* surface, IUnknown* outer) override;
    HRESULT GetDisplayMode(LPDDSURFACEDESC2 desc) override;
    HRESULT GetMonitorFrequency(LPDWORD frequency) override
    {
        if (frequency != nullptr) {
            *frequency = 60;
        }
        return driver_.Call("GetMonitorFrequency");
    }
    HRESULT RestoreDisplayMode() override { return driver_.Call("RestoreDisplayMode"); }
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override
    {
        // Window and flags are stored after success only, so a refused call leaves the values of
        // the last accepted one.
        const HRESULT hr = driver_.Call("SetCooperativeLevel", Hex(flags));
        if (SUCCEEDED(hr)) {
            driver_.cooperativeWindow = window;
            driver_.cooperativeFlags = flags;
        }
        return hr;
    }
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh, DWORD flags) override
    {
        const HRESULT hr = driver_.Call("SetDisplayMode", std::to_string(width) + " " + std::to_string(height) + " " +
                                                              std::to_string(bits) + " " + std::to_string(refresh) +
                                                              " " + std::to_string(flags));
        // The accepted mode later decides what GetDisplayMode reports and how large a primary
        // surface becomes. A refused mode changes neither.
        if (SUCCEEDED(hr)) {
            driver_.modeWidth = width;
            driver_.modeHeight = height;
            driver_.modeBits = bits;
        }
        return hr;
    }
    HRESULT RestoreAllSurfaces() override
    {
        const HRESULT hr = driver_.Call("RestoreAllSurfaces");
        if (SUCCEEDED(hr)) {
            for (auto& s : driver_.surfaces) {
                s->lost = false;
            }
        }
        return hr;
    }
    HRESULT TestCooperativeLevel() override { return driver_.Call("TestCooperativeLevel"); }
    ULONG refs = 0;

private:
    FakeDriver& driver_;
};

// Reached through DirectDraw4::QueryInterface. It shares the driver's single device between
// callers, but makes a new viewport for each successful CreateViewport.
class FakeDriver::Direct3D : public IDirect3D3 {
public:
    explicit Direct3D(FakeDriver& driver) : driver_(driver) {}
    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object != nullptr) {
            *object = nullptr;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        driver_.Note("Direct3D::Release");
        return refs > 0 ? --refs : 0;
    }
    HRESULT CreateViewport(LPDIRECT3DVIEWPORT3* viewport, IUnknown*) override
    {
        const HRESULT hr = driver_.Call("CreateViewport");
        if (FAILED(hr)) {
            return hr;
        }
        driver_.viewports.push_back(std::make_unique<FakeViewport>(driver_));
        *viewport = driver_.viewports.back().get();
        return D3D_OK;
    }
    HRESULT CreateDevice(REFCLSID guid, LPDIRECTDRAWSURFACE4 target, LPDIRECT3DDEVICE3* device, IUnknown*) override
    {
        // The cast relies on the target having come from this driver's CreateSurface, which makes
        // FakeSurface objects.
        auto* surface = static_cast<FakeSurface*>(target);
        const HRESULT hr = driver_.Call("CreateDevice", std::string(guid == IID_IDirect3DHALDevice ? "HAL" : "other") +
                                                            " " + (surface != nullptr ? surface->name : "null"));
        if (FAILED(hr)) {
            return hr;
        }
        // There is one device for all calls. The first hand-out adds no reference and later ones
        // add one each, so two successful calls raise the count by one.
        if (driver_.deviceHandedOut) {
            driver_.device.AddRef();
        }
        driver_.deviceHandedOut = true;
        *device = &driver_.device;
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(LPD3DVERTEXBUFFERDESC, LPDIRECT3DVERTEXBUFFER* buffer, DWORD, IUnknown*) override
    {
        if (buffer != nullptr) {
            *buffer = nullptr;
        }
        // No buffer is given out in either case: an arranged failure shows as DDERR_GENERIC, an
        // ordinary call as DDERR_UNSUPPORTED. Callers are thus always driven down their path
        // without vertex buffers.
        return driver_.Call("CreateVertexBuffer") < 0 ? DDERR_GENERIC : DDERR_UNSUPPORTED;
    }
    HRESULT EnumZBufferFormats(REFCLSID guid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override
    {
        const HRESULT hr = driver_.Call("EnumZBufferFormats", guid == IID_IDirect3DHALDevice ? "HAL" : "other");
        if (FAILED(hr)) {
            return hr;
        }
        // The callback gets a copy, so it cannot alter the driver's list. Stopping early with
        // D3DENUMRET_CANCEL still counts as success.
        for (DDPIXELFORMAT format : driver_.depthFormats) {
            if (callback(&format, context) == D3DENUMRET_CANCEL) {
                break;
            }
        }
        return D3D_OK;
    }
    ULONG refs = 0;

private:
    FakeDriver& driver_;
};

HRESULT FakeDriver::DirectDraw::QueryInterface(REFIID riid, void** object)
{
    // DirectDraw4 logs its queries under the same operation name, and the two share one failure
    // entry. To fail the step to Direct3D after one successful query here, arrange the failure
    // with a skip of 1.
    const HRESULT hr = driver_.Call("QueryInterface", riid == IID_IDirectDraw4 ? "IDirectDraw4" : "other");
    if (FAILED(hr)) {
        *object = nullptr;
        return hr;
    }
    if (riid == IID_IDirectDraw4) {
        driver_.directDraw4->AddRef();
        *object = driver_.directDraw4.get();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeDriver::DirectDraw4::QueryInterface(REFIID riid, void** object)
{
    const HRESULT hr = driver_.Call("QueryInterface", riid == IID_IDirect3D3 ? "IDirect3D3" : "other");
    if (FAILED(hr)) {
        *object = nullptr;
        return hr;
    }
    if (riid == IID_IDirect3D3) {
        driver_.direct3D->AddRef();
        *object = driver_.direct3D.get();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeDriver::DirectDraw4::GetDisplayMode(LPDDSURFACEDESC2 desc)
{
    // The caller's dwSize goes into the log, so a test can see whether the structure was
    // initialised before the call.
    const HRESULT hr = driver_.Call("GetDisplayMode", std::to_string(desc != nullptr ? desc->dwSize : 0));
    if (FAILED(hr)) {
        return hr;
    }
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    // Zero means that no mode has been set, and the desktop value is used instead. Width, height
    // and bit depth are each decided this way.
    desc->dwWidth = driver_.modeWidth != 0 ? driver_.modeWidth : driver_.desktopWidth;
    desc->dwHeight = driver_.modeHeight != 0 ? driver_.modeHeight : driver_.desktopHeight;
    desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc->ddpfPixelFormat.dwRGBBitCount = driver_.modeBits != 0 ? driver_.modeBits : driver_.desktopBits;
    return D3D_OK;
}

// Names the surface after its capabilities, and that name then identifies it in the log and in
// Surface. The tests run in order, so a surface with both the depth and the texture bit is called
// "depth".
HRESULT FakeDriver::DirectDraw4::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE4* surface, IUnknown*)
{
    std::string name = "surface";
    const DWORD caps = desc != nullptr ? desc->ddsCaps.dwCaps : 0;
    if ((caps & DDSCAPS_PRIMARYSURFACE) != 0) {
        name = "primary";
    } else if ((caps & DDSCAPS_ZBUFFER) != 0) {
        name = "depth";
    } else if ((caps & DDSCAPS_TEXTURE) != 0) {
        name = "texture";
    }
    const HRESULT hr = driver_.Call("CreateSurface", name + " size " + std::to_string(desc != nullptr ? desc->dwSize : 0) +
                                                         " flags " + Hex(desc != nullptr ? desc->dwFlags : 0) +
                                                         " caps " + Hex(caps));
    if (FAILED(hr)) {
        return hr;
    }
    DDSURFACEDESC2 made = *desc;
    // A primary surface covers the screen, so its size comes from the current mode and not from
    // the caller's description.
    if (name == "primary") {
        made.dwWidth = driver_.modeWidth != 0 ? driver_.modeWidth : driver_.desktopWidth;
        made.dwHeight = driver_.modeHeight != 0 ? driver_.modeHeight : driver_.desktopHeight;
        made.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
    }
    driver_.surfaces.push_back(std::make_unique<FakeSurface>(driver_, name, made));
    // This pointer stays valid when the back buffer is added below: the container may move its
    // unique_ptr elements, but not the surfaces they own.
    FakeSurface* front = driver_.surfaces.back().get();
    // A single back surface is made whatever count above zero is requested. It copies the
    // primary's size and capabilities, with the primary bit exchanged for the back buffer bit so
    // that GetAttachedSurface can find it.
    if (name == "primary" && (desc->dwFlags & DDSD_BACKBUFFERCOUNT) != 0 && desc->dwBackBufferCount > 0) {
        DDSURFACEDESC2 backDesc = made;
        backDesc.ddsCaps.dwCaps = (made.ddsCaps.dwCaps & ~DDSCAPS_PRIMARYSURFACE) | DDSCAPS_BACKBUFFER;
        driver_.surfaces.push_back(std::make_unique<FakeSurface>(driver_, "back", backDesc));
        front->backBuffer = driver_.surfaces.back().get(); // the chain's own reference
    }
    *surface = front;
    return D3D_OK;
}

FakeSurface::FakeSurface(FakeDriver& driver, std::string surfaceName, const DDSURFACEDESC2& surfaceDesc)
    : name(std::move(surfaceName)), desc(surfaceDesc), driver_(driver)
{
}

HRESULT FakeSurface::QueryInterface(REFIID, void** object)
{
    if (object != nullptr) {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

ULONG FakeSurface::AddRef() { return ++refs; }

// A release too many is noted in the log and leaves the count at 0. Reaching 0 marks the surface
// as destroyed, though the object stays with the driver and can still be inspected.
ULONG FakeSurface::Release()
{
    if (refs == 0) {
        driver_.Note("over-release " + name);
        return 0;
    }
    if (--refs == 0) {
        driver_.Note("destroyed " + name);
        // A surface lets go of what is attached to it, and a flip chain of its back buffer.
        for (FakeSurface* other : attached) {
            other->Release();
        }
        attached.clear();
        if (backBuffer != nullptr) {
            backBuffer->Release();
            backBuffer = nullptr;
        }
    }
    return refs;
}

HRESULT FakeSurface::AddAttachedSurface(LPDIRECTDRAWSURFACE4 surface)
{
    auto* other = static_cast<FakeSurface*>(surface);
    const HRESULT hr = driver_.Call("AddAttachedSurface", name + " " + (other != nullptr ? other->name : "null"));
    if (FAILED(hr)) {
        return hr;
    }
    // The attachment holds its own reference, given back when this surface's count reaches 0. The
    // caller may therefore release its own pointer straight after attaching.
    other->AddRef();
    attached.push_back(other);
    return D3D_OK;
}

HRESULT FakeSurface::Blt(LPRECT, LPDIRECTDRAWSURFACE4, LPRECT, DWORD, LPDDBLTFX) { return driver_.Call("Blt", name); }

HRESULT FakeSurface::BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE4, LPRECT, DWORD)
{
    return driver_.Call("BltFast", name);
}

HRESULT FakeSurface::DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE4)
{
    return driver_.Call("DeleteAttachedSurface", name);
}

HRESULT FakeSurface::Flip(LPDIRECTDRAWSURFACE4 target, DWORD flags)
{
    // The call is logged even if the surface is lost, and an arranged failure takes precedence
    // over the lost state. `flips` counts successful flips only.
    const HRESULT hr = driver_.Call("Flip", name + (target != nullptr ? " override " : " ") + Hex(flags));
    if (FAILED(hr)) {
        return hr;
    }
    if (lost) {
        return DDERR_SURFACELOST;
    }
    ++driver_.flips;
    return D3D_OK;
}

HRESULT FakeSurface::GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE4* surface)
{
    const HRESULT hr = driver_.Call("GetAttachedSurface", name + " " + Hex(caps != nullptr ? caps->dwCaps : 0));
    if (FAILED(hr)) {
        return hr;
    }
    // A request for the back buffer is answered from the flip chain before the attached list is
    // searched. Either way the returned surface carries a new reference that the caller must
    // release.
    if (caps != nullptr && (caps->dwCaps & DDSCAPS_BACKBUFFER) != 0 && backBuffer != nullptr) {
        backBuffer->AddRef();
        *surface = backBuffer;
        return D3D_OK;
    }
    for (FakeSurface* other : attached) {
        // Every requested bit must be present, while extra bits on the surface do no harm.
        if (caps != nullptr && (other->desc.ddsCaps.dwCaps & caps->dwCaps) == caps->dwCaps) {
            other->AddRef();
            *surface = other;
            return D3D_OK;
        }
    }
    *surface = nullptr;
    return DDERR_NOTFOUND;
}

HRESULT FakeSurface::GetCaps(LPDDSCAPS2 caps)
{
    *caps = desc.ddsCaps;
    return D3D_OK;
}

HRESULT FakeSurface::GetPixelFormat(LPDDPIXELFORMAT format)
{
    *format = desc.ddpfPixelFormat;
    return D3D_OK;
}

HRESULT FakeSurface::GetSurfaceDesc(LPDDSURFACEDESC2 out)
{
    const HRESULT hr = driver_.Call("GetSurfaceDesc", name);
    if (FAILED(hr)) {
        return hr;
    }
    // The caller's dwSize is put back, because copying the whole description would overwrite it
    // with the size given at creation.
    const DWORD size = out->dwSize;
    *out = desc;
    out->dwSize = size;
    return D3D_OK;
}

HRESULT FakeSurface::IsLost() { return lost ? DDERR_SURFACELOST : D3D_OK; }

HRESULT FakeSurface::Lock(LPRECT, LPDDSURFACEDESC2 out, DWORD, void*)
{
    const HRESULT hr = driver_.Call("Lock", name);
    if (FAILED(hr)) {
        return hr;
    }
    if (lost) {
        return DDERR_SURFACELOST;
    }
    // A surface without a stated pixel format is treated as 32-bit. At 640 by 480 and 16 bits this
    // gives 2 bytes per pixel, a pitch of 1280 and 614400 bytes in all.
    const DWORD bytesPerPixel = desc.ddpfPixelFormat.dwRGBBitCount != 0 ? desc.ddpfPixelFormat.dwRGBBitCount / 8 : 4;
    // The memory appears with the first Lock. Later calls ask for the same size, so the pixels
    // written earlier are kept.
    pixels.resize(static_cast<std::size_t>(desc.dwWidth) * desc.dwHeight * bytesPerPixel);
    const DWORD size = out->dwSize;
    *out = desc;
    out->dwSize = size;
    out->lpSurface = pixels.data();
    out->lPitch = static_cast<LONG>(desc.dwWidth * bytesPerPixel);
    return D3D_OK;
}

HRESULT FakeSurface::Restore()
{
    const HRESULT hr = driver_.Call("Restore", name);
    if (SUCCEEDED(hr)) {
        lost = false;
    }
    return hr;
}

HRESULT FakeSurface::Unlock(LPRECT) { return driver_.Call("Unlock", name); }

HRESULT FakeViewport::QueryInterface(REFIID, void** object)
{
    if (object != nullptr) {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

HRESULT FakeViewport::Clear(DWORD count, LPD3DRECT, DWORD flags)
{
    return driver_.Call("Clear", std::to_string(count) + " " + Hex(flags));
}

HRESULT FakeViewport::GetViewport2(LPD3DVIEWPORT2 out)
{
    *out = description;
    return driver_.Call("GetViewport2");
}

HRESULT FakeViewport::SetViewport2(LPD3DVIEWPORT2 in)
{
    const HRESULT hr = driver_.Call("SetViewport2", in != nullptr ? std::to_string(in->dwX) + " " + std::to_string(in->dwY) +
                                                                        " " + std::to_string(in->dwWidth) + " " +
                                                                        std::to_string(in->dwHeight)
                                                                  : "null");
    // The stored description is what GetViewport2 hands back, so a failed or null call leaves the
    // previous one in place.
    if (SUCCEEDED(hr) && in != nullptr) {
        description = *in;
    }
    return hr;
}

HRESULT FakeViewport::Clear2(DWORD count, LPD3DRECT, DWORD flags, D3DCOLOR color, D3DVALUE, DWORD)
{
    return driver_.Call("Clear2", std::to_string(count) + " " + Hex(flags) + " " + Hex(color));
}

// The three objects keep a reference to this driver, so it has to stay at the address where it was
// built.
FakeDriver::FakeDriver()
    : directDraw(std::make_unique<DirectDraw>(*this)), directDraw4(std::make_unique<DirectDraw4>(*this)),
      direct3D(std::make_unique<Direct3D>(*this))
{
    // EnumZBufferFormats offers these in list order, which matters to a callback that stops at the
    // first format it likes.
    depthFormats = {DepthFormat(16, 0), DepthFormat(24, 8), DepthFormat(32, 0)};
}

// Defined here because destroying the owned objects needs their complete classes, which this
// source file defines.
FakeDriver::~FakeDriver() = default;

DDPIXELFORMAT FakeDriver::DepthFormat(DWORD depthBits, DWORD stencilBits)
{
    DDPIXELFORMAT format{};
    format.dwSize = sizeof(DDPIXELFORMAT);
    format.dwFlags = DDPF_ZBUFFER | (stencilBits != 0 ? DDPF_STENCILBUFFER : 0);
    format.dwZBufferBitDepth = depthBits;
    format.dwStencilBitDepth = stencilBits;
    // 16 bits give 0xFFFF and 24 give 0xFFFFFF. The full width is handled apart, as shifting a
    // 32-bit value by 32 is undefined in C++.
    format.dwZBitMask = depthBits >= 32 ? 0xFFFFFFFFu : ((1u << depthBits) - 1u);
    return format;
}

DirectDrawFactory FakeDriver::Factory()
{
    // The function captures the driver by pointer, so the driver must outlive every copy of it.
    return [this](GUID* driver, LPDIRECTDRAW* out, IUnknown*) {
        const HRESULT hr = Call("DirectDrawCreate", driver == nullptr ? "default" : "other");
        if (FAILED(hr)) {
            *out = nullptr;
            return hr;
        }
        ++directDraw->refs;
        *out = directDraw.get();
        return D3D_OK;
    };
}

// Replaces any earlier plan for the same operation. With count 2 and skip 1, the first call
// succeeds, the next two fail and the fourth succeeds again. A negative count fails every call
// after the skipped ones.
void FakeDriver::Fail(const std::string& operation, HRESULT status, int count, int skip)
{
    failures_[operation] = Failure{status, count, skip};
}

bool FakeDriver::TakeFailure(const std::string& operation, HRESULT* status)
{
    auto it = failures_.find(operation);
    if (it == failures_.end() || it->second.remaining == 0) {
        return false;
    }
    if (it->second.skip > 0) {
        --it->second.skip;
        return false;
    }
    *status = it->second.status;
    // Only positive counts run down, which is what lets a negative one last for good.
    if (it->second.remaining > 0) {
        --it->second.remaining;
    }
    return true;
}

// The line is logged before the failure is looked up, so failed attempts appear in the log as
// well.
HRESULT FakeDriver::Call(const std::string& operation, const std::string& arguments)
{
    log.push_back(arguments.empty() ? operation : operation + " " + arguments);
    HRESULT status = D3D_OK;
    return TakeFailure(operation, &status) ? status : D3D_OK;
}

// From here Flip and Lock report DDERR_SURFACELOST until Restore is called on the surface or
// RestoreAllSurfaces on DirectDraw4.
void FakeDriver::LoseSurfaces()
{
    for (auto& s : surfaces) {
        s->lost = true;
    }
}

std::string FakeDriver::Log() const
{
    std::string out;
    for (const std::string& line : log) {
        out += line + "\n";
    }
    return out;
}

// Compares the entire line including arguments, unlike Count, which looks at the operation alone.
bool FakeDriver::Logged(const std::string& line) const
{
    for (const std::string& l : log) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

std::size_t FakeDriver::Count(const std::string& operation) const
{
    std::size_t n = 0;
    for (const std::string& l : log) {
        // The added space ends the operation name, so counting "Clear" does not include "Clear2"
        // lines.
        n += (l == operation || l.rfind(operation + " ", 0) == 0) ? 1 : 0;
    }
    return n;
}

// A plain prefix search, so "Clear" also finds "Clear2". Passing the last result plus one as
// `from` moves on to the next match, and -1 means there is none.
long FakeDriver::IndexOf(const std::string& prefix, std::size_t from) const
{
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].rfind(prefix, 0) == 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// Returns the first surface made under that name, even if its count has fallen to 0. The driver
// keeps ownership of the result.
FakeSurface* FakeDriver::Surface(const std::string& name) const
{
    for (const auto& s : surfaces) {
        if (s->name == name) {
            return s.get();
        }
    }
    return nullptr;
}

// An empty list means that the caller has given back its references. Otherwise each entry names an
// object with its remaining count, for example "surface depth: 1".
std::vector<std::string> FakeDriver::LiveObjects() const
{
    std::vector<std::string> live;
    if (directDraw->refs != 0) {
        live.push_back("DirectDraw: " + std::to_string(directDraw->refs));
    }
    if (directDraw4->refs != 0) {
        live.push_back("DirectDraw4: " + std::to_string(directDraw4->refs));
    }
    if (direct3D->refs != 0) {
        live.push_back("Direct3D: " + std::to_string(direct3D->refs));
    }
    // The device is left out until CreateDevice has handed it out, so a count it holds before then
    // is not reported as a leak.
    if (deviceHandedOut && device.References() != 0) {
        live.push_back("device: " + std::to_string(device.References()));
    }
    for (const auto& s : surfaces) {
        if (s->refs != 0) {
            live.push_back("surface " + s->name + ": " + std::to_string(s->refs));
        }
    }
    for (const auto& v : viewports) {
        if (v->refs != 0) {
            live.push_back("viewport: " + std::to_string(v->refs));
        }
    }
    return live;
}

} // namespace testing_support
