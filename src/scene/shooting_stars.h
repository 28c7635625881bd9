// Shooting stars: born every 2.1 to 4.2 seconds above the top edge, falling
// at 600 layer units per second and dropping a fading trail point about
// every 25 ms for the first second of their life.
#pragma once

#include "gfx/d3d.h"

#include <vector>

namespace scene {

struct TrailPoint {
    D3DVECTOR position;
    double time; // ms: the head's countdown to the next trail point, else the point's remaining life
};

struct ShootingStar {
    D3DVECTOR direction; // unit length, layer space
    double life;         // ms of trail growth left
    std::vector<TrailPoint> points; // the last one is the head
};

struct StarVertex {
    D3DVECTOR position;
    DWORD colour;
};

class ShootingStarField {
public:
    // Births, trail growth, fading and removal for one frame (draws random
    // numbers from the run-time generator when a star is born).
    void Update(double frameMs);
    // Where stars are born: across `width` units from `left`, 30 units above
    // `top` (the frame's 1024 from 0, above its top edge, by default).
    void SetSky(float left, float width, float top)
    {
        skyLeft_ = left;
        skyWidth_ = width;
        skyTop_ = top;
    }
    // The line-strip vertices of star `index`: head opaque while it grows,
    // trail points fading with their remaining life.
    std::vector<StarVertex> VerticesOf(std::size_t index) const;

    const std::vector<ShootingStar>& Stars() const { return stars_; }
    double SpawnCountdown() const { return countdown_; }

private:
    void Spawn();

    std::vector<ShootingStar> stars_;
    double countdown_ = -1.0;
    float skyLeft_ = 0.0f;
    float skyWidth_ = 1024.0f;
    float skyTop_ = 0.0f;
};

} // namespace scene
