// The device proxy against the recording device: forwarding, the recovery
// rule, and the render-state and texture-stage captures.
#include "framework/device_proxy.h"
#include "test_app.h"

#include <gtest/gtest.h>

#include <vector>

using testing_support::DeviceCall;
using testing_support::RecordingDevice;

namespace {

// Drives an application object through its own device pointer and checks what reaches a recording
// device behind it. The application is itself the proxy: a call on app.device goes to app, which
// passes it to app.realDevice. FailCalls scripts errors on that inner device, so the tests can
// count attempts, surface restores and the clearing of the frame clock. For the captures, a test
// seeds a value in the recorder, opens a capture, sets states through the proxy, calls
// RestoreStates and reads the recorder again. The fixture opens DirectDraw before any test body
// runs, because recovery restores DirectDraw's surfaces.
class DeviceProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device is the recorder inside app.driver, put in place by hand. The clock starts
        // valid so that a test can see recovery clear it.
        app.OpenDirectDraw();
        app.realDevice = &app.driver.device;
        app.clockValid = true;
    }
    void TearDown() override
    {
        // The recorder is a member of app.driver, so the pointer is detached first and the close
        // runs without a device.
        app.realDevice = nullptr;
        app.CloseDirectDraw();
    }
    RecordingDevice& real() { return app.driver.device; }
    DWORD RenderState(DWORD s) { return real().State().RenderState(s); }
    DWORD StageState(DWORD stage, DWORD type) { return real().State().StageState(stage, type); }
    // Writes the recorder's state directly, not through a device call, so seeding adds nothing to
    // the call counts that the tests check.
    void Seed(DWORD s, DWORD value) { real().MutableState().renderStates[s] = value; }
    // Stage states are keyed as stage * 100 + type, the layout app.stageSaved uses too: stage 1,
    // type 5 is entry 105.
    void SeedStage(DWORD stage, DWORD type, DWORD value) { real().MutableState().stageStates[stage * 100 + type] = value; }

    framework_test::TestApp app;
};

TEST_F(DeviceProxyTest, DeviceFieldIsTheApplicationAndForwardsEveryArgument)
{
    // The field and the object are the same pointer, so code that draws through app.device cannot
    // get round the proxy.
    ASSERT_EQ(app.device, static_cast<IDirect3DDevice3*>(&app));
    D3DMATRIX m = testing_support::IdentityMatrix();
    // A value the identity matrix does not have, so finding 7 in the view transform proves that
    // this matrix arrived.
    m._41 = 7.0f;
    WORD indices[3] = {0, 1, 2};
    float vertices[3 * 5] = {};
    EXPECT_EQ(app.device->SetTransform(D3DTRANSFORMSTATE_VIEW, &m), 0);
    EXPECT_EQ(app.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_TEX1, vertices, 3, indices, 3,
                                               D3DDP_WAIT),
              0);
    // An assertion that ends the test, because Calls()[1] is read right after it: entry 0 is
    // SetTransform and entry 1 the draw.
    ASSERT_EQ(real().Calls().size(), 2u) << real().Describe();
    EXPECT_EQ(real().State().view._41, 7.0f);
    const DeviceCall& draw = real().Calls()[1];
    EXPECT_EQ(draw.name, "DrawIndexedPrimitive");
    EXPECT_EQ(draw.Arg(0), static_cast<std::uint64_t>(D3DPT_TRIANGLELIST));
    EXPECT_EQ(draw.Arg(1), D3DFVF_XYZ | D3DFVF_TEX1);
    // Compared as addresses: the proxy must hand on the caller's own vertex and index arrays, not
    // copies of them.
    EXPECT_EQ(draw.Arg(2), reinterpret_cast<std::uintptr_t>(vertices));
    EXPECT_EQ(draw.Arg(3), 3u);
    EXPECT_EQ(draw.Arg(4), reinterpret_cast<std::uintptr_t>(indices));
    EXPECT_EQ(draw.Arg(5), 3u);
    EXPECT_EQ(draw.Arg(6), D3DDP_WAIT);
    // Nothing failed, so nothing was restored.
    EXPECT_EQ(app.restoreCalls, 0);
    EXPECT_TRUE(app.clockValid);
}

