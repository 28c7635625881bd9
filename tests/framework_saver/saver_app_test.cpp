/*
 * Drives the saver application without a real display and checks what reaches the device, the
 * surfaces, the log and the run's flags. Screen, camera, quad and message tests lend the saver a
 * recording device and read back its calls and states. Device object tests lend it an in-memory
 * DirectDraw and a temporary install folder, then go through creation, asset loading, release and
 * exit in that order. TestSaver joins the two sides: its hooks let a test act inside the saver's
 * own loading step. The fakes belong to the fixtures, so their pointers are taken back from the
 * saver before the fixture goes.
 */
#include "framework/saver_app.h"

#include "archive/vfs_writer.h"
#include "math/d3dx_math.h"
#include "platform/clock.h"
#include "platform/crt_random.h"
#include "protocol/password.h"
#include "ogg_fixture.h"
#include "support/recording_device.h"
#include "textures/fake_ddraw.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::DeviceCall;
using testing_support::RecordingDevice;

// A saver whose asset loading a test decides.
class TestSaver : public CSaverApp {
public:
    // Called from inside device object creation with the saver itself, so a test can load pictures
    // or show the splash at the moment a real saver would. Left empty, loading simply succeeds.
    std::function<bool(TestSaver&)> assets;
    // The timers that went off, as id and parameter, in the order they fired.
    std::vector<std::pair<int, int>> fired;
    // What PicturesToPrefetch answers. It must be filled before OnCreateDeviceObjects; empty means
    // nothing is read ahead.
    std::vector<PictureRequest> prefetched;

    bool LoadAssets() override { return assets ? assets(*this) : true; }
    std::vector<PictureRequest> PicturesToPrefetch() const override { return prefetched; }
    void OnTimer(std::int32_t id, std::int32_t param) override { fired.emplace_back(id, param); }
    // The mode the command line would have given.
    void SetMode(SaverMode mode) { saverInfo.mode = mode; }
};

