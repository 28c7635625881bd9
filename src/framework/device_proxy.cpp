/*
 * Sends device operations on to realDevice, with one retry after a failure and a record of the
 * states being replaced. The methods come from the operation list included at the end: beyond the
 * IUnknown ones, each checks for a device, shows its arguments to CaptureBefore and then makes the
 * call through CallWithRecovery. The capture arrays are also linked lists threaded through the
 * state numbers, so RestoreStates visits only what was changed.
 */
#include "framework/device_proxy.h"

#include <tuple>
#include <type_traits>

// Any success code of the first call comes back as 0, while the second call's status is passed on
// as it is. If OnRestoreSurfaces fails, its error is returned in place of the call's and there is
// no second try.
template <typename Call>
HRESULT CDx6App::CallWithRecovery(Call call)
{
    const HRESULT first = call();
    if (SUCCEEDED(first)) {
        return 0;
    }
    // Whatever the error, the surfaces may have been lost: restore
    // DirectDraw's and the application's, then try exactly once more.
    if (directDraw4 != nullptr) {
        directDraw4->RestoreAllSurfaces();
    }
    const HRESULT restored = OnRestoreSurfaces();
    clockValid = false;
    if (FAILED(restored)) {
        return restored;
    }
    return call();
}

// Chosen at compile time by the operation's position in the list, 22. It must run before the set
// call, while the device still holds the old value. Setting states 7, 14 and 7 again leaves the
// list 14, 7, -1: the third change finds renderSaved[7] set, so the value from before the first
// one is kept.
void CDx6App::CaptureBefore(std::integral_constant<int, 22>, const std::tuple<D3DRENDERSTATETYPE&, DWORD&>& args)
{
    const D3DRENDERSTATETYPE state = std::get<0>(args);
    const DWORD s = static_cast<DWORD>(state);
    if (!renderCaptureOpen || !IsCapturedRenderState(s) || renderSaved[s]) {
        return;
    }
    DWORD value = 0;
    realDevice->GetRenderState(state, &value);
    renderSavedValue[s] = value;
    renderSaved[s] = true;
    renderNext[s] = renderHead;
    renderHead = static_cast<std::int32_t>(s);
}

void CDx6App::CaptureBefore(std::integral_constant<int, 40>,
                            const std::tuple<DWORD&, D3DTEXTURESTAGESTATETYPE&, DWORD&>& args)
{
    const DWORD stage = std::get<0>(args);
    const D3DTEXTURESTAGESTATETYPE type = std::get<1>(args);
    const DWORD t = static_cast<DWORD>(type);
    if (!stageCaptureOpen || !IsCapturedStageState(stage, t)) {
        return;
    }
    // Stage and type share one flat index; with 100 types per stage, stage 2, type 5 is entry 205.
    // The range check has to come first, as type 100 of stage 0 would land on stage 1, type 0.
    const DWORD n = stage * kStageStateTypes + t;
    if (stageSaved[n] != 0) {
        return;
    }
    DWORD value = 0;
    realDevice->GetTextureStageState(stage, type, &value);
    stageSavedValue[n] = value;
    stageSaved[n] = 1;
    stageNext[n] = stageHead;
    stageHead = StageLink{static_cast<std::int32_t>(stage), static_cast<std::int32_t>(t)};
}

// The saved flags are not cleared here, because RestoreStates clears each one it finds in the
// lists. No nesting depth is kept: the first RestoreStates ends a joined capture for the inner and
// the outer bracket alike.
void CDx6App::BeginStateCapture()
{
    if (!renderCaptureOpen) {
        renderHead = -1;
        renderCaptureOpen = true;
    }
    if (!stageCaptureOpen) {
        stageHead = StageLink{-1, -1};
        stageCaptureOpen = true;
    }
}

// Writes straight to realDevice, so restoring is neither captured nor retried. Without a device
// the lists are still walked, because a flag left set would keep the next capture from saving that
// state.
void CDx6App::RestoreStates()
{
    if (renderCaptureOpen) {
        for (std::int32_t s = renderHead; s >= 0;) {
            if (realDevice != nullptr) {
                realDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), renderSavedValue[s]);
            }
            renderSaved[s] = false;
            s = renderNext[s];
        }
        renderHead = -1;
        renderCaptureOpen = false;
    }
    if (stageCaptureOpen) {
        for (StageLink link = stageHead; link.stage >= 0;) {
            const std::int32_t n = link.stage * kStageStateTypes + link.type;
            if (realDevice != nullptr) {
                realDevice->SetTextureStageState(static_cast<DWORD>(link.stage),
                                                 static_cast<D3DTEXTURESTAGESTATETYPE>(link.type), stageSavedValue[n]);
            }
            stageSaved[n] = 0;
            link = stageNext[n];
        }
        stageHead = StageLink{-1, -1};
        stageCaptureOpen = false;
    }
}

// The three IUnknown operations only forward.
#define VELMORA_DEVICE3_UNKNOWN_OPERATION(position, Ret, Name, params, args)                                        \
    Ret CDx6App::Name params                                                                                       \
    {                                                                                                              \
        if (realDevice == nullptr) {                                                                               \
            if constexpr (std::is_same_v<Ret, HRESULT>) {                                                          \
                return DDERR_NOTINITIALIZED;                                                                       \
            } else {                                                                                               \
                return 0;                                                                                          \
            }                                                                                                      \
        }                                                                                                          \
        return realDevice->Name args;                                                                              \
    }
// Every other operation: capture (the two set operations), then the call
// with recovery.
#define VELMORA_DEVICE3_OPERATION(position, Ret, Name, params, args)                                                \
    Ret CDx6App::Name params                                                                                       \
    {                                                                                                              \
        if (realDevice == nullptr) {                                                                               \
            return DDERR_NOTINITIALIZED;                                                                           \
        }                                                                                                          \
        CaptureBefore(std::integral_constant<int, position>{}, std::tie args);                                             \
        return CallWithRecovery([&] { return realDevice->Name args; });                                            \
    }
#include "gfx/device3_operations.inc"
