#include "platform/termination.h"

#include "platform/window.h"
#include "platform/window_system.h"

#include <SDL.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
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
    std::this_thread::sleep_for(std::chrono::milliseconds(graceMs));
    // Threads started meanwhile (a renderer's) go back to normal too.
    BackToNormalPriority();
    // Still here: the main thread is busy (loading, a slow driver). Ending
    // the process now loses nothing: settings.xml is replaced atomically,
    // and the lock, the sound device and the windows go with the process.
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

bool TerminationRequested() { return g_requested.load(); }

int TerminationDescriptor() { return g_requestedRead.load(); }
