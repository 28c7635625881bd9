#include "platform/termination.h"

#include "platform/window.h"
#include "platform/window_system.h"

#include <SDL.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

std::atomic<bool> g_requested{false};
std::atomic<int> g_exitStatus{0};
// Written by the handler, read by the helper thread.
int g_signalPipe[2] = {-1, -1};
// Written once by the helper thread and never drained: readable from then on.
std::atomic<int> g_requestedRead{-1};
int g_requestedWrite = -1;

void OnSignal(int /*signal*/)
{
    const int saved = errno;
    if (g_requested.exchange(true)) {
        // Asked twice: whoever sends it again does not want to wait.
        ::_exit(g_exitStatus.load());
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// The main thread runs at idle priority, and so do the renderer's threads it
// started: on a busy machine they would get the processor too seldom to end
// in time, even when ended outright. Where the system lets us (the soft
// limit of RLIMIT_NICE, or root), the whole process goes back to normal.
void BackToNormalPriority()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(tasks)) {
        const int id = std::atoi(entry->d_name);
        errno = 0;
        if (id > 0 && ::getpriority(PRIO_PROCESS, static_cast<id_t>(id)) > 0 && errno == 0) {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(id), 0);
        }
    }
    ::closedir(tasks);
}

std::mutex g_workMutex;
std::function<void()> g_work;

void DoTerminationWork()
{
    std::function<void()> work;
    {
        std::lock_guard<std::mutex> guard(g_workMutex);
        work.swap(g_work);
    }
    if (work) {
        work();
    }
}

// The end of a process whose threads run at idle priority: the last of
// them to go would also unmap the whole address space, with a processor
// share of about one per cent on a busy machine. A process of our own that
// shares the address space, started here at normal priority, holds it
// until every thread has gone and only then lets it go: the host sees the
// end as soon as the threads have stopped. It closes its copies of the
// descriptors first, so that the lock files, the display connection and the
// sound device go with the threads, as they would without it.
std::atomic<int> g_holderReady{0};

// Raw system calls only: the process has no thread state of its own.
int HoldUntilGone(void* process)
{
    ::syscall(SYS_close_range, 0u, ~0u, 0u);
    const long pidfd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(reinterpret_cast<std::intptr_t>(process)), 0);
    g_holderReady.store(1);
    if (pidfd >= 0) {
        pollfd gone{static_cast<int>(pidfd), POLLIN, 0};
        while (::syscall(SYS_ppoll, &gone, 1, nullptr, nullptr, 0) < 0) {
        }
    }
    ::syscall(SYS_exit, 0);
    return 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_SANITIZED 1
#endif
#endif

void HandOverTheEnd()
{
#ifdef VELMORA_SANITIZED
    // The sanitizers keep state per thread that such a process would lack.
    return;
#endif
    static constexpr std::size_t kStackSize = 64 * 1024;
    void* stack = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        return;
    }
    // No signal to anyone when it ends; whoever adopts it reaps it.
    if (::clone(HoldUntilGone, static_cast<char*>(stack) + kStackSize, CLONE_VM | CLONE_FS,
                reinterpret_cast<void*>(static_cast<std::intptr_t>(::getpid()))) < 0) {
        return;
    }
    // Until it holds no descriptor of ours (at normal priority, at once).
    for (int waited = 0; g_holderReady.load() == 0 && waited < 100; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CarryOut(int graceMs)
{
    char byte = 0;
    while (::read(g_signalPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    [[maybe_unused]] const ssize_t written = ::write(g_requestedWrite, &byte, 1);
    // The loops of every mode end on WM_QUIT: the frame loop, the preview's,
    // a foreign window's.
    PostQuitMessage(0);
    BackToNormalPriority();
    if (graceMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(graceMs));
        // Threads started meanwhile (a renderer's) go back to normal too.
        BackToNormalPriority();
    }
    // Still here: the main thread is busy (loading, a slow driver), or no
    // orderly end was asked for. Ending the process now loses nothing:
    // settings.xml is replaced atomically, and the lock, the sound device
    // and the windows go with the process.
    DoTerminationWork();
    HandOverTheEnd();
    ::_exit(g_exitStatus.load());
}

} // namespace

void InstallTerminationHandling(int exitStatus, int graceMs)
{
    if (g_requestedRead.load() >= 0) {
        return;
    }
    int requested[2];
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0 || ::pipe2(requested, O_CLOEXEC) != 0) {
        return;
    }
    g_requestedWrite = requested[1];
    g_requestedRead.store(requested[0]);
    g_exitStatus.store(exitStatus);
    // The window system remembers the thread it was first used on as the
    // main thread, whose waits a post from the helper must end.
    window_system::System();
    // SDL would turn the signals into SDL_QUIT, which only a loop that reads
    // SDL events ever sees.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    std::thread(CarryOut, graceMs).detach();

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void SetTerminationExitStatus(int exitStatus) { g_exitStatus.store(exitStatus); }

void SetTerminationWork(std::function<void()> work)
{
    std::lock_guard<std::mutex> guard(g_workMutex);
    g_work = std::move(work);
}

bool TerminationRequested() { return g_requested.load(); }

int TerminationDescriptor() { return g_requestedRead.load(); }
