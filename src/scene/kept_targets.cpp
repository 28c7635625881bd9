/*
 * Turns a horizontal range of the layer into the pixel columns it can change, and merges such runs
 * into one.
 */
#include "scene/kept_targets.h"

#include <algorithm>
#include <cmath>

namespace scene {

TargetColumns ColumnsTouched(float left, float right, float pictureLeft, float pictureRight, int targetWidth)
{
    const double span = static_cast<double>(pictureRight) - pictureLeft;
    // Written as negated comparisons so that NaN is turned away too.
    if (!(right > left) || !(span > 0.0) || targetWidth <= 0) {
        return {};
    }
    const double scale = targetWidth / span;
    const double x0 = (static_cast<double>(left) - pictureLeft) * scale;
    const double x1 = (static_cast<double>(right) - pictureLeft) * scale;
    // Far outside the target (or not a number): nothing of it is touched.
    if (!(x1 > 0.0) || !(x0 < targetWidth)) {
        return {};
    }
    // Limited before the cast, so that huge values fit an int. At scale 1, 10.4 to 20.2 gives
    // columns 9 to 21.
    const int first = static_cast<int>(std::floor(std::max(x0, -1.0))) - 1;
    const int last = static_cast<int>(std::ceil(std::min(x1, targetWidth + 1.0))) + 1;
    return {std::max(first, 0), std::min(last, targetWidth)};
}

TargetColumns Join(const TargetColumns& a, const TargetColumns& b)
{
    // Merged as numbers, an empty 0..0 would stretch 300..340 to 0..340.
    if (a.Empty()) {
        return b;
    }
    if (b.Empty()) {
        return a;
    }
    return {std::min(a.left, b.left), std::max(a.right, b.right)};
}

} // namespace scene
