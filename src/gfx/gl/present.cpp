/*
 * Copies the front surface onto rectangles of the window by the processor, a textured draw or a
 * blit. Show moves path_ only forward through these, so a way that failed is not tried again until
 * Choose sets it.
 */
#include "gfx/gl/present.h"

#include "gfx/gl/gl_objects.h"

namespace gfxgl {

void Present::Show(GlStateShadow& shadow, SurfaceGl& front, const std::vector<PresentRect>& pictures, int windowHeight)
{
    const int width = static_cast<int>(front.width());
    const int height = static_cast<int>(front.height());
    if (path_ == PresentPath::Processor) {
        if (processor_.Show(shadow, front.Framebuffer(), width, height, pictures, windowHeight)) return;
        path_ = PresentPath::Draw;
    }
    if (path_ == PresentPath::Draw) {
        shadow.BindDrawFramebuffer(0);
        bool drawn = true;
        for (const PresentRect& r : pictures) {
            // Only the first can fail (the program is made then).
            drawn = drawn && draw_.Draw(shadow, front.image()->texture, width, height, r, windowHeight);
        }
        if (drawn) return;
        path_ = PresentPath::Blit;
    }
    const GLuint chain = front.Framebuffer();
    shadow.BindReadFramebuffer(chain);
    shadow.BindDrawFramebuffer(0);
    // The scissor test would clip the blit as well.
    shadow.Scissor(false);
    for (const PresentRect& r : pictures) {
        // Surface rows are top first; the window's are bottom first.
        const int y = windowHeight - (r.y + r.height);
        // The target's y edges are swapped, which turns the picture over: source row 0 lands at y
        // + r.height, the top.
        glBlitFramebuffer(0, 0, width, height, r.x, y + r.height, r.x + r.width, y, GL_COLOR_BUFFER_BIT,
                          (r.width == width && r.height == height) ? GL_NEAREST : GL_LINEAR);
    }
    shadow.BindFramebuffer(0);
}

void Present::Release(GlStateShadow& shadow)
{
    // Both are released whichever path is in use, since the path may have changed after one of
    // them made its objects.
    draw_.Release(shadow);
    processor_.Release(shadow);
}

} // namespace gfxgl
