// The conditions a process meets from its shell, each the way a user makes
// it: signals, closed or full standard streams, a hang-up, bytes that are
// no key. For each, how the program ends: the exit status the shell sees,
// its standard error, and the terminal's modes after it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.hpp"

namespace e2e {
namespace {

// A program started by a shell in a pane of 80x26, as `command` says, in
// which PROG stands for it, its standard error to err.txt unless it is to
// stay the terminal. The shell notes the modes before and after it and its
// exit status; the program notes its process id.
class ShellRun {
public:
    ShellRun(const std::string& program, std::string command, std::string_view before = "", bool errToFile = true)
        : program_(std::filesystem::canonical(program)),
          tmux_(80, 26, {"/bin/sh", "-c", script(program, std::move(command), before, errToFile)}, dir_.path()) {}

    Tmux& tmux() { return tmux_; }
    const TempDir& dir() const { return dir_; }
    bool ended() const { return std::filesystem::exists(dir_ / "rc"); }
    // The shell's $? once the program has ended; -1 at the deadline.
    int waitForExit(Millis timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ended()) {
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(10ms);
        }
        return std::stoi(readFile(dir_ / "rc"));
    }
    // Once the program runs and sleeps, waiting for a key (or has ended).
    pid_t waitUntilWaiting() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        int quietLooks = 0;
        while (quietLooks < 3 && !ended() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            const std::string pid = readFile(dir_ / "pid");
            pid_ = pid.empty() ? -1 : std::stoi(pid);
            std::error_code gone;
            const bool exec = pid_ > 0 && std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe",
                                                                        gone) == program_;
            quietLooks = exec && processState(pid_) == 'S' ? quietLooks + 1 : 0;
        }
        return pid_;
    }
    std::string modesBefore() const { return readFile(dir_ / "modes.before"); }
    std::string modesAfter() const { return readFile(dir_ / "modes.after"); }
    std::string err() const { return readFile(dir_ / "err.txt"); }
    std::string out() const { return readFile(dir_ / "out.txt"); }

private:
    static std::string script(const std::string& program, std::string command, std::string_view before,
                              bool errToFile) {
        // Redirected by the shell the program replaces: the outer shell's
        // word on a signal that ended it goes to the terminal. Words after
        // PROG are the program's arguments.
        const std::string start = std::string("sh -c 'echo $$ > pid; exec \"$0\" \"$@\"") +
                                  (errToFile ? " 2> err.txt" : "") + "' " + shellQuote(program);
        command.replace(command.find("PROG"), 4, start);
        // The modes after it only while the terminal is there: once it hung
        // up, the shell ends too.
        return std::string(before) + "stty -g > modes.before; " + command +
               "; rc=$?; stty -g > modes.after; there=$?; echo $rc > rc.tmp; mv rc.tmp rc; "
               "[ $there = 0 ] && exec sleep 60";
    }

    TempDir dir_;
    std::filesystem::path program_;
    Tmux tmux_;
    pid_t pid_ = -1;
};

struct Condition {
    const char* label;
    const std::string& program;
    std::string command;  // PROG is the program
    std::vector<int> signals = {};  // sent once it waits for a key
    std::string typed = {};         // then typed
    bool hangUp = false;            // then the pane is closed
    int status = 0;                 // as the shell sees it: 128 + n for signal n
    std::string err = {};           // all of it; '#' stands for a hex digit
    std::string out = {};           // a line of what it printed to out.txt
    std::string before = {};        // shell code run first
    std::string shown = {};         // a row the screen shows after, from its start
    bool errToFile = true;          // else the command says where it goes
};

void PrintTo(const Condition& c, std::ostream* os) { *os << c.label; }

class ProcessCondition : public testing::TestWithParam<Condition> {};

