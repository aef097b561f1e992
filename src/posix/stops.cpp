// How a stop is delivered on a terminal: the error file, the last picture,
// the messages where each shows, the exit. What each stop says and exits
// with is the stop policy's.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "posix/program_image.hpp"
#include "posix/signals.hpp"
#include "posix/startup.hpp"
#include "posix/terminal_machine.hpp"
#include "posix/terminal_session.hpp"
#include "posix/write_all.hpp"

namespace posix {
namespace {

// Whole or not at all, and only as a regular file: the report goes into a
// new file beside it, renamed into place once it is all there, so that a
// report cut short (a full disk) never stands, nor takes an earlier one's
// place. Anything else of that name is left alone: a link is not followed,
// a FIFO's open would wait for a reader for ever.
bool writeErrorFile(const std::string& report) {
    struct stat existing {};
    if (::lstat(platform::kErrorFileName, &existing) == 0 ? !S_ISREG(existing.st_mode) : errno != ENOENT) return false;
    std::string temporary = std::string(platform::kErrorFileName) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // As a file created with 0644 would be.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool whole = ::fchmod(fd, 0644 & ~mask) == 0 && writeAll(fd, report) == 0;
    whole = ::close(fd) == 0 && whole;
    whole = whole && ::rename(temporary.c_str(), platform::kErrorFileName) == 0;
    if (!whole) ::unlink(temporary.c_str());
    return whole;
}

std::string programPath() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
}

int descriptorOf(platform::Stream stream) { return stream == platform::Stream::Output ? STDOUT_FILENO : STDERR_FILENO; }

// A message in a file or a pipe ends with a line end, as text does.
std::string endedLine(std::string_view text) {
    std::string line(text);
    if (!line.ends_with('\n')) line += '\n';
    return line;
}

}  // namespace

void TerminalMachine::finish(const platform::Stop& stop) {
    platform::StopOutcome outcome = platform::decideStop(profile_.stops, stop);
    if (outcome.errorFile) outcome.messages.push_back(platform::errorFileNote(writeErrorFile(*outcome.errorFile)));
    if (stepsOn(stop)) stepThroughEnd(outcome.messages);
    deliver(outcome.exitCode, outcome.messages);
}

void TerminalMachine::deliver(int exitCode, const std::vector<platform::StopMessage>& messages) {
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
        for (const platform::StopMessage& m : messages) {
            const int fd = descriptorOf(m.stream);
            if (!onPictureTerminal(fd) && inForeground(fd)) writeAll(fd, endedLine(m.text));
        }
        exitCode = reportStreams(exitCode, 0);
    }
    std::_Exit(exitCode);
}

bool TerminalMachine::onPictureTerminal(int fd) const { return sameTerminal(fd, session_.out()); }

void TerminalMachine::showLastPicture(const std::vector<platform::StopMessage>& messages) {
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
    const platform::HardwareCursor cursor = shown().cursor;
    for (const platform::StopMessage& m : messages) {
        const int fd = descriptorOf(m.stream);
        if (!onPictureTerminal(fd) || messagesInStep_) continue;
        if (!placed) {
            char place[32];
            std::snprintf(place, sizeof place, "\x1b[%d;%dH%s", cursor.row + 1, cursor.column + 1,
                          charset_.isUtf8() ? "" : "\x1b(B");
            writeAll(STDOUT_FILENO, place);
            placed = true;
        }
        std::string text = "\x1b[0m";
        for (char c : m.text) {
            if (c == '\n') text += '\r';
            text += c;
        }
        writeAll(fd, text);
    }
}

int TerminalMachine::printLastPicture(int exitCode, const std::vector<platform::StopMessage>& messages) {
    // The keyboard may be in raw mode still: a message would not start its
    // lines at column 0, nor would the picture where a reader on the same
    // terminal (`treebuild | cat`) passes it on at once.
    restoreTerminal();
    // Written to /dev/null in place of a closed output, it is an error still.
    // An image keeps the messages for its own output inside it, where the
    // document stays whole.
    std::string notes;
    if (imagesOut())
        for (const platform::StopMessage& m : messages)
            if (m.stream == platform::Stream::Output) notes += endedLine(m.text);
    int error = writeAll(STDOUT_FILENO, imagesOut() ? pictures_.last(display_, notes) : textPicture());
    if (streams_.outputClosed) error = EBADF;
    for (const platform::StopMessage& m : messages) {
        const int fd = descriptorOf(m.stream);
        if (imagesOut() && fd == STDOUT_FILENO) continue;
        if (::isatty(fd) && !inForeground(fd)) continue;
        const int failed = writeAll(fd, endedLine(m.text));
        if (fd == STDOUT_FILENO && error == 0) error = failed;
    }
    exitCode = reportStreams(exitCode, error);
    // A stop that came while the picture waited for a reader that had
    // stopped reading cut it short: the run ends as that stop ends it.
    if (error == EINTR && exitCode == 0) {
        if (const int sig = pendingStop.load(); sig != 0) {
            const platform::Stop signalled{.kind = platform::StopKind::Signal, .signal = sig};
            exitCode = platform::decideStop(profile_.stops, signalled).exitCode;
        }
    }
    return exitCode;
}

int TerminalMachine::reportStreams(int exitCode, int pictureError) {
    if (const int error = keys_.readError(); error != 0)
        writeAll(STDERR_FILENO, platform::streamErrorLine(profile_.name, "read", error));
    const bool failed = reportWriteError(profile_.name, pictureError) || reportWriteError(profile_.name, wordsError_);
    return failed && exitCode == 0 ? 1 : exitCode;
}

platform::Place TerminalMachine::placeOf(std::uintptr_t address) { return {address, imageOffset(address)}; }

void TerminalMachine::invalidWindow() {
    const std::string path = programPath();
    finish({.kind = platform::StopKind::InvalidWindow,
            .place = placeOf(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))),
            .programPath = path});
}

void TerminalMachine::heapExhausted(const void* returnAddress) {
    const std::string path = programPath();
    finish({.kind = platform::StopKind::HeapExhausted,
            .place = placeOf(reinterpret_cast<std::uintptr_t>(returnAddress)),
            .programPath = path});
}

void TerminalMachine::userBreak(std::uintptr_t address) {
    finish({.kind = platform::StopKind::UserBreak, .place = placeOf(address)});
}

}  // namespace posix