// Clears the whole structure first, then sets the three coordinates.
D3DVECTOR V(float x, float y, float z)
{
    D3DVECTOR v{};
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// Where a point of the given world lands in clip space (after the divide).
D3DVECTOR ToClip(const D3DVECTOR& p, const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& projection)
{
    // Vectors are rows here, so the matrices multiply from left to right: world, then view, then
    // projection.
    D3DMATRIX worldView;
    D3DMATRIX all;
    D3DXMatrixMultiply(&worldView, &world, &view);
    D3DXMatrixMultiply(&all, &worldView, &projection);
    D3DVECTOR out;
    D3DXVec3Transform(&out, &p, &all);
    // The transformed vector has only x, y and z, so w is worked out by hand from the fourth
    // column of the combined matrix. Under a perspective projection it is not 1, and without the
    // divide the positions would not be clip space ones.
    const float w = p.x * all._14 + p.y * all._24 + p.z * all._34 + all._44;
    return V(out.x / w, out.y / w, out.z / w);
}

// ---------------------------------------------------------------------------
// Virtual screen and quads, against the recording device.

class SaverOnRecordingDevice : public ::testing::Test {
protected:
    // The saver only borrows the recorder, which is a fixture member; TearDown takes the pointer
    // back before the members are destroyed.
    void SetUp() override { app.realDevice = &recorder; }
    void TearDown() override { app.realDevice = nullptr; }

    RecordingDevice recorder;
    TestSaver app;
};

TEST_F(SaverOnRecordingDevice, ScreenCameraMapsLayerSpaceOntoTheTarget)
{
    app.SetScreenCamera(0.0f, 1.0f);
    const auto& s = recorder.State();
    struct Case {
        float x, y;
        float clipX, clipY;
    };
    // Layer space is 1024 x 768 with y running down, clip space runs from -1 to 1 with y up. The
    // point (256, 576) gives 256 / 512 - 1 = -0.5 across and 1 - 576 / 384 = -0.5 up.
    const Case cases[] = {
        {0, 0, -1, 1}, {1024, 768, 1, -1}, {512, 384, 0, 0}, {1024, 0, 1, 1}, {256, 576, -0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        const D3DVECTOR clip = ToClip(V(c.x, c.y, 0), s.world, s.view, s.projection);
        EXPECT_NEAR(clip.x, c.clipX, 1e-5f) << "layer (" << c.x << ", " << c.y << ")";
        EXPECT_NEAR(clip.y, c.clipY, 1e-5f) << "layer (" << c.x << ", " << c.y << ")";
        // The same depth is expected at every point, so the layer plane stays parallel to the
        // screen.
        EXPECT_NEAR(clip.z, 0.2f, 1e-5f) << "layer (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(SaverOnRecordingDevice, LayerSpaceFillsTheTargetUprightAndKeepsTheFrameUnstretched)
{
    // The frame's corners on the target (clip space), for targets of every
    // shape: wider ones show more at the sides, narrower ones above and below.
    struct Case {
        DWORD width, height;
        float frameHalfWidth, frameHalfHeight; // of the clip square's half size
    };
    // The half sizes are the frame's share of the visible layer area. At 1920 x 1080 the view is
    // 768 * 16 / 9 = 1365.3 units wide, so the frame takes 1024 / 1365.3 = 0.75 of the width. At
    // 1280 x 1024 the view is 1024 * 0.8 = 819.2 units wide in height terms, and the frame takes
    // 768 / 819.2 = 0.9375 of the height.
    const Case cases[] = {
        {640, 480, 1.0f, 1.0f},
        {800, 600, 1.0f, 1.0f},
        {1024, 768, 1.0f, 1.0f},
        {1920, 1080, 1024.0f / (768.0f * 16.0f / 9.0f), 1.0f},
        {2560, 1080, 1024.0f / (768.0f * 2560.0f / 1080.0f), 1.0f},
        {1280, 1024, 1.0f, 768.0f / (1024.0f * 1024.0f / 1280.0f)},
        {1080, 1920, 1.0f, 768.0f / (1024.0f * 1920.0f / 1080.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        app.displayWidth = c.width;
        app.displayHeight = c.height;
        // Forgets the earlier target's draws, so that exactly the two made below are found.
        recorder.ClearCalls();
        app.SetScreenCamera(0.0f, 1.0f);
        // The view's edges in layer units for this target; they reach past the 1024 x 768 frame on
        // the sides where the target has room to spare.
        const screen::LayerView v = app.BackBufferView();
        ASSERT_EQ(app.DrawQuad("picture", v.left, v.top, v.right, v.bottom, false, false, false), 0);
        ASSERT_EQ(app.DrawQuad("picture", 0, 0, 1024, 768, false, false, false), 0);
        const auto draws = recorder.CallsOf(RecordingDevice::kDrawPrimitive);
        ASSERT_EQ(draws.size(), 2u);
        for (const DeviceCall& draw : draws) {
            EXPECT_EQ(draw.Arg(0), static_cast<std::uint64_t>(D3DPT_TRIANGLESTRIP));
            EXPECT_EQ(draw.vertexFormat, D3DFVF_XYZ | D3DFVF_TEX1);
            // The corner loop reads twenty floats, four vertices of five, so any other count has
            // to end the test here.
            ASSERT_EQ(draw.VertexCount(), 4u);
            EXPECT_EQ(draw.Arg(4), static_cast<std::uint64_t>(D3DDP_WAIT));
        }
        // Each corner with the texture corner that must be there: the view's
        // quad on the target's corners, the frame's centred at its own shape.
        struct Corner {
            float clipX, clipY, u, v;
        };
        const Corner corners[4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}};
        // Index 0 is the quad over the whole view, which must reach the target's edges; index 1 is
        // the frame's quad, which is scaled down where the target is wider or narrower than 4:3.
        const float scaleX[2] = {1.0f, c.frameHalfWidth};
        const float scaleY[2] = {1.0f, c.frameHalfHeight};
        for (int d = 0; d < 2; ++d) {
            const DeviceCall& draw = draws[static_cast<std::size_t>(d)];
            for (int i = 0; i < 4; ++i) {
                // A vertex is five floats: x, y, z, u, v. Vertex 2 therefore starts at float 10
                // and has its texture coordinates at 13 and 14.
                const D3DVECTOR p =
                    V(draw.VertexFloat(i * 5), draw.VertexFloat(i * 5 + 1), draw.VertexFloat(i * 5 + 2));
                // Uses the matrices as they stood at the draw, not the recorder's present ones,
                // which a later call may have changed.
                const D3DVECTOR clip = ToClip(p, draw.state->world, draw.state->view, draw.state->projection);
                EXPECT_NEAR(clip.x, corners[i].clipX * scaleX[d], 1e-5f) << "draw " << d << " vertex " << i;
                EXPECT_NEAR(clip.y, corners[i].clipY * scaleY[d], 1e-5f) << "draw " << d << " vertex " << i;
                EXPECT_GE(clip.z, 0.0f);
                EXPECT_LE(clip.z, 1.0f);
                EXPECT_FLOAT_EQ(draw.VertexFloat(i * 5 + 3), corners[i].u) << "vertex " << i;
                EXPECT_FLOAT_EQ(draw.VertexFloat(i * 5 + 4), corners[i].v) << "vertex " << i;
            }
        }
        // Unstretched: the frame's width over its height on the target is 4:3.
        const float frameW = 2.0f * c.frameHalfWidth * static_cast<float>(c.width) / 2.0f;
        const float frameH = 2.0f * c.frameHalfHeight * static_cast<float>(c.height) / 2.0f;
        // At 1920 x 1080 the frame covers 0.75 * 1920 = 1440 by 1080 pixels, at 1280 x 1024 it
        // covers 1280 by 0.9375 * 1024 = 960; both are 4:3.
        EXPECT_NEAR(frameW / frameH, 4.0f / 3.0f, 1e-3f);
    }
}

TEST_F(SaverOnRecordingDevice, QuadSetsItsStatesAndPutsEveryOneBack)
{
    // Values a scene could have left, none of them the quad's own.
    struct Preset {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Preset presets[] = {
        {D3DRENDERSTATE_ALPHABLENDENABLE, 1}, {D3DRENDERSTATE_ZENABLE, 1},    {D3DRENDERSTATE_ZWRITEENABLE, 0},
        {D3DRENDERSTATE_ALPHATESTENABLE, 1},  {D3DRENDERSTATE_ALPHAFUNC, 2}, {D3DRENDERSTATE_ALPHAREF, 7},
    };
    for (const Preset& p : presets) {
        // Set through the saver's device rather than straight into the recorder, so the values
        // arrive the way a scene's own calls would.
        app.device->SetRenderState(p.state, p.value);
    }
    app.device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);

    struct Flags {
        bool alphaBlend, zWrite, alphaTest;
    };
    // The first set is the opposite of the presets in blending, depth writing and alpha test, so
    // each of them has to be changed and put back. The second asks for the values already there,
    // which must survive as well.
    for (const Flags f : {Flags{false, true, false}, Flags{true, false, true}}) {
        SCOPED_TRACE(std::string("blend ") + (f.alphaBlend ? "on" : "off"));
        recorder.ClearCalls();
        ASSERT_EQ(app.DrawQuad("picture", 10, 20, 30, 40, f.alphaBlend, f.zWrite, f.alphaTest), 0);
        const auto draws = recorder.CallsOf(RecordingDevice::kDrawPrimitive);
        ASSERT_EQ(draws.size(), 1u);
        // The states as they were during the draw. They have to be read from the call, because by
        // now DrawQuad has already put the old ones back.
        const auto& at = *draws[0].state;
        EXPECT_EQ(at.RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), f.alphaBlend ? 1u : 0u);
        EXPECT_EQ(at.RenderState(D3DRENDERSTATE_ZENABLE), 0u);
        EXPECT_EQ(at.RenderState(D3DRENDERSTATE_ZWRITEENABLE), f.zWrite ? 1u : 0u);
        EXPECT_EQ(at.RenderState(D3DRENDERSTATE_ALPHATESTENABLE), f.alphaTest ? 1u : 0u);
        EXPECT_EQ(at.RenderState(D3DRENDERSTATE_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATER));
        EXPECT_EQ(at.RenderState(D3DRENDERSTATE_ALPHAREF), 128u);
        EXPECT_EQ(at.StageState(0, D3DTSS_ADDRESS), static_cast<DWORD>(D3DTADDRESS_CLAMP));

        // The live state after the call, which must equal what the scene left.
        for (const Preset& p : presets) {
            EXPECT_EQ(recorder.State().RenderState(p.state), p.value) << "render state " << p.state;
        }
        EXPECT_EQ(recorder.State().StageState(0, D3DTSS_ADDRESS), static_cast<DWORD>(D3DTADDRESS_WRAP));
        // Both captures must be closed again; one left open would carry this quad's saved values
        // into whatever is drawn next.
        EXPECT_FALSE(app.renderCaptureOpen);
        EXPECT_FALSE(app.stageCaptureOpen);
    }
}

TEST_F(SaverOnRecordingDevice, FailedQuadDrawReportsAndTheNextRestorePutsStatesBack)
{
    app.device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    app.device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 9);
    // The first try and the proxy's one repetition both fail.
    recorder.FailCalls(RecordingDevice::kDrawPrimitive, 2, E_FAIL);
    EXPECT_EQ(app.DrawQuad("picture", 0, 0, 1024, 768, true, true, true), E_FAIL);
    // A failed draw returns with the quad's states still set: depth testing is off although the
    // scene had it on.
    EXPECT_EQ(recorder.State().RenderState(D3DRENDERSTATE_ZENABLE), 0u);
    // The saved values outlive the failed call, so a later restore can still bring back the
    // scene's 1 and 9.
    app.RestoreStates();
    EXPECT_EQ(recorder.State().RenderState(D3DRENDERSTATE_ZENABLE), 1u);
    EXPECT_EQ(recorder.State().RenderState(D3DRENDERSTATE_ALPHAREF), 9u);
}

TEST_F(SaverOnRecordingDevice, UnknownTextureNameDrawsUntextured)
{
    // A made-up pointer in the place of a texture some scene left bound. It shows whether the quad
    // really unbinds it or merely skips the call and draws with the old picture.
    recorder.MutableState().textures[0] = reinterpret_cast<LPDIRECT3DTEXTURE2>(0x1234);
    ASSERT_EQ(app.DrawQuad("not loaded", 0, 0, 1, 1, false, false, false), 0);
    const auto sets = recorder.CallsOf(RecordingDevice::kSetTexture);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Arg(0), 0u);
    // The texture argument is null, and DrawQuad still reported success above: an unknown name is
    // not an error.
    EXPECT_EQ(sets[0].Arg(1), 0u);
}

TEST_F(SaverOnRecordingDevice, PerspectiveKeepsTheFourThreeFrustumOnTheFrameAtEveryShape)
{
    // The 4:3 aspect is multiplied into the field of view: the default 90
    // degrees give a vertical field of 120 at 800 x 600. Wider targets keep
    // that vertical field and widen the horizontal one; narrower ones keep
    // the horizontal one and widen the vertical.
    const float yScale43 = 1.0f / std::tan(120.0f * 0.017453289f / 2.0f);
    // With 90 * 4 / 3 = 120 degrees the vertical scale is 1 / tan(60 degrees), about 0.577, and
    // the horizontal one three quarters of it, about 0.433.
    const float xScale43 = yScale43 / (4.0f / 3.0f);
    struct Case {
        DWORD width, height;
        float xScale, yScale;
    };
    // Wide targets derive x from the fixed y, narrow ones y from the fixed x. 1920 x 1080 gives x
    // = 0.577 / 1.778, about 0.325; 1280 x 1024 gives y = 0.433 * 1.25, about 0.541.
    const Case cases[] = {
        {800, 600, xScale43, yScale43},
        {1024, 768, xScale43, yScale43},
        {1920, 1080, yScale43 / (1920.0f / 1080.0f), yScale43},
        {2560, 1080, yScale43 / (2560.0f / 1080.0f), yScale43},
        {1280, 1024, xScale43, xScale43 * (1280.0f / 1024.0f)},
        {1080, 1920, xScale43, xScale43 * (1080.0f / 1920.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        app.displayWidth = c.width;
        app.displayHeight = c.height;
        app.SetPerspective(90.0f, 0.1f, 1000.0f);
        const D3DMATRIX& p = recorder.State().projection;
        EXPECT_NEAR(p._22, c.yScale, 1e-4f);
        EXPECT_NEAR(p._11, c.xScale, 1e-4f);
        EXPECT_NEAR(p._33, 1000.0f / (1000.0f - 0.1f), 1e-5f);
        // A 1 here makes w the distance along the view axis, as in a left-handed perspective
        // projection.
        EXPECT_FLOAT_EQ(p._34, 1.0f);
    }

    // 130 degrees times 4:3 would pass 180 and flip the view: held at 170,
    // upright and finite.
    app.displayWidth = 1024;
    app.displayHeight = 768;
    app.SetPerspective(130.0f, 0.1f, 1000.0f);
    const D3DMATRIX& held = recorder.State().projection;
    // The product for 130 degrees is about 173.3, so the value expected is the one for 170: 1 /
    // tan(85 degrees), about 0.087.
    EXPECT_NEAR(held._22, 1.0f / std::tan(170.0f * 0.017453289f / 2.0f), 1e-4f);
    EXPECT_GT(held._22, 0.0f);
    EXPECT_TRUE(std::isfinite(held._11));
}

TEST_F(SaverOnRecordingDevice, FrameStepSetsTheDefaultCameraAndRunsTheTimers)
{
    app.PlaceCamera(V(0, 5, -10), V(0, 5, 0));
    recorder.MutableState().world._41 = 99.0f; // a scene's leftover world transform
    // Timer 3 is due after 10 and carries the parameter 33. A frame of 0 ms leaves it waiting; one
    // of 16 ms passes the mark and fires it once, not twice.
    app.Set(3, 10.0, 33, false);
    app.frameMs = 0.0;
    ASSERT_EQ(app.OnFrame(), 0);
    EXPECT_TRUE(app.fired.empty());
    app.frameMs = 16.0;
    ASSERT_EQ(app.OnFrame(), 0);
    EXPECT_EQ(app.fired, (std::vector<std::pair<int, int>>{{3, 33}}));

    const auto& s = recorder.State();
    // The leftover world offset of 99 must be gone, or everything the next scene draws would be
    // shifted.
    EXPECT_FLOAT_EQ(s.world._41, 0.0f);
    // The eye lands at the origin, the target straight ahead.
    const D3DMATRIX identity = testing_support::IdentityMatrix();
    D3DVECTOR out;
    const D3DVECTOR target = V(0, 5, 0);
    D3DXVec3Transform(&out, &target, &s.view);
    EXPECT_NEAR(out.x, 0, 1e-5f);
    EXPECT_NEAR(out.y, 0, 1e-5f);
    // The target lies 10 units in front of the eye, and forward is positive z in view space.
    EXPECT_NEAR(out.z, 10, 1e-5f);
    // Only shows that a frame leaves some projection other than the identity; its values are
    // checked by the perspective test.
    EXPECT_NE(std::memcmp(&s.projection, &identity, sizeof(D3DMATRIX)), 0);
}

TEST_F(SaverOnRecordingDevice, MouseDriftOfFivePixelsPerMessageNeverEndsTheRun)
{
    // The base handler records each position, so the test compares
    // consecutive messages, not the distance from the start.
    app.mouseX = 100;
    app.mouseY = 100;
    for (int step = 1; step <= 40; ++step) {
        // Both axes move by 5 in each message, 200 pixels in all after 40 steps. A handler that
        // measured from the starting point would have ended the run at the second step.
        app.OnMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(100 + 5 * step, 100 + 5 * step));
        ASSERT_FALSE(app.quitRequested) << "step " << step;
    }
    EXPECT_EQ(app.mouseX, 300);
    EXPECT_EQ(app.mouseY, 300);
    // Six pixels along one axis, with the other still, is already past the limit.
    app.OnMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(306, 300));
    EXPECT_TRUE(app.quitRequested);
}

TEST_F(SaverOnRecordingDevice, KeyAndClickMessagesEndTheRunThroughTheHandler)
{
    const std::pair<UINT, bool> cases[] = {
        {WM_KEYUP, false}, {WM_MBUTTONDOWN, false}, {WM_KEYDOWN, true}, {WM_RBUTTONDOWN, true}, {WM_LBUTTONDOWN, true},
    };
    for (const auto& [message, ends] : cases) {
        // The flag is not cleared by the handler, so without this an earlier ending message would
        // decide the later cases.
        app.quitRequested = false;
        // Carries the saver's own mouse position, so no movement can be what ends the run.
        app.OnMessage(nullptr, message, 0, MAKELPARAM(app.mouseX, app.mouseY));
        EXPECT_EQ(app.quitRequested, ends) << "message " << message;
    }
}

// ---------------------------------------------------------------------------
// Device objects, the splash and asset loading, against in-memory DirectDraw.

// The visible surface of a flip chain: reports the display's pixel format
// and records the copies made onto it.
class FakePrimary final : public IDirectDrawSurface4 {
public:
    struct BltCall {
        RECT dest;
        IDirectDrawSurface4* source;
        RECT sourceRect;
        DWORD flags;
    };
    // The display's format. A test may replace it before the device objects are created, and both
    // format queries below then answer with the new one.
    DDPIXELFORMAT format = fake::Rgb(32, 0xFF0000, 0x00FF00, 0x0000FF);
    std::vector<BltCall> blts;

    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The surface is a member of the fixture, so references are not counted and a Release never
    // destroys it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE4) override { return E_NOTIMPL; }
    // Copies the rectangles by value, since the caller's may be gone by the time a test looks. A
    // null rectangle is recorded as all zeros.
    HRESULT Blt(LPRECT dest, LPDIRECTDRAWSURFACE4 source, LPRECT sourceRect, DWORD flags, LPDDBLTFX) override
    {
        blts.push_back({dest != nullptr ? *dest : RECT{}, source, sourceRect != nullptr ? *sourceRect : RECT{},
                        flags});
        return DD_OK;
    }
    // The operations the tests do not need answer E_NOTIMPL, so a saver that began to depend on
    // one would get a failure and not a silent success.
    HRESULT BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE4, LPRECT, DWORD) override { return E_NOTIMPL; }
    HRESULT DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE4) override { return E_NOTIMPL; }
    HRESULT Flip(LPDIRECTDRAWSURFACE4, DWORD) override { return DD_OK; }
    HRESULT GetAttachedSurface(LPDDSCAPS2, LPDIRECTDRAWSURFACE4*) override { return E_NOTIMPL; }
    HRESULT GetCaps(LPDDSCAPS2) override { return E_NOTIMPL; }
    HRESULT GetPixelFormat(LPDDPIXELFORMAT out) override
    {
        *out = format;
        return DD_OK;
    }
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override
    {
        // Cleared first, so fields that are not filled in read as zero; the flags then say that
        // only the pixel format is valid.
        std::memset(desc, 0, sizeof(*desc));
        desc->dwSize = sizeof(*desc);
        desc->dwFlags = DDSD_PIXELFORMAT;
        desc->ddpfPixelFormat = format;
        return DD_OK;
    }
    HRESULT IsLost() override { return DD_OK; }
    HRESULT Lock(LPRECT, LPDDSURFACEDESC2, DWORD, void*) override { return E_NOTIMPL; }
    HRESULT Restore() override { return DD_OK; }
    HRESULT Unlock(LPRECT) override { return E_NOTIMPL; }
};

