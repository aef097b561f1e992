#pragma once
// The terminal for the length of a run: raw mode on the keyboard (or no
// echo on a screen that is not the keyboard) and the program's screen, set
// up here and undone by one restore that every way out takes, signal
// handlers included.
#include <string_view>

namespace posix {

// One per process: the restore serves the signal handlers, so what it undoes
// is the process's.
class TerminalSession {
public:
    // Notes whether `in` and `out` are terminals; changes nothing yet.
    TerminalSession(int in, int out);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Saves the keyboard's modes and enters raw mode, or where keys come
    // from elsewhere, turns echo and line input off on the screen's terminal;
    // sends `start` to the screen. The restore will send `end`, and where
    // the screen is not the keyboard, drop what was typed there. In the
    // background nothing is touched: the terminal is the shell's, as after a
    // resume in the background.
    void begin(std::string_view start, std::string_view end);
    // What the restore sends from now on (at most 64 bytes kept); a signal
    // that restores meanwhile sends the old one or the new one, whole.
    void setEnd(std::string_view end);
    // Before the process stops: the terminal as it was before begin, the
    // shell's until resume.
    void suspend();
    // Once it continues. In the foreground: the program's modes entered
    // again and the end sequence armed; true, and the caller repaints. After a suspend the
    // modes are saved again first (the shell may have changed them); after a
    // stop the program never saw coming (SIGSTOP) the saved ones stay, as the
    // terminal may still be in raw mode. In the background the terminal is
    // the shell's: nothing is touched, and it stays the shell's until a
    // resume in the foreground; false.
    bool resume();
    // For a stop that comes while the terminal is the shell's: the screen is
    // the program's again for the last picture, the modes stay as they are
    // (whether they are raw is for noteOutputModes to read). False in the
    // background.
    bool reclaimScreen();
    // Reads again whether the output is raw, for a picture drawn where the
    // modes may have changed unseen (the last one, after any stop).
    void noteOutputModes();

    // The keyboard is a terminal whose modes could be read.
    bool rawInput() const { return rawInput_; }
    bool terminalOutput() const { return terminalOutput_; }
    // The output is a terminal that passes every byte as it is (no output
    // processing, as in raw mode), as its modes were when last taken over.
    bool rawOutput() const { return rawOutput_; }
    // The output is a terminal and the program's to draw on now.
    bool drawable() const { return terminalOutput_ && ours_; }
    // Suspended, or continued in the background: the shell has the terminal.
    bool handedOver() const { return !ours_; }
    int in() const { return in_; }
    int out() const { return out_; }

private:
    int in_;
    int out_;
    bool rawInput_;
    bool terminalOutput_;
    bool ours_ = true;
    bool modesAgain_ = false;  // saved anew at the next resume
    bool rawOutput_ = false;
};

// Undoes what the session set up: the end sequence to the screen, the saved
// modes to the terminal they were taken from. Touches no terminal whose foreground is another
// process group's. Safe in a signal handler; harmless twice.
void restoreTerminal();

// False when `fd` is a terminal with another process group in the
// foreground; true for anything else, a terminal that is not the
// controlling one included (no SIGTTOU can come from it).
bool inForeground(int fd);

// The size of the terminal on `fd`; false when it is not one or will not say.
bool terminalSize(int fd, int& columns, int& rows);

}  // namespace posix
