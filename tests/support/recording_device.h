// A recording IDirect3DDevice3 for tests: every one of the 42 operations is
// logged with its arguments, keeps the state a real device would (render
// states, texture-stage states, transforms, textures, render target, current
// viewport) so that Get* answers what Set* stored, and can be told to fail.
// Draw calls keep a copy of their vertices and indices and a snapshot of the
// device state at the draw, so that scene tests can check what was drawn
// and how.
#pragma once

#include "gfx/d3d.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace testing_support {

// The device state at a draw.
struct DeviceState {
    std::array<DWORD, 256> renderStates{};
    // stage * 100 + state type, stages 0..7.
    std::array<DWORD, 800> stageStates{};
    std::array<LPDIRECT3DTEXTURE2, 8> textures{};
    D3DMATRIX world{};
    D3DMATRIX view{};
    D3DMATRIX projection{};
    LPDIRECTDRAWSURFACE4 renderTarget = nullptr;
    LPDIRECT3DVIEWPORT3 viewport = nullptr;

    DWORD RenderState(DWORD state) const { return state < renderStates.size() ? renderStates[state] : 0; }
    DWORD StageState(DWORD stage, DWORD type) const
    {
        return stage < 8 && type < 100 ? stageStates[stage * 100 + type] : 0;
    }
};

struct DeviceCall {
    int position = -1;      // in the interface, 0..41
    std::string name;       // the operation's name
    // Arguments in order: integers and enumerations by value, pointers by
    // address, interface ids by their first 32 bits.
    std::vector<std::uint64_t> args;
    HRESULT result = 0;
    // Draw calls only.
    DWORD vertexFormat = 0;
    std::vector<std::uint8_t> vertexBytes;
    std::vector<WORD> indices;
    std::shared_ptr<const DeviceState> state;

    std::uint64_t Arg(std::size_t i) const { return i < args.size() ? args[i] : 0; }
    // The float at `index` of the vertex data (vertices are floats and DWORDs).
    float VertexFloat(std::size_t index) const;
    DWORD VertexCount() const;
    std::string ToString() const;
};

