#pragma once
// What the signals tell the program. The handlers only note a signal and
// wake the key wait; the fatal ones (every other signal whose default ends
// the process) and std::terminate restore the terminal on their way out.
#include <atomic>
#include <cstdint>

namespace platform {

// Noted by the handlers, acted on where the program looks.
extern std::atomic<int> pendingStop;  // SIGINT, SIGTERM or SIGHUP, the first one wins
extern std::atomic<bool> pendingResize;
extern std::atomic<bool> pendingSuspend;
extern std::atomic<bool> pendingResume;
extern std::atomic<std::uintptr_t> interruptedAt;  // where SIGINT found the program, when it can tell

// Installs every handler; those that note a signal write a byte to
// `wakeUpFd`, so that a wait for a key returns.
void installHandlers(int wakeUpFd);

// Stops the process as Ctrl-Z does, until the shell continues it; that
// continuing is not noted as a resume.
void stopUntilContinued();

}  // namespace platform
