// The Direct3D device on OpenGL: states in flat arrays with dirty flags,
// fixed-function drawing through generated programs cached by ShaderKey,
// vertices streamed from the caller's memory through a ring buffer.
#include "gfx/gl/gl_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace gfxgl {

namespace {

// Starting sizes, not limits: Draw enlarges a ring when a single draw needs more.
constexpr std::size_t kVertexRingBytes = 512u << 10;
constexpr std::size_t kIndexRingBytes = 128u << 10;
// Direct3D samples a pixel at its integer coordinates, GL at +0.5. Moving
// every vertex by just under half a pixel puts Direct3D's coverage (top-left
// rule included) onto GL's pixel centres without ties; 1/256 is one step
// of llvmpipe's sub-pixel grid.
constexpr float kPixelShift = 0.5f - 1.0f / 256.0f;

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Reads both matrices as 16 consecutive floats, so it relies on D3DMATRIX storing _11 to _44 row
// by row without gaps. With row vectors, a applies first and b second. The result is built in a
// local, so a caller may assign it back to one of the operands.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    const float* x = &a._11;
    const float* y = &b._11;
    D3DMATRIX r{};
    float* o = &r._11;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += x[i * 4 + k] * y[k * 4 + j];
            o[i * 4 + j] = sum;
        }
    }
    return r;
}

// D3DCMP_ALWAYS and unknown values both end in the default, so a bad value passes the test instead
// of handing GL an invalid enum.
GLenum CompareFunc(DWORD f)
{
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The two BOTH modes set source and destination together and have no single factor here;
// ApplyFixedStates replaces them after this lookup.
GLenum BlendFactor(DWORD b)
{
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// Direct3D's SAT operations clamp at the ends of the stencil range, which is what plain GL_INCR
// and GL_DECR do; the unsuffixed Direct3D ones wrap, hence the _WRAP forms.
GLenum StencilOperation(DWORD op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLint AddressMode(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// Leaves *mode untouched for an unknown type, so callers must test the result before using it.
// Begin and BeginIndexed call it just for that test.
bool PrimitiveMode(D3DPRIMITIVETYPE type, GLenum* mode)
{
    switch (type) {
    case D3DPT_POINTLIST: *mode = GL_POINTS; return true;
    case D3DPT_LINELIST: *mode = GL_LINES; return true;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; return true;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; return true;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; return true;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; return true;
    default: return false;
    }
}

// Counts complete primitives in n vertices or indices; leftovers are dropped, so 7 entries make 2
// triangles in a list and 5 in a strip or fan. The comparisons guard the subtractions because n is
// unsigned: 0 - 1 would be 4294967295. The default also takes unknown types, so PrimitiveMode must
// have accepted the type first.
DWORD PrimitiveCount(D3DPRIMITIVETYPE type, DWORD n)
{
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n / 2;
    case D3DPT_LINESTRIP: return n >= 2 ? n - 1 : 0;
    case D3DPT_TRIANGLELIST: return n / 3;
    default: return n >= 3 ? n - 2 : 0;
    }
}

// Position must be XYZ or XYZRHW, and transformed vertices may not carry a normal. Bits outside
// the known set are refused, so Gather and BindLayout can take each texture coordinate set as two
// floats, 8 bytes.
bool ValidFvf(DWORD fvf)
{
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) return false;
    if ((fvf & D3DFVF_NORMAL) && position == D3DFVF_XYZRHW) return false;
    const DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                        D3DFVF_TEXCOUNT_MASK;
    return (fvf & ~known) == 0 && ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) <= 8;
}

// Masks off the modifier bits first, so D3DTA_TEXTURE with D3DTA_COMPLEMENT is judged as plain
// D3DTA_TEXTURE.
bool ArgumentValid(DWORD arg) { return (arg & D3DTA_SELECTMASK) <= D3DTA_SPECULAR; }

std::string gLastShaderError;

// Returns 0 on failure, after saving up to 2047 characters of log and deleting the shader, so the
// caller then has nothing to free. On success the caller owns the shader.
GLuint Compile(GLenum type, const std::string& source)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        gLastShaderError = log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

const std::string& LastShaderError() { return gLastShaderError; }

// Holds a reference on both the DirectDraw object and the target until destruction. SetDefaults
// reads target_->depth(), so target_ has to be set before it runs. The GL calls need the context
// to be current and therefore follow MakeCurrent.
DeviceGl::DeviceGl(DirectDrawGl* directDraw, SurfaceGl* target)
    : context_(directDraw->context()), directDraw_(directDraw), target_(target)
{
    directDraw_->AddRef();
    target_->AddRef();
    SetDefaults();
    context_->MakeCurrent();
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vertexBuffer_);
    glGenBuffers(1, &indexBuffer_);
    glGenSamplers(kMaxStages, samplers_);
    // The element buffer binding is part of the vertex array object, so the array must be bound
    // before indexBuffer_ is. Draw then gets the index buffer back by binding vao_ alone.
    context_->shadow.BindVertexArray(vao_);
    context_->shadow.BindArrayBuffer(vertexBuffer_);
    vertexCapacity_ = kVertexRingBytes;
    indexCapacity_ = kIndexRingBytes;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity_), nullptr, GL_STREAM_DRAW);
    context_->shadow.BindElementBuffer(indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCapacity_), nullptr, GL_STREAM_DRAW);
}

// Gives back what the setters took, then deletes the GL objects. directDraw_ goes last because
// context_ came from it and is used for every deletion before that.
DeviceGl::~DeviceGl()
{
    for (TextureFace*& t : textures_) SafeRelease(t);
    // A viewport can outlive the device through the application's references, so the back pointer
    // is cleared before the release. Otherwise it would dangle, and AddViewport on another device
    // would refuse the viewport.
    for (ViewportGl* v : viewports_) {
        v->device = nullptr;
        v->Release();
    }
    SafeRelease(current_);
    SafeRelease(target_);
    context_->MakeCurrent();
    GlStateShadow& gl = context_->shadow;
    for (auto& [key, program] : programs_) gl.DeleteProgram(program.id);
    for (GLuint sampler : samplers_) gl.DeleteSampler(sampler);
    gl.DeleteVertexArray(vao_);
    gl.DeleteBuffer(vertexBuffer_);
    gl.DeleteBuffer(indexBuffer_);
    directDraw_->Release();
}

// The depth test starts on only when the target has a depth buffer at this moment; attaching one
// later does not change the state. Stage 0 modulates its texture with the incoming colour and
// takes alpha from the texture. The other stages start disabled, each pointing at the coordinate
// set of its own number.
void DeviceGl::SetDefaults()
{
    DWORD* rs = renderStates_;
    rs[D3DRENDERSTATE_TEXTUREADDRESS] = D3DTADDRESS_WRAP;
    rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
    rs[D3DRENDERSTATE_ZENABLE] = target_->depth() != nullptr ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    rs[D3DRENDERSTATE_LASTPIXEL] = TRUE;
    rs[D3DRENDERSTATE_TEXTUREMAG] = 1;
    rs[D3DRENDERSTATE_TEXTUREMIN] = 1;
    rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRENDERSTATE_TEXTUREMAPBLEND] = 4;
    rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_TEXTUREADDRESSU] = D3DTADDRESS_WRAP;
    rs[D3DRENDERSTATE_TEXTUREADDRESSV] = D3DTADDRESS_WRAP;
    rs[D3DRENDERSTATE_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRENDERSTATE_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRENDERSTATE_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_STENCILMASK] = 0xFFFFFFFFu;
    rs[D3DRENDERSTATE_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFFu;
    for (int s = 0; s < kMaxStages; ++s) {
        DWORD* ts = stageStates_[s];
        ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
        ts[D3DTSS_ADDRESS] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        ts[D3DTSS_MINFILTER] = D3DTFN_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
    }
    world_ = view_ = projection_ = Identity();
}

