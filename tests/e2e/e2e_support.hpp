#pragma once
// Running the real programs: as child processes on pipes, and inside a tmux
// pane of their own whose screen is read back with its colours.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

inline const std::string treebuildPath = TREEBUILD_PATH;
inline const std::string treeeditPath = TREEEDIT_PATH;
inline const std::string baltreePath = BALTREE_PATH;

struct Outcome {
    std::string out;
    std::string err;
    int exitCode = -1;  // -1 unless the process exited
    int signal = 0;     // the signal that killed it, if one did
    bool timedOut = false;
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);

// The state letter of a process in /proc: 'S' sleeping, 'T' stopped, 'Z' a
// zombie, '?' gone.
char processState(pid_t pid);
// `s` as one word for /bin/sh.
std::string shellQuote(std::string_view s);

struct Launch {
    std::vector<std::string> argv = {};
    std::filesystem::path cwd = {};  // empty: the test's own
    bool stdoutUnread = false;  // stdout is a pipe whose reading end is already closed
    std::vector<std::string> env = {};  // NAME=value, over the test's own environment
};

// A child whose stdin, stdout and stderr are pipes held by the test.
class Child {
public:
    explicit Child(const Launch& launch);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void write(std::string_view bytes) { pending_ += bytes; }
    void closeInput() { closeWanted_ = true; }
    // Feeds what was written, then waits until the child has taken all of it
    // and sleeps.
    bool waitUntilIdle(Millis timeout);
    void signal(int sig);
    // Feeds the rest, collects the output and the way the child ended; a child
    // still running at the deadline is killed.
    Outcome finish(Millis timeout);

private:
    bool pump(int pollMillis);  // false once the child has been reaped
    void closeStdin();

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string pending_;
    bool closeWanted_ = false;
    Outcome outcome_;
    bool reaped_ = false;
};

Outcome run(const Launch& launch, std::string_view input, Millis timeout = 10s);

// The function of `program` at `place`, an offset into its image in hex, as
// addr2line names it (demangled).
std::string functionAt(const std::string& program, std::string_view place);

// ANSI colour numbers as a terminal shows them; 8-15 are the bright ones.
enum Colour : int {
    // Not reported: capture-pane leaves out a row's cells after the last one
    // written to it, erased ones too (erasing sets only their paper).
    Unreported = -4,
    Default = -1,
    Black = 0,
    Red = 1,
    Green = 2,
    Yellow = 3,
    Blue = 4,
    White = 7,
    BrightYellow = 11,
    BrightWhite = 15,
};

struct Colours {
    int fg = Default;
    int bg = Default;
    friend bool operator==(const Colours&, const Colours&) = default;
};

struct ScreenCell {
    char32_t ch = U' ';
    Colours colours;
};

struct Screen {
    int columns = 0;
    int rows = 0;
    std::vector<ScreenCell> cells;
    int cursorX = -1;
    int cursorY = -1;
    bool cursorShown = false;

    const ScreenCell& at(int column, int row) const { return cells[static_cast<std::size_t>(row) * columns + column]; }
    // UTF-8 text of `count` cells from (column, row).
    std::string text(int column, int row, int count) const;
    std::string row(int r) const;  // trailing blanks cut
    std::string dump() const;      // every row, for failure messages
};

// Whether `cell` looks like `ch` in `colours`. A blank shows no ink: where
// it was erased it has the terminal's own, which is as good as any; and a
// blank that capture-pane did not report is any blank.
bool looksLike(const ScreenCell& cell, char32_t ch, Colours colours);

// Builds the grid from `capture-pane -p -e -N` output; what a row leaves out
// at its end is blank and Unreported. Cells drawn from the
// line drawing set (between SO and SI there) hold the glyphs they show.
Screen parseCapture(std::string_view capture, int columns, int rows);