// One colour all over, compressed without chroma subsampling. The tests using it look at sizes and
// outcomes, not at exact pixels, which JPEG would not keep.
std::vector<unsigned char> SolidJpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0);
    // The encoder owns its buffer, so the bytes are copied out before it is freed.
    std::vector<unsigned char> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// Creates the folders on the way, so a nested entry such as sounds/loop.ogg needs no preparation,
// and replaces a file that already exists.
void WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The screensaver hook is a plain function that cannot carry a fixture pointer, so its calls are
// gathered in a global. SetUp empties it, so that one test does not see another's calls.
std::vector<bool> g_screensaverSwitch;
void RecordScreensaverSwitch(bool active) { g_screensaverSwitch.push_back(active); }

class SaverDeviceObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-saver-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        install_ = pattern;
        // A missing archive file: loose files under "resources/" stand in.
        WriteFile(install_ / "resources" / "splash.jpg", SolidJpeg(64, 48, 200, 60, 20));
        WriteFile(install_ / "resources" / "broken.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x01});
        // Holds one reference for the fixture, given up in TearDown. It works on control_, which
        // is declared earlier and so outlives it.
        directDraw_ = new fake::DirectDraw(control_);
        Attach(app);
        g_screensaverSwitch.clear();
        // The previous hook is kept and put back in TearDown, because the switch is shared by the
        // whole process.
        previousSwitch_ = SetScreensaverSwitch(RecordScreensaverSwitch);
    }

    void TearDown() override
    {
        // The order matters: the saver lets go of its device objects while the fake driver is
        // still attached, then loses its borrowed pointers, and only then is the driver released
        // and the folder removed.
        app.OnReleaseDeviceObjects();
        SetScreensaverSwitch(previousSwitch_);
        Detach(app);
        SafeRelease(directDraw_);
        std::filesystem::remove_all(install_);
    }

    // The install's resources and the fake driver, for the fixture's saver
    // or one a test makes.
    void Attach(TestSaver& saver)
    {
        // A failed assertion leaves only this helper, not the calling test; the saver then goes on
        // without a device or surfaces.
        ASSERT_TRUE(saver.OpenResources(install_.string()));
        saver.directDraw4 = directDraw_;
        saver.realDevice = &device_;
        saver.primarySurface = &primary_;
        saver.SetMode(SaverMode::Run);
    }
    // Clears the pointers without releasing them, since the saver never owned these references.
    static void Detach(TestSaver& saver)
    {
        saver.directDraw4 = nullptr;
        saver.realDevice = nullptr;
        saver.primarySurface = nullptr;
    }

    std::filesystem::path install_;
    fake::Control control_;
    fake::DirectDraw* directDraw_ = nullptr;
    // The texture formats the fake device offers: 32 bits without alpha, 16 bits split 5-6-5, and
    // 32 bits with alpha. The first has the same masks as the display's format.
    fake::Device device_{{fake::Rgb(32, 0xFF0000, 0x00FF00, 0x0000FF), fake::Rgb(16, 0xF800, 0x07E0, 0x001F),
                          fake::Rgb(32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000)}};
    FakePrimary primary_;
    TestSaver app;
    ScreensaverSwitch previousSwitch_ = nullptr;
};

