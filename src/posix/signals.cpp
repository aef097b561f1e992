#include "posix/signals.hpp"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "posix/terminal_session.hpp"
#include "posix/write_all.hpp"

namespace posix {

std::atomic<int> pendingStop{0};
std::atomic<bool> pendingResize{false};
std::atomic<bool> pendingSuspend{false};
std::atomic<bool> pendingResume{false};
std::atomic<std::uintptr_t> interruptedAt{0};

namespace {

int wakeUp = -1;  // a byte written here makes the key wait return

bool suspendable_ = true;

void onStopSignal(int sig, siginfo_t*, void* context) {
    hurryWrites();  // a write blocked on a reader that stopped reading ends now
    int none = 0;
    if (pendingStop.compare_exchange_strong(none, sig) && sig == SIGINT) {
        const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
        interruptedAt = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#else
        (void)uc;
#endif
    }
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
    hurryWrites();
    restoreTerminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void onTerminate() {
    restoreTerminal();
    writeAll(STDERR_FILENO, "internal error: unexpected exception\n");
    std::_Exit(70);
}

// A signal ignored at start (as nohup, `trap ''` and a shell's background
// jobs leave them) stays ignored; every other one is taken over.
bool ignoredAtStart(int sig) {
    struct sigaction was {};
    return ::sigaction(sig, nullptr, &was) == 0 && !(was.sa_flags & SA_SIGINFO) && was.sa_handler == SIG_IGN;
}

}  // namespace

void installHandlers(int wakeUpFd) {
    wakeUp = wakeUpFd;
    const auto install = [](int sig, const struct sigaction& sa) {
        if (!ignoredAtStart(sig)) ::sigaction(sig, &sa, nullptr);
    };
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_sigaction = onStopSignal;
    sa.sa_flags = SA_SIGINFO;  // no SA_RESTART: a wait for a key must wake up
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) install(sig, sa);

    struct sigaction notice {};
    sigemptyset(&notice.sa_mask);
    notice.sa_handler = onNotice;
    // Where SIGTSTP is ignored, whoever started us cannot continue a stopped
    // job: Ctrl-Z then suspends nothing.
    suspendable_ = !ignoredAtStart(SIGTSTP);
    for (int sig : {SIGWINCH, SIGTSTP, SIGCONT}) install(sig, notice);

    // Every signal whose default ends the process: the terminal is restored
    // and the signal raised again.
    struct sigaction fatal {};
    sigemptyset(&fatal.sa_mask);
    fatal.sa_handler = onFatalSignal;
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGUSR1,
                    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO})
        install(sig, fatal);
#if defined(SIGPOLL) && SIGPOLL != SIGIO
    install(SIGPOLL, fatal);
#endif
#ifdef SIGPWR
    install(SIGPWR, fatal);
#endif
#ifdef SIGSTKFLT
    install(SIGSTKFLT, fatal);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, fatal);

    ::signal(SIGPIPE, SIG_IGN);
    std::set_terminate(onTerminate);
}

bool suspendable() { return suspendable_; }

void stopUntilContinued(bool wholeJob) {
    ::signal(SIGTSTP, SIG_DFL);
    // With the whole job, a pipeline or a script around us gives the shell
    // back too. We stop before kill returns, until the shell continues us.
    ::kill(wholeJob ? 0 : ::getpid(), SIGTSTP);
    struct sigaction notice {};
    sigemptyset(&notice.sa_mask);
    notice.sa_handler = onNotice;
    ::sigaction(SIGTSTP, &notice, nullptr);
    pendingResume = false;
}

}  // namespace posix
