// Copies of the saver started together (a host starts one per screen) show
// one scene of the rotation: the first to advance it records the scene in
// the run-time folder and holds the record for as long as it runs; a copy
// started while one holds it, within kRotationShareSeconds of the record,
// shows the same scene and leaves the rotation where it is. Decisions are
// taken one at a time under a lock of their own, so two copies never read
// the same old `last`.
//
// Files: $XDG_RUNTIME_DIR/velmora-rotation (the record, "SCENE SECONDS")
// and velmora-rotation.lock (the decision), or /tmp/velmora-rotation-UID
// and /tmp/velmora-rotation-UID.lock without it.
#pragma once

#include <cstdint>

constexpr std::int64_t kRotationShareSeconds = 10;

class RotationShare {
public:
    RotationShare() = default;
    ~RotationShare();
    RotationShare(const RotationShare&) = delete;
    RotationShare& operator=(const RotationShare&) = delete;

    // Takes the decision lock, waiting up to two seconds for another copy's
    // decision; held until Finish or the object goes. Taken before the
    // settings are read, so that no copy reads a `last` that another is
    // about to advance. False when the lock file cannot be used safely (not
    // the user's, not a regular file): the run then rotates on its own.
    bool Begin();
    // The scene (1 to 3) that a copy running now recorded between
    // kRotationShareSeconds before `now` and `now`; 0 for none (also when
    // the record cannot be used safely).
    int SharedScene(std::int64_t now);
    // Records the scene this copy advanced to (not when it shares one),
    // holds the record for the rest of the process and ends the decision.
    void Finish(int scene, std::int64_t now, bool shared);

private:
    int decisionFd_ = -1;
    int recordFd_ = -1;
};
