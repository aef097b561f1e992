// A reader that stops reading, of the text output or of the terminal: the
// program blocks in its write until a stop comes, and then must not wait for
// that reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "e2e_support.hpp"

namespace e2e {
namespace {

// `pid` reaped once it ends, or killed 5 s after `sent`: whether it ended by
// itself, its status, and how long after `sent` it was seen to end.
struct Reaped {
    bool ended;
    int status;
    Millis took;
};
Reaped reaped(pid_t pid, std::chrono::steady_clock::time_point sent) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < sent + 5s)
        std::this_thread::sleep_for(5ms);
    const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - sent);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return {ended == pid, status, took};
}


struct StallCase {
    const char* label;
    const std::string& program;
    const char* lead;  // of each key line
    int signal;
    int status;       // as docs/reference.md gives it for that signal
    const char* err;  // all of it; '#' stands for a hex digit
    // A reader that takes a page at each of these times after the signal
    // (in ms), from a pipe that holds one page, of frames in colour grown to
    // a page and a half; none: a reader that never reads.
    std::vector<int> readsAt = {};
    Millis within = 500ms;  // from the signal to the end
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.label; }

class StalledReader : public testing::TestWithParam<StallCase> {};

TEST_P(StalledReader, EndsAtOnceOnAStop) {
    const StallCase& c = GetParam();
    const TempDir dir;
    {
        // Frames enough to fill any pipe many times over, too few to fill the heap.
        std::ofstream keys(dir / "keys");
        for (int i = 0; i < 200; ++i)
            keys << c.lead << static_cast<char>('a' + i % 26) << static_cast<char>('a' + i / 26) << "\n";
    }
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    const bool reads = !c.readsAt.empty();
    if (reads) {
        ASSERT_EQ(::fcntl(out[0], F_SETPIPE_SZ, 4096), 4096);
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int keys = ::open((dir / "keys").c_str(), O_RDONLY);
        ::dup2(keys, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {keys, out[0], out[1], err[0], err[1]}) ::close(fd);
        ::execl(c.program.c_str(), c.program.c_str(), "--frames", reads ? "--color=always" : nullptr,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (reads) {
        char frames[65536];
        for (std::size_t taken = 0; taken < 400 * 1024;) {
            const ssize_t n = ::read(out[0], frames, sizeof frames);
            ASSERT_GT(n, 0);
            taken += static_cast<std::size_t>(n);
        }
    }
    // Blocked: the pipe full and the program asleep in its write.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (int quiet = 0; quiet < 3 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
        int queued = 0;
        ::ioctl(out[0], FIONREAD, &queued);
        quiet = queued > 0 && processState(pid) == 'S' ? quiet + 1 : 0;
    }
    ASSERT_EQ(processState(pid), 'S');

    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, c.signal);
    std::thread reader([&] {
        for (int at : c.readsAt) {
            std::this_thread::sleep_until(sent + Millis(at));
            char page[4096];
            if (::read(out[0], page, sizeof page) <= 0) return;
        }
    });
    const auto [ended, status, took] = reaped(pid, sent);
    reader.join();
    ASSERT_TRUE(ended) << "still blocked 5 s after the signal";
    EXPECT_LT(took, c.within);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    EXPECT_TRUE(hasShape(said, c.err)) << said;
    ::close(out[0]);
    ::close(err[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, StalledReader,
    testing::Values(StallCase{"treebuildTerm", treebuildPath, "", SIGTERM, 143, ""},
                    StallCase{"treeeditHangUp", treeeditPath, "+", SIGHUP, 129, ""},
                    StallCase{"baltreeInterrupt", baltreePath, "", SIGINT, 130, ""},
                    StallCase{"treebuildInterrupt", treebuildPath, "", SIGINT, 1,
                              "Run Time Error [########] User Break \n"},
                    // The frame under way and the last picture each wait a
                    // tenth of a second in all, however often a page goes.
                    StallCase{"slowReader", baltreePath, "", SIGTERM, 143, "", {90, 180, 270, 360, 450}, 250ms},
                    // Room for a page is room for a page, not for the rest.
                    StallCase{"readerTakesOnePage", baltreePath, "", SIGTERM, 143, "", {150}}),
    [](const auto& info) { return std::string(info.param.label); });

// A terminal no one reads any more, full: a signal still ends the program at
// once, the terminal's modes restored.
struct FullTerminalCase {
    const char* label;
    const std::string& program;
    int signal;
    bool raisedAgain;  // ends by the signal itself; else with exit status 128 + n
};

void PrintTo(const FullTerminalCase& c, std::ostream* os) { *os << c.label; }

class FullTerminal : public testing::TestWithParam<FullTerminalCase> {};

TEST_P(FullTerminal, EndsAtOnceOnASignal) {
    const FullTerminalCase& c = GetParam();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slavePath = ::ptsname(master);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(slave, fd);
        ::close(slave);
        ::close(master);
        ::setenv("TERM", "xterm", 1);
        ::execl(c.program.c_str(), c.program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Waiting for a key, its start screen sent; then the terminal is filled
    // up by someone else, and no one reads it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (int quiet = 0; quiet < 3 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
        quiet = processState(pid) == 'S' ? quiet + 1 : 0;
    }
    ASSERT_EQ(processState(pid), 'S');
    const int filler = ::open(slavePath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(filler, 0);
    // Full once a moment's pause (the terminal moves what it holds on to the
    // reader's side) leaves no more room.
    for (bool took = true; took; std::this_thread::sleep_for(20ms)) {
        took = false;
        while (::write(filler, "x", 1) == 1) took = true;
    }
    ::close(filler);

    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, c.signal);
    const auto [ended, status, took] = reaped(pid, sent);
    ASSERT_TRUE(ended) << "still blocked 5 s after the signal";
    EXPECT_LT(took, 500ms);
    if (c.raisedAgain) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal) << status;
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    ::close(slave);
    ::close(master);
}

INSTANTIATE_TEST_SUITE_P(Terminal, FullTerminal,
                         testing::Values(FullTerminalCase{"fatalSignal", treebuildPath, SIGUSR1, true},
                                         FullTerminalCase{"stopSignal", baltreePath, SIGTERM, false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace e2e
