// The flock: four creatures on Catmull-Rom paths that keep turning back
// towards a point on the lake in front of the camera, now and then diving
// to just above the water.
#pragma once

#include "gfx/d3d.h"

#include <array>
#include <memory>

namespace scene {

class FlightPath {
public:
    explicit FlightPath(const D3DVECTOR* centre) : centre_(centre) {}

    // Appends a new control point and drops the oldest.
    void Advance();
    // Moves the creature on by a step of `stepMs` and returns its world matrix:
    // x along the flight, y up, z sideways, translated to the position.
    D3DMATRIX Evaluate(double stepMs);

    std::array<D3DVECTOR, 4> controlPoints{};
    float t = 0.0f;

private:
    const D3DVECTOR* centre_;
};

struct Flock {
    // Draws the creatures' random starting points, as the scene does at start-up.
    explicit Flock(int creatures = 4);
    // The paths point at `centre`, so a flock stays where it was made.
    Flock(const Flock&) = delete;
    Flock& operator=(const Flock&) = delete;

    int count;
    D3DVECTOR centre{0.0f, 0.0f, 30.0f};
    std::array<std::unique_ptr<FlightPath>, 4> paths;
};

} // namespace scene
