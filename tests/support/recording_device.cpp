/*
 * Implements the out-of-line half of a fake device that logs calls and keeps enough state for its
 * getters to answer. A call enters through Handle in the header, which first asks TakeFailure
 * whether an HRESULT operation should fail, runs the matching Apply overload if not, and passes
 * the finished entry to Record. A planned failure therefore leaves state_ unchanged yet still
 * appears in the log. The setters, the getters and the draw snapshots all share state_, while
 * failures_ holds the plans by position.
 */
#include "support/recording_device.h"

#include <cstring>
#include <sstream>

namespace testing_support {

D3DMATRIX IdentityMatrix()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

float DeviceCall::VertexFloat(std::size_t index) const
{
    // The index counts floats, not vertices: with 32-byte vertices, the second vertex starts at
    // index 8. The whole float must fit, so 32 bytes allow indices 0 to 7, and anything beyond
    // reads as 0.
    float value = 0.0f;
    if ((index + 1) * sizeof(float) <= vertexBytes.size()) {
        std::memcpy(&value, vertexBytes.data() + index * sizeof(float), sizeof(float));
    }
    return value;
}

DWORD DeviceCall::VertexCount() const
{
    // Derived from the copied bytes, so 96 bytes of a 32-byte format give 3, and a draw with null
    // vertices gives 0 whatever count it passed. A size of 0 must not reach the division.
    const DWORD size = D3DFvfVertexSize(vertexFormat);
    return size != 0 ? static_cast<DWORD>(vertexBytes.size() / size) : 0;
}

std::string DeviceCall::ToString() const
{
    std::ostringstream out;
    out << name << "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        out << (i != 0 ? ", " : "") << args[i];
    }
    // Switching to hex only here keeps the arguments decimal. Handle fills in the result only for
    // HRESULT operations, so AddRef and Release print 0x0, not their count.
    out << ") -> 0x" << std::hex << static_cast<std::uint32_t>(result);
    return out.str();
}

RecordingDevice::RecordingDevice()
{
    state_.world = state_.view = state_.projection = IdentityMatrix();
}

RecordingDevice::~RecordingDevice() = default;

void RecordingDevice::FailCalls(int position, int count, HRESULT status) { failures_[position] = Failure{count, status}; }

void RecordingDevice::ClearFailures() { failures_.clear(); }

bool RecordingDevice::TakeFailure(int position, HRESULT* status)
{
    // With a count of 2, two calls fail and the entry then stays at 0, which lets later calls
    // through. A count of -1 is never decremented, so it fails until replaced or cleared. The
    // status is written only when a failure is taken.
    auto it = failures_.find(position);
    if (it == failures_.end() || it->second.remaining == 0) {
        return false;
    }
    *status = it->second.status;
    if (it->second.remaining > 0) {
        --it->second.remaining;
    }
    return true;
}

void RecordingDevice::Record(DeviceCall call)
{
    // The entry is stored before the observer runs, so the observer already sees it in Calls().
    // Its reference points into calls_ and may dangle once another call is recorded or the log is
    // cleared.
    calls_.push_back(std::move(call));
    if (observer) {
        observer(calls_.back());
    }
}

std::vector<DeviceCall> RecordingDevice::CallsOf(int position) const
{
    std::vector<DeviceCall> out;
    for (const DeviceCall& call : calls_) {
        if (call.position == position) {
            out.push_back(call);
        }
    }
    return out;
}

std::size_t RecordingDevice::CountOf(int position) const
{
    std::size_t n = 0;
    for (const DeviceCall& call : calls_) {
        n += call.position == position ? 1 : 0;
    }
    return n;
}

std::string RecordingDevice::Describe() const
{
    std::string out;
    for (const DeviceCall& call : calls_) {
        out += (out.empty() ? "" : ", ") + call.ToString();
    }
    return out;
}