TEST_F(SaverDeviceObjects, SoundsLoadFromTheArchiveOnceTheSoundSystemRuns)
{
    // SDL's silent output, also where the test runner's environment lost it.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::vector<std::uint8_t> ogg = fixture::MakeOgg(0.5, 2, 44100);
    WriteFile(install_ / "resources" / "sounds" / "loop.ogg", std::vector<unsigned char>(ogg.begin(), ogg.end()));
    // Creating the device objects is also what starts the sound system, so the sounds can only be
    // loaded after it.
    ASSERT_EQ(app.OnCreateDeviceObjects(), 0);
    ASSERT_TRUE(app.Sound().IsRunning()) << "the dummy audio driver should open";

    SoundHandle streamed = nullptr;
    SoundHandle whole = nullptr;
    // The same file is loaded in both ways, so any difference comes from the storage alone: two
    // separate handles, but only one kept buffer, that of the stream.
    ASSERT_TRUE(app.LoadSound("sounds/loop.ogg", &streamed, SoundStorage::StreamedMusic, 1));
    ASSERT_TRUE(app.LoadSound("sounds/loop.ogg", &whole, SoundStorage::Decoded, 3));
    EXPECT_NE(streamed, nullptr);
    EXPECT_NE(whole, nullptr);
    EXPECT_NE(streamed, whole);
    // The stream reads from the kept bytes while it plays.
    ASSERT_EQ(app.Assets().KeptBuffers().size(), 1u);
    EXPECT_EQ(app.Assets().KeptBuffers()[0]->size, ogg.size());
    app.PlaySound(streamed, 0.5f, 0.0f, true);
    app.PlaySound(whole, 1.0f, -0.5f, false);

    // Releasing the device objects ends the sound thread; the kept bytes
    // stay until the application goes.
    app.OnReleaseDeviceObjects();
    // After this the two handles must not be played again; the buffer count below shows that only
    // the sound system went.
    EXPECT_FALSE(app.Sound().IsRunning());
    EXPECT_EQ(app.Assets().KeptBuffers().size(), 1u);
    EXPECT_FALSE(app.stopped);
}

