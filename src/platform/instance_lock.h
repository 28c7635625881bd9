// The named single-instance lock that stands in for a named mutex: a lock
// file held with flock, so that the system drops it when the process ends,
// even when it crashes. The file lives in $XDG_RUNTIME_DIR, or in /tmp
// (then with the user id in its name) without it.
#pragma once

#include <string>

class InstanceLock {
public:
    enum class Result {
        Acquired,       // this process now holds the lock
        HeldElsewhere,  // another process holds it (ERROR_ALREADY_EXISTS)
        Unavailable,    // no lock file could be made; nothing guards the run
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of that name without waiting. Held until the object
    // is destroyed or the process ends; a child made by fork does not hold
    // it (its copy of the descriptor is closed in the child at once).
    Result Acquire(const char* name);
    bool Held() const { return fd_ >= 0; }
    // After Unavailable: why, in a sentence that names the file.
    const std::string& Problem() const { return problem_; }

    // The lock file of a name: $XDG_RUNTIME_DIR/<name>.lock, else
    // /tmp/<name>-<uid>.lock. Names with "/" or starting with "." are
    // refused (empty path).
    static std::string LockFilePath(const char* name);

private:
    int fd_ = -1;
    std::string problem_;
};
