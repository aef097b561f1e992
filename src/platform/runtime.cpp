#include "platform/runtime.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

extern "C" char __executable_start;  // the first byte of the program's image
extern "C" char etext;               // just past its code

namespace platform {
namespace {

// Everything a signal handler may touch: plain data, written before the
// handlers are installed, read with write(2) and tcsetattr(3) only.
struct TerminalState {
    termios saved{};
    volatile sig_atomic_t rawActive = 0;
    volatile sig_atomic_t outputActive = 0;
    char endSequence[64] = {};
    std::size_t endLength = 0;
};
TerminalState terminal;

std::atomic<int> pendingStop{0};  // SIGINT, SIGTERM or SIGHUP, the first one wins
std::atomic<bool> pendingResize{false};
std::atomic<bool> pendingSuspend{false};
std::atomic<bool> pendingResume{false};
std::atomic<std::uintptr_t> interruptedAt{0};
int wakeUp[2] = {-1, -1};  // self-pipe: a signal makes the key wait return

void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a closed or broken output: nothing more to say there
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void writeAll(int fd, std::string_view text) { writeAll(fd, text.data(), text.size()); }

// Safe in a signal handler; harmless twice.
void restoreTerminal() {
    if (terminal.outputActive) {
        terminal.outputActive = 0;
        writeAll(STDOUT_FILENO, terminal.endSequence, terminal.endLength);
    }
    if (terminal.rawActive) {
        terminal.rawActive = 0;
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.saved);
    }
}

std::uintptr_t imageOffset(std::uintptr_t address) {
    return address - reinterpret_cast<std::uintptr_t>(&__executable_start);
}

void onStopSignal(int sig, siginfo_t*, void* context) {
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
    [[maybe_unused]] ssize_t ignored = ::write(wakeUp[1], "", 1);
    errno = saved;
}

void onNotice(int sig) {
    if (sig == SIGWINCH) pendingResize = true;
    if (sig == SIGTSTP) pendingSuspend = true;
    if (sig == SIGCONT) pendingResume = true;
    const int saved = errno;
    [[maybe_unused]] ssize_t ignored = ::write(wakeUp[1], "", 1);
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

void installHandlers() {
    if (::pipe(wakeUp) == 0) {
        for (int fd : wakeUp) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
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
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ})
        ::sigaction(sig, &fatal, nullptr);

    ::signal(SIGPIPE, SIG_IGN);
    std::set_terminate(onTerminate);
}

bool terminalSize(int& columns, int& rows) {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

void printUsage(int fd, const Profile& p) {
    std::string text = std::string("Usage: ") + p.name + " [--help | --version]\n" + p.usage;
    writeAll(fd, text);
}

// The command line and the terminal's size, before anything is touched.
int startupRows(int argc, char** argv, const Profile& p) {
    if (argc > 1) {
        const std::string_view arg = argv[1];
        if (argc == 2 && (arg == "-h" || arg == "--help")) {
            printUsage(STDOUT_FILENO, p);
            std::exit(0);
        }
        if (argc == 2 && arg == "--version") {
            writeAll(STDOUT_FILENO, std::string(p.name) + " " TREE_VERSION "\n");
            std::exit(0);
        }
        writeAll(STDERR_FILENO, std::string(p.name) + ": unexpected argument '" + std::string(arg) + "'\n");
        printUsage(STDERR_FILENO, p);
        std::exit(2);
    }
    if (!::isatty(STDOUT_FILENO)) return kStandardRows;
    if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0) {
        writeAll(STDERR_FILENO, std::string(p.name) +
                                    ": this terminal (TERM=dumb) cannot place the cursor; with its output on a pipe "
                                    "it prints the picture as text instead, e.g. " +
                                    p.name + " < keys.txt | cat\n");
        std::exit(2);
    }
    int columns = kColumns;
    int rows = kStandardRows;
    if (!terminalSize(columns, rows)) return kStandardRows;  // a terminal that will not say: assume the PC's
    if (columns < kColumns || rows < kStandardRows) {
        char text[160];
        std::snprintf(text, sizeof text, "%s needs a terminal of at least %dx%d (this one is %dx%d)\n", p.name,
                      kColumns, kStandardRows, columns, rows);
        writeAll(STDERR_FILENO, text);
        std::exit(2);
    }
    return p.rowsFromTerminal ? rows : kStandardRows;
}

void heapExhausted(void* context, const void* returnAddress) {
    static_cast<Runtime*>(context)->heapExhausted(returnAddress);
}

}  // namespace

