// Flip's copy of the flip chain onto the window, one of three ways chosen
// once: drawn by the GL as a textured rectangle, scaled on the processor
// (cheaper on a software renderer) or, where neither can be made, blitted.
#pragma once

#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_state.h"
#include "gfx/gl/present_draw.h"
#include "gfx/gl/present_rect.h"
#include "gfx/gl/processor_present.h"

#include <vector>

namespace gfxgl {

class SurfaceGl;

class Present {
public:
    // The way the presents from the next one on take.
    void Choose(PresentPath path) { path_ = path; }
    PresentPath path() const { return path_; }

    // Puts the front surface's picture on each of `pictures` of the window
    // framebuffer (window pixels from the top left; the window is
    // windowHeight high). A way that cannot be made gives way to the next
    // (the processor's to the draw, the draw to the blit) for this present
    // and the later ones, and that one puts every picture there.
    void Show(GlStateShadow& shadow, SurfaceGl& front, const std::vector<PresentRect>& pictures, int windowHeight);
    // Deletes the GL objects; the context must be current.
    void Release(GlStateShadow& shadow);

private:
    PresentPath path_ = PresentPath::Draw;
    PresentDraw draw_;
    ProcessorPresent processor_;
};

} // namespace gfxgl