HRESULT DeviceGl::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Only the device itself; optional interfaces answer E_NOINTERFACE
    // until they exist.
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice3) {
        *object = static_cast<IDirect3DDevice3*>(this);
        AddRef();
        return S_OK;
    }
    // The face is a separate object inside the device but forwards its IUnknown calls here, so
    // this AddRef counts on the device and keeps the face alive with it.
    if (riid == IID_IWaterLayerPass) {
        *object = static_cast<IWaterLayerPass*>(&waterFace_);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Forwarding all three IUnknown methods gives both interfaces one reference count and one
// identity: asking either for IID_IUnknown returns the same pointer, as COM requires.
HRESULT WaterLayerFace::QueryInterface(REFIID riid, void** object) { return owner_->QueryInterface(riid, object); }
ULONG WaterLayerFace::AddRef() { return owner_->AddRef(); }
ULONG WaterLayerFace::Release() { return owner_->Release(); }
HRESULT WaterLayerFace::DrawWaterLayer(const WaterLayerDesc& desc) { return owner_->DrawWaterLayer(desc); }

// Draws all passes of the layer as one strip. It builds a table from each alpha value to the
// texture shift of the pass that covers it, and PrepareDraw hands the table to a shader variant.
// References 64 and 128 give alphas 0 to 64 the first shift and 65 to 128 the second, and
// waterTopRef_ ends at 128. The given textures stay set on stages 0 and 1 afterwards.
HRESULT DeviceGl::DrawWaterLayer(const WaterLayerDesc& desc)
{
    if (desc.vertices == nullptr || desc.vertexCount < 4 || desc.references == nullptr || desc.shiftU == nullptr ||
        desc.shiftV == nullptr || desc.passCount == 0 || desc.passCount > static_cast<DWORD>(kMaxWaterPasses)) {
        return DDERR_INVALIDPARAMS;
    }
    SetTexture(0, desc.reflection);
    SetTexture(1, desc.pattern);
    // Each alpha's pass: the first whose reference reaches it. An alpha no
    // reference reaches lies above the highest and is not drawn.
    waterTopRef_ = -1.0f;
    for (int alpha = 0; alpha < 256; ++alpha) {
        waterShiftOf_[2 * alpha] = 0.0f;
        waterShiftOf_[2 * alpha + 1] = 0.0f;
        for (DWORD p = 0; p < desc.passCount; ++p) {
            if (static_cast<DWORD>(alpha) <= (desc.references[p] & 0xFFu)) {
                waterShiftOf_[2 * alpha] = desc.shiftU[p];
                waterShiftOf_[2 * alpha + 1] = desc.shiftV[p];
                // Alphas are visited in rising order, so the last value written is the highest
                // alpha drawn. Alpha 0 is reached by any reference and there is at least one pass,
                // so the starting -1 never survives the loop.
                waterTopRef_ = static_cast<float>(alpha);
                break;
            }
        }
    }
    waterMode_ = true;
    // The key must be rebuilt both on entering and on leaving water mode, because PrepareDraw adds
    // the water bit to it. Without the second mark the next ordinary draw could reuse the water
    // program.
    keyDirty_ = true;
    const HRESULT hr = Draw(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX2, desc.vertices, desc.vertexCount, nullptr, 0);
    waterMode_ = false;
    keyDirty_ = true;
    return hr;
}

// Fills one complete description and copies only as many bytes as the caller's dwSize states, so a
// caller with a shorter structure is served without a write past its end. The emulation
// description comes back zeroed apart from its size.
HRESULT DeviceGl::GetCaps(LPD3DDEVICEDESC hardwareDesc, LPD3DDEVICEDESC emulationDesc)
{
    if (hardwareDesc == nullptr || emulationDesc == nullptr) return DDERR_INVALIDPARAMS;
    if (hardwareDesc->dwSize == 0 || hardwareDesc->dwSize > sizeof(D3DDEVICEDESC) || emulationDesc->dwSize == 0 ||
        emulationDesc->dwSize > sizeof(D3DDEVICEDESC)) {
        return DDERR_INVALIDPARAMS;
    }
    D3DDEVICEDESC d{};
    d.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS;
    d.dcmColorModel = D3DCOLOR_RGB;
    d.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_HWRASTERIZATION;
    d.dtcTransformCaps.dwSize = sizeof(D3DTRANSFORMCAPS);
    d.bClipping = TRUE;
    d.dlcLightingCaps.dwSize = sizeof(D3DLIGHTINGCAPS);
    D3DPRIMCAPS prim{};
    prim.dwSize = sizeof(D3DPRIMCAPS);
    prim.dwZCmpCaps = prim.dwAlphaCmpCaps = 0xFF; // every comparison
    prim.dwSrcBlendCaps = prim.dwDestBlendCaps = 0x1FFF;
    prim.dwTextureAddressCaps = 0xF;
    d.dpcLineCaps = d.dpcTriCaps = prim;
    d.dwDeviceRenderBitDepth = 0x00000D00;   // 16, 24 and 32 bits
    d.dwDeviceZBufferBitDepth = 0x00000500;  // 16 and 32 bits
    d.dwMaxVertexCount = 65535;
    d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = d.dwMaxTextureHeight = static_cast<DWORD>(std::min(context_->maxTextureSize, 8192));
    d.dwMaxTextureRepeat = 8192;
    d.dwMaxTextureAspectRatio = 8192;
    d.dwMaxAnisotropy = 1;
    d.dwFVFCaps = kMaxStages;
    // An operation with value n is reported in bit n - 1, so D3DTOP_MODULATE, value 4, is bit 3.
    // The mask starts with 24 operations and drops the three named here.
    d.dwTextureOpCaps = 0x00FFFFFF & ~((1u << (D3DTOP_PREMODULATE - 1)) | (1u << (D3DTOP_BUMPENVMAP - 1)) |
                                       (1u << (D3DTOP_BUMPENVMAPLUMINANCE - 1)));
    d.wMaxTextureBlendStages = kMaxStages;
    d.wMaxSimultaneousTextures = kMaxStages;
    // The copy overwrites dwSize with the zero in d, so the caller's value is saved first and put
    // back.
    const DWORD hwSize = hardwareDesc->dwSize;
    std::memcpy(hardwareDesc, &d, hwSize);
    hardwareDesc->dwSize = hwSize;
    const DWORD emSize = emulationDesc->dwSize;
    std::memset(emulationDesc, 0, emSize);
    emulationDesc->dwSize = emSize;
    return D3D_OK;
}

HRESULT DeviceGl::GetStats(LPD3DSTATS stats)
{
    if (stats == nullptr || stats->dwSize != sizeof(D3DSTATS)) return DDERR_INVALIDPARAMS;
    *stats = stats_;
    stats->dwSize = sizeof(D3DSTATS);
    return D3D_OK;
}

// A viewport belongs to at most one device: one that already has a device is refused, this one
// included, so the list gets no duplicates. The list owns a reference to the viewport, while the
// back pointer takes none on the device, which avoids a cycle.
HRESULT DeviceGl::AddViewport(LPDIRECT3DVIEWPORT3 viewport)
{
    auto* v = dynamic_cast<ViewportGl*>(viewport);
    if (v == nullptr || v->device != nullptr) return DDERR_INVALIDPARAMS;
    v->AddRef();
    v->device = this;
    viewports_.push_back(v);
    return D3D_OK;
}

// Undoes AddViewport. If the viewport is current, that second reference is dropped too, and
// drawing then needs a new SetCurrentViewport. The list's reference is released last because v is
// used up to there.
HRESULT DeviceGl::DeleteViewport(LPDIRECT3DVIEWPORT3 viewport)
{
    auto* v = dynamic_cast<ViewportGl*>(viewport);
    auto it = std::find(viewports_.begin(), viewports_.end(), v);
    if (v == nullptr || it == viewports_.end()) return DDERR_INVALIDPARAMS;
    viewports_.erase(it);
    if (current_ == v) SafeRelease(current_);
    v->device = nullptr;
    v->Release();
    return D3D_OK;
}

// Takes the viewport off the list without releasing it or clearing its back pointer, unlike
// DeleteViewport, so the caller must deal with both.
void DeviceGl::ForgetViewport(ViewportGl* viewport)
{
    viewports_.erase(std::remove(viewports_.begin(), viewports_.end(), viewport), viewports_.end());
}

// The viewport argument matters only for D3DNEXT_NEXT, where it must be on the list; after the
// last one the answer is DDERR_NOTFOUND, which ends a walk. The result is add-referenced for the
// caller.
HRESULT DeviceGl::NextViewport(LPDIRECT3DVIEWPORT3 viewport, LPDIRECT3DVIEWPORT3* next, DWORD flags)
{
    if (next == nullptr) return DDERR_INVALIDPARAMS;
    *next = nullptr;
    if (viewports_.empty()) return DDERR_NOTFOUND;
    ViewportGl* found = nullptr;
    if (flags == D3DNEXT_HEAD) {
        found = viewports_.front();
    } else if (flags == D3DNEXT_TAIL) {
        found = viewports_.back();
    } else if (flags == D3DNEXT_NEXT) {
        auto it = std::find(viewports_.begin(), viewports_.end(), dynamic_cast<ViewportGl*>(viewport));
        if (it == viewports_.end()) return DDERR_INVALIDPARAMS;
        if (++it == viewports_.end()) return DDERR_NOTFOUND;
        found = *it;
    } else {
        return DDERR_INVALIDPARAMS;
    }
    found->AddRef();
    *next = found;
    return D3D_OK;
}

HRESULT DeviceGl::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    if (callback == nullptr) return DDERR_INVALIDPARAMS;
    for (const DDPIXELFORMAT& format : EnumeratedTextureFormats()) {
        // The callback gets a non-const pointer, so it works on a copy and cannot alter the
        // enumerated formats.
        DDPIXELFORMAT copy = format;
        if (callback(&copy, context) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
}

HRESULT DeviceGl::BeginScene()
{
    if (inScene_) return D3DERR_SCENE_IN_SCENE;
    // Refused before the flag is set, so after this failure there is no scene to end and EndScene
    // would report D3DERR_SCENE_NOT_IN_SCENE.
    if (target_->lost()) return DDERR_SURFACELOST;
    inScene_ = true;
    return D3D_OK;
}

HRESULT DeviceGl::EndScene()
{
    if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
    inScene_ = false;
    return D3D_OK;
}

HRESULT DeviceGl::GetDirect3D(LPDIRECT3D3* direct3D)
{
    if (direct3D == nullptr) return DDERR_INVALIDPARAMS;
    *direct3D = directDraw_->direct3D();
    (*direct3D)->AddRef();
    return D3D_OK;
}

HRESULT DeviceGl::SetCurrentViewport(LPDIRECT3DVIEWPORT3 viewport)
{
    auto* v = dynamic_cast<ViewportGl*>(viewport);
    if (v == nullptr || v->device != this) return DDERR_INVALIDPARAMS;
    // Taking the new reference before dropping the old one keeps the viewport alive when it is set
    // again while already current.
    v->AddRef();
    SafeRelease(current_);
    current_ = v;
    // Makes PrepareDraw see a changed version and rebuild the transform, provided viewport
    // versions are above 0. Two viewports could otherwise share a version number while holding
    // different data.
    viewportVersionSeen_ = 0;
    return D3D_OK;
}

HRESULT DeviceGl::GetCurrentViewport(LPDIRECT3DVIEWPORT3* viewport)
{
    if (viewport == nullptr) return DDERR_INVALIDPARAMS;
    *viewport = current_;
    if (current_ == nullptr) return D3DERR_NOCURRENTVIEWPORT;
    current_->AddRef();
    return D3D_OK;
}

// Accepts surfaces with DDSCAPS_3DDEVICE that are not depth buffers; on refusal the old target
// stays. The current viewport and the render states are left as they are, D3DRENDERSTATE_ZENABLE
// included.
HRESULT DeviceGl::SetRenderTarget(LPDIRECTDRAWSURFACE4 surface, DWORD flags)
{
    (void)flags;
    auto* s = dynamic_cast<SurfaceGl*>(surface);
    if (s == nullptr || s->isDepth() || (s->caps() & DDSCAPS_3DDEVICE) == 0) return DDERR_INVALIDPARAMS;
    if (s->lost()) return DDERR_SURFACELOST;
    s->AddRef();
    SafeRelease(target_);
    target_ = s;
    fixedDirty_ = true;
    return D3D_OK;
}

HRESULT DeviceGl::GetRenderTarget(LPDIRECTDRAWSURFACE4* surface)
{
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    target_->AddRef();
    *surface = target_;
    return D3D_OK;
}

// Starts collecting vertices for End. The checks come before any member changes, so a refused call
// does not start or disturb a recording.
HRESULT DeviceGl::Begin(D3DPRIMITIVETYPE primitiveType, DWORD vertexFormat, DWORD flags)
{
    (void)flags;
    GLenum mode;
    if (recording_) return D3DERR_INBEGIN;
    if (!PrimitiveMode(primitiveType, &mode) || !ValidFvf(vertexFormat)) return DDERR_INVALIDPARAMS;
    recording_ = true;
    recordingIndexed_ = false;
    recordType_ = primitiveType;
    recordFvf_ = vertexFormat;
    recorded_.clear();
    return D3D_OK;
}

// Keeps the caller's pointer and does not copy the vertices: they must stay valid until End has
// drawn them. Only the indices are collected, by Index.
HRESULT DeviceGl::BeginIndexed(D3DPRIMITIVETYPE primitiveType, DWORD vertexFormat, LPVOID vertices,
                               DWORD vertexCount, DWORD flags)
{
    (void)flags;
    GLenum mode;
    if (recording_) return D3DERR_INBEGIN;
    if (!PrimitiveMode(primitiveType, &mode) || !ValidFvf(vertexFormat) || vertices == nullptr || vertexCount == 0) {
        return DDERR_INVALIDPARAMS;
    }
    recording_ = true;
    recordingIndexed_ = true;
    recordType_ = primitiveType;
    recordFvf_ = vertexFormat;
    recordVertices_ = vertices;
    recordVertexCount_ = vertexCount;
    recordedIndices_.clear();
    return D3D_OK;
}

// Copies the vertex at once, so the caller may reuse its memory straight after the call, for
// example one struct refilled in a loop.
HRESULT DeviceGl::Vertex(LPVOID vertex)
{
    if (!recording_ || recordingIndexed_) return D3DERR_NOTINBEGIN;
    if (vertex == nullptr) return DDERR_INVALIDPARAMS;
    const auto* bytes = static_cast<const std::uint8_t*>(vertex);
    recorded_.insert(recorded_.end(), bytes, bytes + D3DFvfVertexSize(recordFvf_));
    return D3D_OK;
}

// The index is not checked against the vertex count here; Draw refuses the whole primitive at End
// if one is out of range.
HRESULT DeviceGl::Index(WORD index)
{
    if (!recording_ || !recordingIndexed_) return D3DERR_NOTINBEGIN;
    recordedIndices_.push_back(index);
    return D3D_OK;
}

// Recording stops before anything is drawn, so a failing Draw still leaves the device ready for
// the next Begin. An empty recording is a success and must not reach Draw: it refuses 0 vertices,
// and an empty index list may have a null pointer, which Draw takes as a draw without indices.
HRESULT DeviceGl::End(DWORD flags)
{
    (void)flags;
    if (!recording_) return D3DERR_NOTINBEGIN;
    recording_ = false;
    if (recordingIndexed_) {
        if (recordedIndices_.empty()) return D3D_OK;
        return Draw(recordType_, recordFvf_, recordVertices_, recordVertexCount_, recordedIndices_.data(),
                    static_cast<DWORD>(recordedIndices_.size()));
    }
    const DWORD count = static_cast<DWORD>(recorded_.size() / D3DFvfVertexSize(recordFvf_));
    if (count == 0) return D3D_OK;
    return Draw(recordType_, recordFvf_, recorded_.data(), count, nullptr, 0);
}

HRESULT DeviceGl::GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value)
{
    if (value == nullptr || state >= kRenderStateCount) return DDERR_INVALIDPARAMS;
    *value = renderStates_[state];
    return D3D_OK;
}

// Stores the value and marks what depends on it. States built into the shader mark the key, so
// that PrepareDraw looks for another program; the shade mode also selects the provoking vertex in
// ApplyFixedStates. An unchanged value returns before marking, which spares a key rebuild when
// callers set the same state repeatedly.
HRESULT DeviceGl::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (state >= kRenderStateCount) return DDERR_INVALIDPARAMS;
    if (renderStates_[state] == value) return D3D_OK;
    renderStates_[state] = value;
    switch (state) {
    case D3DRENDERSTATE_ALPHATESTENABLE:
    case D3DRENDERSTATE_ALPHAFUNC:
    case D3DRENDERSTATE_SPECULARENABLE:
        keyDirty_ = true;
        break;
    case D3DRENDERSTATE_SHADEMODE:
        keyDirty_ = true;
        fixedDirty_ = true;
        break;
    case D3DRENDERSTATE_ALPHAREF:
    case D3DRENDERSTATE_TEXTUREFACTOR:
        break; // uniforms, compared at each draw
    default:
        fixedDirty_ = true;
        break;
    }
    return D3D_OK;
}