TEST(SplashRectangle, CentresSixFortyByFourEighty)
{
    struct Case {
        DWORD width, height;
        RECT want;
    };
    // Half of what is left over goes before the picture: (1024 - 640) / 2 = 192 and (768 - 480) /
    // 2 = 144. At 801 the leftover 161 halves to 80, so the odd pixel ends up on the right.
    const Case cases[] = {
        {1024, 768, {192, 144, 832, 624}},
        {800, 600, {80, 60, 720, 540}},
        {1920, 1080, {640, 300, 1280, 780}},
        {801, 601, {80, 60, 720, 540}}, // integer halves
    };
    for (const Case& c : cases) {
        const RECT r = SplashRectangle(c.width, c.height);
        EXPECT_EQ(r.left, c.want.left) << c.width << " x " << c.height;
        EXPECT_EQ(r.top, c.want.top) << c.width << " x " << c.height;
        EXPECT_EQ(r.right, c.want.right) << c.width << " x " << c.height;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.width << " x " << c.height;
    }
}

TEST_F(SaverDeviceObjects, SplashIsCopiedOntoTheVisibleSurfaceWhileAssetsLoad)
{
    // Both sizes use the same saver, so the second round also shows that device objects can be
    // created again after a release and an exit.
    for (const auto& [width, height] : {std::pair<DWORD, DWORD>{1024, 768}, {800, 600}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        primary_.blts.clear();
        app.displayWidth = width;
        app.displayHeight = height;
        HRESULT splash = 0;
        // Runs inside OnCreateDeviceObjects, once the texture format is chosen and before the
        // screensaver is switched off; the result is carried out through the captured variable.
        app.assets = [&](TestSaver& self) {
            splash = self.ShowSplash("splash.jpg");
            return true;
        };
        ASSERT_EQ(app.OnCreateDeviceObjects(), 0);
        // 1 means the splash was copied; a splash that cannot be found gives a negative value.
        EXPECT_EQ(splash, 1);
        EXPECT_EQ(app.TextureFormat(), PF_X8R8G8B8);
        ASSERT_EQ(primary_.blts.size(), 1u);
        const auto& blt = primary_.blts[0];
        const RECT want = SplashRectangle(width, height);
        EXPECT_EQ(blt.dest.left, want.left);
        EXPECT_EQ(blt.dest.top, want.top);
        EXPECT_EQ(blt.dest.right, want.right);
        EXPECT_EQ(blt.dest.bottom, want.bottom);
        // The texture is registered under the file name without its extension.
        EXPECT_EQ(blt.source, app.Textures().FindSurface("splash"));
        EXPECT_EQ(blt.sourceRect.left, 0);
        EXPECT_EQ(blt.sourceRect.top, 0);
        // The source is the picture's own 64 x 48, so the copy itself stretches it to the 640 x
        // 480 destination.
        EXPECT_EQ(blt.sourceRect.right, 64);
        EXPECT_EQ(blt.sourceRect.bottom, 48);
        EXPECT_EQ(blt.flags, DDBLT_WAIT);
        const TextureRecord* record = app.Textures().FindRecord("splash");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->flags, TEXFLAG_PLAIN);
        EXPECT_EQ(record->format, PF_X8R8G8B8);
        EXPECT_FALSE(app.stopped);
        // The desktop's screensaver is held off once the assets are in.
        EXPECT_EQ(g_screensaverSwitch, std::vector<bool>{false});
        EXPECT_TRUE(app.Info().screensaverDisabled);
        app.OnReleaseDeviceObjects();
        app.OnExit();
        // False held the screensaver off, true gives it back. The second value comes only after
        // the exit, so a release of device objects alone is not expected to restore it.
        EXPECT_EQ(g_screensaverSwitch, (std::vector<bool>{false, true}));
        g_screensaverSwitch.clear();
    }
}

