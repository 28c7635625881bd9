// An optional interface of a device, asked for with QueryInterface: the
// water layer's stack of alpha-tested passes drawn in one pass.
//
// The water is a strip whose bottom row moves a little further with each of
// N passes; pass p draws where the screen-space pattern's alpha is at most
// its reference, and the depth test lets only the first pass that reaches a
// pixel draw it. Since a pass's shift is the same for every bottom vertex
// and the strip runs from its top row to its bottom row, a pixel's texture
// coordinate under pass p is the unshifted one plus the pass's accumulated
// shift times the pixel's place between the rows. A device that can choose
// the pass per pixel draws the same picture in one pass instead of N.
#pragma once

#include "gfx/d3d.h"

// {6F1D2A3C-5B7E-4C21-9A8D-0E3F4B5C6D71}: our own identifier.
inline constexpr IID IID_IWaterLayerPass = {0x6F1D2A3C, 0x5B7E, 0x4C21, {0x9A, 0x8D, 0x0E, 0x3F, 0x4B, 0x5C, 0x6D, 0x71}};

struct WaterLayerDesc {
    // The strip before any shift: D3DFVF_XYZ | D3DFVF_TEX2, columns of two
    // vertices, the odd ones on the top row and the even ones on the bottom.
    const void* vertices = nullptr;
    DWORD vertexCount = 0;
    // Stage 0 colour (the reflection), stage 1 alpha (the screen-space pattern).
    IDirect3DTexture2* reflection = nullptr;
    IDirect3DTexture2* pattern = nullptr;
    DWORD passCount = 0;
    // Per pass p: the alpha reference and the bottom row's texture-set-0 shift
    // after that pass (accumulated), as the N-pass sequence would leave them.
    const DWORD* references = nullptr;
    const float* shiftU = nullptr;
    const float* shiftV = nullptr;
};

struct IWaterLayerPass : IUnknown {
    // Draws the layer with the device's current transforms and depth
    // states: depth tested with D3DCMP_LESS and written, no blending,
    // clamped addressing. Returns the draw's status.
    virtual HRESULT DrawWaterLayer(const WaterLayerDesc& desc) = 0;
};