HRESULT DeviceGl::GetLightState(D3DLIGHTSTATETYPE state, LPDWORD value)
{
    if (value == nullptr || state < D3DLIGHTSTATE_MATERIAL || state > D3DLIGHTSTATE_COLORVERTEX) {
        return DDERR_INVALIDPARAMS;
    }
    *value = lightStates_[state];
    return D3D_OK;
}

HRESULT DeviceGl::SetLightState(D3DLIGHTSTATETYPE state, DWORD value)
{
    if (state < D3DLIGHTSTATE_MATERIAL || state > D3DLIGHTSTATE_COLORVERTEX) return DDERR_INVALIDPARAMS;
    lightStates_[state] = value;
    return D3D_OK;
}

// Only marks the change; UpdateTransform multiplies the matrices at the next draw, so setting
// world, view and projection in turn costs one rebuild.
HRESULT DeviceGl::SetTransform(D3DTRANSFORMSTATETYPE kind, LPD3DMATRIX matrix)
{
    if (matrix == nullptr) return DDERR_INVALIDPARAMS;
    switch (kind) {
    case D3DTRANSFORMSTATE_WORLD: world_ = *matrix; break;
    case D3DTRANSFORMSTATE_VIEW: view_ = *matrix; break;
    case D3DTRANSFORMSTATE_PROJECTION: projection_ = *matrix; break;
    default: return DDERR_INVALIDPARAMS;
    }
    transformDirty_ = true;
    return D3D_OK;
}