TEST_F(SaverDeviceObjects, DisplayWithoutATextureFormatFailsBeforeAnyAsset)
{
    primary_.format = fake::Rgb(8, 0, 0, 0); // a palettised display
    bool loaded = false;
    app.assets = [&](TestSaver&) {
        loaded = true;
        return true;
    };
    EXPECT_EQ(app.OnCreateDeviceObjects(), E_FAIL);
    // The format is settled before LoadAssets, so a display without one fails before time is spent
    // on pictures.
    EXPECT_FALSE(loaded);
    EXPECT_EQ(app.TextureFormat(), 0);
    EXPECT_TRUE(g_screensaverSwitch.empty());
}

TEST_F(SaverDeviceObjects, FailedAssetsFailDeviceObjectsAndLeaveTheScreensaverAlone)
{
    app.assets = [](TestSaver&) { return false; };
    // A false from LoadAssets becomes the result of the creation, and the switch is not touched:
    // there would be nobody left to turn it back on.
    EXPECT_EQ(app.OnCreateDeviceObjects(), E_FAIL);
    EXPECT_TRUE(g_screensaverSwitch.empty());
    EXPECT_FALSE(app.Info().screensaverDisabled);
}

TEST_F(SaverDeviceObjects, UnusablePicturesEndTheRunOnlyWhenRequired)
{
    // No asset hook is set, so this only prepares the formats and the device that the LoadTexture
    // calls below need.
    ASSERT_EQ(app.OnCreateDeviceObjects(), 0);
    struct Case {
        const char* file;
        AssetUse use;
        bool loads;
        bool stops;
    } cases[] = {
        {"splash.jpg", AssetUse::Required, true, false},
        {"broken.jpg", AssetUse::Optional, false, false},
        {"no/such.dds", AssetUse::Optional, false, false},
        {"broken.jpg", AssetUse::Required, false, true},
        {"no/such.dds", AssetUse::Required, false, true},
    };
    int index = 0;
    // Mirrors what the saver should remember: the first required file that failed. The optional
    // failures leave it empty, then broken.jpg sets it, and no/such.dds must not replace it.
    std::string firstUnusable;
    for (const Case& c : cases) {
        // A required failure leaves the flag set, so it is cleared to judge each case by itself.
        app.stopped = false;
        // A fresh name for each case, so a lookup cannot find the texture of an earlier one.
        const std::string name = "t" + std::to_string(index++);
        const std::string label = std::string(c.file) + (c.use == AssetUse::Required ? " required" : " optional");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(app.LoadTexture(name.c_str(), c.file, PF_X8R8G8B8, POOL_MANAGED, 0, c.use), c.loads) << label;
        // Taken around this single load, so a name found in the log belongs to this case.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(app.Textures().FindTexture(name) != nullptr, c.loads) << label;
        EXPECT_EQ(app.stopped, c.stops) << label;
        // The message box after the run names the first of them.
        if (c.stops && firstUnusable.empty()) {
            firstUnusable = c.file;
        }
        EXPECT_EQ(app.UnusableAsset(), firstUnusable) << label;
        // Every entry that cannot be used is named, whatever follows.
        EXPECT_EQ(log.find(c.file) != std::string::npos, !c.loads) << label << ": " << log;
    }
}