// Runs only for draws that were not told to fail; a failed draw keeps empty data and a null state.
// The bytes are copied because the caller may reuse its buffers after the draw, and state_ is
// copied so that later Set calls cannot alter what this draw saw.
void RecordingDevice::CopyDraw(DeviceCall& call, DWORD vertexFormat, const void* vertices, DWORD vertexCount,
                               const WORD* indices, DWORD indexCount)
{
    call.vertexFormat = vertexFormat;
    const std::size_t bytes = static_cast<std::size_t>(D3DFvfVertexSize(vertexFormat)) * vertexCount;
    if (vertices != nullptr && bytes != 0) {
        const auto* begin = static_cast<const std::uint8_t*>(vertices);
        call.vertexBytes.assign(begin, begin + bytes);
    }
    if (indices != nullptr) {
        call.indices.assign(indices, indices + indexCount);
    }
    call.state = std::make_shared<DeviceState>(state_);
}

// The tag and tuple types must match exactly what Handle passes. With a mismatch, overload
// resolution picks the header's generic template, which returns success and does nothing.
HRESULT RecordingDevice::Apply(std::integral_constant<int, 0>, const std::tuple<const GUID&, void**&>& a, DeviceCall&)
{
    void** out = std::get<1>(a);
    if (out == nullptr) {
        return E_POINTER;
    }
    const GUID& iid = std::get<0>(a);
    if (iid == IID_IDirect3DDevice3 || iid == IID_IUnknown) {
        *out = this;
        // A successful query hands out a counted reference, which the caller must balance with
        // Release.
        ++refs_;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 1>, const std::tuple<>&, DeviceCall&)
{
    // The count travels as an HRESULT because all Apply overloads share that return type; Handle
    // casts it back to ULONG.
    return static_cast<HRESULT>(++refs_);
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 2>, const std::tuple<>&, DeviceCall&)
{
    // Owned by the test, so never deleted here: the count shows leaks.
    if (refs_ > 0) {
        --refs_;
    }
    return static_cast<HRESULT>(refs_);
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 8>,
                               const std::tuple<LPD3DENUMPIXELFORMATSCALLBACK&, LPVOID&>& a, DeviceCall&)
{
    LPD3DENUMPIXELFORMATSCALLBACK callback = std::get<0>(a);
    if (callback == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    // Each format is passed as a copy, so a callback cannot change the list. Calls the callback
    // makes on this device are logged before the enumeration itself, which is recorded only after
    // Apply returns.
    for (DDPIXELFORMAT format : textureFormats) {
        if (callback(&format, std::get<1>(a)) == D3DENUMRET_CANCEL) {
            break;
        }
    }
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 12>, const std::tuple<LPDIRECT3DVIEWPORT3&>& a, DeviceCall&)
{
    // Only the pointer is kept, without AddRef, so the device neither keeps the viewport alive nor
    // changes its count.
    state_.viewport = std::get<0>(a);
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 13>, const std::tuple<LPDIRECT3DVIEWPORT3*&>& a,
                               DeviceCall&)
{
    if (std::get<0>(a) == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    *std::get<0>(a) = state_.viewport;
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 14>, const std::tuple<LPDIRECTDRAWSURFACE4&, DWORD&>& a,
                               DeviceCall&)
{
    state_.renderTarget = std::get<0>(a);
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 15>, const std::tuple<LPDIRECTDRAWSURFACE4*&>& a,
                               DeviceCall&)
{
    if (std::get<0>(a) == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    *std::get<0>(a) = state_.renderTarget;
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 21>, const std::tuple<D3DRENDERSTATETYPE&, LPDWORD&>& a,
                               DeviceCall&)
{
    // Valid states are 0 to 255. One that was never set reads as 0, not as a real device's
    // default.
    const DWORD s = std::get<0>(a);
    if (std::get<1>(a) == nullptr || s >= state_.renderStates.size()) {
        return DDERR_INVALIDPARAMS;
    }
    *std::get<1>(a) = state_.renderStates[s];
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 22>, const std::tuple<D3DRENDERSTATETYPE&, DWORD&>& a,
                               DeviceCall&)
{
    const DWORD s = std::get<0>(a);
    if (s >= state_.renderStates.size()) {
        return DDERR_INVALIDPARAMS;
    }
    state_.renderStates[s] = std::get<1>(a);
    return D3D_OK;
}

namespace {
// Shared by the transform setter and getter so that both accept the same three kinds. Null means
// an unsupported kind, which they report as DDERR_INVALIDPARAMS.
D3DMATRIX* TransformSlot(DeviceState& state, D3DTRANSFORMSTATETYPE kind)
{
    switch (kind) {
    case D3DTRANSFORMSTATE_WORLD: return &state.world;
    case D3DTRANSFORMSTATE_VIEW: return &state.view;
    case D3DTRANSFORMSTATE_PROJECTION: return &state.projection;
    default: return nullptr;
    }
}
} // namespace

HRESULT RecordingDevice::Apply(std::integral_constant<int, 25>,
                               const std::tuple<D3DTRANSFORMSTATETYPE&, LPD3DMATRIX&>& a, DeviceCall&)
{
    D3DMATRIX* slot = TransformSlot(state_, std::get<0>(a));
    if (slot == nullptr || std::get<1>(a) == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    *slot = *std::get<1>(a);
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 26>,
                               const std::tuple<D3DTRANSFORMSTATETYPE&, LPD3DMATRIX&>& a, DeviceCall&)
{
    D3DMATRIX* slot = TransformSlot(state_, std::get<0>(a));
    if (slot == nullptr || std::get<1>(a) == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    *std::get<1>(a) = *slot;
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 28>,
                               const std::tuple<D3DPRIMITIVETYPE&, DWORD&, LPVOID&, DWORD&, DWORD&>& a,
                               DeviceCall& call)
{
    // The primitive type and flags are not copied here, since Handle has already put them in args.
    CopyDraw(call, std::get<1>(a), std::get<2>(a), std::get<3>(a), nullptr, 0);
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 29>,
                               const std::tuple<D3DPRIMITIVETYPE&, DWORD&, LPVOID&, DWORD&, LPWORD&, DWORD&, DWORD&>& a,
                               DeviceCall& call)
{
    CopyDraw(call, std::get<1>(a), std::get<2>(a), std::get<3>(a), std::get<4>(a), std::get<5>(a));
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 37>, const std::tuple<DWORD&, LPDIRECT3DTEXTURE2*&>& a,
                               DeviceCall&)
{
    // The array bound limits stages to 0 to 7. The texture is returned as stored, with no added
    // reference.
    if (std::get<0>(a) >= state_.textures.size() || std::get<1>(a) == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    *std::get<1>(a) = state_.textures[std::get<0>(a)];
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 38>, const std::tuple<DWORD&, LPDIRECT3DTEXTURE2&>& a,
                               DeviceCall&)
{
    if (std::get<0>(a) >= state_.textures.size()) {
        return DDERR_INVALIDPARAMS;
    }
    state_.textures[std::get<0>(a)] = std::get<1>(a);
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 39>,
                               const std::tuple<DWORD&, D3DTEXTURESTAGESTATETYPE&, LPDWORD&>& a, DeviceCall&)
{
    const DWORD stage = std::get<0>(a);
    const DWORD type = std::get<1>(a);
    // Stage 2, type 5 lands in slot 205. Without the type limit, stage 0, type 100 would alias
    // stage 1, type 0; with both limits the highest slot is 799, the last of the 800.
    if (stage >= 8 || type >= 100 || std::get<2>(a) == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    *std::get<2>(a) = state_.stageStates[stage * 100 + type];
    return D3D_OK;
}

HRESULT RecordingDevice::Apply(std::integral_constant<int, 40>,
                               const std::tuple<DWORD&, D3DTEXTURESTAGESTATETYPE&, DWORD&>& a, DeviceCall&)
{
    const DWORD stage = std::get<0>(a);
    const DWORD type = std::get<1>(a);
    if (stage >= 8 || type >= 100) {
        return DDERR_INVALIDPARAMS;
    }
    state_.stageStates[stage * 100 + type] = std::get<2>(a);
    return D3D_OK;
}

} // namespace testing_support
