// SystemParametersInfoA for the one setting the screensaver changes: whether
// the desktop's own screensaver may start. Off is SDL's screensaver inhibit
// (the X screensaver extension and the freedesktop inhibit interface), so
// it ends with the process even if the program never switches it back on.
#pragma once

#include "platform/win_types.h"

constexpr UINT SPI_GETSCREENSAVEACTIVE = 16;
constexpr UINT SPI_SETSCREENSAVEACTIVE = 17;
constexpr UINT SPIF_UPDATEINIFILE = 0x01;
constexpr UINT SPIF_SENDWININICHANGE = 0x02;

// SPI_SETSCREENSAVEACTIVE: value 0 inhibits the desktop screensaver, any other
// value lifts the inhibit. SPI_GETSCREENSAVEACTIVE: stores TRUE or FALSE in
// the BOOL that data points at. FALSE for other actions or without video.
BOOL SystemParametersInfoA(UINT action, UINT value, void* data, UINT flags);
