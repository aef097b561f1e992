#pragma once
// The terminal for the length of a run: raw mode on the keyboard and the
// program's screen on the output, set up here and undone by one restore that
// every way out takes, signal handlers included.
#include <string_view>

namespace platform {

// One per process: the restore serves the signal handlers, so what it undoes
// is the process's.
class TerminalSession {
public:
    // Notes whether `in` and `out` are terminals; changes nothing yet.
    TerminalSession(int in, int out);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Saves the keyboard's modes and enters raw mode; sends `start` to the
    // screen. The restore will send `end` (at most 64 bytes kept).
    void begin(std::string_view start, std::string_view end);
    // Before the process stops: the terminal as it was before begin.
    void suspend();
    // Once it continues: the modes as they are now saved again (the shell
    // may have changed them), raw mode entered from them, and the end
    // sequence armed again.
    void resume();

    // The keyboard is a terminal whose modes could be read.
    bool rawInput() const { return rawInput_; }
    bool terminalOutput() const { return terminalOutput_; }
    int in() const { return in_; }
    int out() const { return out_; }

private:
    int in_;
    int out_;
    bool rawInput_;
    bool terminalOutput_;
};

// Undoes what the session set up: the end sequence to the screen, the saved
// modes to the keyboard. Safe in a signal handler; harmless twice.
void restoreTerminal();

// The size of the terminal on `fd`; false when it is not one or will not say.
bool terminalSize(int fd, int& columns, int& rows);

}  // namespace platform
