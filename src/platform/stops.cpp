// The ways a run stops: the last picture, then each stop's messages as the
// run-time library the program was built with gave them, then the exit.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/program_image.hpp"
#include "platform/runtime.hpp"
#include "platform/signals.hpp"
#include "platform/startup.hpp"
#include "platform/terminal_session.hpp"
#include "platform/write_all.hpp"

namespace platform {
namespace {

// Whole or not at all, and only as a regular file: the report goes into a
// new file beside it, renamed into place once it is all there, so that a
// report cut short (a full disk) never stands, nor takes an earlier one's
// place. Anything else of that name is left alone: a link is not followed,
// a FIFO's open would wait for a reader for ever.
bool writeErrorFile(const std::string& report) {
    static constexpr char name[] = "ERRORINF.$$$";
    struct stat existing {};
    if (::lstat(name, &existing) == 0 ? !S_ISREG(existing.st_mode) : errno != ENOENT) return false;
    char temporary[] = "ERRORINF.$$$.XXXXXX";
    const int fd = ::mkstemp(temporary);
    if (fd < 0) return false;
    // As a file created with 0644 would be.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool whole = ::fchmod(fd, 0644 & ~mask) == 0 && writeAll(fd, report) == 0;
    whole = ::close(fd) == 0 && whole;
    whole = whole && ::rename(temporary, name) == 0;
    if (!whole) ::unlink(temporary);
    return whole;
}

// A message in a file or a pipe ends with a line end, as text does.
std::string endedLine(std::string_view text) {
    std::string line(text);
    if (!line.ends_with('\n')) line += '\n';
    return line;
}

}  // namespace

void Runtime::finish(int exitCode, std::initializer_list<Message> messages) {
    static bool finishing = false;
    if (finishing) {  // a stop during the last picture
        restoreTerminal();
        std::_Exit(exitCode);
    }
    finishing = true;
    if (composeLastPicture_) composeLastPicture_();
    if (session_.terminalOutput()) showLastPicture(messages);
    else exitCode = printLastPicture(exitCode, messages);
    restoreTerminal();
    if (session_.terminalOutput()) {
        // Anywhere but on the picture's terminal a message is a line of its
        // own, written once the keyboard is out of raw mode.
        for (const Message& m : messages)
            if (!onPictureTerminal(m.fd) && inForeground(m.fd)) writeAll(m.fd, endedLine(m.text));
        exitCode = reportStreams(exitCode, 0);
    }
    std::_Exit(exitCode);
}

bool Runtime::onPictureTerminal(int fd) const { return sameTerminal(fd, session_.out()); }

void Runtime::showLastPicture(std::initializer_list<Message> messages) {
    // A stop that came while the shell had the terminal: in the foreground
    // the last picture is shown again, in the background nothing at all.
    const bool handedOver = session_.handedOver();
    if (handedOver && !session_.reclaimScreen()) return;
    // After a stop it could not see (SIGSTOP) the shell may have set its own
    // modes, in which LF and CR are not sent as they are.
    session_.noteOutputModes();
    // The cursor is left below the picture for the terminal's size now, even
    // where the signal that says it changed has not been seen yet.
    int columns = terminalColumns_;
    int rows = terminalRows_;
    terminalSize(session_.out(), columns, rows);
    if (handedOver || columns != terminalColumns_ || rows != terminalRows_) repaint();
    else flush();
    // The messages for this terminal go out at the hardware cursor, over the
    // picture, even where the cursor is hidden, and in letters, not line
    // drawing; the others once it is restored.
    bool placed = false;
    for (const Message& m : messages) {
        if (!onPictureTerminal(m.fd)) continue;
        if (!placed) {
            char place[32];
            std::snprintf(place, sizeof place, "\x1b[%d;%dH%s", display_.cursor.row + 1,
                          display_.cursor.column + 1, charset_.isUtf8() ? "" : "\x1b(B");
            writeAll(STDOUT_FILENO, place);
            placed = true;
        }
        std::string text = "\x1b[0m";
        for (char c : m.text) {
            if (c == '\n') text += '\r';
            text += c;
        }
        writeAll(m.fd, text);
    }
}

int Runtime::printLastPicture(int exitCode, std::initializer_list<Message> messages) {
    // The keyboard may be in raw mode still: a message would not start its
    // lines at column 0, nor would the picture where a reader on the same
    // terminal (`treebuild | cat`) passes it on at once.
    restoreTerminal();
    // Written to /dev/null in place of a closed output, it is an error still.
    int error = writeAll(STDOUT_FILENO, textPicture());
    if (streams_.outputClosed) error = EBADF;
    for (const Message& m : messages) {
        if (::isatty(m.fd) && !inForeground(m.fd)) continue;
        const int failed = writeAll(m.fd, endedLine(m.text));
        if (m.fd == STDOUT_FILENO && error == 0) error = failed;
    }
    exitCode = reportStreams(exitCode, error);
    // A stop that came while the picture waited for a reader that had
    // stopped reading cut it short: the run ends as that stop ends it.
    if (error == EINTR && exitCode == 0) {
        if (const int sig = pendingStop.load(); sig != 0) exitCode = stopStatus(sig);
    }
    return exitCode;
}

int Runtime::reportStreams(int exitCode, int pictureError) {
    if (const int error = keys_.readError(); error != 0)
        writeAll(STDERR_FILENO, std::string(profile_.name) + ": read error: " + std::strerror(error) + "\n");
    const bool failed = reportWriteError(profile_.name, pictureError) || reportWriteError(profile_.name, wordsError_);
    return failed && exitCode == 0 ? 1 : exitCode;
}

int Runtime::stopStatus(int sig) const {
    if (sig != SIGINT) return 128 + sig;
    return profile_.stops == StopStyle::NearHeap ? 130 : 1;
}

void Runtime::invalidWindow() {
    if (profile_.stops == StopStyle::NearHeap) runtimeErrorReport("Invalid Window", 0x0006, __builtin_return_address(0));
    finish(1, {{STDOUT_FILENO, "Window, Fatal error : Invalid window"}});
}

void Runtime::heapExhausted(const void* returnAddress) {
    if (profile_.stops == StopStyle::NearHeap)
        runtimeErrorReport("NearHeapAllocate: Out Of Memory", 0x0008, returnAddress);
    finish(1, {{STDOUT_FILENO, "Storage, Fatal error : Heap overflow"}});
}

void Runtime::userBreak(std::uintptr_t place) {
    if (profile_.stops == StopStyle::NearHeap) finish(stopStatus(SIGINT), {});
    char text[64];
    std::snprintf(text, sizeof text, "Run Time Error [%08lX] User Break ", static_cast<unsigned long>(place));
    finish(stopStatus(SIGINT), {{STDERR_FILENO, text}});
}

void Runtime::runtimeErrorReport(std::string_view message, unsigned errorNumber, const void* place) {
    const auto address = reinterpret_cast<std::uintptr_t>(place);
    const std::uintptr_t offset = imageOffset(address);
    char first[64];
    std::snprintf(first, sizeof first, "%04X/%04X:%04X %04X\r\n", static_cast<unsigned>((address >> 16) & 0xFFFF),
                  static_cast<unsigned>((offset >> 16) & 0xFFFF), static_cast<unsigned>(offset & 0xFFFF),
                  errorNumber & 0xFFFF);
    char path[4096];
    const ssize_t pathLength = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string report = first;
    report.append(path, pathLength > 0 ? static_cast<std::size_t>(pathLength) : 0);
    report += "\r\n\x1a";
    const bool written = writeErrorFile(report);
    const std::string line = std::string(message) + "\n";
    finish(150, {{STDOUT_FILENO, line},
                 {STDERR_FILENO, written ? "Runtime Error - ERRORINF.$$$ Created\n"
                                         : "Runtime Error - ERRORINF.$$$ Not Created\n"}});
}

}  // namespace platform
