/*
 * Maps the two screensaver actions onto SDL's screensaver switch, once video is available.
 */
#include "platform/system_params.h"

#include "platform/window.h"

#include <SDL.h>

BOOL SystemParametersInfoA(UINT action, UINT value, void* data, UINT /*flags*/)
{
    switch (action) {
    case SPI_SETSCREENSAVEACTIVE:
        // SDL's switch belongs to its video subsystem, so without video the call reports failure.
        if (!EnsureVideo()) {
            return FALSE;
        }
        if (value == 0) {
            SDL_DisableScreenSaver();
        } else {
            SDL_EnableScreenSaver();
        }
        return TRUE;
    case SPI_GETSCREENSAVEACTIVE:
        // Tests the pointer first, so a null one returns before EnsureVideo runs.
        if (data == nullptr || !EnsureVideo()) {
            return FALSE;
        }
        *static_cast<BOOL*>(data) = SDL_IsScreenSaverEnabled() == SDL_TRUE ? TRUE : FALSE;
        return TRUE;
    default:
        return FALSE;
    }
}
