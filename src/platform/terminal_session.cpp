#include "platform/terminal_session.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/write_all.hpp"

namespace platform {
namespace {

// Everything a signal handler may touch: plain data, written before the
// flags that say it is there, read with write(2) and tcsetattr(3) only.
struct TerminalState {
    int in = -1;
    int out = -1;
    termios saved{};
    volatile sig_atomic_t rawActive = 0;
    volatile sig_atomic_t outputActive = 0;
    char endSequence[64] = {};
    std::size_t endLength = 0;
};
TerminalState terminal;

// Saves the keyboard's modes as they are and enters raw mode from them; false
// when they cannot be read.
bool enterRawMode() {
    if (::tcgetattr(terminal.in, &terminal.saved) != 0) return false;
    termios raw = terminal.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);  // no CR translation, no flow control
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);                              // we place every byte ourselves
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);       // no echo, no line editing, Ctrl-C is a byte
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(terminal.in, TCSADRAIN, &raw) == 0) terminal.rawActive = 1;
    return true;
}

}  // namespace

TerminalSession::TerminalSession(int in, int out)
    : in_(in), out_(out), rawInput_(::isatty(in) != 0), terminalOutput_(::isatty(out) != 0) {
    terminal.in = in;
    terminal.out = out;
}

TerminalSession::~TerminalSession() { restoreTerminal(); }

void TerminalSession::begin(std::string_view start, std::string_view end) {
    terminal.endLength = std::min(end.size(), sizeof terminal.endSequence);
    std::memcpy(terminal.endSequence, end.data(), terminal.endLength);
    // A handler that sees a flag set must see the end sequence whole.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!rawInput_ || !enterRawMode()) rawInput_ = false;
    if (terminalOutput_) {
        terminal.outputActive = 1;
        writeAll(out_, start);
    }
}

void TerminalSession::suspend() { restoreTerminal(); }

void TerminalSession::resume() {
    if (rawInput_) enterRawMode();
    if (terminalOutput_) terminal.outputActive = 1;
}

void restoreTerminal() {
    if (terminal.outputActive) {
        terminal.outputActive = 0;
        writeAll(terminal.out, terminal.endSequence, terminal.endLength);
    }
    if (terminal.rawActive) {
        terminal.rawActive = 0;
        ::tcsetattr(terminal.in, TCSADRAIN, &terminal.saved);
    }
}

bool terminalSize(int fd, int& columns, int& rows) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

}  // namespace platform
