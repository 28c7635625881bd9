// Sampling of key lists and the eight-track controller.
#include "models/animation.h"

#include "math/d3dx_math.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

// An id already in the map keeps its entry. The pointers refer to objects owned by animations and
// survive growth of that vector. Index again after adding animations, because the controller finds
// them only through byFrame.
void CAnimSet::IndexFrames()
{
    byFrame.clear();
    for (const auto& anim : animations) {
        byFrame.emplace(FrameNameTable::Instance().IdOf(anim->frameName), anim.get());
    }
}

FrameNameTable& FrameNameTable::Instance()
{
    static FrameNameTable table;
    return table;
}

// Ids count up from 0 and are never given back: two new names get 0 and 1, and asking for the
// first again returns 0. Asking for an unknown name adds it.
int FrameNameTable::IdOf(const std::string& name)
{
    auto [it, added] = ids_.emplace(name, next_);
    if (added) {
        ++next_;
    }
    return it->second;
}

namespace {

// Key i and the fraction towards key i + 1 for time t; false when the value
// is key i's own (the last key, or a list that does not advance).
template <typename Key>
bool Locate(const std::vector<Key>& keys, float t, std::size_t& i, float& f)
{
    // The list must not be empty; both samplers check that before they call.
    const float last = keys.back().time;
    // Each list loops on its own last key time; a time equal to it is kept.
    // A last time of 0 or below gives no loop: the sample is the last key.
    if (!(last > 0.0f)) {
        i = keys.size() - 1;
        return false;
    }
    if (t > last) {
        // With a last key at 4800, t = 10000 gives n = 2 and a local time of 400. Double precision
        // keeps the remainder closer for long running times.
        double n = std::floor(static_cast<double>(t) / last);
        t = static_cast<float>(static_cast<double>(t) - n * last);
    }
    // This needs keys in ascending time order. It finds the first key at or after t, and the step
    // back below turns that into the key before t: for times 0, 100, 200 and t = 150 it finds 2,
    // steps back to 1 and f is 0.5.
    auto it = std::lower_bound(keys.begin(), keys.end(), t, [](const Key& k, float v) { return k.time < v; });
    i = static_cast<std::size_t>(it - keys.begin());
    if (i >= keys.size()) {
        i = keys.size() - 1;  // only for a time that is not a number
    }
    if (keys[i].time > t && i > 0) {
        --i;
    }
    if (i + 1 >= keys.size()) {
        return false;
    }
    const float span = keys[i + 1].time - keys[i].time;
    // Two keys at one time: the first of them holds at that instant.
    f = span != 0.0f ? (t - keys[i].time) / span : 0.0f;
    return true;
}

}  // namespace

// On an empty list out is left untouched, so a caller can put its default there first.
bool SampleRotation(const std::vector<RotationKey>& keys, float t, float out[4])
{
    if (keys.empty()) {
        return false;
    }
    std::size_t i = 0;
    float f = 0.0f;
    if (!Locate(keys, t, i, f)) {
        out[0] = keys[i].x;
        out[1] = keys[i].y;
        out[2] = keys[i].z;
        out[3] = keys[i].w;
        return true;
    }
    D3DXQUATERNION a{keys[i].x, keys[i].y, keys[i].z, keys[i].w};
    D3DXQUATERNION b{keys[i + 1].x, keys[i + 1].y, keys[i + 1].z, keys[i + 1].w};
    D3DXQUATERNION q;
    QuaternionSlerp(&q, &a, &b, f);
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
    return true;
}

bool SamplePosition(const std::vector<VectorKey>& keys, float t, float out[3])
{
    if (keys.empty()) {
        return false;
    }
    std::size_t i = 0;
    float f = 0.0f;
    if (!Locate(keys, t, i, f)) {
        out[0] = keys[i].x;
        out[1] = keys[i].y;
        out[2] = keys[i].z;
        return true;
    }
    out[0] = keys[i].x + (keys[i + 1].x - keys[i].x) * f;
    out[1] = keys[i].y + (keys[i + 1].y - keys[i].y) * f;
    out[2] = keys[i].z + (keys[i + 1].z - keys[i].z) * f;
    return true;
}

