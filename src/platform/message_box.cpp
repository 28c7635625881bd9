#include "platform/message_box.h"

#include "platform/x11/x11_message_box.h"

#include <cstdio>

int MessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT /*type*/)
{
    const char* safeText = text != nullptr ? text : "";
    const char* safeCaption = caption != nullptr ? caption : "";
    if (!ShowX11MessageBox(safeCaption, safeText)) {
        std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
    }
    return IDOK;
}
