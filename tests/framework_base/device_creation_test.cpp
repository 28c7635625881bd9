// CreateDevice on the fake driver: the calls and values, the depth-format
// choice, the mouse baseline, and a failure at each step.
#include "test_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using testing_support::FakeDriver;
using testing_support::RecordingDevice;

namespace {

// Each test gets an application of its own with DirectDraw open and no device yet. The check in
// TearDown makes each one a leak test as well, also where CreateDevice failed halfway.
class DeviceCreationTest : public ::testing::Test {
protected:
    void SetUp() override { app.OpenDirectDraw(); }
    void TearDown() override
    {
        // The device goes first, as its surfaces and Direct3D interfaces were obtained from the
        // DirectDraw object that is closed next.
        app.DestroyDevice();
        app.CloseDirectDraw();
        EXPECT_TRUE(app.driver.LiveObjects().empty()) << ::testing::PrintToString(app.driver.LiveObjects());
    }
    framework_test::TestApp app;
};

TEST_F(DeviceCreationTest, ConfiguredModeFlipChainDepthBufferDeviceAndViewport)
{
    app.displayWidth = 1024;
    app.displayHeight = 768;
    app.displayBitDepth = 16;
    // A stale count, so that the 0 expected below shows that CreateDevice resets it.
    app.presentCount = 9;
    ASSERT_EQ(app.CreateDevice(), 0) << app.driver.Log();
    // The full sequence is compared, so a call added, dropped or moved fails the test. The order
    // has reasons: the desktop mode is read before it is changed, and the depth buffer is attached
    // to the back buffer before the device is created on it, because the device takes its depth
    // buffer from the target.
    const std::vector<std::string> expected = {
        "GetDisplayMode 124",
        "SetCooperativeLevel 0x11",
        "SetDisplayMode 1024 768 16 0 0",
        "CreateSurface primary size 124 flags 0x21 caps 0x6218",
        "GetAttachedSurface primary 0x4",
        "QueryInterface IDirect3D3",
        "EnumZBufferFormats HAL",
        "CreateSurface depth size 124 flags 0x1007 caps 0x24000",
        "AddAttachedSurface back depth",
        "CreateDevice HAL back",
        "CreateViewport",
        "SetViewport2 0 0 1024 768",
        "OnCreateDeviceObjects",
    };
    std::vector<std::string> got;
    for (const std::string& line : app.driver.log) {
        // Leaves out what SetUp logged while opening DirectDraw, and the window messages, which
        // are not driver calls. The query for IDirectDraw4 is matched whole, so that the one for
        // IDirect3D3 stays in the list.
        if (line.rfind("DirectDrawCreate", 0) != 0 && line != "QueryInterface IDirectDraw4" && line.rfind("message", 0) != 0) {
            got.push_back(line);
        }
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(app.deviceReady);
    EXPECT_EQ(app.presentCount, 0u);
    EXPECT_FALSE(app.clockValid);
    EXPECT_TRUE(IsWindow(app.window));
    EXPECT_EQ(app.driver.cooperativeWindow, app.window);
    // The fake's desktop is 1920 wide. Had the mode been read after the change, this would be
    // 1024.
    EXPECT_EQ(app.desktopMode.dwWidth, 1920u) << "the mode before the change";
    EXPECT_EQ(app.desktopMode.dwSize, 124u);

    // The back buffer and the depth buffer have the configured size.
    DDSURFACEDESC2 back{};
    // DirectDraw refuses a description whose size field is not filled in.
    back.dwSize = DDSURFACEDESC2_SIZE;
    ASSERT_EQ(app.backBuffer->GetSurfaceDesc(&back), 0);
    EXPECT_EQ(back.dwWidth, 1024u);
    EXPECT_EQ(back.dwHeight, 768u);
    const auto* depth = app.driver.Surface("depth");
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->desc.dwWidth, 1024u);
    EXPECT_EQ(depth->desc.dwHeight, 768u);
    EXPECT_EQ(depth->desc.ddpfPixelFormat.dwZBufferBitDepth, 16u);
    EXPECT_EQ(app.zBuffer, static_cast<IDirectDrawSurface4*>(app.driver.Surface("depth")));

    // The viewport: origin, size, clip volume and depth range.
    const D3DVIEWPORT2& vp = app.driver.viewports.at(0)->description;
    EXPECT_EQ(vp.dwSize, 44u);
    EXPECT_EQ(vp.dvClipX, -1.0f);
    // The top edge of the clip volume: with a height of 2 it runs from 1 down to -1, as x runs
    // from -1 to 1.
    EXPECT_EQ(vp.dvClipY, 1.0f);
    EXPECT_EQ(vp.dvClipWidth, 2.0f);
    EXPECT_EQ(vp.dvClipHeight, 2.0f);
    EXPECT_EQ(vp.dvMinZ, 0.0f);
    EXPECT_EQ(vp.dvMaxZ, 1.0f);
    // Added and made current through the proxy.
    const RecordingDevice& device = app.driver.device;
    ASSERT_EQ(device.CountOf(RecordingDevice::kAddViewport), 1u);
    // The recorder keeps arguments as plain integers, so the viewport pointer is converted for the
    // comparison.
    EXPECT_EQ(device.CallsOf(RecordingDevice::kAddViewport)[0].Arg(0), reinterpret_cast<std::uintptr_t>(app.viewport));
    EXPECT_EQ(device.State().viewport, app.viewport);
}

TEST_F(DeviceCreationTest, MouseBaselineIsTheCursorInWindowCoordinates)
{
    // Set before CreateDevice, which reads the cursor. The window starts at (0, 0), so window and
    // screen coordinates are the same here.
    ASSERT_EQ(SetCursorPos(300, 200), TRUE);
    ASSERT_EQ(app.CreateDevice(), 0);
    EXPECT_EQ(app.windowRect.left, 0);
    EXPECT_EQ(app.windowRect.top, 0);
    EXPECT_EQ(app.windowRect.right, 800);
    EXPECT_EQ(app.windowRect.bottom, 600);
    EXPECT_EQ(app.mouseX, 300);
    EXPECT_EQ(app.mouseY, 200);
}

// The first format has enough depth bits and is passed over for its 8 stencil bits alone; the 24
// bits found on the depth surface show that the second was taken.
TEST_F(DeviceCreationTest, StencilFirstDepthFormatIsSkippedForTheNextWithout)
{
    app.driver.depthFormats = {FakeDriver::DepthFormat(16, 8), FakeDriver::DepthFormat(24, 0)};
    ASSERT_EQ(app.CreateDevice(), 0);
    EXPECT_EQ(app.driver.Surface("depth")->desc.ddpfPixelFormat.dwZBufferBitDepth, 24u);
}

TEST_F(DeviceCreationTest, OnlyStencilFormatsFailWithException)
{
    app.driver.depthFormats = {FakeDriver::DepthFormat(16, 8), FakeDriver::DepthFormat(24, 8)};
    EXPECT_EQ(app.CreateDevice(), DDERR_EXCEPTION);
    EXPECT_FALSE(app.deviceReady);
    // The failure comes before a depth surface is asked for, so no format is made up when none
    // fits.
    EXPECT_EQ(app.driver.Count("CreateSurface depth"), 0u);
}

// The hook's own status comes back unchanged. The device stays marked as ready, so a failed return
// does not by itself mean that there is no device to tear down.
TEST_F(DeviceCreationTest, HookStatusIsReturnedWithTheDeviceReady)
{
    app.createResult = E_OUTOFMEMORY;
    EXPECT_EQ(app.CreateDevice(), E_OUTOFMEMORY);
    EXPECT_TRUE(app.deviceReady);
}

// One row: the driver call that fails, after how many good ones, and the status CreateDevice must
// hand back.
struct FailingStep {
    const char* operation;
    int skip; // calls of that operation that still succeed
    HRESULT status;
};

TEST(DeviceCreationFailure, EachStepReturnsItsStatusAndTheTeardownReleasesEverything)
{
    // In the order CreateDevice makes the calls. CreateSurface is there twice: with 0 skipped the
    // primary surface fails, with 1 the depth buffer. QueryInterface skips one because the query
    // for IDirectDraw4 comes first, in OpenDirectDraw.
    const FailingStep steps[] = {
        {"GetDisplayMode", 0, DDERR_GENERIC},
        {"SetCooperativeLevel", 0, DDERR_NOEXCLUSIVEMODE},
        {"SetDisplayMode", 0, DDERR_UNSUPPORTEDMODE},
        {"CreateSurface", 0, DDERR_OUTOFVIDEOMEMORY},
        {"GetAttachedSurface", 0, DDERR_NOTFOUND},
        {"QueryInterface", 1, E_NOINTERFACE},
        {"EnumZBufferFormats", 0, DDERR_GENERIC},
        {"CreateSurface", 1, DDERR_OUTOFVIDEOMEMORY},
        {"AddAttachedSurface", 0, DDERR_CANNOTATTACHSURFACE},
        {"CreateDevice", 0, D3DERR_INITFAILED},
        {"CreateViewport", 0, DDERR_OUTOFMEMORY},
        {"SetViewport2", 0, DDERR_INVALIDPARAMS},
    };
    for (const FailingStep& step : steps) {
        SCOPED_TRACE(std::string(step.operation) + " after " + std::to_string(step.skip));
        framework_test::TestApp app;
        // Set before OpenDirectDraw, so that its calls count towards skip. With no limit the
        // failure lasts into the teardown, which is why SetCooperativeLevel needs a branch of its
        // own below.
        app.driver.Fail(step.operation, step.status, -1, step.skip);
        app.OpenDirectDraw();
        EXPECT_EQ(app.CreateDevice(), step.status) << app.driver.Log();
        EXPECT_FALSE(app.deviceReady);
        EXPECT_EQ(app.driver.IndexOf("OnCreateDeviceObjects"), -1);
        // Kept aside, as DestroyDevice may clear app.window and the handle is tested afterwards.
        HWND window = app.window;
        if (std::string(step.operation) == "SetCooperativeLevel") {
            // Normal cooperation fails as well: the window stays, as described.
            EXPECT_EQ(app.DestroyDevice(), step.status);
            EXPECT_TRUE(IsWindow(window));
            // DestroyDevice left this window standing, so the test removes it.
            DestroyWindow(window);
        } else {
            EXPECT_EQ(app.DestroyDevice(), 0);
            EXPECT_FALSE(IsWindow(window));
        }
        // The create hook never ran in any of these rows, so its counterpart must not run either.
        EXPECT_EQ(app.driver.IndexOf("OnReleaseDeviceObjects"), -1);
        app.CloseDirectDraw();
        EXPECT_TRUE(app.driver.LiveObjects().empty()) << ::testing::PrintToString(app.driver.LiveObjects());
    }
}

// A failing device call is tried again after one restore: two recorded calls and one restore. When
// the second try fails too, its status ends CreateDevice with the device not ready.
TEST(DeviceCreationFailure, FailingViewportCallsThroughTheProxyAreRetriedThenReturned)
{
    const int positions[] = {RecordingDevice::kAddViewport, RecordingDevice::kSetCurrentViewport};
    for (int position : positions) {
        SCOPED_TRACE(position);
        framework_test::TestApp app;
        app.driver.device.FailCalls(position, -1, D3DERR_INVALID_DEVICE);
        app.OpenDirectDraw();
        EXPECT_EQ(app.CreateDevice(), D3DERR_INVALID_DEVICE);
        EXPECT_EQ(app.driver.device.CountOf(position), 2u);
        EXPECT_EQ(app.restoreCalls, 1);
        EXPECT_FALSE(app.deviceReady);
        app.DestroyDevice();
        app.CloseDirectDraw();
        EXPECT_TRUE(app.driver.LiveObjects().empty()) << ::testing::PrintToString(app.driver.LiveObjects());
    }
}

struct DepthCase {
    const char* what;
    std::vector<DDPIXELFORMAT> formats;
    // With 0 a format must have no stencil bits at all; otherwise it needs enough of them.
    DWORD stencilWanted;
    int chosen; // index into formats, -1 for none
};

TEST(DepthFormatChoice, FirstFittingFormatInDriverOrder)
{
    DDPIXELFORMAT notDepth = FakeDriver::DepthFormat(24, 0);
    // Its 24 bits without stencil would fit, so the flags alone can be the reason for refusing it.
    notDepth.dwFlags = 0x40; // an RGB format
    const DepthCase cases[] = {
        {"16 bits before 24: the 16-bit one", {FakeDriver::DepthFormat(16, 0), FakeDriver::DepthFormat(24, 0)}, 0, 0},
        {"stencil skipped", {FakeDriver::DepthFormat(16, 8), FakeDriver::DepthFormat(24, 0)}, 0, 1},
        {"only stencil formats", {FakeDriver::DepthFormat(24, 8), FakeDriver::DepthFormat(15, 1)}, 0, -1},
        {"below 16 bits or not depth", {FakeDriver::DepthFormat(8, 0), notDepth, FakeDriver::DepthFormat(32, 0)}, 0, 2},
        {"stencil asked: enough stencil bits",
         {FakeDriver::DepthFormat(16, 0), FakeDriver::DepthFormat(24, 4), FakeDriver::DepthFormat(24, 8)}, 8, 2},
        {"stencil asked: none has enough", {FakeDriver::DepthFormat(15, 1), FakeDriver::DepthFormat(24, 0)}, 8, -1},
        {"empty list", {}, 0, -1},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.what);
        DDPIXELFORMAT context{};
        // The context works both ways: it carries the wanted stencil bits in and receives the
        // chosen format.
        context.dwStencilBitDepth = c.stencilWanted;
        int taken = -1;
        for (std::size_t i = 0; i < c.formats.size(); ++i) {
            DDPIXELFORMAT format = c.formats[i];
            // The loop plays the driver, which stops enumerating on D3DENUMRET_CANCEL. In the row
            // "stencil skipped", format 0 lets the loop go on and format 1 cancels it, so taken is
            // 1.
            if (CDx6App::EnumDepthFormat(&format, &context) == D3DENUMRET_CANCEL) {
                taken = static_cast<int>(i);
                break;
            }
        }
        EXPECT_EQ(taken, c.chosen);
        if (c.chosen >= 0) {
            EXPECT_EQ(std::memcmp(&context, &c.formats[static_cast<std::size_t>(c.chosen)], sizeof(DDPIXELFORMAT)), 0)
                << "all 32 bytes copied";
        } else {
            // The context began as zeros apart from the stencil bits, so a size of 0 means that no
            // format was copied into it.
            EXPECT_EQ(context.dwSize, 0u) << "nothing chosen";
        }
    }
}

