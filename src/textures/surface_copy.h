// Writing a decoded picture into a locked DirectDraw surface of one of the
// eleven numbered formats.
#pragma once

#include "gfx/ddraw.h"
#include "textures/image_decoder.h"

// Writes `image` (one level of a decoded picture) into `surface`, whose
// pixel format has the number `id`, row by row at the surface's pitch.
// Where the surface is larger than the picture the rest is cleared. Returns
// 0, E_INVALIDARG for an id without a layout or a missing surface, or the
// failing surface call's status.
HRESULT CopyImageToSurface(const ImageLevel& image, int id, IDirectDrawSurface4* surface);

// The same into plain memory: `width` × `height` pixels at `pitch` bytes
// per row starting at `first`.
bool CopyImageToMemory(const ImageLevel& image, int id, std::uint8_t* first, long pitch, int width, int height);
