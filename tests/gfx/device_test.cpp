// The device's other drawing paths and queries on a headless GL device:
// every way of passing vertices draws the same pixels, viewports place
// drawing and clears, depth fills and reads, sphere visibility.
#include "gl_fixture.h"

#include <cstring>
#include <functional>

namespace gfxtest {
namespace {

// GoogleTest builds a new fixture for each test, so render states, stage states and attachments
// changed by one test do not reach the next.
class DeviceTest : public GlDevice {};

// The member order must follow the flags of kColorFvf: a transformed position with rhw in the
// first 16 bytes, then the diffuse colour, 20 bytes in all.
struct ColorVertex {
    float x, y, z, rhw;
    DWORD diffuse;
};
constexpr DWORD kColorFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The same square is prepared as a strip, an expanded list, a vertex buffer and separate strided
// arrays. A table of draw calls then runs over one shared check, so a path that loses a triangle
// or misreads a stride fails under its own name.
TEST_F(DeviceTest, EveryVertexPathDrawsTheSamePixels)
{
    const DWORD c = Argb(255, 30, 200, 90);
    // A square from (8, 8) to (24, 24) as two triangles.
    const ColorVertex quad[4] = {{8, 8, 0, 1, c}, {24, 8, 0, 1, c}, {8, 24, 0, 1, c}, {24, 24, 0, 1, c}};
    // These are the two triangles the strip 0, 1, 2, 3 stands for, sharing the edge from vertex 1
    // to vertex 2. Both keep the same winding.
    WORD indices[6] = {0, 1, 2, 2, 1, 3};
    ColorVertex list[6];
    for (int i = 0; i < 6; ++i) list[i] = quad[indices[i]];

    D3DVERTEXBUFFERDESC vbDesc{};
    vbDesc.dwSize = sizeof vbDesc;
    vbDesc.dwFVF = kColorFvf;
    vbDesc.dwNumVertices = 4;
    IDirect3DVertexBuffer* vb = nullptr;
    GFX_OK(d3d_->CreateVertexBuffer(&vbDesc, &vb, 0, nullptr));
    void* data = nullptr;
    GFX_OK(vb->Lock(DDLOCK_WAIT, &data, nullptr));
    std::memcpy(data, quad, sizeof quad);
    // This draw must come between Lock and Unlock, since it checks that a locked buffer is
    // refused.
    EXPECT_EQ(device_->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, vb, 0, 4, 0), D3DERR_VERTEXBUFFERLOCKED);
    GFX_OK(vb->Unlock());

    // Strided: positions and colours in separate arrays.
    float positions[4][4];
    DWORD colors[4];
    for (int i = 0; i < 4; ++i) {
        // The first 16 bytes of a vertex are x, y, z and rhw, which is also the stride given for
        // the positions below.
        std::memcpy(positions[i], &quad[i], 16);
        colors[i] = quad[i].diffuse;
    }
    D3DDRAWPRIMITIVESTRIDEDDATA strided{};
    strided.position = {positions, 16};
    strided.diffuse = {colors, 4};