void CAnimController::SetTrackEnabled(int track, bool enabled)
{
    if (track >= 0 && track < kAnimTrackCount) {
        tracks[track].enabled = enabled ? 1 : 0;
    }
}

void CAnimController::SetTrackWeight(int track, float weight)
{
    if (track >= 0 && track < kAnimTrackCount) {
        tracks[track].weight = std::clamp(weight, 0.0f, 1.0f);
    }
}

void CAnimController::SetTrackSet(int track, CAnimSet* set)
{
    if (track >= 0 && track < kAnimTrackCount) {
        tracks[track].set = set;
    }
}

HRESULT CAnimController::SelectSet(int track, const char* name, float weight, bool enabled)
{
    if (track < 0 || track >= kAnimTrackCount || name == nullptr) {
        return E_FAIL;
    }
    for (const auto& set : sets) {
        if (strcasecmp(set->name.c_str(), name) == 0) {
            AnimTrack& t = tracks[track];
            t.set = set.get();
            t.enabled = enabled ? 1 : 0;
            t.weight = std::clamp(weight, 0.0f, 1.0f);
            t.start = 0.0f;
            return S_OK;
        }
    }
    return E_FAIL;
}

// The controller stores the bare pointer and writes through it on later updates, so the matrix
// must outlive the registration.
void CAnimController::RegisterOutput(const std::string& name, D3DMATRIX* matrix, bool replace)
{
    auto& list = outputs[FrameNameTable::Instance().IdOf(name)];
    if (replace) {
        list.clear();
    }
    list.push_back(matrix);
}

void CAnimController::Advance(float seconds) { Update(seconds * kTicksPerSecond); }

// Normalises the track weights, then for each registered frame name sums the weighted samples of
// its tracks into one pose and copies that to all matrices of the name.
void CAnimController::Update(float t)
{
    time = t;
    float sum = 0.0f;
    for (const AnimTrack& track : tracks) {
        if (track.enabled) {
            sum += track.weight;
        }
    }
    // Weights that add up to nothing cannot be normalised; they stay as
    // they are and animate nothing.
    if (sum > 0.0f) {
        // The normalised weights replace the stored ones. Two tracks at 1 become 0.5 each; setting
        // one back to 1 afterwards then yields 2/3 and 1/3.
        for (AnimTrack& track : tracks) {
            if (track.enabled) {
                track.weight /= sum;
            }
        }
    }
    if (sets.empty()) {
        return;
    }
    for (auto& [id, matrices] : outputs) {
        // The sums start from zero, so a name that no active track animates ends as the identity
        // matrix with no translation.
        D3DXQUATERNION q{0.0f, 0.0f, 0.0f, 0.0f};
        D3DVECTOR p{0.0f, 0.0f, 0.0f};
        for (const AnimTrack& track : tracks) {
            if (!(track.weight > 0.001f) || !track.enabled || track.set == nullptr) {
                continue;
            }
            auto found = track.set->byFrame.find(id);
            if (found == track.set->byFrame.end()) {
                continue;
            }
            const CFrameAnim& anim = *found->second;
            // Before the track's start the set is held at its time 0 instead of being sampled at a
            // negative time.
            float lt = t - track.start;
            if (lt < 0.001f) {
                lt = 0.0f;
            }
            // These defaults stand when the animation has no keys of that kind: no rotation, and
            // below no offset.
            float r[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            SampleRotation(anim.rotationKeys, lt, r);
            float v[3] = {0.0f, 0.0f, 0.0f};
            SamplePosition(anim.positionKeys, lt, v);
            const float w = track.weight;
            q.x += w * r[0];
            q.y += w * r[1];
            q.z += w * r[2];
            // Negating w alone conjugates the quaternion, so the matrix built below is that of the
            // opposite rotation to the one the key gives under QuaternionToMatrix. Changing the
            // sign here would reverse every animated turn.
            q.w += w * -r[3];
            p.x += w * v[0];
            p.y += w * v[1];
            p.z += w * v[2];
        }
        D3DMATRIX m;
        QuaternionToMatrix(&m, &q);
        MatrixPostTranslate(&m, &p);
        for (D3DMATRIX* out : matrices) {
            *out = m;
        }
    }
}
