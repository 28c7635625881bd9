// Animation sets from .x files and the controller that plays up to eight of
// them on weighted tracks. Times are in ticks of 1/4800 second, the unit of
// the key times in .x files.
#pragma once

#include "gfx/d3d.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

constexpr float kTicksPerSecond = 4800.0f;
constexpr int kAnimTrackCount = 8;

struct VectorKey {
    float time;
    float x, y, z;
};

// A quaternion kept as x, y, z, w (the file stores w first).
struct RotationKey {
    float time;
    float x, y, z, w;
};

struct CFrameAnim {
    std::string frameName;
    std::vector<VectorKey> scaleKeys;  // read and kept, never sampled
    std::vector<RotationKey> rotationKeys;
    std::vector<VectorKey> positionKeys;
};

struct CAnimSet {
    std::string name;
    std::vector<std::unique_ptr<CFrameAnim>> animations;
    // Frame-name id to the first animation of the set that names it.
    std::map<int, CFrameAnim*> byFrame;

    // Fills byFrame from the animations, in order.
    void IndexFrames();
};

// One table for the whole program: frame names to ids, with case, so that
// sets and controller outputs meet on the same names.
class FrameNameTable {
public:
    static FrameNameTable& Instance();
    int IdOf(const std::string& name);

private:
    std::map<std::string, int> ids_;
    int next_ = 0;
};

struct AnimTrack {
    float start = 0.0f;  // controller ticks at which the set is at its time 0
    float weight = 0.0f;
    std::uint32_t enabled = 0;
    CAnimSet* set = nullptr;
};

// Samples a key list at t ticks: each list loops on its own last key time.
// False when the list is empty.
bool SampleRotation(const std::vector<RotationKey>& keys, float t, float out[4]);
bool SamplePosition(const std::vector<VectorKey>& keys, float t, float out[3]);

class CAnimController {
public:
    std::size_t SetCount() const { return sets.size(); }
    CAnimSet* GetSet(std::size_t index) const { return index < sets.size() ? sets[index].get() : nullptr; }
    void AddSet(std::unique_ptr<CAnimSet> set) { sets.push_back(std::move(set)); }

    // Track operations ignore a track number of 8 or more.
    void SetTrackEnabled(int track, bool enabled);
    // Stored clamped to [0, 1].
    void SetTrackWeight(int track, float weight);
    void SetTrackSet(int track, CAnimSet* set);
    // The first set named `name` (without regard to case) goes on the track
    // with its time 0 at controller time 0; E_FAIL with none, and the track
    // stays as it was.
    HRESULT SelectSet(int track, const char* name, float weight, bool enabled);
    // Frame `name`'s blended result will be written to *matrix; with
    // `replace`, earlier outputs of that name are dropped first.
    void RegisterOutput(const std::string& name, D3DMATRIX* matrix, bool replace);
    // Poses every output at the absolute time `seconds`.
    void Advance(float seconds);

    float time = 0.0f;
    std::vector<std::unique_ptr<CAnimSet>> sets;
    AnimTrack tracks[kAnimTrackCount];
    std::map<int, std::vector<D3DMATRIX*>> outputs;

private:
    void Update(float ticks);
};
