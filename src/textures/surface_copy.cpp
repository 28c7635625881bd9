/*
 * A picture's rows are converted into a surface's pixel format and written at its pitch, with the
 * uncovered part zeroed. CopyImageToSurface asks the surface for its size, locks it and leaves the
 * writing to CopyImageToMemory, which also works on plain memory.
 */
#include "textures/surface_copy.h"

#include "textures/pixel_format.h"

#include <algorithm>
#include <cstring>

bool CopyImageToMemory(const ImageLevel& image, int id, std::uint8_t* first, long pitch, int width, int height)
{
    const int bytes = BytesPerPixel(id);
    if (bytes == 0 || first == nullptr || width < 0 || height < 0 ||
        pitch < static_cast<long>(width) * bytes) {
        return false;
    }
    const int copyWidth = std::min(width, image.width);
    const int copyHeight = std::min(height, image.height);
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = first + static_cast<std::ptrdiff_t>(y) * pitch;
        std::size_t written = 0;
        if (y < copyHeight) {
            const std::uint8_t* source =
                image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 4;
            written = WriteRgbaRow(source, copyWidth, id, row);
        }
        // For a 60 × 40 picture in a 64 × 64 area at 4 bytes a pixel, row 0 gets 240 bytes and 16
        // zeros, and rows from 40 on get 256 zeros. Pitch padding past the row is not touched.
        if (written < rowBytes) {
            std::memset(row + written, 0, rowBytes - written);
        }
    }
    return true;
}

HRESULT CopyImageToSurface(const ImageLevel& image, int id, IDirectDrawSurface4* surface)
{
    if (surface == nullptr || BytesPerPixel(id) == 0) {
        return E_INVALIDARG;
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    HRESULT hr = surface->GetSurfaceDesc(&desc);
    if (FAILED(hr)) {
        return hr;
    }
    const int width = static_cast<int>(desc.dwWidth);
    const int height = static_cast<int>(desc.dwHeight);

    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof(locked);
    hr = surface->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    const bool copied =
        CopyImageToMemory(image, id, static_cast<std::uint8_t*>(locked.lpSurface), locked.lPitch, width, height);
    // Unlocked even when the copy was refused, so the surface is not left locked; an unlock error
    // takes precedence over the copy's.
    hr = surface->Unlock(nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    // A pitch narrower than a row, or no memory behind the lock.
    return copied ? S_OK : E_FAIL;
}
