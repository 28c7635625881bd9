// Test helper: a device that keeps the world transform and the render
// states that meshes touch, and records the calls that matter to a model's
// drawing, with copies of the vertices and indices each draw receives.
#pragma once

#include "gfx/d3d.h"

#include <map>
#include <string>
#include <vector>

namespace mtest {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Acts as a Direct3D device that draws nothing and remembers what it was told. NullDevice answers
// the listed operations with a zero value, and RecordingDevice overrides those whose effects tests
// look at. State set through SetTransform, SetRenderState and SetTexture is kept, and
// DrawIndexedPrimitive copies it into a DrawCall together with the geometry. A draw thus shows the
// state as it was at that moment, whatever is set later.
class NullDevice : public IDirect3DDevice3 {
public:
// The include below expands this once per operation in its list. Ret{} is zero, which for an
// HRESULT means S_OK.
#define VELMORA_DEVICE3_OPERATION(position, Ret, Name, params, args) \
    Ret Name params override { return Ret{}; }
#include "gfx/device3_operations.inc"
};
#pragma GCC diagnostic pop

struct DrawCall {
    D3DMATRIX world;
    DWORD vertexFormat;
    std::vector<float> vertices;  // 8 floats per vertex
    std::vector<WORD> indices;
    // The texture set on stage 0; other stages are not copied.
    IDirect3DTexture2* texture;
    DWORD alphaBlend;
    DWORD srcBlend;
    DWORD destBlend;
};

class RecordingDevice final : public NullDevice {
public:
    RecordingDevice()
    {
        world = D3DMATRIX{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }

    HRESULT GetTransform(D3DTRANSFORMSTATETYPE kind, LPD3DMATRIX matrix) override
    {
        // Other kinds of transform also return S_OK but leave the caller's matrix as it was.
        if (kind == D3DTRANSFORMSTATE_WORLD) {
            *matrix = world;
        }
        return S_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE kind, LPD3DMATRIX matrix) override
    {
        if (kind == D3DTRANSFORMSTATE_WORLD) {
            world = *matrix;
        }
        return S_OK;
    }
    // A state that was never set reads as 0, and reading it creates its entry in the map.
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override
    {
        *value = states[state];
        log.push_back("get " + std::to_string(state));
        return S_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        states[state] = value;
        log.push_back("set " + std::to_string(state) + "=" + std::to_string(value));
        return S_OK;
    }
    HRESULT SetTexture(DWORD stage, LPDIRECT3DTEXTURE2 texture) override
    {
        textures[stage] = texture;
        log.push_back("texture " + std::to_string(stage));
        return S_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, DWORD vertexFormat, LPVOID vertices,
                                 DWORD vertexCount, LPWORD indices, DWORD indexCount, DWORD) override
    {
        DrawCall call;
        call.world = world;
        call.vertexFormat = vertexFormat;
        const auto* v = static_cast<const float*>(vertices);
        // Takes 8 floats per vertex whatever vertexFormat says, so callers must pass vertices of
        // that size. Copying lets them reuse or free their buffers after the call.
        call.vertices.assign(v, v + vertexCount * 8);
        call.indices.assign(indices, indices + indexCount);
        call.texture = textures[0];
        call.alphaBlend = states[D3DRENDERSTATE_ALPHABLENDENABLE];
        call.srcBlend = states[D3DRENDERSTATE_SRCBLEND];
        call.destBlend = states[D3DRENDERSTATE_DESTBLEND];
        // Other primitive types appear in log but not in draws, so the two can differ in number.
        if (primitiveType == D3DPT_TRIANGLELIST) {
            draws.push_back(std::move(call));
        }
        log.push_back("draw " + std::to_string(indexCount));
        return S_OK;
    }

    D3DMATRIX world;
    std::map<int, DWORD> states;
    std::map<DWORD, IDirect3DTexture2*> textures;
    std::vector<DrawCall> draws;
    // Render state reads and writes, texture changes and draws, in call order. Transforms are not
    // logged.
    std::vector<std::string> log;
};

}  // namespace mtest