TEST(SelectRenderTarget, FitsTheViewportToTheSurfaceOrTheRectangle)
{
    framework_test::TestApp app;
    app.OpenDirectDraw();
    ASSERT_EQ(app.CreateDevice(), 0);
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 256;
    desc.dwHeight = 128;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE;
    LPDIRECTDRAWSURFACE4 target = nullptr;
    ASSERT_EQ(app.directDraw4->CreateSurface(&desc, &target, nullptr), 0);

    // Without a rectangle the viewport takes the size of the surface, 256 by 128, and not that of
    // the display.
    EXPECT_EQ(app.SelectRenderTarget(target, nullptr), 0);
    EXPECT_EQ(app.driver.device.State().renderTarget, target);
    D3DVIEWPORT2 vp = app.driver.viewports.at(0)->description;
    EXPECT_EQ(vp.dwX, 0u);
    EXPECT_EQ(vp.dwWidth, 256u);
    EXPECT_EQ(vp.dwHeight, 128u);
    EXPECT_EQ(vp.dvClipX, -1.0f);
    EXPECT_EQ(vp.dvClipHeight, 2.0f);
    EXPECT_EQ(vp.dvMaxZ, 1.0f);

    // The right and bottom edges are exclusive: 110 - 10 gives a width of 100 and 70 - 20 a height
    // of 50.
    const RECT part{10, 20, 110, 70};
    EXPECT_EQ(app.SelectRenderTarget(app.backBuffer, &part), 0);
    // vp is a copy, so it is read again after each call.
    vp = app.driver.viewports.at(0)->description;
    EXPECT_EQ(vp.dwX, 10u);
    EXPECT_EQ(vp.dwY, 20u);
    EXPECT_EQ(vp.dwWidth, 100u);
    EXPECT_EQ(vp.dwHeight, 50u);

    // A failing SetRenderTarget (after its retry) is returned before the viewport changes.
    app.driver.device.FailCalls(RecordingDevice::kSetRenderTarget, -1, DDERR_SURFACELOST);
    // Earlier calls have logged this too, so the count is compared with its value before the
    // failure, not with 0.
    const std::size_t setsBefore = app.driver.Count("SetViewport2");
    EXPECT_EQ(app.SelectRenderTarget(target, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(app.driver.Count("SetViewport2"), setsBefore);
    // The render target must be accepted again, or the next call would return before it reaches
    // SetViewport2.
    app.driver.device.ClearFailures();
    app.driver.Fail("SetViewport2", DDERR_INVALIDPARAMS);
    EXPECT_EQ(app.SelectRenderTarget(target, nullptr), DDERR_INVALIDPARAMS);

    // The test created this surface and holds a reference of its own, which the teardown does not
    // release.
    target->Release();
    app.DestroyDevice();
    app.CloseDirectDraw();
    EXPECT_TRUE(app.driver.LiveObjects().empty()) << ::testing::PrintToString(app.driver.LiveObjects());
}

} // namespace