HRESULT DeviceGl::GetTransform(D3DTRANSFORMSTATETYPE kind, LPD3DMATRIX matrix)
{
    if (matrix == nullptr) return DDERR_INVALIDPARAMS;
    switch (kind) {
    case D3DTRANSFORMSTATE_WORLD: *matrix = world_; break;
    case D3DTRANSFORMSTATE_VIEW: *matrix = view_; break;
    case D3DTRANSFORMSTATE_PROJECTION: *matrix = projection_; break;
    default: return DDERR_INVALIDPARAMS;
    }
    return D3D_OK;
}

HRESULT DeviceGl::MultiplyTransform(D3DTRANSFORMSTATETYPE kind, LPD3DMATRIX matrix)
{
    if (matrix == nullptr) return DDERR_INVALIDPARAMS;
    D3DMATRIX* target = nullptr;
    switch (kind) {
    case D3DTRANSFORMSTATE_WORLD: target = &world_; break;
    case D3DTRANSFORMSTATE_VIEW: target = &view_; break;
    case D3DTRANSFORMSTATE_PROJECTION: target = &projection_; break;
    default: return DDERR_INVALIDPARAMS;
    }
    // The given matrix applies after the current one (row vectors).
    *target = Multiply(*target, *matrix);
    transformDirty_ = true;
    return D3D_OK;
}

HRESULT DeviceGl::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, DWORD vertexFormat, LPVOID vertices,
                                DWORD vertexCount, DWORD flags)
{
    (void)flags;
    return Draw(primitiveType, vertexFormat, vertices, vertexCount, nullptr, 0);
}

HRESULT DeviceGl::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, DWORD vertexFormat, LPVOID vertices,
                                       DWORD vertexCount, LPWORD indices, DWORD indexCount, DWORD flags)
{
    (void)flags;
    if (indices == nullptr || indexCount == 0) return DDERR_INVALIDPARAMS;
    return Draw(primitiveType, vertexFormat, vertices, vertexCount, indices, indexCount);
}

HRESULT DeviceGl::SetClipStatus(LPD3DCLIPSTATUS clipStatus)
{
    if (clipStatus == nullptr) return DDERR_INVALIDPARAMS;
    clipStatus_ = *clipStatus;
    return D3D_OK;
}

HRESULT DeviceGl::GetClipStatus(LPD3DCLIPSTATUS clipStatus)
{
    if (clipStatus == nullptr) return DDERR_INVALIDPARAMS;
    *clipStatus = clipStatus_;
    return D3D_OK;
}

// Interleaves separately stored vertex components into gathered_, in the order of the vertex
// format, so that strided draws can go through Draw. With XYZ, a diffuse colour and one coordinate
// set each vertex gets 12 + 4 + 8 = 24 bytes. The buffer is reused, so its contents last only
// until the next call.
HRESULT DeviceGl::Gather(DWORD fvf, const D3DDRAWPRIMITIVESTRIDEDDATA& d, DWORD vertexCount)
{
    if (!ValidFvf(fvf) || vertexCount == 0) return DDERR_INVALIDPARAMS;
    const DWORD stride = D3DFvfVertexSize(fvf);
    const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    struct Part {
        const D3DDP_PTRSTRIDE* source;
        DWORD bytes;
    };
    // Room for the most that a valid format can have: position, normal, two colours and eight
    // coordinate sets.
    Part parts[12];
    int n = 0;
    parts[n++] = {&d.position, (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW ? 16u : 12u};
    if (fvf & D3DFVF_NORMAL) parts[n++] = {&d.normal, 12};
    if (fvf & D3DFVF_DIFFUSE) parts[n++] = {&d.diffuse, 4};
    if (fvf & D3DFVF_SPECULAR) parts[n++] = {&d.specular, 4};
    for (DWORD t = 0; t < texCount; ++t) parts[n++] = {&d.textureCoords[t], 8};
    // Only components that the format asks for are tested; the others may be null.
    for (int p = 0; p < n; ++p) {
        if (parts[p].source->lpvData == nullptr) return DDERR_INVALIDPARAMS;
    }
    gathered_.resize(static_cast<std::size_t>(stride) * vertexCount);
    std::uint8_t* out = gathered_.data();
    for (DWORD v = 0; v < vertexCount; ++v) {
        for (int p = 0; p < n; ++p) {
            // Each component has its own stride, so sources may be separate arrays or fields of
            // one larger structure.
            const auto* src = static_cast<const std::uint8_t*>(parts[p].source->lpvData) +
                              static_cast<std::size_t>(v) * parts[p].source->dwStride;
            std::memcpy(out, src, parts[p].bytes);
            out += parts[p].bytes;
        }
    }
    return D3D_OK;
}

HRESULT DeviceGl::DrawPrimitiveStrided(D3DPRIMITIVETYPE primitiveType, DWORD vertexFormat,
                                       LPD3DDRAWPRIMITIVESTRIDEDDATA strided, DWORD vertexCount, DWORD flags)
{
    (void)flags;
    if (strided == nullptr) return DDERR_INVALIDPARAMS;
    const HRESULT hr = Gather(vertexFormat, *strided, vertexCount);
    if (FAILED(hr)) return hr;
    return Draw(primitiveType, vertexFormat, gathered_.data(), vertexCount, nullptr, 0);
}

HRESULT DeviceGl::DrawIndexedPrimitiveStrided(D3DPRIMITIVETYPE primitiveType, DWORD vertexFormat,
                                              LPD3DDRAWPRIMITIVESTRIDEDDATA strided, DWORD vertexCount, LPWORD indices,
                                              DWORD indexCount, DWORD flags)
{
    (void)flags;
    if (strided == nullptr || indices == nullptr || indexCount == 0) return DDERR_INVALIDPARAMS;
    const HRESULT hr = Gather(vertexFormat, *strided, vertexCount);
    if (FAILED(hr)) return hr;
    return Draw(primitiveType, vertexFormat, gathered_.data(), vertexCount, indices, indexCount);
}

HRESULT DeviceGl::DrawPrimitiveVB(D3DPRIMITIVETYPE primitiveType, LPDIRECT3DVERTEXBUFFER vertexBuffer,
                                  DWORD startVertex, DWORD vertexCount, DWORD flags)
{
    (void)flags;
    auto* vb = dynamic_cast<VertexBufferGl*>(vertexBuffer);
    if (vb == nullptr) return DDERR_INVALIDPARAMS;
    if (vb->locked()) return D3DERR_VERTEXBUFFERLOCKED;
    const D3DVERTEXBUFFERDESC& desc = vb->desc();
    // Subtracts instead of adding, since startVertex + vertexCount could wrap past 32 bits and
    // pass the test. The first comparison keeps the subtraction from wrapping: with 100 vertices
    // and a start of 90, up to 10 are allowed.
    if (startVertex > desc.dwNumVertices || vertexCount > desc.dwNumVertices - startVertex) return DDERR_INVALIDPARAMS;
    const std::uint8_t* data = vb->data() + static_cast<std::size_t>(startVertex) * D3DFvfVertexSize(desc.dwFVF);
    return Draw(primitiveType, desc.dwFVF, data, vertexCount, nullptr, 0);
}

HRESULT DeviceGl::DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE primitiveType, LPDIRECT3DVERTEXBUFFER vertexBuffer,
                                         LPWORD indices, DWORD indexCount, DWORD flags)
{
    (void)flags;
    auto* vb = dynamic_cast<VertexBufferGl*>(vertexBuffer);
    if (vb == nullptr || indices == nullptr || indexCount == 0) return DDERR_INVALIDPARAMS;
    if (vb->locked()) return D3DERR_VERTEXBUFFERLOCKED;
    // Sends all vertices of the buffer whatever range the indices use, so the copying cost follows
    // the buffer's size.
    return Draw(primitiveType, vb->desc().dwFVF, vb->data(), vb->desc().dwNumVertices, indices, indexCount);
}