TEST_F(DeviceProxyTest, EnumerationReachesTheCallerThroughTheProxy)
{
    DDPIXELFORMAT a{};
    a.dwSize = sizeof(DDPIXELFORMAT);
    a.dwRGBBitCount = 16;
    DDPIXELFORMAT b = a;
    b.dwRGBBitCount = 32;
    // Three formats of 16, 32 and 16 bits. The callback cancels at 32, so the last one must not be
    // seen; a proxy that lost the callback's result would give {16, 32, 16}.
    real().textureFormats = {a, b, a};
    struct Seen {
        std::vector<DWORD> bits;
    } seen;
    // The lambda captures nothing, so that it converts to a plain function pointer; the results
    // travel through the context argument instead.
    auto callback = [](LPDDPIXELFORMAT format, LPVOID context) -> HRESULT {
        auto* s = static_cast<Seen*>(context);
        s->bits.push_back(format->dwRGBBitCount);
        return format->dwRGBBitCount == 32 ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
    };
    EXPECT_EQ(app.device->EnumTextureFormats(callback, &seen), 0);
    EXPECT_EQ(seen.bits, (std::vector<DWORD>{16, 32})) << "stops where the callback says";
}

TEST_F(DeviceProxyTest, SuccessCodesOtherThanZeroBecomeZero)
{
    // S_FALSE is 1, a success code. It must come back as 0 after a single call, which shows that
    // the recovery rule looks at the sign of the status and not at whether it is zero.
    real().FailCalls(RecordingDevice::kBeginScene, 1, S_FALSE);
    EXPECT_EQ(app.device->BeginScene(), 0);
    EXPECT_EQ(real().CountOf(RecordingDevice::kBeginScene), 1u);
}

TEST_F(DeviceProxyTest, FailureOnceRestoresOnceAndReturnsTheRepetitionsStatus)
{
    // A count of 1 fails one call only, so the repetition after the restore succeeds and its 0 is
    // what the caller gets. A count of -1, used further down, keeps the call failing.
    real().FailCalls(RecordingDevice::kDrawPrimitive, 1, DDERR_SURFACELOST);
    float vertices[4 * 5] = {};
    const HRESULT hr = app.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX1, vertices, 4, D3DDP_WAIT);
    EXPECT_EQ(hr, 0);
    EXPECT_EQ(real().CountOf(RecordingDevice::kDrawPrimitive), 2u);
    EXPECT_EQ(app.restoreCalls, 1);
    EXPECT_EQ(app.driver.Count("RestoreAllSurfaces"), 1u);
    // DirectDraw's surfaces first, then the application's.
    EXPECT_LT(app.driver.IndexOf("RestoreAllSurfaces"), app.driver.IndexOf("OnRestoreSurfaces"));
    EXPECT_FALSE(app.clockValid) << "the next frame must take 0 ms";
}

TEST_F(DeviceProxyTest, AnyErrorTriggersRecoveryAndASecondFailureIsReturnedUnchanged)
{
    // Not only lost surfaces: any negative status, and never a third attempt.
    const HRESULT errors[] = {DDERR_SURFACELOST, E_FAIL, D3DERR_INVALID_DEVICE, DDERR_INVALIDPARAMS};
    for (HRESULT error : errors) {
        SCOPED_TRACE(error);
        // Calls and restores add up over the loop, so both are reset for each error; every round
        // must then show exactly two attempts and one restore.
        real().ClearCalls();
        app.restoreCalls = 0;
        real().FailCalls(RecordingDevice::kEndScene, -1, error);
        EXPECT_EQ(app.device->EndScene(), error);
        EXPECT_EQ(real().CountOf(RecordingDevice::kEndScene), 2u);
        EXPECT_EQ(app.restoreCalls, 1);
    }
}

