#include "platform/instance_lock.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A flock belongs to the open file, which a fork shares with the child: a
// child that outlives us (a forked helper that never execs) would keep the
// lock. The descriptors held are closed in every child as it is made.
constexpr int kMaxHeld = 4;
std::atomic<int> g_held[kMaxHeld] = {-1, -1, -1, -1};

void CloseHeldInChild()
{
    for (auto& fd : g_held) {
        const int held = fd.load();
        if (held >= 0) {
            ::close(held);
            fd.store(-1);
        }
    }
}

void Remember(int fd)
{
    static const bool registered = [] { return ::pthread_atfork(nullptr, nullptr, CloseHeldInChild) == 0; }();
    (void)registered;
    for (auto& slot : g_held) {
        int expected = -1;
        if (slot.compare_exchange_strong(expected, fd)) {
            return;
        }
    }
}

void Forget(int fd)
{
    for (auto& slot : g_held) {
        int expected = fd;
        if (slot.compare_exchange_strong(expected, -1)) {
            return;
        }
    }
}

} // namespace

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0) {
        Forget(fd_);
        ::close(fd_);
    }
}

std::string InstanceLock::LockFilePath(const char* name)
{
    if (name == nullptr || *name == '\0' || *name == '.' || std::strchr(name, '/') != nullptr) {
        return {};
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/" + name + ".lock";
    }
    return "/tmp/" + std::string(name) + "-" + std::to_string(::getuid()) + ".lock";
}

InstanceLock::Result InstanceLock::Acquire(const char* name)
{
    if (fd_ >= 0) {
        return Result::Acquired;
    }
    problem_.clear();
    const std::string path = LockFilePath(name);
    if (path.empty()) {
        problem_ = std::string("no lock file can be named after \"") + (name != nullptr ? name : "") + "\"";
        return Result::Unavailable;
    }
    // Never follow a link another user may have planted in /tmp, and only
    // trust a file that is our own.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        problem_ = "the lock file " + path + " cannot be opened: " + std::strerror(errno);
        return Result::Unavailable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem_ = "the lock file " + path + " is not a plain file";
        ::close(fd);
        return Result::Unavailable;
    }
    if (info.st_uid != ::getuid()) {
        problem_ = "the lock file " + path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
        ::close(fd);
        return Result::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) {
            problem_ = "the lock file " + path + " cannot be locked: " + std::strerror(error);
        }
        ::close(fd);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
    }
    fd_ = fd;
    Remember(fd_);
    return Result::Acquired;
}
