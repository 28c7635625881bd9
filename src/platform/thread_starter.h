// New threads at the process's normal priority. Windows starts every new
// thread at normal priority whatever the priority of the thread that starts
// it; Linux hands a new thread its creator's nice value, and an unprivileged
// thread cannot go back up. So a starter thread is made at the normal level
// before any thread first lowers itself, and threads begun by a lowered
// thread are created on that starter.
#pragma once

#include <functional>
#include <thread>

namespace platform {

// Called before the calling thread lowers its own priority; the first call
// records the calling thread's level as the normal one and makes the starter.
void PrepareNormalPriorityStarter();

// A thread that runs `body` at the normal level: made directly when the
// calling thread is not below it, otherwise on the starter thread. Throws
// std::system_error as std::thread does when no thread can be made.
std::thread StartThreadAtNormalPriority(std::function<void()> body);

} // namespace platform
