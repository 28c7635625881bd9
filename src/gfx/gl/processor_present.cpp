#include "gfx/gl/processor_present.h"

#include <algorithm>

namespace gfxgl {

bool ProcessorPresent::Target(GlStateShadow& shadow, int width, int height)
{
    if (texture_ != 0 && width == targetWidth_ && height == targetHeight_) return true;
    Release(shadow);
    glGenTextures(1, &texture_);
    shadow.BindTextureToChange(texture_);
    // Unsized, from BGRA bytes: the driver keeps it in the order the
    // window's pixels have, so that the copy below is a straight one.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenFramebuffers(1, &framebuffer_);
    shadow.BindReadFramebuffer(framebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Release(shadow);
        return false;
    }
    targetWidth_ = width;
    targetHeight_ = height;
    return true;
}

bool ProcessorPresent::Show(GlStateShadow& shadow, GLuint framebuffer, int width, int height,
                            const std::vector<PresentRect>& areas, int windowHeight)
{
    if (width <= 0 || height <= 0) return false;
    // One band of the widest area's width: the picture goes through it a
    // band at a time, rather than through a texture of the window's size
    // (3 MB at 1024x768, 8 MB at 1920x1080) beside the driver's own copy
    // of the window.
    int widest = 0, bandRows = 0;
    for (const PresentRect& r : areas) {
        if (r.width <= 0 || r.height <= 0) continue;
        widest = std::max(widest, r.width);
        bandRows = std::max(bandRows, std::min(kBandRows, r.height));
    }
    if (widest == 0) return true;
    if (!Target(shadow, widest, bandRows)) {
        shadow.BindFramebuffer(0);
        return false;
    }
    // Rows of four bytes, packed as the scaler reads and writes them.
    shadow.PackAlignment(1);
    shadow.UnpackAlignment(1);
    shadow.BindDrawFramebuffer(0);
    shadow.Scissor(false);
    for (const PresentRect& r : areas) {
        if (r.width <= 0 || r.height <= 0) continue;
        for (int top = 0; top < r.height; top += kBandRows) {
            const int rows = std::min(kBandRows, r.height - top);
            const RowSpan needed = PictureScaler::SourceRows(height, r.height, top, rows);
            chain_.resize(static_cast<std::size_t>(width) * (needed.end - needed.first) * 4);
            shadow.BindReadFramebuffer(framebuffer);
            // The surface's rows are top first in its texture, and so they come.
            glReadPixels(0, needed.first, width, needed.end - needed.first, GL_RGBA, GL_UNSIGNED_BYTE, chain_.data());
            scaled_.resize(static_cast<std::size_t>(r.width) * rows * 4);
            const PictureView band{chain_.data(), width, height, needed.first, needed.end - needed.first};
            scaler_.ScaleBand(band, scaled_.data(), r.width, r.height, top, rows, true);
            shadow.BindTextureToChange(texture_);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, r.width, rows, GL_BGRA, GL_UNSIGNED_BYTE, scaled_.data());
            shadow.BindReadFramebuffer(framebuffer_);
            // Rows top first onto the window's, which run bottom first.
            const int bandTop = windowHeight - (r.y + top);
            glBlitFramebuffer(0, 0, r.width, rows, r.x, bandTop, r.x + r.width, bandTop - rows, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
        }
    }
    shadow.BindFramebuffer(0);
    return true;
}

void ProcessorPresent::Release(GlStateShadow& shadow)
{
    shadow.DeleteFramebuffer(framebuffer_);
    shadow.DeleteTexture(texture_);
    framebuffer_ = texture_ = 0;
    targetWidth_ = targetHeight_ = 0;
}

} // namespace gfxgl