// One tmux server, on a socket of its own, with one session running `argv`.
class Tmux {
public:
    Tmux(int columns, int rows, const std::vector<std::string>& argv, const std::filesystem::path& cwd);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    void keys(const std::vector<std::string>& names);  // send-keys key names (Enter, BSpace, C-c ...)
    void pipeTo(const std::filesystem::path& file);     // appends what the pane receives to `file`
    void text(std::string_view literal);               // ASCII typed as it is
    void bytes(std::string_view raw);                   // any bytes, sent as they are
    void paste(std::string_view raw);                   // a block of text at once; LF arrives as CR
    void resize(int columns, int rows);                 // the pane's program gets SIGWINCH
    std::string paneTty();                              // the pane's terminal, /dev/pts/N
    void closePane();                                   // the terminal hangs up
    Screen capture();
    // Polls the pane until `ready` holds; nothing at the deadline.
    std::optional<Screen> poll(const std::function<bool(const Screen&)>& ready, Millis timeout);
    // Polls the pane until `ready` holds; at the deadline records a failure
    // with the last screen seen and returns that.
    Screen waitFor(const std::function<bool(const Screen&)>& ready, std::string_view what, Millis timeout = 5s);

private:
    Outcome tmux(std::vector<std::string> args, bool mustSucceed = true);

    int columns_;
    int rows_;
    TempDir socketDir_;  // a socket of its own, gone with the test
    std::string socket_;
};

// A program in a tmux pane, run by a shell that notes the terminal's modes
// before and after it and its exit code, then keeps the pane open.
class TerminalRun {
public:
    // `before` is shell code run first; with `record`, every byte the pane
    // receives from then on is kept.
    TerminalRun(const std::string& program, int columns = 80, int rows = 26, std::string_view before = "",
                bool record = false);
    // `command` is the program and its arguments; `keys`, when given, are
    // piped in instead of typed.
    TerminalRun(const std::vector<std::string>& command, const std::optional<std::string>& keys, int columns = 80,
                int rows = 26, std::string_view before = "", bool record = false);
    Tmux& tmux() { return tmux_; }
    const TempDir& dir() const { return dir_; }
    // The exit code, once the program has ended; -1 at the deadline.
    int waitForExit(Millis timeout = 5s);
    bool ended() const;
    std::string modesBefore() const { return readFile(dir_ / "modes.before"); }
    std::string modesAfter() const { return readFile(dir_ / "modes.after"); }
    // What the pane received, once no more comes: call after the end.
    std::string received() const;

private:
    TempDir dir_;
    Tmux tmux_;
};

// An interactive bash in a pane of 80x26 (prompt "$ "): job control, as a
// user's terminal has it.
class JobShell {
public:
    JobShell();
    Tmux& tmux() { return tmux_; }
    const TempDir& dir() const { return dir_; }
    // Typed, then Enter.
    void line(std::string_view command);
    // What `command` prints, once the shell has run it.
    std::string output(std::string_view command);
    // Waits until the pane shows `text` somewhere.
    void waitForText(std::string_view text);

private:
    TempDir dir_;
    Tmux tmux_;
};

// The modes of a terminal as `stty -g` gives them, read from outside.
std::string modesOf(const std::string& tty);

// The environment (NAME=value) of a locale in Latin-1: an installed one, or
// one made in `dir` by localedef; none when neither can be had.
std::vector<std::string> latin1Locale(const std::filesystem::path& dir);

// True when `text` has the shape of `pattern`, in which each '#' stands for
// an upper-case hex digit.
bool hasShape(std::string_view text, std::string_view pattern);

// `text` without what colours it: its SGR sequences (ESC [ digits and
// semicolons m) and its erases to the end of the line (ESC [ K). Any other
// escape sequence stays.
std::string withoutColourSequences(std::string_view text);

// Fixed-seed noise shaped as typed lines: each begins with one of `leads`
// most of the time, then bytes of any kind but those in `excluded`, and ends
// with CR, LF or CR LF.
std::string noiseLines(std::uint32_t seed, std::size_t bytes, std::string_view leads, std::string_view excluded);

// `count` distinct keys in ascending order, a line each: 2-character keys
// after `prefix` "+" (treeedit's inserts), else 6-digit keys after `prefix`.
// A tree of them is a chain, so they fill a heap quickly.
std::string sortedKeys(std::string_view prefix, int count);

// The picture's double-line frames as single lines, as a picture with the
// colours shows them.
std::string singleLined(std::string text);

}  // namespace e2e
