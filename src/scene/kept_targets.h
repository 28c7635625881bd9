// What an offscreen target still holds from an earlier frame, so that a
// frame redraws only what changed in it. A target is trusted only while it
// is the same surface and nothing has happened since it was drawn that may
// have blanked it (loading, a surface restore: see TargetStamp).
#pragma once

#include <cstdint>

namespace scene {

// Which surface a target is and how many times the scene's targets may have
// lost their pictures so far; a kept picture is good only for its own stamp.
struct TargetStamp {
    const void* surface = nullptr;
    std::uint64_t generation = 0;

    bool operator==(const TargetStamp&) const = default;
};

// The inputs a target was last drawn from, with the stamp it was drawn under.
template <typename Inputs>
class KeptTarget {
public:
    // The inputs of the picture the target holds, or null when it may hold
    // anything (never drawn, forgotten, another surface, a newer generation).
    const Inputs* Drawn(const TargetStamp& stamp) const { return held_ && stamp_ == stamp ? &inputs_ : nullptr; }
    void Keep(const TargetStamp& stamp, const Inputs& inputs)
    {
        stamp_ = stamp;
        inputs_ = inputs;
        held_ = true;
    }
    void Forget() { held_ = false; }

private:
    TargetStamp stamp_;
    Inputs inputs_{};
    bool held_ = false;
};

// Pixel columns left..right-1 of a target; empty when right <= left.
struct TargetColumns {
    int left = 0;
    int right = 0;

    bool Empty() const { return right <= left; }
    bool operator==(const TargetColumns&) const = default;
};

// The columns of a target `targetWidth` pixels wide, showing layer x from
// pictureLeft to pictureRight, that a draw over layer x from left to right
// can change: those whose centres it covers and one more on each side, for
// rounding and linear filtering. Clamped to the target.
TargetColumns ColumnsTouched(float left, float right, float pictureLeft, float pictureRight, int targetWidth);

// The smallest run of columns holding both (an empty one adds nothing).
TargetColumns Join(const TargetColumns& a, const TargetColumns& b);

} // namespace scene
