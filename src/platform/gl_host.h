// An OpenGL context, and the surfaces it presents on, made by a display
// system of our own instead of SDL (the Wayland layer host). The GL back end
// draws with the same code either way; only how its context is made current
// and how a finished picture is swapped onto the screen come from here.
//
// Main thread only. The host outlives every DirectDraw object made while it
// is set.
#pragma once

#include <cstddef>

class GlHost {
public:
    virtual ~GlHost() = default;

    // Makes the context current without a surface (rendering then goes to
    // framebuffer objects only); true when it is current.
    virtual bool MakeContextCurrent() = 0;
    // The surfaces a picture is shown on now (one per output), in order;
    // their number changes as outputs come and go.
    virtual std::size_t TargetCount() const = 0;
    // Makes the context current on that surface and gives its size in
    // pixels; false when the surface cannot be drawn on now.
    virtual bool BeginTarget(std::size_t target, int* width, int* height) = 0;
    // Shows what was drawn on the surface begun last.
    virtual void EndTarget(std::size_t target) = 0;
    // The refresh rate of the outputs in Hz, 0 when none is known.
    virtual int RefreshRate() const = 0;
};

// The host the GL back end uses for DirectDraw objects made from now on;
// null (the default) for SDL's windows and contexts.
void SetGlHost(GlHost* host);
GlHost* CurrentGlHost();