TEST_F(DeviceProxyTest, SecondAttemptsStatusIsPassedOnUnchanged)
{
    // The first call fails; the repetition answers S_FALSE, which comes back
    // as it is (only a first success is turned into 0).
    real().FailCalls(RecordingDevice::kSetTexture, 1, E_FAIL);
    // The observer sees the failed first call with its result and arms S_FALSE before the proxy
    // repeats it. The test on E_FAIL keeps the second call from arming it again.
    real().observer = [this](const DeviceCall& call) {
        if (call.position == RecordingDevice::kSetTexture && call.result == E_FAIL) {
            real().FailCalls(RecordingDevice::kSetTexture, 1, S_FALSE);
        }
    };
    EXPECT_EQ(app.device->SetTexture(0, nullptr), S_FALSE);
    // The lambda refers to this fixture, so it is taken out once the call under test is done.
    real().observer = nullptr;
    EXPECT_EQ(real().CountOf(RecordingDevice::kSetTexture), 2u);
}

TEST_F(DeviceProxyTest, FailingRestoreHookIsReturnedWithoutASecondAttempt)
{
    real().FailCalls(RecordingDevice::kDrawPrimitive, -1, DDERR_SURFACELOST);
    // The hook's own error must replace the draw's DDERR_SURFACELOST as the returned status. With
    // the surfaces not restored the draw is not repeated, yet the clock is still cleared.
    app.restoreResult = E_OUTOFMEMORY;
    float vertices[4 * 5] = {};
    EXPECT_EQ(app.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX1, vertices, 4, 0), E_OUTOFMEMORY);
    EXPECT_EQ(real().CountOf(RecordingDevice::kDrawPrimitive), 1u);
    EXPECT_EQ(app.restoreCalls, 1);
    EXPECT_FALSE(app.clockValid);
}

TEST_F(DeviceProxyTest, UnknownOperationsOnlyForward)
{
    real().FailCalls(RecordingDevice::kQueryInterface, 1, E_NOINTERFACE);
    void* object = nullptr;
    // E_NOINTERFACE is negative too, but this method is outside the recovery rule: the error comes
    // straight back and no surface is restored.
    EXPECT_EQ(app.device->QueryInterface(IID_IDirect3DDevice3, &object), E_NOINTERFACE);
    EXPECT_EQ(app.restoreCalls, 0);
    // The counts are read from the real device, so AddRef and Release through the proxy must
    // change its count and return it.
    const ULONG before = real().References();
    EXPECT_EQ(app.device->AddRef(), before + 1);
    EXPECT_EQ(app.device->Release(), before);
}

TEST_F(DeviceProxyTest, WithoutARealDeviceOperationsFailWithoutRecovery)
{
    // DDERR_NOTINITIALIZED is itself a negative status, so the missing device has to be noticed
    // ahead of the recovery rule; otherwise each call would restore surfaces for nothing. AddRef
    // has no status to return and answers 0.
    app.realDevice = nullptr;
    EXPECT_EQ(app.device->BeginScene(), DDERR_NOTINITIALIZED);
    EXPECT_EQ(app.device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1), DDERR_NOTINITIALIZED);
    EXPECT_EQ(app.device->AddRef(), 0u);
    EXPECT_EQ(app.restoreCalls, 0);
}

