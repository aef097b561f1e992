#include "posix/terminal_session.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/pty.hpp"

namespace posix {
namespace {

using testing_support::isRaw;
using testing_support::Pty;
using testing_support::sameModes;

TEST(TerminalSession, EntersRawModeAndRestoresTheModesAndScreen) {
    Pty pty;
    const termios before = pty.modes();
    ASSERT_FALSE(isRaw(before));
    {
        TerminalSession session(pty.slave(), pty.slave());
        EXPECT_TRUE(session.rawInput());
        EXPECT_TRUE(session.terminalOutput());
        EXPECT_TRUE(sameModes(pty.modes(), before)) << "nothing changes before begin";

        session.begin("<start>", "<end>");
        EXPECT_TRUE(isRaw(pty.modes()));
        EXPECT_EQ(pty.shown(), "<start>");

        restoreTerminal();
        EXPECT_TRUE(sameModes(pty.modes(), before));
        EXPECT_EQ(pty.shown(), "<end>");

        // Harmless twice: neither the modes set since nor the screen are touched.
        termios later = before;
        later.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
        pty.setModes(later);
        restoreTerminal();
        EXPECT_TRUE(sameModes(pty.modes(), later));
        EXPECT_EQ(pty.shown(), "");
        pty.setModes(before);

        session.resume();
        EXPECT_TRUE(isRaw(pty.modes()));
    }
    EXPECT_TRUE(sameModes(pty.modes(), before)) << "the end of the session restores";
    EXPECT_EQ(pty.shown(), "<end>");
}

TEST(TerminalSession, SuspendRestoresAndResumeReentersFromTheModesFoundThen) {
    Pty pty;
    const termios before = pty.modes();
    TerminalSession session(pty.slave(), pty.slave());
    session.begin("<start>", "<end>");
    pty.shown();

    session.suspend();
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_EQ(pty.shown(), "<end>");

    // Changed while the program was stopped, as stty in the shell would.
    termios changed = before;
    changed.c_cc[VERASE] = 0x08;
    changed.c_lflag ^= ECHOK;
    pty.setModes(changed);

    session.resume();
    const termios raw = pty.modes();
    EXPECT_TRUE(isRaw(raw));
    EXPECT_EQ(raw.c_cc[VERASE], 0x08);
    EXPECT_EQ(pty.shown(), "") << "resuming sends nothing; repainting is the caller's";

    restoreTerminal();
    EXPECT_TRUE(sameModes(pty.modes(), changed));
    EXPECT_EQ(pty.shown(), "<end>");
}

// Stopped from outside (SIGSTOP) and continued, with no suspend before:
// raw mode may still be on, or the shell may have set its own modes. Either
// way the modes to restore stay the ones found at start.
TEST(TerminalSession, ResumeWithoutSuspendKeepsTheModesFoundAtStart) {
    Pty pty;
    const termios before = pty.modes();
    termios shells = before;
    shells.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    for (const bool shellSetItsModes : {false, true}) {
        SCOPED_TRACE(shellSetItsModes ? "the shell's modes meanwhile" : "still raw");
        TerminalSession session(pty.slave(), pty.slave());
        session.begin("<start>", "<end>");
        if (shellSetItsModes) pty.setModes(shells);
        EXPECT_TRUE(session.resume());
        EXPECT_TRUE(isRaw(pty.modes()));
        restoreTerminal();
        EXPECT_TRUE(sameModes(pty.modes(), before));
        pty.shown();
    }
}

// LF and CR are plain only while the output is in raw mode: keys from a
// pipe leave a terminal's output processed, and a suspend hands it back.
TEST(TerminalSession, SaysWhetherTheOutputIsRaw) {
    Pty pty;
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    {
        TerminalSession keysPiped(in[0], pty.slave());
        keysPiped.begin("", "");
        EXPECT_FALSE(keysPiped.rawOutput());
        restoreTerminal();
    }
    TerminalSession session(pty.slave(), pty.slave());
    EXPECT_FALSE(session.rawOutput()) << "nothing known before begin";
    session.begin("<start>", "<end>");
    EXPECT_TRUE(session.rawOutput());
    session.suspend();
    EXPECT_FALSE(session.rawOutput());
    EXPECT_TRUE(session.resume());
    EXPECT_TRUE(session.rawOutput());
    restoreTerminal();
    pty.shown();
    for (int fd : in) ::close(fd);
}

// Keys from a pipe, the picture on a terminal: what is typed there neither
// shows nor waits in a line, Ctrl-C and Ctrl-Z stay signals, and at the
// restore it is dropped rather than left for the shell.
TEST(TerminalSession, AScreenThatIsNotTheKeyboardEchoesNothingAndDropsWhatWasTyped) {
    Pty pty;
    const termios before = pty.modes();
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    TerminalSession session(in[0], pty.slave());
    session.begin("<start>", "<end>");
    const termios quiet = pty.modes();
    EXPECT_EQ(quiet.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_NE(quiet.c_lflag & ISIG, 0u);
    EXPECT_NE(quiet.c_oflag & OPOST, 0u) << "the output is processed as before";
    pty.type("ls\r");
    EXPECT_EQ(pty.shown(), "<start>") << "nothing echoed";

    restoreTerminal();
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_EQ(pty.shown(), "<end>");
    int waiting = -1;
    ASSERT_EQ(::ioctl(pty.slave(), FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0) << "what was typed is dropped";
    for (int fd : in) ::close(fd);
}

TEST(TerminalSession, TheRestoreSendsTheLatestEndSequence) {
    Pty pty;
    TerminalSession session(pty.slave(), pty.slave());
    session.begin("<start>", "<end at row 25>");
    session.setEnd("<end at row 30>");
    session.setEnd("<end at row 40>");
    pty.shown();
    restoreTerminal();
    EXPECT_EQ(pty.shown(), "<end at row 40>");
}

TEST(TerminalSession, LeavesPipesAsTheyAre) {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    {
        TerminalSession session(in[0], out[1]);
        EXPECT_FALSE(session.rawInput());
        EXPECT_FALSE(session.terminalOutput());
        session.begin("<start>", "<end>");
        session.suspend();
        session.resume();
        restoreTerminal();
    }
    ::close(out[1]);
    char c;
    EXPECT_EQ(::read(out[0], &c, 1), 0) << "nothing was written";
    for (int fd : {in[0], in[1], out[0]}) ::close(fd);
}

// Handed to another process group (the shell's, after `bg`), the terminal is
// not ours to restore: the restore sends nothing and sets no modes, even
// where the terminal would let it (SIGTTOU ignored, no TOSTOP).
TEST(TerminalSession, RestoresNothingWhileAnotherGroupHasTheTerminal) {
    Pty pty;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A session of its own, the pty its controlling terminal.
        if (::setsid() < 0 || ::ioctl(pty.slave(), TIOCSCTTY, 0) != 0) ::_exit(10);
        ::signal(SIGTTOU, SIG_IGN);
        TerminalSession session(pty.slave(), pty.slave());
        session.begin("<start>", "<end>");
        const pid_t other = ::fork();
        if (other == 0) {
            ::setpgid(0, 0);
            ::pause();
            ::_exit(0);
        }
        ::setpgid(other, other);
        const int handed = ::tcsetpgrp(pty.slave(), other);
        if (handed == 0) restoreTerminal();
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        ::_exit(handed == 0 ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(pty.shown(), "<start>") << "no end sequence";
    EXPECT_TRUE(isRaw(pty.modes())) << "the modes left as the other group has them";
}

TEST(TerminalSize, OfATerminalAndOfSomethingElse) {
    Pty pty;
    int columns = 0, rows = 0;
    ASSERT_TRUE(terminalSize(pty.slave(), columns, rows));
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(rows, 25);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(terminalSize(fds[0], columns, rows));
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace posix