// Tests each sphere against the six clip planes of the combined world, view and projection matrix,
// so centres and radii are in model space. A plane's low bit is set when the sphere is not wholly
// inside it, and the shifted bit as well when it is wholly outside. With radius 2, a signed
// distance of 5 sets nothing, 1 sets the low bit and -3 sets both.
HRESULT DeviceGl::ComputeSphereVisibility(LPD3DVECTOR centers, LPD3DVALUE radii, DWORD sphereCount, DWORD flags,
                                          LPDWORD results)
{
    if (centers == nullptr || radii == nullptr || results == nullptr || flags != 0) return DDERR_INVALIDPARAMS;
    const D3DMATRIX m = Multiply(Multiply(world_, view_), projection_);
    const float* a = &m._11;
    // With row vectors a clip coordinate is the dot product of the point with a matrix column, so
    // sums and differences of columns are plane equations.
    auto column = [&](int c, float out[4]) {
        for (int r = 0; r < 4; ++r) out[r] = a[r * 4 + c];
    };
    float cx[4], cy[4], cz[4], cw[4];
    column(0, cx);
    column(1, cy);
    column(2, cz);
    column(3, cw);
    // Clip-space planes of Direct3D: -w <= x <= w, -w <= y <= w, 0 <= z <= w.
    float planes[6][4];
    const DWORD bits[6] = {D3DCLIP_LEFT, D3DCLIP_RIGHT, D3DCLIP_TOP, D3DCLIP_BOTTOM, D3DCLIP_FRONT, D3DCLIP_BACK};
    for (int i = 0; i < 4; ++i) {
        planes[0][i] = cw[i] + cx[i];
        planes[1][i] = cw[i] - cx[i];
        planes[2][i] = cw[i] - cy[i];
        planes[3][i] = cw[i] + cy[i];
        planes[4][i] = cz[i];
        planes[5][i] = cw[i] - cz[i];
    }
    for (auto& p : planes) {
        // Scaling the normal to length 1 turns the plane value into a distance that can be
        // compared with the radius. A zero normal is left alone to avoid dividing by zero.
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (len > 0.0f) {
            for (float& v : p) v /= len;
        }
    }
    for (DWORD s = 0; s < sphereCount; ++s) {
        DWORD result = 0;
        for (int p = 0; p < 6; ++p) {
            const float dist = planes[p][0] * centers[s].x + planes[p][1] * centers[s].y +
                               planes[p][2] * centers[s].z + planes[p][3];
            if (dist < -radii[s]) {
                result |= bits[p] | (bits[p] << D3DSTATUS_CLIPINTERSECTIONSHIFT);
            } else if (dist < radii[s]) {
                result |= bits[p];
            }
        }
        results[s] = result;
    }
    return D3D_OK;
}

HRESULT DeviceGl::GetTexture(DWORD stage, LPDIRECT3DTEXTURE2* texture)
{
    if (texture == nullptr || stage >= kMaxStages) return DDERR_INVALIDPARAMS;
    *texture = textures_[stage];
    if (*texture != nullptr) (*texture)->AddRef();
    return D3D_OK;
}

// The shader key depends on whether a stage has a texture, not on which one, so it is marked only
// when null and non-null change places. AddRef comes before the release, which keeps a texture
// alive when it is set again. An object of another class is refused with the old texture still in
// place.
HRESULT DeviceGl::SetTexture(DWORD stage, LPDIRECT3DTEXTURE2 texture)
{
    if (stage >= kMaxStages) return DDERR_INVALIDPARAMS;
    TextureFace* face = nullptr;
    if (texture != nullptr) {
        face = dynamic_cast<TextureFace*>(texture);
        if (face == nullptr) return DDERR_INVALIDPARAMS;
        face->AddRef();
    }
    if ((textures_[stage] == nullptr) != (face == nullptr)) keyDirty_ = true;
    SafeRelease(textures_[stage]);
    textures_[stage] = face;
    return D3D_OK;
}

HRESULT DeviceGl::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value)
{
    if (value == nullptr || stage >= kMaxStages || state >= kStageStateCount) return DDERR_INVALIDPARAMS;
    *value = stageStates_[stage][state];
    return D3D_OK;
}

HRESULT DeviceGl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    if (stage >= kMaxStages || state >= kStageStateCount) return DDERR_INVALIDPARAMS;
    DWORD* ts = stageStates_[stage];
    if (state == D3DTSS_ADDRESS) {
        // One value for both directions.
        ts[D3DTSS_ADDRESSU] = value;
        ts[D3DTSS_ADDRESSV] = value;
    }
    // D3DTSS_ADDRESS goes on even when its own value is unchanged, because ADDRESSU or ADDRESSV
    // may have been set separately and was just overwritten; the sampler then needs its dirty bit.
    if (ts[state] == value && state != D3DTSS_ADDRESS) return D3D_OK;
    ts[state] = value;
    // Operations, arguments and coordinate indices are part of the shader; the rest only marks
    // this stage's sampler for ApplyStage.
    switch (state) {
    case D3DTSS_COLOROP:
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAOP:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_TEXCOORDINDEX:
        keyDirty_ = true;
        break;
    default:
        stageDirty_ |= 1u << stage;
        break;
    }
    return D3D_OK;
}

// Checks stages up to the first disabled one, which ends the cascade, and returns the first
// problem found. *passCount stays 0 on failure; success is always a single pass.
HRESULT DeviceGl::ValidateDevice(LPDWORD passCount)
{
    if (passCount == nullptr) return DDERR_INVALIDPARAMS;
    *passCount = 0;
    for (int s = 0; s < kMaxStages; ++s) {
        const DWORD* ts = stageStates_[s];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        if (!IsSupportedTextureOp(ts[D3DTSS_COLOROP])) return D3DERR_UNSUPPORTEDCOLOROPERATION;
        if (!IsSupportedTextureOp(ts[D3DTSS_ALPHAOP])) return D3DERR_UNSUPPORTEDALPHAOPERATION;
        if (!ArgumentValid(ts[D3DTSS_COLORARG1]) || !ArgumentValid(ts[D3DTSS_COLORARG2])) {
            return D3DERR_UNSUPPORTEDCOLORARG;
        }
        if (!ArgumentValid(ts[D3DTSS_ALPHAARG1]) || !ArgumentValid(ts[D3DTSS_ALPHAARG2])) {
            return D3DERR_UNSUPPORTEDALPHAARG;
        }
    }
    *passCount = 1;
    return D3D_OK;
}

