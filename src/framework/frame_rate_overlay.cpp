/*
 * Formats the frame rate and draws it as plain coloured rectangles, without a font texture. The
 * text becomes lit rectangles from the box font, each turned into two triangles behind those of a
 * black box, and one triangle list draws them all. Positions are already in pixels, so no camera
 * or world transform affects them.
 */
#include "framework/frame_rate_overlay.h"

#include "platform/box_font.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// D3DFVF_XYZRHW | D3DFVF_DIFFUSE.
struct ColouredVertex {
    // The device reads this memory as kVertexFormat describes it, so the field order must stay
    // position, rhw, then colour.
    float x, y, z, rhw;
    DWORD colour;
};
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr DWORD kBlack = 0xFF000000u;
constexpr DWORD kWhite = 0xFFFFFFFFu;

void AppendRect(std::vector<ColouredVertex>& out, float x, float y, float width, float height, DWORD colour)
{
    // Pixel centres sit on whole coordinates: half a pixel back covers
    // exactly the pixels of the rectangle.
    const float x0 = x - 0.5f;
    const float y0 = y - 0.5f;
    // With x = 0 and width = 2 the edges lie at -0.5 and 1.5, around the pixel centres 0 and 1.
    const float x1 = x0 + width;
    const float y1 = y0 + height;
    const ColouredVertex corners[6] = {{x0, y0, 0, 1, colour}, {x1, y0, 0, 1, colour}, {x0, y1, 0, 1, colour},
                                       {x1, y0, 0, 1, colour}, {x1, y1, 0, 1, colour}, {x0, y1, 0, 1, colour}};
    out.insert(out.end(), corners, corners + 6);
}

}  // namespace

std::string FrameRateText(double framesPerSecond, unsigned width, unsigned height)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f fps  %ux%u", framesPerSecond, width, height);
    return text;
}

HRESULT DrawFrameRateText(IDirect3DDevice3* device, const std::string& text, unsigned width, unsigned height)
{
    if (device == nullptr || text.empty() || width == 0 || height == 0) {
        return E_INVALIDARG;
    }
    // About the size of a hack's fps line on any screen; the picture is
    // scaled to the window after this, so the letters scale with it.
    const int scale = std::max(1, static_cast<int>(height) / 300);
    // A height of 600 gives scale 2 and margin 4; heights under 300 divide to 0 and are held at
    // scale 1.
    const int margin = 2 * scale;
    const int boxWidth = static_cast<int>(text.size()) * box_font::kAdvance * scale + 2 * margin;
    const int boxHeight = box_font::kGlyphHeight * scale + 2 * margin;
    const int left = 0;
    // A box taller than the picture starts at row 0 and not above it.
    const int top = std::max(0, static_cast<int>(height) - boxHeight);

    std::vector<ColouredVertex> vertices;
    // The box goes in first: with depth testing off, later triangles cover earlier ones, so the
    // letters must follow.
    AppendRect(vertices, static_cast<float>(left), static_cast<float>(top), static_cast<float>(boxWidth),
               static_cast<float>(boxHeight), kBlack);
    std::vector<box_font::PixelRect> lit;
    box_font::AppendLine(text, left + margin, top + margin, scale, lit);
    for (const box_font::PixelRect& r : lit) {
        AppendRect(vertices, static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                   static_cast<float>(r.height), kWhite);
    }

    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, FALSE);
    // Colour and alpha come from the vertex alone, and disabling stage 1 ends the cascade there.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTexture(0, nullptr);
    HRESULT hr = device->BeginScene();
    if (FAILED(hr)) {
        return hr;
    }
    hr = device->DrawPrimitive(D3DPT_TRIANGLELIST, kVertexFormat, vertices.data(), static_cast<DWORD>(vertices.size()),
                               0);
    // The scene is closed even when the draw failed; the draw's error is then the one returned.
    const HRESULT ended = device->EndScene();
    return FAILED(hr) ? hr : ended;
}