    struct Path {
        const char* name;
        std::function<HRESULT()> draw;
    };
    // The lambdas capture by reference, so the arrays and the vertex buffer must stay alive until
    // the loop over the paths has finished.
    const Path paths[] = {
        {"DrawPrimitive strip", [&] { return device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, kColorFvf, (void*)quad, 4, 0); }},
        {"DrawPrimitive list", [&] { return device_->DrawPrimitive(D3DPT_TRIANGLELIST, kColorFvf, list, 6, 0); }},
        {"DrawIndexedPrimitive",
         [&] { return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kColorFvf, (void*)quad, 4, indices, 6, 0); }},
        {"DrawPrimitiveStrided",
         [&] { return device_->DrawPrimitiveStrided(D3DPT_TRIANGLESTRIP, kColorFvf, &strided, 4, 0); }},
        {"DrawIndexedPrimitiveStrided", [&] {
             return device_->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, kColorFvf, &strided, 4, indices, 6, 0);
         }},
        {"DrawPrimitiveVB", [&] { return device_->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, vb, 0, 4, 0); }},
        {"DrawIndexedPrimitiveVB",
         [&] { return device_->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, indices, 6, 0); }},
        {"Begin / Vertex / End", [&] {
             HRESULT hr = device_->Begin(D3DPT_TRIANGLESTRIP, kColorFvf, 0);
             // The loop stops at the first failure and that status is returned in place of End's,
             // so the message names the call that went wrong.
             for (int i = 0; i < 4 && SUCCEEDED(hr); ++i) hr = device_->Vertex((void*)&quad[i]);
             return SUCCEEDED(hr) ? device_->End(0) : hr;
         }},
        {"BeginIndexed / Index / End", [&] {
             HRESULT hr = device_->BeginIndexed(D3DPT_TRIANGLELIST, kColorFvf, (void*)quad, 4, 0);
             for (int i = 0; i < 6 && SUCCEEDED(hr); ++i) hr = device_->Index(indices[i]);
             return SUCCEEDED(hr) ? device_->End(0) : hr;
         }},
    };
    // Passing the vertex colour through unchanged lets the pixels be compared with a tolerance of
    // 0.
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Render(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        Clear(Argb(255, 0, 0, 0));
        // The counters are compared as a difference because they also hold the triangles of
        // earlier paths. The caller must fill in dwSize before the call.
        D3DSTATS before{};
        before.dwSize = sizeof(D3DSTATS);
        GFX_OK(device_->GetStats(&before));
        GFX_OK(p.draw());
        D3DSTATS after{};
        after.dwSize = sizeof(D3DSTATS);
        GFX_OK(device_->GetStats(&after));
        EXPECT_EQ(after.dwTrianglesDrawn - before.dwTrianglesDrawn, 2u);
        const gfxgl::Image image = ReadBack();
        // Left and top edges belong to the square, right and bottom edges do not: from 8 to 24 the
        // covered pixels are 8 to 23. The two black probes lie just past the right edge and just
        // above the top.
        EXPECT_TRUE(ColorNear(image, 8, 8, {30, 200, 90, 0}, 0));
        EXPECT_TRUE(ColorNear(image, 23, 23, {30, 200, 90, 0}, 0));
        EXPECT_TRUE(ColorNear(image, 24, 16, {0, 0, 0, 0}, 0));
        EXPECT_TRUE(ColorNear(image, 16, 7, {0, 0, 0, 0}, 0));
    }
    // Indices past the vertices are refused rather than read.
    WORD bad[3] = {0, 1, 9};
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kColorFvf, (void*)quad, 4, bad, 3, 0),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(device_->Vertex((void*)quad), D3DERR_NOTINBEGIN);
    // This buffer is not in the fixture's lists, so the test releases it itself.
    vb->Release();
}

TEST_F(DeviceTest, ViewportPlacesDrawingAndClipsClears)
{
    Clear(Argb(255, 0, 0, 0));
    // The viewport starts at (16, 12) and measures 32 x 24, so it covers columns 16 to 47 and rows
    // 12 to 35. The probes at the end sit on both sides of these borders.
    D3DVIEWPORT2 vp{};
    vp.dwSize = sizeof vp;
    vp.dwX = 16;
    vp.dwY = 12;
    vp.dwWidth = 32;
    vp.dwHeight = 24;
    SetWholeClipVolume(vp);
    GFX_OK(viewport_->SetViewport2(&vp));
    // A clear of the whole target stays inside the viewport.
    D3DRECT all{0, 0, 64, 48};
    GFX_OK(viewport_->Clear2(1, &all, D3DCLEAR_TARGET, Argb(255, 0, 0, 255), 1.0f, 0));
    // Clip space -1..1 fills the viewport; the left half is white.
    struct Vertex {
        // No transform is set here, so the coordinates serve directly as clip space. x from -1 to
        // 0 maps to columns 16 up to 32, which makes 31 the last white column and 32 the first
        // blue one.
        float x, y, z;
        DWORD diffuse;
    };
    const DWORD white = Argb(255, 255, 255, 255);
    Vertex v[4] = {{-1, -1, 0.5f, white}, {-1, 1, 0.5f, white}, {0, -1, 0.5f, white}, {0, 1, 0.5f, white}};
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Render(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    GFX_OK(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE, v, 4, D3DDP_WAIT));
    const gfxgl::Image image = ReadBack();
    EXPECT_TRUE(ColorNear(image, 15, 20, {0, 0, 0, 0}, 0)) << "left of the viewport";
    EXPECT_TRUE(ColorNear(image, 16, 12, {255, 255, 255, 0}, 0)) << "viewport's top-left pixel";
    EXPECT_TRUE(ColorNear(image, 31, 35, {255, 255, 255, 0}, 0)) << "end of the left half";
    EXPECT_TRUE(ColorNear(image, 32, 20, {0, 0, 255, 0}, 0)) << "right half: the clear";
    EXPECT_TRUE(ColorNear(image, 47, 35, {0, 0, 255, 0}, 0));
    EXPECT_TRUE(ColorNear(image, 48, 20, {0, 0, 0, 0}, 0)) << "right of the viewport";
    EXPECT_TRUE(ColorNear(image, 20, 36, {0, 0, 0, 0}, 0)) << "below the viewport";
}