TEST_F(SaverDeviceObjects, PicturesReadAheadAreBuiltAndReportedAsThoseReadInPlace)
{
    // Its width of 300 differs from the splash's 64, so two pictures mixed up by the prefetcher
    // would show in the widths.
    WriteFile(install_ / "resources" / "wide.jpg", SolidJpeg(300, 20, 10, 200, 30));
    struct Case {
        const char* file;
        AssetUse use;
    } cases[] = {
        {"splash.jpg", AssetUse::Required}, {"broken.jpg", AssetUse::Optional}, {"no/such.dds", AssetUse::Optional},
        {"wide.jpg", AssetUse::Optional},   {"broken.jpg", AssetUse::Required}, {"no/such.dds", AssetUse::Required},
    };
    // All that a run leaves behind for comparison. A picture that did not load counts with a width
    // of 0.
    struct Outcome {
        std::vector<bool> loads;
        std::vector<int> widths;
        std::string log;
        bool stopped = false;
        std::string unusable;
    };
    // One run reads every picture where LoadTexture asks, the other has them
    // all read ahead (the same file twice included): nothing may differ.
    auto run = [&](bool ahead) {
        Outcome outcome;
        // Each run needs its own saver, because the stop flag and the first unusable file stay set
        // once a picture has failed.
        TestSaver saver;
        Attach(saver);
        if (ahead) {
            for (const Case& c : cases) {
                // The requests repeat broken.jpg and no/such.dds, as the loads do. Each load must
                // get its result, though the prefetcher gives a picture out once.
                saver.prefetched.push_back({c.file, false});
            }
        }
        saver.assets = [&](TestSaver& self) {
            int index = 0;
            for (const Case& c : cases) {
                const std::string name = "p" + std::to_string(index++);
                outcome.loads.push_back(self.LoadTexture(name.c_str(), c.file, PF_X8R8G8B8, POOL_MANAGED, 0, c.use));
                outcome.widths.push_back(self.Textures().GetWidth(name));
            }
            return true;
        };
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(saver.OnCreateDeviceObjects(), 0);
        outcome.log = ::testing::internal::GetCapturedStderr();
        outcome.stopped = saver.stopped;
        outcome.unusable = saver.UnusableAsset();
        // Released while the fake driver is still attached; the saver then goes out of scope
        // holding none of the fixture's objects.
        saver.OnReleaseDeviceObjects();
        Detach(saver);
        return outcome;
    };
    const Outcome inPlace = run(false);
    const Outcome readAhead = run(true);
    // The run without prefetching is checked against fixed values first. Otherwise two runs that
    // failed in the same way would count as equal.
    EXPECT_EQ(inPlace.loads, (std::vector<bool>{true, false, false, true, false, false}));
    EXPECT_EQ(inPlace.widths, (std::vector<int>{64, 0, 0, 300, 0, 0}));
    EXPECT_TRUE(inPlace.stopped);
    EXPECT_EQ(inPlace.unusable, "broken.jpg");
    EXPECT_EQ(readAhead.loads, inPlace.loads);
    EXPECT_EQ(readAhead.widths, inPlace.widths);
    // The whole text is compared, so the messages must also come in the order of the loads and not
    // in the order in which workers finished.
    EXPECT_EQ(readAhead.log, inPlace.log);
    EXPECT_EQ(readAhead.stopped, inPlace.stopped);
    EXPECT_EQ(readAhead.unusable, inPlace.unusable);
}

TEST_F(SaverDeviceObjects, MissingSplashIsNotCopied)
{
    HRESULT splash = 0;
    app.assets = [&](TestSaver& self) {
        splash = self.ShowSplash("absent.jpg");
        return true;
    };
    ASSERT_EQ(app.OnCreateDeviceObjects(), 0);
    // A missing splash gives a failure code to the caller only, and the creation above still
    // succeeded.
    EXPECT_LT(splash, 0);
    EXPECT_TRUE(primary_.blts.empty());
    EXPECT_FALSE(app.stopped); // a run goes on without its splash
    EXPECT_TRUE(app.UnusableAsset().empty());
}

TEST_F(SaverDeviceObjects, SoundsWithoutARunningSoundSystemAreNoneButLoad)
{
    // Makes sure no sound system runs; this test does not create the device objects that would
    // start one.
    app.Sound().Stop();
    WriteFile(install_ / "resources" / "loop.ogg", {'O', 'g', 'g', 'S'});
    // Starts as a made-up non-null value, so the null found afterwards was written by LoadSound.
    SoundHandle handle = reinterpret_cast<SoundHandle>(0x1);
    EXPECT_TRUE(app.LoadSound("loop.ogg", &handle, SoundStorage::StreamedMusic, 1));
    EXPECT_EQ(handle, nullptr);
    // The bytes of a stream are kept even with no sound system to play them. The four written here
    // are no playable sound, and the load succeeds all the same.
    ASSERT_EQ(app.Assets().KeptBuffers().size(), 1u);
    EXPECT_EQ(app.Assets().KeptBuffers()[0]->size, 4u);

    EXPECT_TRUE(app.LoadSound("loop.ogg", &handle, SoundStorage::Decoded, 2));
    EXPECT_EQ(app.Assets().KeptBuffers().size(), 1u); // only streamed sounds keep their bytes
    EXPECT_FALSE(app.stopped);

    // The handle is spoiled again, to show that a failed load clears it as well.
    handle = reinterpret_cast<SoundHandle>(0x1);
    // A missing file is still an error without a sound system: it stops the run and adds no
    // buffer.
    EXPECT_FALSE(app.LoadSound("missing.ogg", &handle, SoundStorage::StreamedMusic, 1));
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(app.stopped);
    EXPECT_EQ(app.Assets().KeptBuffers().size(), 1u);
    app.PlaySound(nullptr, 1.0f, 0.0f, true); // a none sound plays nothing, and does not crash
}

TEST(SaverStart, InitSeedsTheGeneratorFromTheTickCountAndHidesTheCursor)
{
    TestSaver app;
    // ShowCursor returns the counter after its change. Raising it and subtracting 1 therefore
    // reads the old value, and the lowering that follows puts it back.
    const int shownBefore = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    // The seed itself cannot be read, but it was a tick count taken between this line and the one
    // after the numbers are drawn.
    const DWORD before = GetTickCount();
    ASSERT_EQ(app.OnInit(), 0);
    const int first = crt::rand();
    const int second = crt::rand();
    const DWORD after = GetTickCount();
    bool seeded = false;
    // Tries each tick count in that span as a seed. Two numbers in a row have to match, which
    // makes a chance hit unlikely.
    for (DWORD t = before; t <= after && !seeded; ++t) {
        crt::srand(t);
        const int a = crt::rand();
        seeded = a == first && crt::rand() == second;
    }
    EXPECT_TRUE(seeded) << "no tick count in [" << before << ", " << after << "] gives the generator's state";
    // One below the starting count means the cursor was hidden exactly once.
    EXPECT_EQ(ShowCursor(TRUE) - 1, shownBefore - 1);
    ShowCursor(FALSE);
    // The password check stays inactive, and the exit shows the cursor again.
    EXPECT_FALSE(app.Info().isWindows9x);
    EXPECT_EQ(app.Info().verifyPassword, nullptr);
    app.OnExit();
    EXPECT_EQ(ShowCursor(TRUE) - 1, shownBefore);
    ShowCursor(FALSE);
}

