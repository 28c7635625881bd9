// The device proxy: CDx6App implements IDirect3DDevice3 itself, and every
// caller draws through `CDx6App::device`. Each operation goes to the real
// device; a failure restores the surfaces (DirectDraw's, then the
// application's OnRestoreSurfaces, and the next frame takes 0 ms) and the
// call is made once more, whose status is returned. QueryInterface, AddRef
// and Release only forward. Without a real device every operation returns
// DDERR_NOTINITIALIZED (0 for AddRef and Release).
//
// State capture: a drawing step brackets its state changes with
//   app.BeginStateCapture(); ... device->SetRenderState(...) ...; app.RestoreStates();
// Inside, the first change of each render state (0..255) and texture-stage
// state (stages 0..7, types 0..99) reads and keeps the value it replaces;
// RestoreStates writes them back, render states first, most recent first.
// A nested BeginStateCapture joins the open capture. States outside those
// ranges are set but not captured. Textures, transforms, light states and
// viewports are never captured.
#pragma once

#include "framework/dx6_app.h"

// Whether a state falls inside the fixed capture arrays.
constexpr bool IsCapturedRenderState(DWORD state) { return state < CDx6App::kRenderStateCount; }
constexpr bool IsCapturedStageState(DWORD stage, DWORD type)
{
    return stage < CDx6App::kStageCount && type < CDx6App::kStageStateTypes;
}
