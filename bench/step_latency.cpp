// Times --step on a pty of its own: COMMAND runs with KEYS as its standard
// input and the pty as its terminal. It goes to step TO (digits and Enter),
// then takes FORWARD steps that each read a new line, then BACK steps back
// and as many forward again over recorded steps; each is timed from its key
// to the last byte of the update it brings, and its bytes counted. Then it
// goes to the first step, the last and the first again, and leaves with q;
// the peak RSS of the whole run is printed too.
//
//   step_latency [--rows N] [--quiet MS] KEYS TO FORWARD BACK -- COMMAND [ARG ...]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pty_reader.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    std::vector<double> micros;
    std::vector<std::size_t> bytes;
};

void report(const char* what, Figures& f) {
    if (f.micros.empty()) return;
    std::sort(f.micros.begin(), f.micros.end());
    std::sort(f.bytes.begin(), f.bytes.end());
    const auto at = [](const auto& v, double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
    std::printf("%s: key to last byte median %.0f us, 90%% %.0f us, max %.0f us; bytes median %zu, max %zu; %zu steps\n",
                what, at(f.micros, 0.5), at(f.micros, 0.9), f.micros.back(), at(f.bytes, 0.5), f.bytes.back(),
                f.micros.size());
}

}  // namespace

int main(int argc, char** argv) {
    int rows = 26, quietMs = 5;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--rows" && i + 1 < argc) rows = std::atoi(argv[++i]);
        else if (arg == "--quiet" && i + 1 < argc) quietMs = std::atoi(argv[++i]);
        else break;
    }
    if (i + 5 >= argc || std::string_view(argv[i + 4]) != "--") {
        std::fputs("usage: step_latency [--rows N] [--quiet MS] KEYS TO FORWARD BACK -- COMMAND [ARG ...]\n", stderr);
        return 2;
    }
    const char* keys = argv[i];
    const std::string to = argv[i + 1];
    const int forward = std::atoi(argv[i + 2]);
    const int back = std::atoi(argv[i + 3]);
    char** command = argv + i + 5;

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = 80;
    bench::PtyReader pty;
    const pid_t child = ::forkpty(&pty.master, nullptr, nullptr, &size);
    if (child < 0) return std::perror("forkpty"), 1;
    if (child == 0) {
        const int in = ::open(keys, O_RDONLY);
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) std::perror(keys), std::_Exit(127);
        ::execvp(command[0], command);
        std::perror(command[0]);
        std::_Exit(127);
    }
    pty.settle(5000, 40);
    pty.type(to + "\r");
    pty.settle(60000, 200);

    const auto timedSteps = [&](char key, int count, Figures& figures) {
        for (int n = 0; n < count && !pty.closed; ++n) {
            const std::size_t before = pty.bytes;
            const Clock::time_point typed = Clock::now();
            pty.type(std::string_view(&key, 1));
            pty.settle(500, quietMs);
            if (pty.lastByte <= typed) continue;  // nothing changed
            figures.micros.push_back(std::chrono::duration<double, std::micro>(pty.lastByte - typed).count());
            figures.bytes.push_back(pty.bytes - before);
        }
    };
    Figures reading, backward, recorded;
    timedSteps('n', forward, reading);
    timedSteps('b', back, backward);
    timedSteps('n', back, recorded);
    for (const char* key : {"g", "G", "g"}) {
        pty.type(key);
        pty.settle(60000, 200);
    }
    pty.type("q");
    pty.settle(5000, 5000);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    report("forward, a new line read", reading);
    report("back", backward);
    report("forward, recorded", recorded);
    std::printf("peak RSS %.1f MB, exit %d\n", static_cast<double>(usage.ru_maxrss) / 1024.0,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