Runtime::Runtime(int argc, char** argv, const Profile& profile)
    : profile_(profile),
      rows_(startupRows(argc, argv, profile)),
      charset_(Charset::fromEnvironment()),
      heap_(profile.heap, &platform::heapExhausted, this),
      display_(rows_),
      renderer_(charset_),
      decoder_(charset_) {
    setProgramHeap(&heap_);
    terminalOutput_ = ::isatty(STDOUT_FILENO) != 0;
    rawInput_ = ::isatty(STDIN_FILENO) != 0;
    if (terminalOutput_) terminalSize(terminalColumns_, terminalRows_);
    // The cursor ends below the picture, or on the last row when there is no
    // row below it.
    const std::string endSequence = terminalEndSequence(std::min(rows_, terminalRows_ - 1), charset_);
    std::memcpy(terminal.endSequence, endSequence.data(), std::min(endSequence.size(), sizeof terminal.endSequence));
    terminal.endLength = std::min(endSequence.size(), sizeof terminal.endSequence);

    installHandlers();
    if (rawInput_ && ::tcgetattr(STDIN_FILENO, &terminal.saved) == 0) enterRawMode();
    else rawInput_ = false;
    if (terminalOutput_) {
        terminal.outputActive = 1;
        writeAll(STDOUT_FILENO, terminalStartSequence());
    }
}

Runtime::~Runtime() {
    restoreTerminal();
    setProgramHeap(nullptr);
}

void Runtime::enterRawMode() {
    termios raw = terminal.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);  // no CR translation, no flow control
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);                              // we place every byte ourselves
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);       // no echo, no line editing, Ctrl-C is a byte
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0) terminal.rawActive = 1;
}

void Runtime::flush() {
    if (compose_) compose_();
    if (!terminalOutput_) return;
    out_.clear();
    renderer_.render(display_, terminalColumns_, terminalRows_, out_);
    writeAll(STDOUT_FILENO, out_);
}

void Runtime::repaint() {
    if (!terminalOutput_) return;
    terminalSize(terminalColumns_, terminalRows_);
    renderer_.invalidate();
    writeAll(STDOUT_FILENO, terminalStartSequence());
    flush();
}

void Runtime::suspend() {
    if (compose_) flush();
    restoreTerminal();
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);  // stops here until the shell continues us
    struct sigaction notice {};
    sigemptyset(&notice.sa_mask);
    notice.sa_handler = onNotice;
    ::sigaction(SIGTSTP, &notice, nullptr);
    pendingResume = false;
    if (rawInput_ && ::tcgetattr(STDIN_FILENO, &terminal.saved) == 0) enterRawMode();
    if (terminalOutput_) terminal.outputActive = 1;
    repaint();
}

void Runtime::handleSignals(const void* noticedAt) {
    if (const int sig = pendingStop.load(); sig != 0) {
        if (sig == SIGINT) {
            std::uintptr_t at = interruptedAt.load();
            // Interrupted outside our own code (in a system call): the place
            // is where the window service that was waiting or working noticed,
            // as for a break typed on the keyboard.
            if (at < reinterpret_cast<std::uintptr_t>(&__executable_start) ||
                at >= reinterpret_cast<std::uintptr_t>(&etext))
                at = reinterpret_cast<std::uintptr_t>(noticedAt);
            userBreak(imageOffset(at));
        }
        finish(128 + sig, {});
    }
    if (pendingSuspend.exchange(false)) suspend();
    if (pendingResume.exchange(false)) {
        if (rawInput_ && ::tcgetattr(STDIN_FILENO, &terminal.saved) == 0) enterRawMode();
        repaint();
    }
    if (pendingResize.exchange(false)) repaint();
}

void Runtime::tick() {
    if (pendingStop.load(std::memory_order_relaxed) != 0 || pendingSuspend.load(std::memory_order_relaxed) ||
        pendingResume.load(std::memory_order_relaxed) || pendingResize.load(std::memory_order_relaxed))
        handleSignals(__builtin_return_address(0));
}

