/*
 * Checks a named lock that one process at a time can hold, using real child processes as rivals.
 * The fixture points XDG_RUNTIME_DIR at an emptied directory; children inherit that setting
 * through fork, so parent and child agree on where the lock file is. A helper turns a child's
 * attempt into an exit status, which the tests compare before, during and after a hold. Where a
 * child has to stay alive, a pipe tells the parent that it is ready.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Each test gets a runtime directory of its own, so no real lock is touched.
class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(VELMORA_BINARY_DIR) / "test_tmp" / (std::string("InstanceLock.") + info->name());
        // A lock file or link left by an earlier run would change the outcome, so the directory is
        // emptied before use.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    // Stays on disk after the test; the next run of the same test clears it.
    fs::path dir_;
};

// Status of a child process that tries the lock: 0 acquired, 1 held
// elsewhere, 2 unavailable.
int TryInChild(const char* name)
{
    const pid_t child = ::fork();
    if (child == 0) {
        InstanceLock lock;
        // Each path leaves through _exit, so the child never returns into the test runner and does
        // not flush its copied output buffers. No destructor runs either: an acquired lock goes
        // when the process ends.
        switch (lock.Acquire(name)) {
        case InstanceLock::Result::Acquired:
            ::_exit(0);
        case InstanceLock::Result::HeldElsewhere:
            ::_exit(1);
        case InstanceLock::Result::Unavailable:
            ::_exit(2);
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which matches none of the expected results.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstanceLockTest, ASecondProcessSeesTheLock)
{
    EXPECT_EQ(InstanceLock::LockFilePath("Mutex_Quensaver"), (dir_ / "Mutex_Quensaver.lock").string());
    EXPECT_EQ(TryInChild("Mutex_Quensaver"), 0) << "free before anyone holds it";
    {
        // No release call is made. The lock must go when this scope ends, which the last check
        // relies on.
        InstanceLock lock;
        ASSERT_EQ(lock.Acquire("Mutex_Quensaver"), InstanceLock::Result::Acquired);
        EXPECT_TRUE(lock.Held());
        EXPECT_EQ(TryInChild("Mutex_Quensaver"), 1);
        EXPECT_EQ(TryInChild("Another_Name"), 0) << "names are separate locks";
    }
    EXPECT_EQ(TryInChild("Mutex_Quensaver"), 0) << "free once the holder is gone";
}

TEST_F(InstanceLockTest, TheLockVanishesWhenItsHolderIsKilled)
{
    // The child writes a byte once it has tried the lock. Without that wait the parent could probe
    // too early and find the lock free.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        InstanceLock lock;
        const char ok = lock.Acquire("Mutex_Quensaver") == InstanceLock::Result::Acquired ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char ok = 0;
    // The parent has closed its own write end, so if the holder dies before writing, read returns
    // 0 and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(TryInChild("Mutex_Quensaver"), 1);
    // A crash: nothing runs in the holder to release anything.
    ::kill(holder, SIGKILL);
    // Waiting for the holder makes sure it is gone; a probe straight after kill could still find
    // it alive.
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_EQ(TryInChild("Mutex_Quensaver"), 0);
}

TEST_F(InstanceLockTest, AForkedChildDoesNotKeepTheLock)
{
    // A child made by fork (as a message box shown from a forked helper
    // was) that lives on after its parent let go.
    auto lock = std::make_unique<InstanceLock>();
    ASSERT_EQ(lock->Acquire("Mutex_Quensaver"), InstanceLock::Result::Acquired);
    int running[2];
    ASSERT_EQ(::pipe(running), 0);
    // Forking after Acquire gives the child a copy of the lock object and of every descriptor open
    // at that moment.
    const pid_t child = ::fork();
    if (child == 0) {
        const char byte = 1;
        (void)!::write(running[1], &byte, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(running[1]);
    char byte = 0;
    ASSERT_EQ(::read(running[0], &byte, 1), 1) << "the child is running";
    ::close(running[0]);
    // The unique_ptr lets the parent let go at this exact point, while the child is still alive.
    lock.reset();
    EXPECT_EQ(TryInChild("Mutex_Quensaver"), 0) << "the forked child holds the lock";
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST_F(InstanceLockTest, ALockFileOfAnotherUserIsNamedInTheProblem)
{
    const fs::path path = dir_ / "Mutex_Quensaver.lock";
    { std::ofstream(path).put('\n'); }
    if (::chown(path.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    InstanceLock lock;
    // A file that cannot be used counts as Unavailable, not HeldElsewhere, even though nobody
    // holds a lock on it.
    EXPECT_EQ(lock.Acquire("Mutex_Quensaver"), InstanceLock::Result::Unavailable);
    EXPECT_FALSE(lock.Held());
    EXPECT_NE(lock.Problem().find(path.string()), std::string::npos) << lock.Problem();
    EXPECT_NE(lock.Problem().find("another user"), std::string::npos) << lock.Problem();
}

TEST_F(InstanceLockTest, UnsafeNamesAndPlacesAreRefused)
{
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire("../escape"), InstanceLock::Result::Unavailable);
    EXPECT_EQ(lock.Acquire(".hidden"), InstanceLock::Result::Unavailable);
    EXPECT_EQ(lock.Acquire(""), InstanceLock::Result::Unavailable);
    // A link planted where the lock file goes is not followed.
    fs::create_symlink(dir_ / "target", dir_ / "Linked.lock");
    EXPECT_EQ(lock.Acquire("Linked"), InstanceLock::Result::Unavailable);
    // The link points at nothing, so creating the lock file through it would have made the target.
    EXPECT_FALSE(fs::exists(dir_ / "target"));
    // Without a runtime directory the lock goes to /tmp with the user id.
    ::unsetenv("XDG_RUNTIME_DIR");
    // The user id keeps users apart in the shared directory: id 1000 gives
    // /tmp/Mutex_Quensaver-1000.lock. Only the path is formed here; no lock is taken.
    EXPECT_EQ(InstanceLock::LockFilePath("Mutex_Quensaver"), "/tmp/Mutex_Quensaver-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace
