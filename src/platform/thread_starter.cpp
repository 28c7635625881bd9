/*
 * Makes threads on behalf of callers that have lowered themselves. A long-lived helper, started
 * while its creator is still at the normal level, takes jobs from a queue; each job creates one
 * thread, which inherits the helper's nice value, and the caller waits on a future for the thread
 * object. The preparing call has to come before the first lowering, because the level is recorded
 * there. One mutex guards the queue, the flag and the level.
 */
#include "platform/thread_starter.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace platform {
namespace {

struct Starter {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<std::thread()>> jobs;
    bool running = false;
    int normalNice = 0;
};

// Never destroyed: its thread waits for work until the process ends.
Starter& TheStarter()
{
    static Starter* starter = new Starter;
    return *starter;
}

int CallingThreadNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

void RunStarter(Starter* starter)
{
    for (;;) {
        std::unique_lock<std::mutex> lock(starter->mutex);
        starter->wake.wait(lock, [starter] { return !starter->jobs.empty(); });
        std::packaged_task<std::thread()> job = std::move(starter->jobs.front());
        starter->jobs.pop_front();
        lock.unlock();
        // An exception from making the thread is kept in the future, so get() rethrows it in the
        // caller and this loop goes on.
        job();
    }
}

} // namespace

void PrepareNormalPriorityStarter()
{
    Starter& starter = TheStarter();
    std::lock_guard<std::mutex> lock(starter.mutex);
    if (starter.running) {
        return;
    }
    try {
        std::thread(RunStarter, &starter).detach();
    } catch (const std::system_error&) {
        return; // new threads then keep their creator's level
    }
    starter.normalNice = CallingThreadNice();
    starter.running = true;
}

std::thread StartThreadAtNormalPriority(std::function<void()> body)
{
    Starter& starter = TheStarter();
    std::unique_lock<std::mutex> lock(starter.mutex);
    // A higher nice value is a lower priority: with a normal of 0, callers at 0 or -5 create
    // directly and one at 19 goes through the queue.
    if (!starter.running || CallingThreadNice() <= starter.normalNice) {
        lock.unlock();
        return std::thread(std::move(body));
    }
    std::packaged_task<std::thread()> job([body = std::move(body)]() mutable { return std::thread(std::move(body)); });
    std::future<std::thread> made = job.get_future();
    starter.jobs.push_back(std::move(job));
    starter.wake.notify_one();
    lock.unlock();
    return made.get();
}

} // namespace platform