// Builds both position mappings from the current viewport: combined_ for untransformed vertices
// and rhwMap_ for those already in screen coordinates. The version counters go up so that each
// program uploads the new values when it next needs them. current_ must be set, which PrepareDraw
// checks first.
void DeviceGl::UpdateTransform()
{
    const D3DVIEWPORT2& vp = current_->data();
    const float w = static_cast<float>(std::max<DWORD>(vp.dwWidth, 1));
    const float h = static_cast<float>(std::max<DWORD>(vp.dwHeight, 1));
    // The viewport's clip volume onto Direct3D's -1..1 device range.
    D3DMATRIX clip = Identity();
    // A zero extent would divide by zero, so 2, the width of -1..1, takes its place. dvClipX is
    // the left edge and dvClipY the top: with -1, 1 and extents of 2, both offsets come out as 0
    // and the step changes nothing.
    const float cw = vp.dvClipWidth != 0.0f ? vp.dvClipWidth : 2.0f;
    const float ch = vp.dvClipHeight != 0.0f ? vp.dvClipHeight : 2.0f;
    clip._11 = 2.0f / cw;
    clip._41 = -2.0f * vp.dvClipX / cw - 1.0f;
    clip._22 = 2.0f / ch;
    clip._42 = 1.0f - 2.0f * vp.dvClipY / ch;
    // Then to GL: y flipped (surfaces store their top row first), depth
    // from 0..w to -w..w, and the shift onto GL's pixel centres.
    D3DMATRIX fix{};
    fix._11 = 1.0f;
    // Offsets in the fourth row are multiplied by the vertex's w, so they survive the perspective
    // division as a constant shift. At a viewport width of 640 the value is about 0.00155, which
    // is 0.496 pixel.
    fix._41 = 2.0f * kPixelShift / w;
    fix._22 = -1.0f;
    fix._42 = 2.0f * kPixelShift / h;
    fix._33 = 2.0f;
    fix._43 = -1.0f;
    fix._44 = 1.0f;
    combined_ = Multiply(Multiply(Multiply(Multiply(world_, view_), projection_), clip), fix);
    ++transformVersion_;
    // Scale x, scale y, offset x and offset y from screen coordinates to GL's range. In a viewport
    // at dwX 100 and 200 wide, x = 200 gives 2 - 0.995 - 1 = 0.005, the middle plus the pixel
    // shift. y needs no flip because screen coordinates and stored rows both count from the top.
    rhwMap_[0] = 2.0f / w;
    rhwMap_[1] = 2.0f / h;
    rhwMap_[2] = (kPixelShift - static_cast<float>(vp.dwX)) * 2.0f / w - 1.0f;
    rhwMap_[3] = (kPixelShift - static_cast<float>(vp.dwY)) * 2.0f / h - 1.0f;
    ++rhwMapVersion_;
}

void DeviceGl::ApplyFixedStates()
{
    GlStateShadow& gl = context_->shadow;
    const DWORD* rs = renderStates_;
    const bool depth = rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE && target_->depth() != nullptr;
    gl.DepthTest(depth);
    // With the depth test off GL neither tests nor writes depth, so function and mask can stay as
    // they were.
    if (depth) {
        gl.DepthFunc(CompareFunc(rs[D3DRENDERSTATE_ZFUNC]));
        gl.DepthMask(rs[D3DRENDERSTATE_ZWRITEENABLE] != 0);
    }
    const bool blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    gl.Blend(blend);
    if (blend) {
        GLenum src = BlendFactor(rs[D3DRENDERSTATE_SRCBLEND]);
        GLenum dst = BlendFactor(rs[D3DRENDERSTATE_DESTBLEND]);
        // These modes fix both factors and ignore D3DRENDERSTATE_DESTBLEND; the values looked up
        // above are discarded.
        if (rs[D3DRENDERSTATE_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs[D3DRENDERSTATE_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        gl.BlendFunc(src, dst);
    }
    // Direct3D's front faces are clockwise on screen (y down); with the y
    // flip to GL they come out counter-clockwise, GL's default front.
    switch (rs[D3DRENDERSTATE_CULLMODE]) {
    case D3DCULL_CW: gl.Cull(true, GL_FRONT); break;
    case D3DCULL_CCW: gl.Cull(true, GL_BACK); break;
    default: gl.Cull(false); break;
    }
    switch (rs[D3DRENDERSTATE_FILLMODE]) {
    case D3DFILL_POINT: gl.PolygonMode(GL_POINT); break;
    case D3DFILL_WIREFRAME: gl.PolygonMode(GL_LINE); break;
    default: gl.PolygonMode(GL_FILL); break;
    }
    // Stencilling needs the state, a depth surface and stencil bits in it; if one is missing the
    // test is turned off and the draw still goes ahead.
    const bool stencil =
        rs[D3DRENDERSTATE_STENCILENABLE] != 0 && target_->depth() != nullptr && target_->depth()->hasStencil();
    gl.Stencil(stencil);
    if (stencil) {
        gl.StencilFunc(CompareFunc(rs[D3DRENDERSTATE_STENCILFUNC]), static_cast<GLint>(rs[D3DRENDERSTATE_STENCILREF]),
                       rs[D3DRENDERSTATE_STENCILMASK]);
        gl.StencilOp(StencilOperation(rs[D3DRENDERSTATE_STENCILFAIL]),
                     StencilOperation(rs[D3DRENDERSTATE_STENCILZFAIL]),
                     StencilOperation(rs[D3DRENDERSTATE_STENCILPASS]));
        gl.StencilMask(rs[D3DRENDERSTATE_STENCILWRITEMASK]);
    }
    // Flat shading takes the first vertex's colour, as Direct3D does.
    gl.ProvokingFirst(rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT);
}

// Brings the stage's sampler up to date if it was marked, then binds texture and sampler to the
// unit of the stage's number. Filters and address modes live in sampler objects, so changing the
// texture does not require setting them again.
void DeviceGl::ApplyStage(int stage, SurfaceGl* texture)
{
    GlStateShadow& gl = context_->shadow;
    if ((stageDirty_ & (1u << stage)) != 0) {
        const DWORD* ts = stageStates_[stage];
        const GLuint s = samplers_[stage];
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, AddressMode(ts[D3DTSS_ADDRESSU]));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, AddressMode(ts[D3DTSS_ADDRESSV]));
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, ts[D3DTSS_MAGFILTER] == D3DTFG_POINT ? GL_NEAREST : GL_LINEAR);
        const bool minLinear = ts[D3DTSS_MINFILTER] != D3DTFN_POINT;
        // GL packs the minifying and the mip filter into one enum: linear minifying with
        // D3DTFP_POINT gives GL_LINEAR_MIPMAP_NEAREST. Without a mip filter the plain values
        // sample the base level only.
        GLint min = minLinear ? GL_LINEAR : GL_NEAREST;
        if (ts[D3DTSS_MIPFILTER] == D3DTFP_POINT) min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        if (ts[D3DTSS_MIPFILTER] == D3DTFP_LINEAR) min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
        float bias = 0.0f;
        // The state holds the bits of a float in a DWORD, so they are copied, not converted;
        // infinities and NaN are replaced by 0.
        std::memcpy(&bias, &ts[D3DTSS_MIPMAPLODBIAS], sizeof bias);
        glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, std::isfinite(bias) ? bias : 0.0f);
        // Level 0 is the largest, so the largest level allowed becomes a lower bound on GL's level
        // of detail: 2 keeps levels 0 and 1 from being used.
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(ts[D3DTSS_MAXMIPLEVEL]));
        const DWORD c = ts[D3DTSS_BORDERCOLOR];
        const float border[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                                 ((c >> 24) & 0xFF) / 255.0f};
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
        stageDirty_ &= ~(1u << stage);
    }
    gl.BindTexture(stage, texture->image()->texture);
    gl.BindSampler(stage, samplers_[stage]);
}

