#include "platform/termination.h"

#include "platform/window.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

constexpr int kForcedStatus = 7;
constexpr int kOrderlyStatus = 3;

enum class ChildState {
    MessageLoop,  // waits in GetMessageA, as the preview does
    PollLoop,     // waits on the termination descriptor, as the message box does
    Busy,         // never looks (a long load): only the forced end helps
};

// Runs a child in the given state, sends it `signals` SIGTERMs once it
// is ready, and returns its exit status (-1 when it died otherwise).
int StatusAfterSignals(ChildState state, int signals, int graceMs)
{
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        InstallTerminationHandling(kForcedStatus, graceMs);
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
        switch (state) {
        case ChildState::MessageLoop: {
            MSG message{};
            while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            }
            _exit(TerminationRequested() ? kOrderlyStatus : 1);
        }
        case ChildState::PollLoop: {
            pollfd fd{TerminationDescriptor(), POLLIN, 0};
            while (poll(&fd, 1, -1) <= 0) {
            }
            _exit(kOrderlyStatus);
        }
        case ChildState::Busy:
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(graceMs * 10));
            }
        }
        _exit(1);
    }
    close(ready[1]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    for (int i = 0; started && i < signals; ++i) {
        kill(child, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Termination, ASignalEndsEveryKindOfWait)
{
    struct Case {
        const char* name;
        ChildState state;
        int signals;
        int graceMs;
        int status;
    } cases[] = {
        // Loops that look end themselves, long before the grace is over.
        {"message loop", ChildState::MessageLoop, 1, 60000, kOrderlyStatus},
        {"poll loop", ChildState::PollLoop, 1, 60000, kOrderlyStatus},
        // A thread that never looks is ended with the status given.
        {"busy", ChildState::Busy, 1, 200, kForcedStatus},
        // A second signal does not wait for the grace.
        {"busy, signalled twice", ChildState::Busy, 2, 60000, kForcedStatus},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusAfterSignals(c.state, c.signals, c.graceMs), c.status) << c.name;
    }
}

TEST(Termination, NothingIsRequestedBeforeASignal)
{
    EXPECT_FALSE(TerminationRequested());
    EXPECT_EQ(TerminationDescriptor(), -1) << "not installed in the test process";
}

// Without a grace the process ends as soon as the signal comes, busy or
// not; the work set for the end (a capture's header) is done first, and
// nothing of the process outlives it: a lock it held is free at once.
TEST(Termination, WithoutAGraceTheEndIsAtOnceAndItsWorkDone)
{
    int done[2];
    int ready[2];
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(pipe(ready), 0);
    char lockPath[] = "/tmp/velmora-termination-XXXXXX";
    const int lockFile = mkstemp(lockPath);
    ASSERT_GE(lockFile, 0);
    const pid_t child = fork();
    if (child == 0) {
        close(done[0]);
        InstallTerminationHandling(kForcedStatus, 0);
        SetTerminationWork([out = done[1]] {
            const char byte = 'w';
            (void)!write(out, &byte, 1);
        });
        const int held = open(lockPath, O_RDWR);
        if (held < 0 || flock(held, LOCK_EX) != 0) {
            _exit(1);
        }
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(60));
        }
    }
    close(done[1]);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kForcedStatus);
    EXPECT_EQ(read(done[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'w') << "the end's work was not done";
    EXPECT_EQ(flock(lockFile, LOCK_EX | LOCK_NB), 0) << "the lock outlived the process";
    close(lockFile);
    unlink(lockPath);
    close(done[0]);
    close(ready[0]);
}

} // namespace

