// The programs as an interactive bash runs them: in a pipeline or a script
// stopped with Ctrl-Z, started in the background, with signals the shell
// ignores, with keys from a file while the picture is on the terminal. For
// each: the exit status, what the screen shows after, the shell's modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.hpp"

namespace e2e {
namespace {

template <class Case>
    requires requires(const Case& c) { c.label; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.label;
}

const std::string keyListPrompt = " Enter strings, 00 terminates the lis";

// `program` and `args` as shell words that first note the program's
// process id in the file pid, by a script with no quotes to nest.
std::string withPid(const JobShell& shell, const std::string& program, std::string_view args = "") {
    const std::filesystem::path script = shell.dir() / "noted";
    if (!std::filesystem::exists(script)) {
        std::ofstream(script) << "#!/bin/sh\necho $$ > pid\nexec \"$@\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    std::string line = "./noted " + shellQuote(program);
    if (!args.empty()) {
        line += ' ';
        line += args;
    }
    return line;
}

// The process the shell started with withPid, once it has become `program`
// and sleeps (waiting for a key, or stopped in the background); -1 if not.
pid_t waitForProgram(const JobShell& shell, const std::string& program) {
    const std::filesystem::path exe = std::filesystem::canonical(program);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (int quiet = 0; std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
        const std::string text = readFile(shell.dir() / "pid");
        if (text.empty()) continue;
        const pid_t pid = std::stoi(text);
        std::error_code gone;
        const bool running = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", gone) == exe;
        quiet = running && processState(pid) == 'S' ? quiet + 1 : 0;
        if (quiet == 3) return pid;
    }
    return -1;
}

bool waitUntilGone(pid_t pid, Millis timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (char state; (state = processState(pid)) != '?' && state != 'Z';) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

int rowWith(const Screen& s, std::string_view text) {
    for (int r = 0; r < s.rows; ++r)
        if (s.row(r).find(text) != std::string::npos) return r;
    return -1;
}

int rowOf(const Screen& s, std::string_view text) {
    for (int r = 0; r < s.rows; ++r)
        if (s.row(r) == text) return r;
    return -1;
}

// Ctrl-Z in a pipeline or a script, or while a reader holds a write ------------

// Lines of six digits, each a new key: a file of them outlasts a pipe.
std::string keyLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += std::to_string(100000 + i) + "\n";
    return lines;
}

struct JobCase {
    const char* label;
    std::string command;  // PROG: treebuild, noting its process id
    bool pictureOnTerminal;
    const char* shownAtTheEnd;  // once the program has ended
    int keys = 0;               // lines of the file keys, for a command that reads it
    bool signalled = false;     // stopped by a SIGTSTP to the job (kill -TSTP %1), not a Ctrl-Z typed
    // Once it is stopped. A blank screen first: a picture after fg is the
    // program's repaint.
    std::string continued = "clear; fg";
    std::vector<std::string> end = {"m", "Enter", "00", "Enter"};  // tmux keys, once it goes on
    int status = 0;
};

class StoppedJob : public testing::TestWithParam<JobCase> {};

// The whole job stops at once, as for a Ctrl-Z the terminal turns into a
// signal, also while a reader that stopped reading holds the program's write:
// the shell comes back, `fg` continues all of it and the picture is
// repainted at once.
TEST_P(StoppedJob, CtrlZStopsTheWholeJobAndFgResumesIt) {
    const JobCase& c = GetParam();
    JobShell shell;
    Tmux& t = shell.tmux();
    const std::string before = shell.output("stty -g");
    if (c.keys > 0) std::ofstream(shell.dir() / "keys") << keyLines(c.keys);
    std::string command = c.command;
    command.replace(command.find("PROG"), 4, withPid(shell, treebuildPath));
    shell.line(command);
    const pid_t pid = waitForProgram(shell, treebuildPath);
    ASSERT_GT(pid, 0);
    const auto inputBoxWaits = [](const Screen& s) { return s.cursorX == 1 && s.cursorY == 21 && s.cursorShown; };
    if (c.pictureOnTerminal && c.keys == 0) t.waitFor(inputBoxWaits, "the start screen");

    const auto suspended = std::chrono::steady_clock::now();
    if (c.signalled) ::kill(-::getpgid(pid), SIGTSTP);
    else t.keys({"C-z"});
    shell.waitForText("Stopped");
    EXPECT_LT(std::chrono::steady_clock::now() - suspended, 500ms) << "from the suspend to the shell's word";
    EXPECT_EQ(processState(pid), 'T');
    EXPECT_EQ(shell.output("stty -g"), before) << "the shell's modes while the job is stopped";
    const auto continued = std::chrono::steady_clock::now();
    shell.line(c.continued);
    if (c.pictureOnTerminal) {
        const auto repainted = [&](const Screen& s) {
            if (!s.row(22).starts_with("└")) return false;
            // So many keys put a box in the corner, over the prompt's start.
            if (c.keys > 0) return s.row(0).find("strings, 00 terminates the lis") != std::string::npos;
            return s.row(0).starts_with(keyListPrompt) && (c.end.empty() || inputBoxWaits(s));
        };
        const Screen s = t.waitFor(repainted, "the picture repainted");
        EXPECT_LT(std::chrono::steady_clock::now() - continued, 500ms) << "from fg to the picture";
        EXPECT_EQ(rowWith(s, "Stopped"), -1) << s.dump();
    } else {
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(processState(pid), 'S') << "continued";
    }
    if (!c.end.empty()) t.keys(c.end);
    ASSERT_TRUE(waitUntilGone(pid)) << t.capture().dump();
    shell.waitForText(c.shownAtTheEnd);
    if (c.pictureOnTerminal) {
        const Screen s = t.capture();
        EXPECT_EQ(rowWith(s, "Stopped"), -1) << "the shell's lines over the last picture\n" << s.dump();
    }
    EXPECT_EQ(shell.output("echo $?"), std::to_string(c.status) + "\n");
    EXPECT_EQ(shell.output("stty -g"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, StoppedJob,
    testing::Values(
        JobCase{"pipeline", "PROG | cat", false, keyListPrompt.c_str()},
        JobCase{"script", "bash -c 'PROG; echo done'", true, "done"},
        // Killed while stopped: fg shows the last picture whole, over the
        // shell's lines.
        JobCase{"killedWhileStopped", "PROG", true, keyListPrompt.c_str(), 0, false, "kill -TERM $(cat pid); fg", {},
                128 + SIGTERM},
        // A reader that stopped reading holds the write of the frames, or of
        // the words on standard error, a pipe that is never read.
        JobCase{"framesToAStoppedPager", "PROG --frames --color=always < keys | less -R", false, "", 200, false,
                "fg", {"q"}},
        JobCase{"framesToAReaderThatNeverReads", "PROG --frames < keys | sleep 30", false, "User Break", 200, false,
                "fg", {"C-c"}, 128 + SIGINT},
        JobCase{"jobSignalledWhileFramesWait", "PROG --frames < keys | sleep 30", false, "User Break", 200, true, "fg",
                {"C-c"}, 128 + SIGINT},
        JobCase{"wordsToAPipeNeverRead", "mkfifo words; exec 3<>words; PROG --explain < keys 2> words", true, "$",
                2000, false, "clear; fg", {"C-c"}, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// Started in the background ------------------------------------------------

struct BackgroundCase {
    const char* label;
    const std::string& program;
    std::string before;    // shell line run first
    std::string redirect;  // after the program
    bool broughtBack;      // fg and its end command, or else killed
    const char* endLine;
    int status;
    const char* kill = "kill %1";
};

class BackgroundJob : public testing::TestWithParam<BackgroundCase> {};

// Until it is the terminal's foreground job the program touches nothing of
// the terminal: the shell's output stays, in its colours, and so do its
// modes; killed then, it leaves them so.
TEST_P(BackgroundJob, TouchesNothingOfTheTerminalUntilItIsInTheForeground) {
    const BackgroundCase& c = GetParam();
    JobShell shell;
    Tmux& t = shell.tmux();
    const std::string tty = t.paneTty();
    if (!c.before.empty()) shell.line(c.before);
    shell.line("printf '\\033[31mearlier\\033[0m output\\n'");
    shell.waitForText("earlier output");
    const std::string before = shell.output("stty -g");
    // The modes of the shell's line editor, as they are while it waits.
    std::this_thread::sleep_for(100ms);
    const std::string editing = modesOf(tty);
    shell.line(withPid(shell, c.program) + c.redirect + " &");
    const pid_t pid = waitForProgram(shell, c.program);
    ASSERT_GT(pid, 0) << "not waiting quietly\n" << t.capture().dump();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(processState(pid), 'S') << "not stopped for taking the terminal";
    EXPECT_EQ(modesOf(tty), editing) << "the shell's modes while it runs in the background";
    Screen s = t.capture();
    const int earlier = rowWith(s, "earlier output");
    ASSERT_GE(earlier, 0) << s.dump();
    EXPECT_EQ(s.at(0, earlier).colours.fg, Red) << s.dump();
    EXPECT_EQ(rowWith(s, "Enter strings"), -1) << s.dump();

    if (c.broughtBack) {
        shell.line("fg");
        if (c.redirect.empty())
            t.waitFor([](const Screen& s) { return s.row(0).starts_with(" Enter strings"); }, "the start screen");
        else
            std::this_thread::sleep_for(200ms);
        shell.line(c.endLine);
        ASSERT_TRUE(waitUntilGone(pid));
        EXPECT_EQ(shell.output("echo $?"), std::to_string(c.status) + "\n");
    } else {
        shell.line(c.kill);
        ASSERT_TRUE(waitUntilGone(pid, 1s));
        EXPECT_EQ(shell.output("wait " + std::to_string(pid) + "; echo $?"), std::to_string(c.status) + "\n");
        shell.line("echo after it");
        s = t.waitFor([](const Screen& s) { return rowOf(s, "after it") >= 0; }, "the shell's next output");
        const int after = rowOf(s, "after it");
        EXPECT_EQ(s.at(0, after).colours, Colours{}) << "in the shell's colours\n" << s.dump();
        EXPECT_EQ(rowWith(s, "User Break"), -1) << "a stop's message on the shell's terminal\n" << s.dump();
        EXPECT_EQ(s.row(earlier), "earlier output") << s.dump();
        EXPECT_EQ(s.at(0, earlier).colours.fg, Red) << s.dump();
    }
    EXPECT_EQ(shell.output("stty -g"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, BackgroundJob,
    testing::Values(BackgroundCase{"killed", treebuildPath, "", "", false, "", 143},
                    BackgroundCase{"killedWithTtinAndTtouIgnored", baltreePath, "trap '' TTIN TTOU", "", false, "",
                                   143},
                    BackgroundCase{"textKilled", treeeditPath, "", " > out.txt", false, "", 143},
                    BackgroundCase{"textInterrupted", treebuildPath, "", " > out.txt", false, "", 1, "kill -INT %1"},
                    // Keys from a pipe, the picture on the terminal.
                    BackgroundCase{"keysPipedKilled", treebuildPath, "mkfifo keys; exec 3<>keys", " < keys", false,
                                   "", 143},
                    BackgroundCase{"broughtToTheForeground", treebuildPath, "", "", true, "00", 0},
                    BackgroundCase{"textBroughtToTheForeground", treeeditPath, "", " > out.txt", true, "x", 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Signals the shell ignores ----------------------------------------------------

struct IgnoredCase {
    const char* label;
    const std::string& program;
    std::string before;   // shell line run first
    std::string command;  // PROG: the program, noting its process id
    std::vector<int> signals;
    std::string typed;  // then typed, as bytes
    std::string fed;    // or written to the FIFO keys
    bool background;    // the status then comes from wait
    int status;
    std::string err = {};  // all of err.txt; '#' stands for a hex digit
};

class IgnoredSignal : public testing::TestWithParam<IgnoredCase> {};

// A signal ignored at start stays ignored; Ctrl-C typed on the keyboard is a
// key, and still breaks.
TEST_P(IgnoredSignal, StaysIgnored) {
    const IgnoredCase& c = GetParam();
    JobShell shell;
    if (!c.before.empty()) shell.line(c.before);
    const std::string before = shell.output("stty -g");
    std::string command = c.command;
    command.replace(command.find("PROG"), 4, withPid(shell, c.program));
    shell.line(command);
    const pid_t pid = waitForProgram(shell, c.program);
    ASSERT_GT(pid, 0);
    for (int sig : c.signals) {
        ::kill(pid, sig);
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(processState(pid), 'S') << "ended by signal " << sig;
    }
    if (!c.typed.empty()) shell.tmux().bytes(c.typed);
    if (!c.fed.empty()) {
        const int fifo = ::open((shell.dir() / "keys").c_str(), O_WRONLY);
        ASSERT_GE(fifo, 0);
        EXPECT_EQ(::write(fifo, c.fed.data(), c.fed.size()), static_cast<ssize_t>(c.fed.size()));
        ::close(fifo);
    }
    ASSERT_TRUE(waitUntilGone(pid));
    const std::string status = c.background ? "wait " + std::to_string(pid) + "; echo $?" : "echo $?";
    EXPECT_EQ(shell.output(status), std::to_string(c.status) + "\n");
    EXPECT_EQ(shell.output("stty -g"), before);
    if (!c.err.empty()) {
        EXPECT_TRUE(hasShape(readFile(shell.dir() / "err.txt"), c.err)) << readFile(shell.dir() / "err.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, IgnoredSignal,
    testing::Values(
        IgnoredCase{"intAndTermTrapped", baltreePath, "trap '' INT TERM", "PROG", {SIGINT, SIGTERM}, "00\r", "", false,
                    0},
        IgnoredCase{"quitTrapped", treeeditPath, "trap '' QUIT", "PROG", {SIGQUIT}, "x\r", "", false, 0},
        // Whoever ignores SIGTSTP cannot continue a stopped job: Ctrl-Z typed
        // suspends nothing either.
        IgnoredCase{"tstpTrapped", treebuildPath, "trap '' TSTP", "PROG", {SIGTSTP}, "\x1a" "00\r", "", false, 0},
        IgnoredCase{"typedBreakWithIntTrapped", baltreePath, "trap '' INT", "PROG", {SIGINT}, "\x03", "", false, 130},
        IgnoredCase{"typedBreakReportedWithIntTrapped", treebuildPath, "trap '' INT", "PROG 2> err.txt", {SIGINT},
                    "\x03", "", false, 1, "Run Time Error [########] User Break \n"},
        IgnoredCase{"hangUpUnderNohup", treebuildPath, "mkfifo keys; exec 3<>keys",
                    "nohup PROG < keys > out.txt 2> err.txt &", {SIGHUP}, "", "m\n00\n", true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Keys from a file, the picture on the terminal -----------------------------

struct TypedCase {
    const char* label;
    std::vector<std::string> typed;  // tmux key names, typed while it runs
    bool suspends;                   // then fg continues it
    int status;
};

class TypedOnThePicture : public testing::TestWithParam<TypedCase> {};

// What is typed on the terminal while keys come from a file neither shows
// nor moves anything, and is not left for the shell to run; Ctrl-C and
// Ctrl-Z typed there still break and suspend.
TEST_P(TypedOnThePicture, NeitherShowsNorRuns) {
    const TypedCase& c = GetParam();
    JobShell shell;
    Tmux& t = shell.tmux();
    const std::string keys = "m\nf\nc\nt\nx\na\nb\np\no\n00\n";
    std::ofstream(shell.dir() / "keys") << keys;
    const std::string before = shell.output("stty -g");
    shell.line(withPid(shell, baltreePath, "--delay 250 < keys"));
    const pid_t pid = waitForProgram(shell, baltreePath);
    ASSERT_GT(pid, 0);
    t.keys(c.typed);
    if (c.suspends) {
        shell.waitForText("Stopped");
        shell.line("fg");
    }
    ASSERT_TRUE(waitUntilGone(pid, 10s));
    const Screen s =
        t.waitFor([](const Screen& s) { return s.cursorY == 25 && s.cursorX == 2; }, "the prompt below the picture");
    EXPECT_EQ(s.row(25), "$") << "nothing typed left in the line\n" << s.dump();
    if (c.status == 0) {
        // The last picture whole: the top frame, the root and the rest where
        // they belong, as the text of the same keys shows it.
        const Outcome text = run({{baltreePath}}, keys);
        std::istringstream lines(text.out);
        std::string line;
        for (int r = 0; r < 25 && std::getline(lines, line); ++r)
            EXPECT_EQ(s.row(r), line) << "row " << r << "\n" << s.dump();
    }
    EXPECT_EQ(shell.output("echo $?"), std::to_string(c.status) + "\n");
    EXPECT_EQ(rowWith(t.capture(), "LEAKED"), -1) << "a typed command ran";
    EXPECT_EQ(shell.output("stty -g"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TypedOnThePicture,
    testing::Values(TypedCase{"lineAndEnters", {"e", "c", "h", "o", " ", "L", "E", "A", "K", "E", "D", "Enter", "Enter"},
                              false, 0},
                    TypedCase{"ctrlCBreaks", {"C-c"}, false, 130},
                    TypedCase{"ctrlZSuspends", {"C-z"}, true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A demo with a delay in the background --------------------------------------

struct DelayCase {
    const char* label;
    bool stoppedFirst;  // started in the foreground, then Ctrl-Z and bg; else with &
};

class DelayedDemo : public testing::TestWithParam<DelayCase> {};

// A delay does not hold the terminal back: `fg` draws the picture at once, in
// the program's modes, and that picture gets its whole delay from then.
TEST_P(DelayedDemo, FgDrawsAtOnce) {
    const DelayCase& c = GetParam();
    JobShell shell;
    Tmux& t = shell.tmux();
    std::ofstream(shell.dir() / "keys") << "m\nf\nc\nt\nx\na\nb\np\no\n00\n";
    const std::string before = shell.output("stty -g");
    const std::string command = withPid(shell, baltreePath, "--delay 2000 < keys");
    shell.line(c.stoppedFirst ? command : command + " &");
    const pid_t pid = waitForProgram(shell, baltreePath);
    ASSERT_GT(pid, 0);
    if (c.stoppedFirst) {
        t.keys({"C-z"});
        shell.waitForText("Stopped");
        shell.line("bg");
    }
    // Well into a delay under way: one that went on would end half-way
    // through the picture's own.
    std::this_thread::sleep_for(1000ms);
    const auto continued = std::chrono::steady_clock::now();
    shell.line("clear; fg");
    const auto drawn = [](const Screen& s) {
        return (s.row(0).starts_with("┌") || s.row(0).starts_with(keyListPrompt)) && s.row(24).starts_with("└");
    };
    const Screen shown = t.waitFor(drawn, "the picture");
    const auto drawnAt = std::chrono::steady_clock::now();
    EXPECT_LT(drawnAt - continued, 500ms) << "from fg to the picture";
    t.text("LEAKED");
    std::this_thread::sleep_until(drawnAt + 1500ms);
    const Screen later = t.capture();
    bool same = true;
    for (int r = 0; r < 25; ++r) same = same && later.row(r) == shown.row(r);
    EXPECT_TRUE(same) << "the next picture before this one's delay\n" << shown.dump() << later.dump();
    t.keys({"C-c"});
    ASSERT_TRUE(waitUntilGone(pid));
    EXPECT_EQ(shell.output("echo $?"), "130\n");
    EXPECT_EQ(rowWith(t.capture(), "LEAKED"), -1) << "typed after fg, it showed or ran";
    EXPECT_EQ(shell.output("stty -g"), before);
}

INSTANTIATE_TEST_SUITE_P(Terminal, DelayedDemo,
                         testing::Values(DelayCase{"startedInTheBackground", false},
                                         DelayCase{"stoppedAndContinuedInTheBackground", true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace e2e