// Returns the cached program for the key or builds it; null means that a shader failed to compile
// or link. Failures are not cached, so a later lookup tries again. program_ keeps the returned
// pointer while further entries are added, so the container must not move its elements on
// insertion.
Program* DeviceGl::ProgramFor(const ShaderKey& key)
{
    auto it = programs_.find(key);
    if (it != programs_.end()) return &it->second;
    const GLuint vs = Compile(GL_VERTEX_SHADER, GenerateVertexShader(key));
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, GenerateFragmentShader(key));
    ++compiles_;
    if (vs == 0 || fs == 0) {
        if (vs != 0) glDeleteShader(vs);
        if (fs != 0) glDeleteShader(fs);
        return nullptr;
    }
    Program p;
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    // Only marks the shaders for deletion: they live on while attached and go away with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        gLastShaderError = log;
        context_->shadow.DeleteProgram(p.id);
        return nullptr;
    }
    p.transform = glGetUniformLocation(p.id, "u_transform");
    p.rhwMap = glGetUniformLocation(p.id, "u_rhwMap");
    p.textureFactor = glGetUniformLocation(p.id, "u_textureFactor");
    p.alphaRef = glGetUniformLocation(p.id, "u_alphaRef");
    p.waterShiftOf = glGetUniformLocation(p.id, "u_waterShiftOf");
    p.waterTopRef = glGetUniformLocation(p.id, "u_waterTopRef");
    // glUniform1i acts on the program in use, so it is bound first. Each sampler uniform is tied
    // to the unit of its stage once, as the program keeps the value.
    context_->shadow.UseProgram(p.id);
    for (int s = 0; s < kMaxStages; ++s) {
        const GLint loc = glGetUniformLocation(p.id, ("u_texture" + std::to_string(s)).c_str());
        if (loc >= 0) glUniform1i(loc, s);
    }
    return &programs_.emplace(key, p).first->second;
}

// Brings GL to the state that a draw with this vertex format needs, and sets *out only on success.
// Refusals for lost or locked surfaces come before the target is bound. The program is chosen
// early because its key tells which textures are sampled and which uniforms are used further down.
HRESULT DeviceGl::PrepareDraw(DWORD fvf, Program** out)
{
    if (target_->lost()) return DDERR_SURFACELOST;
    if (target_->locked()) return DDERR_SURFACEBUSY;
    if (current_ == nullptr) return D3DERR_NOCURRENTVIEWPORT;
    unsigned textureMask = 0;
    for (int s = 0; s < kMaxStages; ++s) {
        if (textures_[s] != nullptr) textureMask |= 1u << s;
    }
    if (fvf != lastFvf_) {
        keyDirty_ = true;
        lastFvf_ = fvf;
    }
    if (keyDirty_) {
        ShaderKey key = MakeShaderKey(renderStates_, stageStates_, textureMask, fvf);
        if (waterMode_) key.global |= ShaderKey::kWaterLayerBit;
        // A marked key can come out equal, for instance after a state was changed and changed
        // back, and the lookup is then skipped. After a failed build, draws with an unmarked key
        // keep returning DDERR_GENERIC without compiling again; the next marking retries.
        if (program_ == nullptr || !(key == key_)) {
            key_ = key;
            program_ = ProgramFor(key_);
        }
        keyDirty_ = false;
    }
    if (program_ == nullptr) return DDERR_GENERIC;
    // Only textures that the shader samples can stop the draw; a lost or locked one on another
    // stage is ignored.
    for (int s = 0; s < key_.stageCount(); ++s) {
        if (!key_.samplesTexture(s) || !key_.hasTexture(s)) continue;
        SurfaceGl* t = textures_[s]->surface();
        if (t->lost()) return DDERR_SURFACELOST;
        if (t->locked()) return DDERR_SURFACEBUSY;
    }
    if (!context_->MakeCurrent()) return DDERR_GENERIC;
    if (!target_->BindForDrawing()) return DDERR_GENERIC;
    GlStateShadow& gl = context_->shadow;
    if (current_->version() != viewportVersionSeen_) {
        viewportVersionSeen_ = current_->version();
        transformDirty_ = true;
    }
    const D3DVIEWPORT2& vp = current_->data();
    gl.Viewport(static_cast<GLint>(vp.dwX), static_cast<GLint>(vp.dwY), static_cast<GLsizei>(vp.dwWidth),
                static_cast<GLsizei>(vp.dwHeight));
    // Equal depth limits, such as both 0, would flatten all depths to one value, so the far end
    // then becomes 1.
    gl.DepthRange(vp.dvMinZ, vp.dvMaxZ != vp.dvMinZ ? vp.dvMaxZ : 1.0f);
    gl.Scissor(false);
    if (transformDirty_) {
        UpdateTransform();
        transformDirty_ = false;
    }
    // Clears and copies touch depth mask and scissor; re-apply each time.
    ApplyFixedStates();
    fixedDirty_ = false;
    gl.UseProgram(program_->id);
    Program& p = *program_;
    // Uniform values belong to a program, so each program records the version it was last given.
    // Switching programs uploads nothing that is already there, and one left idle through several
    // changes uploads once.
    if (key_.pretransformed()) {
        if (p.rhwMapVersion != rhwMapVersion_) {
            glUniform4fv(p.rhwMap, 1, rhwMap_);
            p.rhwMapVersion = rhwMapVersion_;
        }
    } else if (p.transformVersion != transformVersion_) {
        // No transpose: row-vector matrices stored by rows have the same memory order as the
        // column-vector matrices stored by columns that GL expects.
        glUniformMatrix4fv(p.transform, 1, GL_FALSE, &combined_._11);
        p.transformVersion = transformVersion_;
    }
    const DWORD factor = renderStates_[D3DRENDERSTATE_TEXTUREFACTOR];
    // Any DWORD can be a valid factor, so a separate flag marks whether one was uploaded yet.
    if (p.textureFactor >= 0 && (!p.textureFactorSet || p.textureFactorValue != factor)) {
        glUniform4f(p.textureFactor, ((factor >> 16) & 0xFF) / 255.0f, ((factor >> 8) & 0xFF) / 255.0f,
                    (factor & 0xFF) / 255.0f, ((factor >> 24) & 0xFF) / 255.0f);
        p.textureFactorValue = factor;
        p.textureFactorSet = true;
    }
    const float ref = static_cast<float>(renderStates_[D3DRENDERSTATE_ALPHAREF] & 0xFF);
    if (p.alphaRef >= 0 && p.alphaRefValue != ref) {
        glUniform1f(p.alphaRef, ref);
        p.alphaRefValue = ref;
    }
    for (int s = 0; s < key_.stageCount(); ++s) {
        if (key_.samplesTexture(s) && key_.hasTexture(s)) ApplyStage(s, textures_[s]->surface());
    }
    if (waterMode_ && p.waterShiftOf >= 0) {
        glUniform2fv(p.waterShiftOf, 256, waterShiftOf_);
        glUniform1f(p.waterTopRef, waterTopRef_);
    }
    *out = program_;
    return D3D_OK;
}

// Describes one vertex to GL by walking the format in memory order: position, diffuse colour and
// one coordinate set lie at 0, 12 and 16. The pointers refer to the array buffer bound at the call
// and are stored in the bound vertex array, so Draw binds both first. Offsets count from the start
// of the buffer, and a draw picks its place by vertex number, so the layout is redone only when
// the format changes.
void DeviceGl::BindLayout(DWORD fvf)
{
    GlStateShadow& gl = context_->shadow;
    const GLsizei stride = static_cast<GLsizei>(D3DFvfVertexSize(fvf));
    std::size_t offset = 0;
    auto at = [](std::size_t o) { return reinterpret_cast<const void*>(o); };
    const bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    gl.EnableAttribute(kAttribPosition, true);
    glVertexAttribPointer(kAttribPosition, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, stride, at(0));
    offset += rhw ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) offset += 12;
    // D3DCOLOR is B, G, R, A in memory: GL reads it as BGRA.
    gl.EnableAttribute(kAttribDiffuse, (fvf & D3DFVF_DIFFUSE) != 0);
    if (fvf & D3DFVF_DIFFUSE) {
        glVertexAttribPointer(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offset));
        offset += 4;
    }
    gl.EnableAttribute(kAttribSpecular, (fvf & D3DFVF_SPECULAR) != 0);
    if (fvf & D3DFVF_SPECULAR) {
        glVertexAttribPointer(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offset));
        offset += 4;
    }
    const int texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // All eight are visited so that sets left on by an earlier format with more of them are turned
    // off.
    for (int t = 0; t < 8; ++t) {
        gl.EnableAttribute(kAttribTexCoord0 + t, t < texCount);
        if (t < texCount) {
            glVertexAttribPointer(kAttribTexCoord0 + t, 2, GL_FLOAT, GL_FALSE, stride, at(offset));
            offset += 8;
        }
    }
    boundLayoutFvf_ = fvf;
}

