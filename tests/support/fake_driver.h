// A fake DirectDraw 4 / Direct3D 3 driver for tests of the framework: the
// DirectDraw object, surfaces (flip chain, depth buffer, textures), Direct3D
// with its depth-format list, viewports, and a RecordingDevice as the device.
// Every call is logged by name with its main arguments, any operation can be
// told to fail, surfaces can be made lost, and the driver owns every object
// so that a test can check afterwards that each reference was released.
#pragma once

#include "framework/dx6_app.h"
#include "support/recording_device.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class FakeDriver;

class FakeSurface : public IDirectDrawSurface4 {
public:
    FakeSurface(FakeDriver& driver, std::string name, const DDSURFACEDESC2& desc);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE4 attached) override;
    HRESULT Blt(LPRECT destRect, LPDIRECTDRAWSURFACE4 source, LPRECT sourceRect, DWORD flags, LPDDBLTFX fx) override;
    HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE4 source, LPRECT sourceRect, DWORD flags) override;
    HRESULT DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE4 attached) override;
    HRESULT Flip(LPDIRECTDRAWSURFACE4 targetOverride, DWORD flags) override;
    HRESULT GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE4* attached) override;
    HRESULT GetCaps(LPDDSCAPS2 caps) override;
    HRESULT GetPixelFormat(LPDDPIXELFORMAT format) override;
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
    HRESULT IsLost() override;
    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, void* event) override;
    HRESULT Restore() override;
    HRESULT Unlock(LPRECT rect) override;

    const std::string name;
    DDSURFACEDESC2 desc{};
    bool lost = false;
    ULONG refs = 1;
    FakeSurface* backBuffer = nullptr;          // of a flip chain's front
    std::vector<FakeSurface*> attached;         // added with AddAttachedSurface
    std::vector<std::uint8_t> pixels;

private:
    FakeDriver& driver_;
};

class FakeViewport : public IDirect3DViewport3 {
public:
    explicit FakeViewport(FakeDriver& driver) : driver_(driver) {}
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return refs > 0 ? --refs : 0; }
    HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags) override;
    HRESULT GetViewport2(LPD3DVIEWPORT2 viewport) override;
    HRESULT SetViewport2(LPD3DVIEWPORT2 viewport) override;
    HRESULT Clear2(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override;

    D3DVIEWPORT2 description{};
    ULONG refs = 1;

private:
    FakeDriver& driver_;
};

class FakeDriver {
public:
    FakeDriver();
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;
    ~FakeDriver();

    // What CDx6App::directDrawCreate should be set to.
    DirectDrawFactory Factory();
    // Sets the factory of the application.
    void Install(CDx6App& app) { app.directDrawCreate = Factory(); }

    // The operation (by name as logged, e.g. "SetDisplayMode", "Flip",
    // "CreateSurface", "DirectDrawCreate") fails `count` times (-1: always),
    // after `skip` calls that still succeed.
    void Fail(const std::string& operation, HRESULT status, int count = -1, int skip = 0);
    // Makes every surface lost, as a mode switch by another program would.
    void LoseSurfaces();

    // The log: one line per call, "Operation arg arg ...".
    std::vector<std::string> log;
    std::string Log() const;
    bool Logged(const std::string& line) const;
    std::size_t Count(const std::string& operation) const;
    // Index of the first line that starts with `prefix` at or after `from`, or -1.
    long IndexOf(const std::string& prefix, std::size_t from = 0) const;
    void Note(const std::string& line) { log.push_back(line); }

    // Objects still holding references after a run, e.g. "surface back: 1".
    std::vector<std::string> LiveObjects() const;

    // The depth formats EnumZBufferFormats reports, in order.
    std::vector<DDPIXELFORMAT> depthFormats;
    static DDPIXELFORMAT DepthFormat(DWORD depthBits, DWORD stencilBits);
    // The display mode before SetDisplayMode.
    DWORD desktopWidth = 1920;
    DWORD desktopHeight = 1080;
    DWORD desktopBits = 32;

    RecordingDevice device;
    std::vector<std::unique_ptr<FakeSurface>> surfaces;
    std::vector<std::unique_ptr<FakeViewport>> viewports;
    FakeSurface* Surface(const std::string& name) const;

    // Current state, as the calls left it.
    DWORD modeWidth = 0;
    DWORD modeHeight = 0;
    DWORD modeBits = 0;
    DWORD cooperativeFlags = 0;
    HWND cooperativeWindow = nullptr;
    int flips = 0;

    // Called from the fakes.
    bool TakeFailure(const std::string& operation, HRESULT* status);
    HRESULT Call(const std::string& operation, const std::string& arguments = "");

    class DirectDraw;
    class DirectDraw4;
    class Direct3D;
    std::unique_ptr<DirectDraw> directDraw;
    std::unique_ptr<DirectDraw4> directDraw4;
    std::unique_ptr<Direct3D> direct3D;
    bool deviceHandedOut = false;

private:
    struct Failure {
        HRESULT status;
        int remaining;
        int skip;
    };
    std::map<std::string, Failure> failures_;
};

} // namespace testing_support