TEST_P(ProcessCondition, EndsAsTheShellExpects) {
    const Condition& c = GetParam();
    ShellRun run(c.program, c.command, c.before, c.errToFile);
    const pid_t pid = run.waitUntilWaiting();
    for (int sig : c.signals) {
        ASSERT_GT(pid, 0);
        ::kill(pid, sig);
        std::this_thread::sleep_for(100ms);
    }
    if (!c.typed.empty()) {
        run.waitUntilWaiting();
        run.tmux().bytes(c.typed);
    }
    if (c.hangUp) run.tmux().closePane();
    ASSERT_EQ(run.waitForExit(), c.status) << run.tmux().capture().dump();
    EXPECT_TRUE(hasShape(run.err(), c.err)) << run.err();
    if (!c.out.empty()) {
        EXPECT_NE(run.out().find(c.out), std::string::npos) << run.out();
    }
    if (!c.shown.empty()) {
        const Screen screen = run.tmux().capture();
        int row = 0;
        while (row < screen.rows && !screen.row(row).starts_with(c.shown)) ++row;
        EXPECT_LT(row, screen.rows) << screen.dump();
    }
    // A terminal that hung up has no modes to look at.
    if (!c.hangUp) {
        EXPECT_EQ(run.modesAfter(), run.modesBefore());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, ProcessCondition,
    testing::Values(
        // Signals whose default ends the process: raised again once the
        // terminal is restored.
        Condition{"usr1", baltreePath, "PROG", {SIGUSR1}, "", false, 128 + SIGUSR1},
        Condition{"usr2", treebuildPath, "PROG", {SIGUSR2}, "", false, 128 + SIGUSR2},
        Condition{"alrm", treeeditPath, "PROG", {SIGALRM}, "", false, 128 + SIGALRM},
        Condition{"vtalrm", baltreePath, "PROG", {SIGVTALRM}, "", false, 128 + SIGVTALRM},
        Condition{"prof", treebuildPath, "PROG", {SIGPROF}, "", false, 128 + SIGPROF},
        Condition{"io", treeeditPath, "PROG", {SIGIO}, "", false, 128 + SIGIO},
        Condition{"pwr", baltreePath, "PROG", {SIGPWR}, "", false, 128 + SIGPWR},
        Condition{"stkflt", treebuildPath, "PROG", {SIGSTKFLT}, "", false, 128 + SIGSTKFLT},
        Condition{"rtmin", treeeditPath, "PROG", {SIGRTMIN}, "", false, 128 + SIGRTMIN},
        Condition{"rtmax", baltreePath, "PROG", {SIGRTMAX}, "", false, 128 + SIGRTMAX},
        Condition{"usr1IgnoredAtStart", treebuildPath, "PROG", {SIGUSR1}, "00\r", false, 0, "", "",
                  "trap '' USR1; "},
        // Stopped and continued from outside, no suspend before it.
        Condition{"stopThenContinue", treebuildPath, "PROG", {SIGSTOP, SIGCONT}, "00\r", false, 0},
        // The terminal hangs up: as SIGHUP ends it, however the two come. The
        // shell outlives the hang-up to say so.
        Condition{"hangUp", treeeditPath, "(trap - HUP; exec PROG)", {}, "", true, 128 + SIGHUP, "", "",
                  "trap '' HUP; "},
        // Standard streams closed or full.
        Condition{"stdinClosed", treebuildPath, "PROG <&-", {}, "", false, 0},
        Condition{"stdinClosedText", baltreePath, "PROG <&- > out.txt", {}, "", false, 0, "",
                  " Enter strings, 00 terminates the list"},
        Condition{"stdoutFull", treebuildPath, "PROG > /dev/full", {}, "m\r00\r", false, 1,
                  "treebuild: write error: No space left on device\n"},
        Condition{"stdoutClosed", treeeditPath, "PROG >&-", {}, "+ab\rx\r", false, 1,
                  "treeedit: write error: Bad file descriptor\n"},
        Condition{"stdoutFullAtAStop", baltreePath, "PROG > /dev/full", {SIGTERM}, "", false, 143,
                  "baltree: write error: No space left on device\n"},
        // The words a stream of their own, which fails: said as a failed picture
        // is, on standard error (the same full stream here, so lost), and the
        // run ends with 1 where it would end with 0; a stop keeps its code.
        Condition{"wordsToAFullDisk", treebuildPath, "PROG --explain 2> /dev/full", {}, "m\r00\r", false, 1, "",
                  "", "", "                                     │m     │", false},
        Condition{"wordsToAFullDiskAtABreak", baltreePath, "PROG --explain 2> /dev/full", {}, "m\r\x03", false, 130,
                  "", "", "", "│                                    │m     │", false},
        // Standard input that cannot be read: said, the last picture shown
        // or printed as at any end, and exit code 1.
        Condition{"stdinUnreadable", treebuildPath, "PROG < /", {}, "", false, 1,
                  "treebuild: read error: Is a directory\n", "", "", " Enter strings, 00 terminates the list"},
        Condition{"stdinUnreadableText", baltreePath, "PROG < / > out.txt", {}, "", false, 1,
                  "baltree: read error: Is a directory\n", " Enter strings, 00 terminates the list"},
        // Keys from the terminal, the picture as text.
        Condition{"mouseReportIsNoKey", treebuildPath, "PROG > out.txt", {}, "ab\x1b[M !!c\r00\r", false,
                  0, "", "│abc   │"},
        Condition{"houseErases", treebuildPath, "PROG > out.txt", {}, "ab\xe2\x8c\x82" "c\r00\r", false, 0,
                  "", "│ac    │"},
        Condition{"breakEndsItsLine", treebuildPath, "PROG > out.txt", {}, "m\r\x03", false, 1,
                  "Run Time Error [########] User Break \n"},
        // The picture on the terminal, the stop's message to a file: it ends
        // its line there too.
        Condition{"breakToAFileEndsItsLine", treebuildPath, "PROG", {}, "m\r\x03", false, 1,
                  "Run Time Error [########] User Break \n"},
        Condition{"interruptToAFileEndsItsLine", treeeditPath, "PROG", {SIGINT}, "", false, 1,
                  "Run Time Error [########] User Break \n"},
        // Strings a terminal sends (a title set, a reply) are no keys, however
        // they end.
        Condition{"stringsAreNoKeys", treebuildPath, "PROG > out.txt", {},
                  "ab\x1b]0;title\x07" "cd\x1bP1$r0m\x1b\\ef\r00\r", false, 0, "", "│abcdef│"},
        Condition{"stringCutShortIsNoKey", treeeditPath, "PROG > out.txt", {}, "+ab\x1b]0;ti\r+c\x1b_x\x1b[Ad\rx\r",
                  false, 0, "", "│cd│"}),
    [](const auto& info) { return std::string(info.param.label); });

// baltree, waiting for its first line, gets more distinct keys pasted than
// its heap holds.
void fillTheHeap(ShellRun& run) {
    run.waitUntilWaiting();
    std::string keys;
    for (int i = 0; i < 400; ++i) keys += std::to_string(100000 + i) + "\n";
    run.tmux().paste(keys);
}

// Keys from the terminal, the picture to a file, the stop's line to the
// terminal: written once the terminal is restored, it starts at column 0
// and so does what follows it.
TEST(TextModeStop, MessageOnTheTerminalEndsItsLine) {
    ShellRun run(baltreePath, "PROG > out.txt", "", false);
    fillTheHeap(run);
    ASSERT_EQ(run.waitForExit(10s), 150);
    const Screen s = run.tmux().capture();
    EXPECT_EQ(s.row(0), "Runtime Error - ERRORINF.$$$ Created") << s.dump();
    EXPECT_EQ(s.cursorX, 0) << s.dump();
    EXPECT_EQ(s.cursorY, 1) << s.dump();
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

// The picture on the terminal, both messages to it: each line of a stop's
// message goes back to column 0, over the picture.
TEST(TerminalStop, MessageLinesStartAtColumnZero) {
    ShellRun run(baltreePath, "PROG", "", false);
    fillTheHeap(run);
    ASSERT_EQ(run.waitForExit(10s), 150);
    const Screen s = run.tmux().capture();
    int row = 0;
    while (row < s.rows && s.row(row).find("Runtime Error") == std::string::npos) ++row;
    ASSERT_LT(row, s.rows) << s.dump();
    EXPECT_TRUE(s.row(row).starts_with("Runtime Error - ERRORINF.$$$ Created")) << s.dump();
    ASSERT_GT(row, 0);
    EXPECT_NE(s.row(row - 1).find("NearHeapAllocate: Out Of Memory"), std::string::npos) << s.dump();
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

// The picture on another terminal (B), the keys and standard error on this
// one (A): a stop's line on A is no message over the picture, and ends with
// a line end, as on any stream but the picture's.
struct ElsewhereCase {
    const char* label;
    const std::string& program;
    void (*stop)(ShellRun& run);
    int status;
    const char* here;   // the row A shows; '#' stands for a hex digit
    const char* there;  // what B shows over the picture, if anything
};

void PrintTo(const ElsewhereCase& c, std::ostream* os) { *os << c.label; }

class PictureOnAnotherTerminal : public testing::TestWithParam<ElsewhereCase> {};

TEST_P(PictureOnAnotherTerminal, TheStopsLineHereEndsItsLine) {
    const ElsewhereCase& c = GetParam();
    const TempDir otherDir;
    Tmux other(80, 26, {"sleep", "60"}, otherDir.path());
    const std::string otherTty = other.paneTty();
    const std::string otherModes = modesOf(otherTty);
    ShellRun run(c.program, "PROG > " + otherTty, "", false);
    c.stop(run);
    ASSERT_EQ(run.waitForExit(10s), c.status);
    const Screen here = run.tmux().capture();
    EXPECT_TRUE(hasShape(here.row(0), c.here)) << here.dump();
    EXPECT_EQ(here.cursorX, 0) << here.dump();
    EXPECT_EQ(here.cursorY, 1) << here.dump();
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
    const Screen there = other.capture();
    EXPECT_NE(there.row(0), "") << "the picture stays\n" << there.dump();
    if (*c.there != 0) {
        int row = 0;
        while (row < there.rows && there.row(row).find(c.there) == std::string::npos) ++row;
        EXPECT_LT(row, there.rows) << there.dump();
    }
    EXPECT_EQ(modesOf(otherTty), otherModes);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, PictureOnAnotherTerminal,
    testing::Values(ElsewhereCase{"treebuildBreak", treebuildPath,
                                  [](ShellRun& run) {
                                      run.waitUntilWaiting();
                                      run.tmux().bytes("m\r\x03");
                                  },
                                  1, "Run Time Error [########] User Break", ""},
                    ElsewhereCase{"baltreeOutOfMemory", baltreePath, fillTheHeap, 150,
                                  "Runtime Error - ERRORINF.$$$ Created", "NearHeapAllocate: Out Of Memory"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace e2e
