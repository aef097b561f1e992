/*
 * Stop and notice handlers set an atomic and write one byte to the wake-up descriptor, so that the
 * real work happens outside signal context. The fatal handler puts the terminal back and then lets
 * the signal's default action end the process. installHandlers must run first, as it supplies the
 * descriptor the handlers share, and stopUntilContinued relies on the SIGCONT handler it installs.
 */
#include "platform/signals.hpp"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "platform/terminal_session.hpp"
#include "platform/write_all.hpp"

namespace platform {

std::atomic<int> pendingStop{0};
std::atomic<bool> pendingResize{false};
std::atomic<bool> pendingSuspend{false};
std::atomic<bool> pendingResume{false};
std::atomic<std::uintptr_t> interruptedAt{0};

namespace {

int wakeUp = -1;  // a byte written here makes the key wait return

void onStopSignal(int sig, siginfo_t*, void* context) {
    int none = 0;
    // The exchange succeeds only while pendingStop is 0, so SIGTERM followed by SIGINT leaves
    // SIGTERM pending and interruptedAt untouched.
    if (pendingStop.compare_exchange_strong(none, sig) && sig == SIGINT) {
        const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
        interruptedAt = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#else
        (void)uc;
#endif
    }
    // The interrupted code may be about to read errno after its own failed call, so the write must
    // not change it.
    const int saved = errno;
    [[maybe_unused]] ssize_t ignored = ::write(wakeUp, "", 1);
    errno = saved;
}

void onNotice(int sig) {
    if (sig == SIGWINCH) pendingResize = true;
    if (sig == SIGTSTP) pendingSuspend = true;
    if (sig == SIGCONT) pendingResume = true;
    const int saved = errno;
    [[maybe_unused]] ssize_t ignored = ::write(wakeUp, "", 1);
    errno = saved;
}

void onFatalSignal(int sig) {
    restoreTerminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void onTerminate() {
    restoreTerminal();
    writeAll(STDERR_FILENO, "internal error: unexpected exception\n");
    std::_Exit(70);
}

}  // namespace

void installHandlers(int wakeUpFd) {
    // Set before the first sigaction, since a handler may run as soon as it is installed.
    wakeUp = wakeUpFd;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_sigaction = onStopSignal;
    sa.sa_flags = SA_SIGINFO;  // no SA_RESTART: a wait for a key must wake up
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);

    struct sigaction notice {};
    sigemptyset(&notice.sa_mask);
    notice.sa_handler = onNotice;
    for (int sig : {SIGWINCH, SIGTSTP, SIGCONT}) ::sigaction(sig, &notice, nullptr);

    struct sigaction fatal {};
    sigemptyset(&fatal.sa_mask);
    fatal.sa_handler = onFatalSignal;
    // With the handler reset and the signal not blocked, the raise inside onFatalSignal takes
    // effect at once, and the parent sees a death by that signal.
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ})
        ::sigaction(sig, &fatal, nullptr);
    // Every other signal whose default ends the process, unless it was
    // ignored when we started (as nohup and the like leave it): so it stays.
    const auto fatalUnlessIgnored = [&fatal](int sig) {
        struct sigaction was {};
        // sa_handler means something only without SA_SIGINFO, hence the flag test before the
        // comparison.
        if (::sigaction(sig, nullptr, &was) == 0 && !(was.sa_flags & SA_SIGINFO) && was.sa_handler == SIG_IGN) return;
        ::sigaction(sig, &fatal, nullptr);
    };
    for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO}) fatalUnlessIgnored(sig);
#if defined(SIGPOLL) && SIGPOLL != SIGIO
    fatalUnlessIgnored(SIGPOLL);
#endif
#ifdef SIGPWR
    fatalUnlessIgnored(SIGPWR);
#endif
#ifdef SIGSTKFLT
    fatalUnlessIgnored(SIGSTKFLT);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) fatalUnlessIgnored(sig);

    ::signal(SIGPIPE, SIG_IGN);
    std::set_terminate(onTerminate);
}

// The default action has to be back for the raise: onNotice would only set pendingSuspend, and the
// process would run on.
void stopUntilContinued() {
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);  // stops here until the shell continues us
    struct sigaction notice {};
    sigemptyset(&notice.sa_mask);
    notice.sa_handler = onNotice;
    ::sigaction(SIGTSTP, &notice, nullptr);
    // The SIGCONT that woke the process ran onNotice, which set this flag.
    pendingResume = false;
}

}  // namespace platform