// The common end of the draw methods. It checks the input, lets PrepareDraw set the state, appends
// vertices and indices to the two rings and issues the GL call. The data is copied before it
// returns, so the caller may reuse its memory at once. A null indices pointer means a draw without
// indices.
HRESULT DeviceGl::Draw(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount, const WORD* indices,
                       DWORD indexCount)
{
    GLenum mode;
    if (!PrimitiveMode(type, &mode) || !ValidFvf(fvf) || vertices == nullptr || vertexCount == 0) {
        return DDERR_INVALIDPARAMS;
    }
    if (vertexCount > 65535) return DDERR_INVALIDPARAMS;
    if (indices != nullptr) {
        // One bad index refuses the draw, since GL would otherwise read vertices beyond those
        // copied for it.
        for (DWORD i = 0; i < indexCount; ++i) {
            if (indices[i] >= vertexCount) return DDERR_INVALIDPARAMS;
        }
    }
    const DWORD primitives = PrimitiveCount(type, indices != nullptr ? indexCount : vertexCount);
    // Too few vertices for one primitive is a success without drawing, and needs no viewport.
    if (primitives == 0) return D3D_OK;
    Program* program = nullptr;
    HRESULT hr = PrepareDraw(fvf, &program);
    if (FAILED(hr)) return hr;

    GlStateShadow& gl = context_->shadow;
    gl.BindVertexArray(vao_);
    gl.BindArrayBuffer(vertexBuffer_);
    const std::size_t stride = D3DFvfVertexSize(fvf);
    const std::size_t bytes = stride * vertexCount;
    // Rounded up to a whole number of strides so that the position can be given as a vertex
    // number. After 100 used bytes, a 24-byte format starts at 120, vertex 5.
    std::size_t offset = (vertexOffset_ + stride - 1) / stride * stride;
    if (offset + bytes > vertexCapacity_) {
        // Orphan the ring (the GL keeps the old storage for draws in
        // flight), larger when one draw would not fit.
        vertexCapacity_ = std::max(vertexCapacity_, bytes);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity_), nullptr, GL_STREAM_DRAW);
        offset = 0;
    }
    // Unsynchronised mapping does not wait for the GPU. That is correct only because each draw
    // writes past the ranges of earlier ones, and the ring returns to 0 only with new storage.
    void* map = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                                 GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (map == nullptr) return DDERR_GENERIC;
    std::memcpy(map, vertices, bytes);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    vertexOffset_ = offset + bytes;
    if (boundLayoutFvf_ != fvf) BindLayout(fvf);
    const GLint first = static_cast<GLint>(offset / stride);
    if (indices == nullptr) {
        glDrawArrays(mode, first, static_cast<GLsizei>(vertexCount));
    } else {
        const std::size_t indexBytes = std::size_t{indexCount} * 2;
        std::size_t ioffset = (indexOffset_ + 1) & ~std::size_t{1};
        if (ioffset + indexBytes > indexCapacity_) {
            indexCapacity_ = std::max(indexCapacity_, indexBytes);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCapacity_), nullptr, GL_STREAM_DRAW);
            ioffset = 0;
        }
        void* imap = glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(ioffset),
                                      static_cast<GLsizeiptr>(indexBytes),
                                      GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (imap == nullptr) return DDERR_GENERIC;
        std::memcpy(imap, indices, indexBytes);
        glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
        indexOffset_ = ioffset + indexBytes;
        // GL adds the base vertex to each index, so the caller's indices, which count from 0, are
        // copied unchanged wherever the vertices landed in the ring.
        glDrawElementsBaseVertex(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(ioffset), first);
    }
    target_->MarkRendered();
    stats_.dwVerticesProcessed += vertexCount;
    if (mode == GL_POINTS) {
        stats_.dwPointsDrawn += primitives;
    } else if (mode == GL_LINES || mode == GL_LINE_STRIP) {
        stats_.dwLinesDrawn += primitives;
    } else {
        stats_.dwTrianglesDrawn += primitives;
    }
    return D3D_OK;
}

// Makes its parameter and surface checks before the first GL call, so a clear refused by them
// changes nothing. Then it clears each rectangle with one glClear for all requested buffers. The
// viewport is the one passed in, which need not be current_.
HRESULT DeviceGl::ClearTarget(const ViewportGl& viewport, DWORD count, const D3DRECT* rects, DWORD flags,
                              D3DCOLOR color, float z, DWORD stencil)
{
    if (count == 0 || rects == nullptr) return DDERR_INVALIDPARAMS;
    if ((flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 || flags == 0) {
        return DDERR_INVALIDPARAMS;
    }
    if (target_->lost()) return DDERR_SURFACELOST;
    if (target_->locked()) return DDERR_SURFACEBUSY;
    SurfaceGl* depth = target_->depth();
    if ((flags & D3DCLEAR_ZBUFFER) && depth == nullptr) return D3DERR_ZBUFFER_NOTPRESENT;
    if ((flags & D3DCLEAR_STENCIL) && (depth == nullptr || !depth->hasStencil())) {
        return D3DERR_STENCILBUFFER_NOTPRESENT;
    }
    if (!context_->MakeCurrent() || !target_->BindForDrawing()) return DDERR_GENERIC;
    GlStateShadow& gl = context_->shadow;
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) {
        bits |= GL_COLOR_BUFFER_BIT;
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     ((color >> 24) & 0xFF) / 255.0f);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        bits |= GL_DEPTH_BUFFER_BIT;
        // glClear obeys the write masks, so a depth mask left off by an earlier draw would keep
        // the depth buffer unchanged. The stencil mask below is opened for the same reason.
        gl.DepthMask(true);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if (flags & D3DCLEAR_STENCIL) {
        bits |= GL_STENCIL_BUFFER_BIT;
        gl.StencilMask(0xFFFFFFFFu);
        glClearStencil(static_cast<GLint>(stencil));
    }
    const D3DVIEWPORT2& vp = viewport.data();
    const LONG vx0 = static_cast<LONG>(vp.dwX), vy0 = static_cast<LONG>(vp.dwY);
    const LONG vx1 = vx0 + static_cast<LONG>(vp.dwWidth), vy1 = vy0 + static_cast<LONG>(vp.dwHeight);
    const LONG tw = static_cast<LONG>(target_->width()), th = static_cast<LONG>(target_->height());
    for (DWORD i = 0; i < count; ++i) {
        // Clipped to the viewport and the target.
        const LONG x0 = std::max({rects[i].x1, vx0, LONG{0}});
        const LONG y0 = std::max({rects[i].y1, vy0, LONG{0}});
        const LONG x1 = std::min({rects[i].x2, vx1, tw});
        const LONG y1 = std::min({rects[i].y2, vy1, th});
        if (x0 >= x1 || y0 >= y1) continue;
        // llvmpipe clears a whole surface far faster than a scissored part.
        if (x0 == 0 && y0 == 0 && x1 == tw && y1 == th) {
            gl.Scissor(false);
        } else {
            // y is passed without a flip, since surfaces store their top row first, which is GL's
            // row 0.
            gl.Scissor(true, x0, y0, x1 - x0, y1 - y0);
        }
        glClear(bits);
    }
    if (flags & D3DCLEAR_TARGET) target_->MarkRendered();
    fixedDirty_ = true;
    return D3D_OK;
}

} // namespace gfxgl
