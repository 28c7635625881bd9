/*
 * Tries the X display for a box and uses standard error when that fails, while the given-window
 * variant always writes to standard error first. Null strings become empty before they reach
 * printf's %s.
 */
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

void ShowMessageInGivenWindow(std::uint64_t window, LPCSTR text)
{
    const char* safeText = text != nullptr ? text : "";
    std::fprintf(stderr, "velmora: %s\n", safeText);
    std::fflush(stderr);
    ShowX11MessageInWindow(static_cast<unsigned long>(window), safeText);
}

