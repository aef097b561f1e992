#pragma once
// What the signals tell the program. The handlers only note a signal and
// wake the key wait; the fatal ones (every other signal whose default ends
// the process) and std::terminate restore the terminal on their way out.
#include <atomic>
#include <cstdint>

namespace posix {

// Noted by the handlers, acted on where the program looks.
extern std::atomic<int> pendingStop;  // SIGINT, SIGTERM or SIGHUP, the first one wins
extern std::atomic<bool> pendingResize;
extern std::atomic<bool> pendingSuspend;
extern std::atomic<bool> pendingResume;
extern std::atomic<std::uintptr_t> interruptedAt;  // where SIGINT found the program, when it can tell

// Installs every handler, but for the signals ignored at start, which stay
// ignored; those that note a signal write a byte to `wakeUpFd`, so that a
// wait for a key returns.
void installHandlers(int wakeUpFd);

// SIGTSTP was not ignored at start: a stopped job can be continued.
bool suspendable();

// Stops the process until the shell continues it; that continuing is not
// noted as a resume. A SIGTSTP reached whom its sender meant: a pager in the
// same job that got it too must not get a second one, which would stop it
// again after `fg`. A Ctrl-Z read as a key stops the whole job
// (`wholeJob`), as the terminal does for one it turns into a signal.
void stopUntilContinued(bool wholeJob);

}  // namespace posix
