// The system's message box: our own on the X display where there is one, else
// the text on standard error so a headless run still says what went wrong.
#pragma once

#include "platform/win_types.h"

#include <cstdint>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr int IDOK = 1;

// Blocks until the user closes the box; returns IDOK.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The message of a run in a window another program gave (a screensaver
// host's, which covers any box of ours): the text on standard error, then
// drawn into that window until the window goes or termination is requested.
void ShowMessageInGivenWindow(std::uint64_t window, LPCSTR text);
