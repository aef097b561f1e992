// Counts the bytes a program sends to a terminal: runs it on a pty of its
// own, waits for its first screen, then types the lines of INPUT one at a
// time, each after the screen has settled, and counts what comes back per
// line. Only a program that shows its screen when it waits for a key draws
// once per line this way; that is what makes two programs' counts
// comparable.
//
// With --latency WARM it times instead: after the first WARM lines, each
// line's text is typed and left to settle, and then its line end; what is
// printed is the time from that key to the last byte of the update it
// brings, median and quartiles over the lines after WARM.
//
//   pty_bytes [--rows N] [--columns N] [--quiet MS] [--per-line] [--record FILE] [--latency WARM] INPUT -- COMMAND [ARG ...]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pty_reader.hpp"

namespace {

int usage() {
    std::fputs("usage: pty_bytes [--rows N] [--columns N] [--quiet MS] [--per-line] [--record FILE] [--latency WARM] "
               "INPUT -- COMMAND [ARG ...]\n",
               stderr);
    return 2;
}

std::vector<std::string> readLines(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::perror(path);
        std::exit(2);
    }
    std::vector<std::string> lines;
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        line += static_cast<char>(c);
        if (c == '\n') lines.push_back(std::move(line)), line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    std::fclose(f);
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    int rows = 25, columns = 80, quietMs = 10;
    bool perLine = false;
    long warm = -1;  // timing after this many lines; -1: counting bytes
    const char* recordPath = nullptr;
    int i = 1;
    for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--rows" && i + 1 < argc) rows = std::atoi(argv[++i]);
        else if (arg == "--columns" && i + 1 < argc) columns = std::atoi(argv[++i]);
        else if (arg == "--quiet" && i + 1 < argc) quietMs = std::atoi(argv[++i]);
        else if (arg == "--per-line") perLine = true;
        else if (arg == "--record" && i + 1 < argc) recordPath = argv[++i];
        else if (arg == "--latency" && i + 1 < argc) warm = std::atol(argv[++i]);
        else if (arg.starts_with("--")) return usage();
        else break;
    }
    if (i + 2 >= argc || std::string_view(argv[i + 1]) != "--") return usage();
    const std::vector<std::string> lines = readLines(argv[i]);
    char** command = argv + i + 2;

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    bench::PtyReader pty;
    if (recordPath != nullptr && (pty.record = std::fopen(recordPath, "wb")) == nullptr) {
        std::perror(recordPath);
        return 2;
    }
    const pid_t child = ::forkpty(&pty.master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (child == 0) {
        ::execvp(command[0], command);
        std::perror(command[0]);
        std::_Exit(127);
    }

    pty.settle(5000, quietMs * 4);  // start-up may be slower than a line
    const std::size_t firstPaint = pty.bytes;
    std::vector<std::size_t> perStep;
    std::vector<double> micros;
    const auto type = [&pty](std::string_view text) { pty.type(text); };
    for (std::size_t n = 0; n < lines.size() && !pty.closed; ++n) {
        const std::size_t before = pty.bytes;
        std::string_view line = lines[n];
        const bool timed = warm >= 0 && static_cast<long>(n) >= warm && n + 1 < lines.size() && line.ends_with('\n');
        if (timed) {
            type(line.substr(0, line.size() - 1));
            pty.settle(4 * quietMs, quietMs);
            line = line.substr(line.size() - 1);
        }
        const auto typed = std::chrono::steady_clock::now();
        type(line);
        // A line may change nothing on the screen; a program that draws takes
        // far less than this to start.
        // Lines before the timed ones need not wait as long.
        const int quiet = warm >= 0 && static_cast<long>(n) < warm ? 1 : quietMs;
        pty.settle(n + 1 == lines.size() ? 5000 : 4 * quiet, quiet);
        perStep.push_back(pty.bytes - before);
        if (timed && pty.lastByte > typed)
            micros.push_back(std::chrono::duration<double, std::micro>(pty.lastByte - typed).count());
    }
    // The last line ends the program; what it sends while it goes is its end.
    const std::size_t beforeEnd = pty.bytes;
    pty.settle(5000, 5000);
    if (!pty.closed) {
        std::fputs("pty_bytes: the program did not end after the last line\n", stderr);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!perStep.empty()) perStep.back() += pty.bytes - beforeEnd;
    if (pty.record != nullptr) std::fclose(pty.record);

    if (warm >= 0) {
        if (micros.empty()) return std::fputs("pty_bytes: no line was timed\n", stderr), 1;
        std::sort(micros.begin(), micros.end());
        const auto at = [&micros](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
        std::printf("line end to last byte: median %.0f us, quartiles %.0f / %.0f us, %zu lines\n", at(0.5), at(0.25),
                    at(0.75), micros.size());
        return 0;
    }
    std::size_t middle = 0;
    for (std::size_t n = 0; n + 1 < perStep.size(); ++n) middle += perStep[n];
    if (perLine)
        for (std::size_t n = 0; n < perStep.size(); ++n) std::printf("line %zu: %zu bytes\n", n + 1, perStep[n]);
    std::printf("first paint %zu bytes, %zu lines %zu bytes, last line and end %zu bytes, total %zu bytes, exit %d\n",
                firstPaint, perStep.empty() ? 0 : perStep.size() - 1, middle, perStep.empty() ? 0 : perStep.back(),
                pty.bytes, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