// Depth is checked in two ways: by reading the stored values through Lock, and by filling the
// buffer and seeing which later drawing is rejected.
TEST_F(DeviceTest, DepthFillsAndReadsBack)
{
    Clear(Argb(255, 0, 0, 0));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Render(D3DRENDERSTATE_ZENABLE, TRUE);
    Render(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
    GFX_OK(DrawRect(0, 0, 32, 48, Argb(255, 255, 0, 0), 0.5f));
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_SIZE;
    GFX_OK(zbuffer_->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr));
    // The pitch counts bytes, so the step to row 10 is made on a byte pointer before the cast to
    // 16-bit values.
    const auto* row = reinterpret_cast<const WORD*>(static_cast<const std::uint8_t*>(desc.lpSurface) + 10 * desc.lPitch);
    // Half of 65535 is 32767.5, so 0x7FFF is expected with a little room for rounding. Column 10
    // lies in the red half, column 40 beyond it.
    EXPECT_NEAR(row[10], 0x7FFF, 2) << "drawn at depth 0.5";
    EXPECT_EQ(row[40], 0xFFFF) << "cleared to 1";
    GFX_OK(zbuffer_->Unlock(nullptr));

    // A depth fill of 0 makes every later LESS test fail.
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillDepth = 0;
    GFX_OK(zbuffer_->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx));
    // The green rectangle has depth 0, and 0 is not less than the stored 0, so neither the red
    // half nor the black half may change.
    GFX_OK(DrawFull(Argb(255, 0, 255, 0), 0.0f));
    const gfxgl::Image image = ReadBack();
    EXPECT_TRUE(ColorNear(image, 10, 10, {255, 0, 0, 0}, 0));
    EXPECT_TRUE(ColorNear(image, 40, 10, {0, 0, 0, 0}, 0));
    // A clear of the depth without a depth buffer is refused.
    Clear(Argb(255, 0, 0, 0));
    // Detaching has to follow the Clear above, which clears depth as well by default. The fixture
    // keeps its own pointer to the surface, so it can be attached again afterwards.
    GFX_OK(back_->DeleteAttachedSurface(0, zbuffer_));
    D3DRECT all{0, 0, 64, 48};
    EXPECT_EQ(viewport_->Clear2(1, &all, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_ZBUFFER_NOTPRESENT);
    GFX_OK(back_->AddAttachedSurface(zbuffer_));
}

TEST_F(DeviceTest, SphereVisibilityReportsThePlanesCrossedAndOutside)
{
    // Against a right plane at x = 1 and a radius of 0.1, the second sphere starts at 4.9 and is
    // wholly outside, while the third reaches from 0.85 to 1.05 and crosses the plane.
    D3DVECTOR centres[3] = {{0, 0, 0.5f}, {5, 0, 0.5f}, {0.95f, 0, 0.5f}};
    float radii[3] = {0.1f, 0.1f, 0.1f};
    DWORD results[3] = {};
    GFX_OK(device_->ComputeSphereVisibility(centres, radii, 3, 0, results));
    EXPECT_EQ(results[0], 0u) << "inside";
    // The low bits name planes the sphere crosses or lies beyond; the shifted copy is set only
    // when it is wholly outside that plane.
    EXPECT_EQ(results[1], D3DCLIP_RIGHT | (D3DCLIP_RIGHT << D3DSTATUS_CLIPINTERSECTIONSHIFT)) << "wholly right";
    EXPECT_EQ(results[2], D3DCLIP_RIGHT) << "crossing the right plane";
}

