// The present for a software renderer: the flip chain read back, scaled on
// the processor and put on the window with a plain copy. llvmpipe draws a
// linearly filtered 1024x768 rectangle in about 7 ms, and blits one texel
// for texel in about 4 unless the copy is a straight one (same size, a
// matching format, rows the way the window's run): this reads the chain
// (0.1 ms), scales it row by row (under 2 ms), uploads it a band at a time
// into a texture of the window's format and copies each band (0.2 and 0.2).
// One band texture serves every area, as wide as the widest: a window across
// monitors of other sizes remakes nothing from one area or frame to the next.
#pragma once

#include "gfx/gl/gl_state.h"
#include "gfx/gl/picture_scale.h"
#include "gfx/gl/present_rect.h"

#include <cstdint>
#include <vector>

namespace gfxgl {

class ProcessorPresent {
public:
    // Puts the picture of `framebuffer` (width x height, rows top first) on
    // each of `areas` of the window framebuffer (window pixels from the top
    // left; the window is windowHeight high), linearly filtered where the
    // sizes differ. False when it could not (the caller draws it instead).
    bool Show(GlStateShadow& shadow, GLuint framebuffer, int width, int height, const std::vector<PresentRect>& areas,
              int windowHeight);
    // Deletes the GL objects; the context must be current.
    void Release(GlStateShadow& shadow);

private:
    // Target rows scaled and uploaded at a time.
    static constexpr int kBandRows = 64;

    // The band texture and its framebuffer at width x height, made anew
    // only when the size changes; false when they cannot be made.
    bool Target(GlStateShadow& shadow, int width, int height);

    std::vector<std::uint8_t> chain_;
    std::vector<std::uint8_t> scaled_;
    PictureScaler scaler_;
    GLuint texture_ = 0;
    GLuint framebuffer_ = 0;
    int targetWidth_ = 0;
    int targetHeight_ = 0;
};

} // namespace gfxgl
