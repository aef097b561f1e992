#include "posix/terminal_session.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "posix/write_all.hpp"

namespace posix {
namespace {

// Everything a signal handler may touch: plain data, written before the
// flags that say it is there, read with write(2) and tcsetattr(3) only.
struct TerminalState {
    int in = -1;
    int out = -1;
    // The terminal whose modes are changed: the keyboard, or where keys come
    // from elsewhere, the screen's own terminal.
    int modes = -1;
    bool keyboard = false;  // `modes` is the keyboard's
    termios saved{};
    volatile sig_atomic_t modesActive = 0;
    volatile sig_atomic_t outputActive = 0;
    // Two end sequences: one is rewritten while the other is the one sent.
    char endSequence[2][64] = {};
    std::size_t endLength[2] = {};
    std::atomic<int> endIndex{0};
};
static_assert(std::atomic<int>::is_always_lock_free);
TerminalState terminal;

// The program's modes, entered from the saved ones: raw mode on the
// keyboard; on a screen that is not the keyboard, what is typed there
// neither shows nor waits in a line, and Ctrl-C and Ctrl-Z stay signals.
void enterModes() {
    termios set = terminal.saved;
    if (terminal.keyboard) {
        // No CR translation, no flow control; we place every byte ourselves;
        // no echo, no line editing, and Ctrl-C is a byte.
        set.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
        set.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        set.c_cflag |= CS8;
        set.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
        set.c_cc[VMIN] = 1;
        set.c_cc[VTIME] = 0;
    } else {
        set.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    }
    // Armed first: a signal between the two restores modes that may not
    // have changed yet, which is harmless.
    terminal.modesActive = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (::tcsetattr(terminal.modes, TCSADRAIN, &set) != 0) terminal.modesActive = 0;
}

// The terminal's modes as they are now become the ones to restore; false
// when they cannot be read. Only while no restore is armed, so that a
// handler never sees them half written.
bool saveModes() {
    termios now{};
    if (::tcgetattr(terminal.modes, &now) != 0) return false;
    terminal.modesActive = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    terminal.saved = now;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return true;
}

}  // namespace

TerminalSession::TerminalSession(int in, int out)
    : in_(in), out_(out), rawInput_(::isatty(in) != 0), terminalOutput_(::isatty(out) != 0) {
    terminal.in = in;
    terminal.out = out;
    terminal.keyboard = rawInput_;
    terminal.modes = rawInput_ ? in : terminalOutput_ ? out : -1;
}

TerminalSession::~TerminalSession() { restoreTerminal(); }

void TerminalSession::begin(std::string_view start, std::string_view end) {
    setEnd(end);
    // Started in the background: the terminal is the shell's until a
    // resume in the foreground finds it ours, and nothing of it is touched.
    if (!inForeground(in_) || !inForeground(out_)) {
        ours_ = false;
        modesAgain_ = true;
        return;
    }
    if (terminal.modes >= 0 && saveModes()) {
        enterModes();
    } else {
        rawInput_ = false;
        terminal.modes = -1;
    }
    if (terminalOutput_) {
        // A handler that sees the flag set must see the end sequence whole.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        terminal.outputActive = 1;
        writeAll(out_, start);
    }
    noteOutputModes();
}

void TerminalSession::noteOutputModes() {
    termios modes{};
    rawOutput_ = terminalOutput_ && ::tcgetattr(out_, &modes) == 0 && (modes.c_oflag & OPOST) == 0;
}

void TerminalSession::setEnd(std::string_view end) {
    const int next = 1 - terminal.endIndex.load();
    const std::size_t length = std::min(end.size(), sizeof terminal.endSequence[next]);
    std::memcpy(terminal.endSequence[next], end.data(), length);
    terminal.endLength[next] = length;
    terminal.endIndex.store(next);
}

void TerminalSession::suspend() {
    restoreTerminal();
    ours_ = false;
    modesAgain_ = true;
    rawOutput_ = false;
}

bool TerminalSession::resume() {
    if (!inForeground(in_) || !inForeground(out_)) {
        // Let go without a word: the shell has set the modes it wants.
        terminal.modesActive = 0;
        terminal.outputActive = 0;
        ours_ = false;
        return false;
    }
    if (terminal.modes >= 0 && (!modesAgain_ || saveModes())) enterModes();
    if (terminalOutput_) terminal.outputActive = 1;
    ours_ = true;
    modesAgain_ = false;
    noteOutputModes();
    return true;
}

bool TerminalSession::reclaimScreen() {
    if (!terminalOutput_ || !inForeground(out_)) return false;
    terminal.outputActive = 1;
    ours_ = true;
    return true;
}

void restoreTerminal() {
    if (terminal.outputActive) {
        terminal.outputActive = 0;
        const int i = terminal.endIndex.load();
        if (inForeground(terminal.out)) writeAll(terminal.out, terminal.endSequence[i], terminal.endLength[i]);
    }
    if (terminal.modesActive) {
        terminal.modesActive = 0;
        // What was typed on a screen that is not the keyboard is dropped, not
        // left for the shell to run.
        if (inForeground(terminal.modes))
            ::tcsetattr(terminal.modes, terminal.keyboard ? TCSADRAIN : TCSAFLUSH, &terminal.saved);
    }
}

bool inForeground(int fd) {
    const pid_t group = ::tcgetpgrp(fd);
    return group < 0 || group == ::getpgrp();
}

bool terminalSize(int fd, int& columns, int& rows) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

}  // namespace posix