// Scenes and Begin / End recordings are separate pairs, and each refuses to be opened twice or
// closed twice. An empty recording is still a valid one.
TEST_F(DeviceTest, SceneAndRecordingOrderIsChecked)
{
    GFX_OK(device_->BeginScene());
    EXPECT_EQ(device_->BeginScene(), D3DERR_SCENE_IN_SCENE);
    GFX_OK(device_->EndScene());
    EXPECT_EQ(device_->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    GFX_OK(device_->Begin(D3DPT_TRIANGLELIST, kColorFvf, 0));
    EXPECT_EQ(device_->Begin(D3DPT_TRIANGLELIST, kColorFvf, 0), D3DERR_INBEGIN);
    GFX_OK(device_->End(0));
    EXPECT_EQ(device_->End(0), D3DERR_NOTINBEGIN);
    // Both values are the first past the accepted range: render states end at 255 and texture
    // stages at 7.
    EXPECT_EQ(device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(256), 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device_->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), DDERR_INVALIDPARAMS);
    DWORD passes = 0;
    GFX_OK(device_->ValidateDevice(&passes));
    EXPECT_EQ(passes, 1u);
    // Setting the operation succeeds; only validation reports that it cannot be drawn.
    Stage(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    EXPECT_EQ(device_->ValidateDevice(&passes), D3DERR_UNSUPPORTEDCOLOROPERATION);
}

} // namespace
} // namespace gfxtest

namespace gfxtest {
namespace {

// The largest draws Direct3D allows (65535 vertices of the widest format,
// more indices than the stream buffers start with) still draw.
TEST_F(DeviceTest, TheLargestDrawsFitTheStreamBuffers)
{
    // Four position floats, two colours and eight coordinate pairs make 16 + 8 + 64 = 88 bytes.
    // The assertion below guards against padding, which would break the match with the vertex
    // format.
    struct Wide {
        float x, y, z, rhw;
        DWORD diffuse, specular;
        float tex[8][2];
    };
    constexpr DWORD kWideFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX8;
    static_assert(sizeof(Wide) == 88);
    std::vector<Wide> vertices(65535);
    const DWORD c = Argb(255, 0, 128, 255);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // Mostly off-screen points; the last triangle strip quad covers 0..16.
        vertices[i] = Wide{-10.0f, -10.0f, 0, 1, c, 0, {}};
    }
    vertices[0] = Wide{0, 0, 0, 1, c, 0, {}};
    vertices[1] = Wide{16, 0, 0, 1, c, 0, {}};
    vertices[2] = Wide{0, 16, 0, 1, c, 0, {}};
    vertices[3] = Wide{16, 16, 0, 1, c, 0, {}};
    std::vector<WORD> indices(600000);
    // The pattern 0, 1, 2 repeats the upper-left triangle through all 200000 triangles; the second
    // one is then replaced to complete the square.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<WORD>(i % 3 == 0 ? 0 : (i % 3 == 1 ? 1 : 2));
    indices[3] = 2;
    indices[4] = 1;
    indices[5] = 3;
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Render(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    Clear(Argb(255, 0, 0, 0));
    GFX_OK(device_->DrawPrimitive(D3DPT_POINTLIST, kWideFvf, vertices.data(), 65535, 0));
    GFX_OK(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kWideFvf, vertices.data(), 65535, indices.data(),
                                         static_cast<DWORD>(indices.size()), 0));
    const gfxgl::Image image = ReadBack();
    // Pixel (15, 15) is covered only by the replaced second triangle, so it proves that the
    // indexed draw arrived. Pixel (16, 8) is just past the right edge and away from the single
    // points drawn at the corners.
    EXPECT_TRUE(ColorNear(image, 15, 15, {0, 128, 255, 0}, 0));
    EXPECT_TRUE(ColorNear(image, 16, 8, {0, 0, 0, 0}, 0));
    // The count is one more than the array holds, so it has to be refused before the vertices are
    // read.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, kWideFvf, vertices.data(), 65536, 0), DDERR_INVALIDPARAMS);
}

} // namespace
} // namespace gfxtest
