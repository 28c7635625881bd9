/*
 * Moves shooting stars and turns them into coloured points for drawing. Each star is a list of
 * points whose last element is the moving head; the head leaves copies of itself behind, which
 * fade and are erased. Update must run before VerticesOf, since it keeps the point times within
 * the range that the alpha calculation needs.
 */
#include "scene/shooting_stars.h"

#include "math/d3dx_math.h"
#include "platform/crt_random.h"

namespace scene {

void ShootingStarField::Spawn()
{
    countdown_ = crt::rand() % 2100 + 2100;
    ShootingStar star{};
    // x runs from -1.0 to 0.98 and y is fixed at 0.3, so the vector is never zero and always
    // points down. A draw of 70 gives (0.4, 0.3), normalised to (0.8, 0.6).
    const D3DVECTOR raw{static_cast<float>(crt::rand() % 100 - 50) * 0.02f, 0.3f, 0.0f};
    D3DXVec3Normalize(&star.direction, &raw);
    star.life = 1000.0;
    // The same draw of the generator at every width, spread over the sky.
    const float x = skyLeft_ + static_cast<float>(crt::rand() % 1024) * (skyWidth_ / 1024.0f);
    // The negative time makes the head drop a point in this same Update; otherwise the new star,
    // with one point, would be removed at once.
    star.points.push_back({{x, skyTop_ - 30.0f, 0.0f}, -1.0});
    stars_.push_back(std::move(star));
}

void ShootingStarField::Update(double frameMs)
{
    countdown_ -= frameMs;
    if (countdown_ < 0.0) {
        Spawn();
    }
    for (std::size_t i = 0; i < stars_.size();) {
        ShootingStar& star = stars_[i];
        star.life -= frameMs;
        if (star.life > 0.0) {
            TrailPoint& head = star.points.back();
            head.time -= frameMs;
            if (head.time < 0.0) {
                head.time = 250.0;
                // Copied first because push_back may move the points and leave `head` dangling.
                // The old head stays as a trail point and the copy becomes the new head.
                const D3DVECTOR at = head.position;
                star.points.push_back({at, 25.0});
            }
        }
        // Age every trail point; the head is the last and is not aged here.
        for (std::size_t p = 0; p + 1 < star.points.size();) {
            star.points[p].time -= frameMs;
            if (star.points[p].time < 0.0) {
                star.points.erase(star.points.begin() + static_cast<std::ptrdiff_t>(p));
            } else {
                ++p;
            }
        }
        // Once growth has ended the trail runs out within 250 ms, and a lone head means the star
        // is finished.
        if (star.points.size() <= 1) {
            stars_.erase(stars_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        D3DVECTOR& headPos = star.points.back().position;
        const float step = static_cast<float>(600.0 * frameMs * 0.001);
        headPos.x += star.direction.x * step;
        headPos.y += star.direction.y * step;
        headPos.z += star.direction.z * step;
        ++i;
    }
}

std::vector<StarVertex> ShootingStarField::VerticesOf(std::size_t index) const
{
    const ShootingStar& star = stars_[index];
    std::vector<StarVertex> vertices;
    vertices.reserve(star.points.size());
    for (std::size_t p = 0; p < star.points.size(); ++p) {
        const TrailPoint& point = star.points[p];
        DWORD colour;
        if (p + 1 == star.points.size() && star.life > 0.0) {
            colour = 0xFFFFFFFFu;
        } else {
            // Times lie between 0 and 250, so alpha fits a byte: 125 ms gives 127. A head that
            // stopped growing holds at most 25 ms, hence alpha 25 or less.
            const DWORD alpha = static_cast<DWORD>(static_cast<int>(point.time / 250.0 * 255.0));
            colour = (alpha << 24) | 0x00FFFFFFu;
        }
        vertices.push_back({point.position, colour});
    }
    return vertices;
}

} // namespace scene
