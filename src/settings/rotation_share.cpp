#include "settings/rotation_share.h"

#include "platform/instance_lock.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The record held by this process's run, kept open until the process ends
// so that the system drops its lock with it, however it ends.
int g_heldRecord = -1;

// Opens (making it) a regular file of this user, no link followed.
int OpenOwnFile(const std::string& path)
{
    if (path.empty()) {
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// "velmora-rotation" in the instance lock's folder (its ".lock" name cut).
std::string RecordPath()
{
    std::string path = InstanceLock::LockFilePath("velmora-rotation");
    const std::string suffix = ".lock";
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
        path.resize(path.size() - suffix.size());
    }
    return path;
}

bool ReadRecord(int fd, int* scene, std::int64_t* seconds)
{
    char text[64];
    const ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
    if (got <= 0) {
        return false;
    }
    const char* end = text + got;
    const auto first = std::from_chars(text, end, *scene);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ' ') {
        return false;
    }
    const auto second = std::from_chars(first.ptr + 1, end, *seconds);
    return second.ec == std::errc() && (second.ptr == end || *second.ptr == '\n');
}

} // namespace

RotationShare::~RotationShare()
{
    if (recordFd_ >= 0 && recordFd_ != g_heldRecord) {
        ::close(recordFd_);
    }
    if (decisionFd_ >= 0) {
        ::close(decisionFd_);  // the decision lock goes with it
    }
}

bool RotationShare::Begin()
{
    const std::string record = RecordPath();
    decisionFd_ = OpenOwnFile(record + ".lock");
    if (decisionFd_ < 0) {
        return false;
    }
    // Another copy's decision takes a few milliseconds; one that hangs
    // must not keep this run from starting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (::flock(decisionFd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(decisionFd_);
            decisionFd_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int RotationShare::SharedScene(std::int64_t now)
{
    if (decisionFd_ < 0) {
        return 0;
    }
    recordFd_ = g_heldRecord >= 0 ? g_heldRecord : OpenOwnFile(RecordPath());
    if (recordFd_ < 0) {
        return 0;
    }
    // Nobody holds the record (the copy that wrote it has ended): nothing
    // runs to agree with. Our own hold (a second decision of this process)
    // counts as a copy that runs.
    if (recordFd_ != g_heldRecord && ::flock(recordFd_, LOCK_EX | LOCK_NB) == 0) {
        return 0;
    }
    int scene = 0;
    std::int64_t seconds = 0;
    if (!ReadRecord(recordFd_, &scene, &seconds) || scene < 1 || scene > 3) {
        return 0;
    }
    return now >= seconds && now - seconds <= kRotationShareSeconds ? scene : 0;
}

void RotationShare::Finish(int scene, std::int64_t now, bool shared)
{
    if (decisionFd_ < 0 || recordFd_ < 0) {
        return;  // the decision ends with the object
    }
    if (!shared) {
        // Written under the decision lock, which every reader holds.
        const std::string text = std::to_string(scene) + " " + std::to_string(now) + "\n";
        if (::ftruncate(recordFd_, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(recordFd_, text.data(), text.size(), 0);
        }
    }
    // Held (shared with the other copies) until the process ends.
    if (::flock(recordFd_, LOCK_SH) == 0) {
        g_heldRecord = recordFd_;
    }
    ::close(decisionFd_);
    decisionFd_ = -1;
}
