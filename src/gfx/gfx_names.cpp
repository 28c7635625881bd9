/*
 * Turns status codes and device operation positions into text through constant tables fixed at
 * compile time. The operation list is expanded twice: once keeping the names for lookup, once
 * keeping the positions, so that static assertions can hold count and order to what the header
 * promises. A status is found by linear search on its value, an operation by a bounds-checked
 * index. Both lookups give null for input they do not know, so callers must test the result before
 * printing it.
 */
#include "gfx/gfx_names.h"

#include "gfx/d3d.h"

#include <array>
#include <utility>

namespace {

// #Name turns the operation's own identifier into the text, so renaming an operation in the list
// changes what is logged.
constexpr const char* kOperationNames[] = {
#define VELMORA_DEVICE3_OPERATION(position, Ret, Name, params, args) #Name,
#include "gfx/device3_operations.inc"
};
// Stops the build when an operation is added without raising kDevice3OperationCount, which is also
// the bound that Device3OperationName checks before indexing.
static_assert(std::size(kOperationNames) == kDevice3OperationCount);

// The list's positions must run 0, 1, 2, ... so that a position names the
// same operation for every generated class.
constexpr int kOperationPositions[] = {
#define VELMORA_DEVICE3_OPERATION(position, Ret, Name, params, args) position,
#include "gfx/device3_operations.inc"
};
constexpr bool PositionsAreSequential()
{
    for (int i = 0; i < kDevice3OperationCount; ++i) {
        if (kOperationPositions[i] != i) {
            return false;
        }
    }
    return true;
}
static_assert(PositionsAreSequential());

#define VELMORA_RESULT(name) std::pair<HRESULT, const char*>{name, #name}
// Codes that alias a general one are listed under the DirectDraw name: E_FAIL prints as
// DDERR_GENERIC and E_INVALIDARG as DDERR_INVALIDPARAMS.
constexpr std::array kResultNames = {
    VELMORA_RESULT(DD_OK),
    std::pair<HRESULT, const char*>{S_FALSE, "S_FALSE"},
    VELMORA_RESULT(DDERR_GENERIC),
    VELMORA_RESULT(DDERR_INVALIDPARAMS),
    VELMORA_RESULT(DDERR_OUTOFMEMORY),
    VELMORA_RESULT(DDERR_UNSUPPORTED),
    std::pair<HRESULT, const char*>{E_NOINTERFACE, "E_NOINTERFACE"},
    std::pair<HRESULT, const char*>{E_POINTER, "E_POINTER"},
    VELMORA_RESULT(DDERR_ALREADYINITIALIZED),
    VELMORA_RESULT(DDERR_CANNOTATTACHSURFACE),
    VELMORA_RESULT(DDERR_CANNOTDETACHSURFACE),
    VELMORA_RESULT(DDERR_CURRENTLYNOTAVAIL),
    VELMORA_RESULT(DDERR_EXCEPTION),
    VELMORA_RESULT(DDERR_INVALIDCAPS),
    VELMORA_RESULT(DDERR_INVALIDMODE),
    VELMORA_RESULT(DDERR_INVALIDOBJECT),
    VELMORA_RESULT(DDERR_INVALIDPIXELFORMAT),
    VELMORA_RESULT(DDERR_INVALIDRECT),
    VELMORA_RESULT(DDERR_LOCKEDSURFACES),
    VELMORA_RESULT(DDERR_NOCOOPERATIVELEVELSET),
    VELMORA_RESULT(DDERR_NOEXCLUSIVEMODE),
    VELMORA_RESULT(DDERR_NOTFOUND),
    VELMORA_RESULT(DDERR_OUTOFVIDEOMEMORY),
    VELMORA_RESULT(DDERR_SURFACEALREADYATTACHED),
    VELMORA_RESULT(DDERR_SURFACEBUSY),
    VELMORA_RESULT(DDERR_SURFACELOST),
    VELMORA_RESULT(DDERR_SURFACENOTATTACHED),
    VELMORA_RESULT(DDERR_TOOBIGSIZE),
    VELMORA_RESULT(DDERR_UNSUPPORTEDFORMAT),
    VELMORA_RESULT(DDERR_WASSTILLDRAWING),
    VELMORA_RESULT(DDERR_NOHWND),
    VELMORA_RESULT(DDERR_NOTFLIPPABLE),
    VELMORA_RESULT(DDERR_NOTLOCKED),
    VELMORA_RESULT(DDERR_WRONGMODE),
    VELMORA_RESULT(DDERR_UNSUPPORTEDMODE),
    VELMORA_RESULT(DDERR_INVALIDSURFACETYPE),
    VELMORA_RESULT(DDERR_NOTINITIALIZED),
    VELMORA_RESULT(D3DERR_INVALID_DEVICE),
    VELMORA_RESULT(D3DERR_INITFAILED),
    VELMORA_RESULT(D3DERR_SCENE_IN_SCENE),
    VELMORA_RESULT(D3DERR_SCENE_NOT_IN_SCENE),
    VELMORA_RESULT(D3DERR_INBEGIN),
    VELMORA_RESULT(D3DERR_NOTINBEGIN),
    VELMORA_RESULT(D3DERR_NOCURRENTVIEWPORT),
    VELMORA_RESULT(D3DERR_VERTEXBUFFERLOCKED),
    VELMORA_RESULT(D3DERR_STENCILBUFFER_NOTPRESENT),
    VELMORA_RESULT(D3DERR_ZBUFFER_NOTPRESENT),
    VELMORA_RESULT(D3DERR_WRONGTEXTUREFORMAT),
    VELMORA_RESULT(D3DERR_UNSUPPORTEDCOLOROPERATION),
    VELMORA_RESULT(D3DERR_UNSUPPORTEDCOLORARG),
    VELMORA_RESULT(D3DERR_UNSUPPORTEDALPHAOPERATION),
    VELMORA_RESULT(D3DERR_UNSUPPORTEDALPHAARG),
    VELMORA_RESULT(D3DERR_TOOMANYOPERATIONS),
};
#undef VELMORA_RESULT

} // namespace

const char* DdResultName(HRESULT status)
{
    // The first entry with the value wins, so order matters only if two entries share a code.
    for (const auto& [code, name] : kResultNames) {
        if (code == status) {
            return name;
        }
    }
    return nullptr;
}

const char* Device3OperationName(int position)
{
    // The position is signed, so a negative one has to be refused as well as 42 and above.
    if (position < 0 || position >= kDevice3OperationCount) {
        return nullptr;
    }
    return kOperationNames[position];
}