class RecordingDevice : public IDirect3DDevice3 {
public:
    RecordingDevice();
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;
    ~RecordingDevice() override;

#define VELMORA_DEVICE3_OPERATION(position, Ret, Name, params, args)                                                \
    Ret Name params override { return Handle<Ret>(std::integral_constant<int, position>{}, #Name, std::tie args); }
#include "gfx/device3_operations.inc"

    // The next `count` calls of the operation at `position` fail with
    // `status` (count -1: every call from now on). Later plans for the same
    // operation replace earlier ones.
    void FailCalls(int position, int count, HRESULT status);
    void ClearFailures();

    // Everything recorded, oldest first; Clear forgets it (not the state).
    const std::vector<DeviceCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    // Calls of one operation, by position.
    std::vector<DeviceCall> CallsOf(int position) const;
    std::size_t CountOf(int position) const;
    // Names of the recorded calls, comma-separated, for failure messages.
    std::string Describe() const;
    // Called after each call is recorded (tests interleave their own logs).
    std::function<void(const DeviceCall&)> observer;

    // What EnumTextureFormats reports, in order (empty by default).
    std::vector<DDPIXELFORMAT> textureFormats;

    const DeviceState& State() const { return state_; }
    DeviceState& MutableState() { return state_; }
    ULONG References() const { return refs_; }

    // Positions of the operations tests name most.
    static constexpr int kQueryInterface = 0, kAddRef = 1, kRelease = 2, kAddViewport = 5, kEnumTextureFormats = 8, kBeginScene = 9,
                         kEndScene = 10, kSetCurrentViewport = 12, kSetRenderTarget = 14, kGetRenderTarget = 15,
                         kGetRenderState = 21, kSetRenderState = 22, kSetTransform = 25, kGetTransform = 26,
                         kDrawPrimitive = 28, kDrawIndexedPrimitive = 29, kGetTexture = 37, kSetTexture = 38,
                         kGetTextureStageState = 39, kSetTextureStageState = 40;

private:
    struct Failure {
        int remaining = 0;
        HRESULT status = 0;
    };

    template <typename Ret, int Position, typename Arguments>
    Ret Handle(std::integral_constant<int, Position> tag, const char* name, const Arguments& arguments)
    {
        DeviceCall call;
        call.position = Position;
        call.name = name;
        std::apply([&call](const auto&... a) { (call.args.push_back(ArgValue(a)), ...); }, arguments);
        Ret result{};
        if constexpr (std::is_same_v<Ret, HRESULT>) {
            if (!TakeFailure(Position, &result)) {
                result = Apply(tag, arguments, call);
            }
            call.result = result;
        } else {
            result = static_cast<Ret>(Apply(tag, arguments, call));
        }
        Record(std::move(call));
        return result;
    }

    template <typename T>
    static std::uint64_t ArgValue(const T& value)
    {
        if constexpr (std::is_pointer_v<T>) {
            return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
        } else if constexpr (std::is_same_v<T, GUID>) {
            return value.Data1;
        } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
            return static_cast<std::uint64_t>(value);
        } else {
            return 0;
        }
    }

    bool TakeFailure(int position, HRESULT* status);
    void Record(DeviceCall call);
    void CopyDraw(DeviceCall& call, DWORD vertexFormat, const void* vertices, DWORD vertexCount, const WORD* indices,
                  DWORD indexCount);

    // Default behaviour: success without effect.
    template <int Position, typename Arguments>
    HRESULT Apply(std::integral_constant<int, Position>, const Arguments&, DeviceCall&)
    {
        return D3D_OK;
    }
    HRESULT Apply(std::integral_constant<int, 0>, const std::tuple<const GUID&, void**&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 1>, const std::tuple<>&, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 2>, const std::tuple<>&, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 8>, const std::tuple<LPD3DENUMPIXELFORMATSCALLBACK&, LPVOID&>& a,
                  DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 12>, const std::tuple<LPDIRECT3DVIEWPORT3&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 13>, const std::tuple<LPDIRECT3DVIEWPORT3*&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 14>, const std::tuple<LPDIRECTDRAWSURFACE4&, DWORD&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 15>, const std::tuple<LPDIRECTDRAWSURFACE4*&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 21>, const std::tuple<D3DRENDERSTATETYPE&, LPDWORD&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 22>, const std::tuple<D3DRENDERSTATETYPE&, DWORD&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 25>, const std::tuple<D3DTRANSFORMSTATETYPE&, LPD3DMATRIX&>& a,
                  DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 26>, const std::tuple<D3DTRANSFORMSTATETYPE&, LPD3DMATRIX&>& a,
                  DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 28>,
                  const std::tuple<D3DPRIMITIVETYPE&, DWORD&, LPVOID&, DWORD&, DWORD&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 29>,
                  const std::tuple<D3DPRIMITIVETYPE&, DWORD&, LPVOID&, DWORD&, LPWORD&, DWORD&, DWORD&>& a,
                  DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 37>, const std::tuple<DWORD&, LPDIRECT3DTEXTURE2*&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 38>, const std::tuple<DWORD&, LPDIRECT3DTEXTURE2&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 39>,
                  const std::tuple<DWORD&, D3DTEXTURESTAGESTATETYPE&, LPDWORD&>& a, DeviceCall&);
    HRESULT Apply(std::integral_constant<int, 40>, const std::tuple<DWORD&, D3DTEXTURESTAGESTATETYPE&, DWORD&>& a,
                  DeviceCall&);

    DeviceState state_;
    std::vector<DeviceCall> calls_;
    std::map<int, Failure> failures_;
    ULONG refs_ = 1;
};

// The identity matrix, for comparisons.
D3DMATRIX IdentityMatrix();

} // namespace testing_support
