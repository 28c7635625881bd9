// SIGTERM and SIGINT, as a screensaver host or a terminal sends them. The
// program is asked to end the way a user would end it (the message loop
// gets WM_QUIT, a message box closes), and if it is still running a moment
// later, whatever it was doing (loading, a driver that does not come back),
// the process ends with the status given. A second signal ends it at once.
#pragma once

#include <functional>

// The time an orderly end may take before the process is ended outright.
constexpr int kTerminationGraceMs = 400;

// Installs the handlers and the thread that carries a request out. Call it
// once, from the main thread, before other threads are started, so that the
// helper thread keeps the normal priority the idle main thread gives up.
void InstallTerminationHandling(int exitStatus, int graceMs = kTerminationGraceMs);

// The status the process ends with after a signal, from now on (a mode
// for which an end cut short is a failure sets its own).
void SetTerminationExitStatus(int exitStatus);

// Work that must be done before the process ends after a signal (a
// capture's header), done by the helper thread at its normal priority just
// before the end, whether the main thread got to its own end or not.
void SetTerminationWork(std::function<void()> work);

// True once SIGTERM or SIGINT came.
bool TerminationRequested();

// A descriptor that becomes readable, and stays so, once termination was
// requested; for loops that wait with poll. -1 before the installation.
int TerminationDescriptor();