TEST(SaverResources, BrokenArchiveFailsAndMissingOneRunsFromLooseFiles)
{
    char pattern[] = "/tmp/velmora-saver-res-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    {
        // The folder is still empty here, so there is no resources entry of any kind and the
        // reader falls back to loose files.
        TestSaver app;
        EXPECT_TRUE(app.OpenResources(dir.string()));
        EXPECT_EQ(app.InstallPath(), dir.string());
        EXPECT_FALSE(app.Assets().Archive().IsArchiveMode());
    }
    // Now resources is a file without an archive's structure. It exists, so it counts as broken
    // and the loose file fallback does not apply.
    WriteFile(dir / "resources", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
    {
        TestSaver app;
        EXPECT_FALSE(app.OpenResources(dir.string()));
    }
    // An archive cut short opens in the reader, entry by entry; as the
    // application's resources it is damaged, and says where it was cut.
    VfsWriter writer({});
    std::string error;
    // Both pictures have 400 bytes, which lets a number of bytes cut off decide which of them is
    // damaged.
    ASSERT_TRUE(writer.AddFile("splash.jpg", std::vector<BYTE>(400, 1), error)) << error;
    ASSERT_TRUE(writer.AddFile("01/bg.jpg", std::vector<BYTE>(400, 2), error)) << error;
    std::vector<BYTE> whole;
    ASSERT_TRUE(writer.Build(whole, error)) << error;
    struct Case {
        std::size_t cut;  // bytes cut off the end
        bool opens;
        // Cutting 1 byte damages only the last picture, 01/bg.jpg. Cutting 500 takes more than its
        // 400 bytes and reaches splash.jpg, which is then the first one named.
        const char* named;
    } cases[] = {{0, true, nullptr}, {1, false, "01/bg.jpg"}, {500, false, "splash.jpg"}};
    for (const Case& c : cases) {
        // Writes over the file of the case before, always starting from the whole archive, so the
        // cuts do not add up.
        WriteFile(dir / "resources", std::vector<unsigned char>(whole.begin(), whole.end() - static_cast<long>(c.cut)));
        TestSaver app;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(app.OpenResources(dir.string()), c.opens) << "cut " << c.cut;
        const std::string log = ::testing::internal::GetCapturedStderr();
        if (c.named != nullptr) {
            EXPECT_NE(log.find(std::string(c.named) + " and what follows"), std::string::npos) << log;
        } else {
            // An undamaged archive must open without a word in the log.
            EXPECT_EQ(log, "");
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// When a picture may be drawn over its covered tiles only: a clear texel
// must change no colour, depth or stencil value under the draw's states.
TEST(ClearTexelRule, ClearTexelsAreLeftOutOnlyWhereTheyChangeNothing)
{
    struct Case {
        const char* name;
        // Applied to freshly made default states, so a case lists just what it changes; the one
        // that sets nothing shows the defaults.
        std::function<void(DrawStates&)> set;
        // True when a texel of alpha 0 may be skipped. Blended over, it gives source * 0 +
        // destination * 1, which is the destination unchanged.
        bool clearChangesNothing;
        // True when an opaque texel looks the same with blending off. Blended over, it gives
        // source * 1 + destination * 0, the source alone; with a destination factor of one the old
        // colour is still added, so blending has to stay.
        bool opaqueNeedsNoBlend;
    };
    // The usual blending by source alpha, on which the depth, stencil and alpha source cases build
    // by changing one thing more.
    auto blended = [](DrawStates& s) {
        s.blend = true;
        s.sourceBlend = D3DBLEND_SRCALPHA;
        s.destinationBlend = D3DBLEND_INVSRCALPHA;
    };
    // Alpha may also come from elsewhere. Taken from the vertex colour alone, the texel's 0 has no
    // effect, so nothing may be skipped. Multiplied by it, 0 stays 0 and clear texels can go, but
    // an opaque texel may end up below 1 and still needs blending.
    const Case cases[] = {
        {"blended over", blended, true, true},
        {"neither blended nor tested", [](DrawStates&) {}, false, false},
        {"blended, writing depth", [&](DrawStates& s) { blended(s); s.zWrite = true; }, false, false},
        {"blended, writing stencil", [&](DrawStates& s) { blended(s); s.stencil = true; }, false, false},
        {"added (one, one)",
         [](DrawStates& s) { s.blend = true, s.sourceBlend = D3DBLEND_ONE, s.destinationBlend = D3DBLEND_ONE; }, false,
         false},
        {"source alpha added",
         [](DrawStates& s) { s.blend = true, s.sourceBlend = D3DBLEND_SRCALPHA, s.destinationBlend = D3DBLEND_ONE; },
         true, false},
        {"colour kept (zero, one), tested at 128 with depth written",
         [](DrawStates& s) {
             // These factors leave the colour alone whatever the alpha, so only the depth could
             // change. A clear texel's alpha of 0 fails the test against 128, and a texel that
             // fails the test writes no depth either.
             s.blend = true, s.sourceBlend = D3DBLEND_ZERO, s.destinationBlend = D3DBLEND_ONE;
             s.zWrite = true, s.alphaTest = true, s.alphaFunc = D3DCMP_GREATEREQUAL, s.alphaRef = 128;
         },
         true, false},
        {"tested greater than 0, unblended",
         [](DrawStates& s) { s.alphaTest = true, s.alphaFunc = D3DCMP_GREATER, s.zWrite = true; }, true, false},
        {"tested greater or equal 0 keeps clear texels",
         [](DrawStates& s) { s.alphaTest = true, s.alphaFunc = D3DCMP_GREATEREQUAL, s.alphaRef = 0; }, false, false},
        {"tested less", [](DrawStates& s) { s.alphaTest = true, s.alphaFunc = D3DCMP_LESS, s.alphaRef = 128; }, false,
         false},
        {"alpha from the vertex colour", [&](DrawStates& s) { blended(s); s.alphaArg1 = D3DTA_DIFFUSE; }, false, false},
        {"alpha scaled by the vertex colour",
         [&](DrawStates& s) { blended(s); s.alphaOp = D3DTOP_MODULATE, s.alphaArg1 = D3DTA_DIFFUSE, s.alphaArg2 = D3DTA_TEXTURE; },
         true, false},
        {"a second stage", [&](DrawStates& s) { blended(s); s.nextColorOp = D3DTOP_MODULATE; }, false, false},
    };
    for (const Case& c : cases) {
        // New states for each case, so nothing set by an earlier one stays behind.
        DrawStates states;
        c.set(states);
        const ClearTexelRule rule = ClearTexelRuleFor(states);
        EXPECT_EQ(rule.clearChangesNothing, c.clearChangesNothing) << c.name;
        EXPECT_EQ(rule.opaqueNeedsNoBlend, c.opaqueNeedsNoBlend) << c.name;
    }
}

} // namespace