TEST_F(DeviceProxyTest, StateSetTwiceInOneCaptureReturnsToTheValueBeforeTheFirstSet)
{
    Seed(D3DRENDERSTATE_ALPHAREF, 10);
    SeedStage(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    app.BeginStateCapture();
    app.device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 20);
    // The second set must not save again. The state goes 10, 20, 30 and has to return to 10;
    // saving at each set would bring back 20.
    app.device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 30);
    app.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    app.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHAREF), 30u);
    // The saved value is read once per state and capture.
    EXPECT_EQ(real().CountOf(RecordingDevice::kGetRenderState), 1u);
    EXPECT_EQ(real().CountOf(RecordingDevice::kGetTextureStageState), 1u);
    app.RestoreStates();
    EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHAREF), 10u);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_FALSE(app.renderCaptureOpen);
    EXPECT_FALSE(app.stageCaptureOpen);
    // The saved marks must all be clear after a restore. One left set would make the next capture
    // skip its read and later put back an outdated value.
    for (int i = 0; i < CDx6App::kRenderStateCount; ++i) {
        ASSERT_FALSE(app.renderSaved[i]) << i;
    }
    for (int i = 0; i < CDx6App::kStageEntryCount; ++i) {
        ASSERT_EQ(app.stageSaved[i], 0u) << i;
    }
}

TEST_F(DeviceProxyTest, NestedBeginJoinsTheOpenCapture)
{
    Seed(D3DRENDERSTATE_ZENABLE, 1);
    Seed(D3DRENDERSTATE_CULLMODE, 3);
    app.BeginStateCapture();
    app.device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    // A begin inside an open capture must keep what is already saved. Z enable goes 1, 0, 5 here;
    // starting afresh would save the 0 and return to that instead of 1.
    app.BeginStateCapture();
    app.device->SetRenderState(D3DRENDERSTATE_CULLMODE, 1);
    app.device->SetRenderState(D3DRENDERSTATE_ZENABLE, 5);
    app.RestoreStates();
    EXPECT_EQ(RenderState(D3DRENDERSTATE_ZENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRENDERSTATE_CULLMODE), 3u);
    // One restore closed both: a second changes nothing.
    real().ClearCalls();
    app.RestoreStates();
    EXPECT_TRUE(real().Calls().empty()) << real().Describe();
}

TEST_F(DeviceProxyTest, RestoreWithoutOpenCaptureAndSetsOutsideACaptureChangeNothing)
{
    app.RestoreStates();
    EXPECT_TRUE(real().Calls().empty()) << real().Describe();

    Seed(D3DRENDERSTATE_FOGENABLE, 0);
    app.device->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1); // no capture open
    app.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_ADD);
    // Opened only after the fog and alpha operation sets, so those two stay as they are while the
    // Z write set below is undone.
    app.BeginStateCapture();
    app.device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    app.RestoreStates();
    EXPECT_EQ(RenderState(D3DRENDERSTATE_FOGENABLE), 1u) << "a set before the capture is not undone";
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_ADD));
    // This state was never seeded; the capture read 0 from the recorder, and 0 is what comes back.
    EXPECT_EQ(RenderState(D3DRENDERSTATE_ZWRITEENABLE), 0u);
}

