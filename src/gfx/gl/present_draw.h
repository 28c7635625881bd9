// The present's copy of the flip chain onto the window, drawn as one
// textured rectangle per picture rather than blitted: on llvmpipe a scaled
// glBlitFramebuffer goes through the driver's generic blitter, which costs
// more processor time than a plain draw of the same pixels.
#pragma once

#include "gfx/gl/gl_state.h"
#include "gfx/gl/present_rect.h"

namespace gfxgl {

class PresentDraw {
public:
    // Draws the whole of `texture` (width x height texels, rows top first)
    // over `area` of the bound window framebuffer (window pixels from the
    // top left; the window is windowHeight high): texel for texel when the
    // sizes match, else linearly filtered, as the blit would. Unblended, no
    // depth or stencil. False when the program could not be made; the
    // caller then copies some other way.
    bool Draw(GlStateShadow& shadow, GLuint texture, int width, int height, const PresentRect& area,
              int windowHeight);
    // Deletes the GL objects; the context must be current.
    void Release(GlStateShadow& shadow);

private:
    bool Make(GlStateShadow& shadow);

    GLuint program_ = 0;
    GLuint vao_ = 0;
    GLuint nearest_ = 0;
    GLuint linear_ = 0;
    bool failed_ = false;
};

} // namespace gfxgl
