// A reader of the text output that stops reading: the program blocks in its
// write until a stop comes, and then must not wait for that reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "e2e_support.hpp"

namespace e2e {
namespace {

struct StallCase {
    const char* label;
    const std::string& program;
    const char* lead;  // of each key line
    int signal;
    int status;       // as the README gives it for that signal
    const char* err;  // all of it; '#' stands for a hex digit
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
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int keys = ::open((dir / "keys").c_str(), O_RDONLY);
        ::dup2(keys, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {keys, out[0], out[1], err[0], err[1]}) ::close(fd);
        ::execl(c.program.c_str(), c.program.c_str(), "--frames", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Blocked: the pipe full and the program asleep in its write.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (int quiet = 0; quiet < 3 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
        int queued = 0;
        ::ioctl(out[0], FIONREAD, &queued);
        quiet = queued >= 4096 && processState(pid) == 'S' ? quiet + 1 : 0;
    }
    ASSERT_EQ(processState(pid), 'S');

    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, c.signal);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < sent + 5s)
        std::this_thread::sleep_for(5ms);
    const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - sent);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_EQ(ended, pid) << "still blocked 5 s after the signal";
    EXPECT_LT(took, 500ms);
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
                              "Run Time Error [########] User Break \n"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace e2e