TEST_F(DeviceProxyTest, RenderStatesAreRestoredBeforeStageStatesMostRecentFirst)
{
    Seed(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    Seed(D3DRENDERSTATE_ZENABLE, 1);
    SeedStage(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    app.BeginStateCapture();
    // The stage state is set first on purpose. A plain reversal of all three sets would also put
    // it last, but the two render states show the reversal within their own kind: Z enable, then
    // alpha blending.
    app.device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    app.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    app.device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    // Drops the sets and the reads made for the capture, so that the list below holds the calls of
    // RestoreStates alone.
    real().ClearCalls();
    app.RestoreStates();
    // Restores go straight to the real device: three sets and no reads.
    const auto& calls = real().Calls();
    ASSERT_EQ(calls.size(), 3u) << real().Describe();
    EXPECT_EQ(calls[0].name, "SetRenderState");
    EXPECT_EQ(calls[0].Arg(0), static_cast<std::uint64_t>(D3DRENDERSTATE_ZENABLE));
    EXPECT_EQ(calls[0].Arg(1), 1u);
    EXPECT_EQ(calls[1].Arg(0), static_cast<std::uint64_t>(D3DRENDERSTATE_ALPHABLENDENABLE));
    EXPECT_EQ(calls[1].Arg(1), 0u);
    EXPECT_EQ(calls[2].name, "SetTextureStageState");
    EXPECT_EQ(calls[2].Arg(0), 0u);
    EXPECT_EQ(calls[2].Arg(1), static_cast<std::uint64_t>(D3DTSS_ADDRESS));
    EXPECT_EQ(calls[2].Arg(2), static_cast<std::uint64_t>(D3DTADDRESS_WRAP));
}

TEST_F(DeviceProxyTest, FailedSetStillHasItsOldValueCapturedAndCaptureReadsNeverRecover)
{
    Seed(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    // Only the first set fails. The old value is saved and the set then succeeds on its
    // repetition, so the caller sees 0 and the restore still returns to D3DBLEND_ONE.
    real().FailCalls(RecordingDevice::kSetRenderState, 1, E_FAIL);
    real().FailCalls(RecordingDevice::kGetTextureStageState, -1, E_FAIL);
    app.BeginStateCapture();
    EXPECT_EQ(app.device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), 0);
    EXPECT_EQ(app.restoreCalls, 1) << "the set itself recovers";
    // The capture's own read fails: not examined, not retried.
    app.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    EXPECT_EQ(app.restoreCalls, 1);
    EXPECT_EQ(real().CountOf(RecordingDevice::kGetTextureStageState), 1u);
    app.RestoreStates();
    EXPECT_EQ(RenderState(D3DRENDERSTATE_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
}

TEST_F(DeviceProxyTest, CaptureCoversTheWholeFixedRangeAndLeavesStatesOutsideItAlone)
{
    Seed(27, 0);
    SeedStage(0, 12, 1);
    // Stage 7, type 99 is entry 7 * 100 + 99 = 799, and render state 255 is likewise the last one
    // before the refused 256. Both ends of the range must be saved and restored.
    SeedStage(7, 99, 42);
    Seed(255, 9);
    app.BeginStateCapture();
    app.device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(27), 1);
    app.device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(12), 3);
    app.device->SetTextureStageState(7, static_cast<D3DTEXTURESTAGESTATETYPE>(99), 43);
    app.device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(255), 10);
    // Outside the arrays: set (the device refuses them) but never captured,
    // and above all never written outside the record.
    app.device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(256), 1);
    app.device->SetTextureStageState(8, static_cast<D3DTEXTURESTAGESTATETYPE>(1), 1);
    // Stage and type need separate range checks: 0 * 100 + 105 gives 105, a valid entry that
    // belongs to stage 1, type 5. A check on the combined index would let it through.
    app.device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(105), 1);
    EXPECT_EQ(app.stageSaved[1 * 100 + 5], 0u) << "type 105 of stage 0 must not alias stage 1 type 5";
    app.RestoreStates();
    EXPECT_EQ(RenderState(27), 0u);
    EXPECT_EQ(StageState(0, 12), 1u);
    EXPECT_EQ(StageState(7, 99), 42u);
    EXPECT_EQ(RenderState(255), 9u);
}

TEST_F(DeviceProxyTest, OnlyRenderAndStageStatesAreCaptured)
{
    app.BeginStateCapture();
    D3DMATRIX m = testing_support::IdentityMatrix();
    m._11 = 2.0f;
    app.device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
    // A made-up address that is only stored and compared here. Transform and texture must both
    // outlast the restore, since a capture does not cover them.
    app.device->SetTexture(0, reinterpret_cast<LPDIRECT3DTEXTURE2>(0x1000));
    app.device->SetLightState(D3DLIGHTSTATE_AMBIENT, 5);
    app.RestoreStates();
    EXPECT_EQ(real().State().world._11, 2.0f);
    EXPECT_EQ(real().State().textures[0], reinterpret_cast<LPDIRECT3DTEXTURE2>(0x1000));
}

} // namespace
