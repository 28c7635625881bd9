#include "platform/message_box.h"

#include "platform/window.h"

#include <SDL.h>

#include <cstdio>

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const Uint32 flags = (type & MB_ICONERROR) != 0 ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    const char* safeText = text != nullptr ? text : "";
    const char* safeCaption = caption != nullptr ? caption : "";
    // SDL can show a box without having been initialised; it fails only when
    // there is no display at all, and then standard error carries the text.
    if (SDL_ShowSimpleMessageBox(flags, safeCaption, safeText, SdlWindowOf(owner)) != 0) {
        std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
    }
    return IDOK;
}