KeyPress Runtime::readKey() {
    for (;;) {
        handleSignals(__builtin_return_address(0));
        while (bufferStart_ < bufferEnd_) {
            const std::optional<KeyPress> key = decoder_.feed(buffer_[bufferStart_++]);
            if (!key) continue;
            if (key->kind == KeyKind::Break) {
                if (rawInput_) userBreak(imageOffset(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))));
                continue;
            }
            if (key->kind == KeyKind::Suspend) {
                if (rawInput_) suspend();
                continue;
            }
            return *key;
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeUp[0], POLLIN, 0}};
        // Bring the screen up to date only when the wait is real.
        if (::poll(fds, 2, 0) == 0) {
            flush();
            // On a keyboard, a pause ends whatever is pending: a lone Esc is
            // just Esc, and an LF long after a CR is a line end of its own.
            // A pipe may pause anywhere, even inside a sequence.
            if (rawInput_ && ::poll(fds, 2, 50) == 0) decoder_.timeout();
            if (fds[0].revents == 0 && fds[1].revents == 0) ::poll(fds, 2, -1);
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wakeUp[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents == 0) continue;
        const ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // The end of the input ends the program as its end command does; a
            // line typed only in part is dropped.
            decoder_.timeout();
            end();
        }
        bufferStart_ = 0;
        bufferEnd_ = static_cast<std::size_t>(n);
    }
}

void Runtime::finish(int exitCode, std::initializer_list<Message> messages) {
    static bool finishing = false;
    if (finishing) std::_Exit(exitCode);  // a stop during the last picture
    finishing = true;
    flush();
    if (terminalOutput_) {
        // The messages go out at the hardware cursor, over the picture, even
        // where the cursor is hidden, and in letters, not line drawing.
        if (messages.size() > 0) {
            char place[32];
            std::snprintf(place, sizeof place, "\x1b[%d;%dH%s", display_.cursor.row + 1, display_.cursor.column + 1,
                          charset_.isUtf8() ? "" : "\x1b(B");
            writeAll(STDOUT_FILENO, place);
        }
        for (const Message& m : messages) {
            std::string text;
            if (::isatty(m.fd)) {
                text = "\x1b[0m";
                for (char c : m.text) {
                    if (c == '\n') text += '\r';
                    text += c;
                }
            } else {
                text = m.text;
            }
            writeAll(m.fd, text);
        }
    } else {
        writeAll(STDOUT_FILENO, renderText(display_, charset_));
        for (const Message& m : messages) writeAll(m.fd, m.text);
    }
    restoreTerminal();
    std::_Exit(exitCode);
}

void Runtime::invalidWindow() {
    if (profile_.stops == StopStyle::NearHeap) runtimeErrorReport("Invalid Window", 0x0006, __builtin_return_address(0));
    finish(1, {{STDOUT_FILENO, "Window, Fatal error : Invalid window"}});
}

void Runtime::heapExhausted(const void* returnAddress) {
    if (profile_.stops == StopStyle::NearHeap)
        runtimeErrorReport("NearHeapAllocate: Out Of Memory", 0x0008, returnAddress);
    finish(1, {{STDOUT_FILENO, "Storage, Fatal error : Heap overflow"}});
}

void Runtime::userBreak(std::uintptr_t place) {
    if (profile_.stops == StopStyle::NearHeap) finish(130, {});
    char text[64];
    std::snprintf(text, sizeof text, "Run Time Error [%08lX] User Break ", static_cast<unsigned long>(place));
    finish(1, {{STDERR_FILENO, text}});
}

void Runtime::runtimeErrorReport(std::string_view message, unsigned errorNumber, const void* place) {
    const auto address = reinterpret_cast<std::uintptr_t>(place);
    const std::uintptr_t offset = imageOffset(address);
    char first[64];
    std::snprintf(first, sizeof first, "%04X/%04X:%04X %04X\r\n", static_cast<unsigned>((address >> 16) & 0xFFFF),
                  static_cast<unsigned>((offset >> 16) & 0xFFFF), static_cast<unsigned>(offset & 0xFFFF),
                  errorNumber & 0xFFFF);
    char path[4096];
    const ssize_t pathLength = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string report = first;
    report.append(path, pathLength > 0 ? static_cast<std::size_t>(pathLength) : 0);
    report += "\r\n\x1a";
    // Never through a link someone left in our place.
    const int fd = ::open("ERRORINF.$$$", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool written = false;
    if (fd >= 0) {
        writeAll(fd, report);
        written = ::close(fd) == 0;
    }
    const std::string line = std::string(message) + "\n";
    finish(150, {{STDOUT_FILENO, line},
                 {STDERR_FILENO, written ? "Runtime Error - ERRORINF.$$$ Created\n"
                                         : "Runtime Error - ERRORINF.$$$ Not Created\n"}});
}

}  // namespace platform
