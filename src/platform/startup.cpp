/*
 * Settles the standard descriptors, the command line and the display's height.
 * claimStandardStreams fills descriptors that were closed at the start and reports a closed
 * output; startupRows answers or refuses the arguments, checks the terminal, and returns a row
 * count only when the program may go on. Refusals go to standard error with exit code 2, answers
 * to standard output with 0.
 */
#include "platform/startup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/display.hpp"
#include "platform/terminal_session.hpp"
#include "platform/write_all.hpp"

namespace platform {
namespace {

void printUsage(int fd, const Profile& p) {
    std::string text = std::string("Usage: ") + p.name + " [--help | --version]\n" + p.usage;
    writeAll(fd, text);
}

}  // namespace

// Without this, a file opened later could land on descriptor 1 or 2 and receive the program's
// output or messages. Going upward matters because open returns the lowest free number: with 0 and
// 1 closed, 0 is filled before 1 is tried.
StandardStreams claimStandardStreams() {
    StandardStreams streams;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below it are open.
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
        if (fd == STDOUT_FILENO) streams.outputClosed = true;
    }
    return streams;
}

// The arguments come before the terminal checks, so --help is answered on a pipe or a small
// terminal too.
int startupRows(int argc, char** argv, const Profile& p) {
    if (argc > 1) {
        const std::string_view arg = argv[1];
        // Taken only as the sole argument; with a second one it falls through to the refusal
        // below.
        if (argc == 2 && (arg == "-h" || arg == "--help")) {
            printUsage(STDOUT_FILENO, p);
            std::exit(0);
        }
        if (argc == 2 && arg == "--version") {
            writeAll(STDOUT_FILENO, std::string(p.name) + " " TREE_VERSION "\n");
            std::exit(0);
        }
        writeAll(STDERR_FILENO, std::string(p.name) + ": unexpected argument '" + std::string(arg) + "'\n");
        printUsage(STDERR_FILENO, p);
        std::exit(2);
    }
    // Tested before TERM, so output to a pipe works even under TERM=dumb, as the message below
    // promises.
    if (!::isatty(STDOUT_FILENO)) return kStandardRows;
    if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0) {
        writeAll(STDERR_FILENO, std::string(p.name) +
                                    ": this terminal (TERM=dumb) cannot place the cursor; with its output on a pipe "
                                    "it prints the picture as text instead, e.g. " +
                                    p.name + " < keys.txt | cat\n");
        std::exit(2);
    }
    int columns = kColumns;
    int rows = kStandardRows;
    // A terminal that will not say: assume the PC's.
    if (!terminalSize(STDOUT_FILENO, columns, rows)) return kStandardRows;
    if (columns < kColumns || rows < kStandardRows) {
        char text[160];
        std::snprintf(text, sizeof text, "%s needs a terminal of at least %dx%d (this one is %dx%d)\n", p.name,
                      kColumns, kStandardRows, columns, rows);
        writeAll(STDERR_FILENO, text);
        std::exit(2);
    }
    // Never more than the PC had: the start window's cells come from the
    // program's heap.
    return p.rowsFromTerminal ? std::min(rows, kTallestRows) : kStandardRows;
}

}  // namespace platform
