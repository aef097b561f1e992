#include "platform/runtime.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/program_image.hpp"
#include "platform/signals.hpp"
#include "platform/startup.hpp"
#include "platform/terminal_session.hpp"
#include "platform/write_all.hpp"

namespace platform {
namespace {

void heapExhausted(void* context, const void* returnAddress) {
    static_cast<Runtime*>(context)->heapExhausted(returnAddress);
}

}  // namespace

Runtime::Runtime(int argc, char** argv, const Profile& profile)
    : profile_(profile),
      rows_(startupRows(argc, argv, profile)),
      heap_(profile.heap, &platform::heapExhausted, this),
      display_(rows_),
      session_(STDIN_FILENO, STDOUT_FILENO),
      keys_(STDIN_FILENO, session_.rawInput()) {
    setProgramHeap(&heap_);
    if (session_.terminalOutput()) terminalSize(session_.out(), terminalColumns_, terminalRows_);
    // The cursor ends below the picture, or on the last row when there is no
    // row below it.
    const std::string endSequence = terminalEndSequence(std::min(rows_, terminalRows_ - 1));

    installHandlers(keys_.wakeUpFd());
    session_.begin(terminalStartSequence(), endSequence);
}

Runtime::~Runtime() {
    restoreTerminal();
    setProgramHeap(nullptr);
}

void Runtime::flush() {
    if (compose_) compose_();
    if (!session_.terminalOutput()) return;
    out_.clear();
    renderer_.render(display_, terminalColumns_, terminalRows_, out_);
    writeAll(session_.out(), out_);
}

void Runtime::repaint() {
    if (!session_.terminalOutput()) return;
    terminalSize(session_.out(), terminalColumns_, terminalRows_);
    renderer_.invalidate();
    writeAll(session_.out(), terminalStartSequence());
    flush();
}

void Runtime::suspend() {
    if (compose_) flush();
    session_.suspend();
    stopUntilContinued();
    session_.resume();
    repaint();
}

void Runtime::handleSignals() {
    if (const int sig = pendingStop.load(); sig != 0) {
        if (sig == SIGINT) {
            std::uintptr_t at = interruptedAt.load();
            // Interrupted outside our own code (in a system call): the place
            // is where the program noticed.
            if (at < reinterpret_cast<std::uintptr_t>(&__executable_start) ||
                at >= reinterpret_cast<std::uintptr_t>(&etext))
                at = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
            userBreak(imageOffset(at));
        }
        finish(128 + sig, {});
    }
    if (pendingSuspend.exchange(false)) suspend();
    if (pendingResume.exchange(false)) {
        session_.resume();
        repaint();
    }
    if (pendingResize.exchange(false)) repaint();
}

void Runtime::tick() {
    if (pendingStop.load(std::memory_order_relaxed) != 0 || pendingSuspend.load(std::memory_order_relaxed) ||
        pendingResume.load(std::memory_order_relaxed) || pendingResize.load(std::memory_order_relaxed))
        handleSignals();
}

KeyPress Runtime::readKey() {
    for (;;) {
        handleSignals();
        while (const std::optional<KeyPress> key = keys_.nextKey()) {
            if (key->kind == KeyKind::Break) {
                if (session_.rawInput()) userBreak(imageOffset(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))));
                continue;
            }
            if (key->kind == KeyKind::Suspend) {
                if (session_.rawInput()) suspend();
                continue;
            }
            return *key;
        }
        // Bring the screen up to date only when the wait is real. The end of
        // the input ends the program as its end command does; a line typed
        // only in part is dropped.
        if (!keys_.waitForInput([this] { flush(); })) end();
    }
}

void Runtime::finish(int exitCode, std::initializer_list<Message> messages) {
    static bool finishing = false;
    if (finishing) std::_Exit(exitCode);  // a stop during the last picture
    finishing = true;
    flush();
    if (session_.terminalOutput()) {
        // The messages go out at the hardware cursor, over the picture, even
        // where the cursor is hidden.
        if (messages.size() > 0) {
            char place[32];
            std::snprintf(place, sizeof place, "\x1b[%d;%dH", display_.cursor.row + 1, display_.cursor.column + 1);
            writeAll(STDOUT_FILENO, place);
        }
        for (const Message& m : messages) {
            std::string text;
            if (::isatty(m.fd)) {
                text = "\x1b[0m";
                for (char c : m.text) {
                    if (c == '\n') text += '\r';
                    text += c;
                }
            } else {
                text = m.text;
            }
            writeAll(m.fd, text);
        }
    } else {
        writeAll(STDOUT_FILENO, renderText(display_));
        for (const Message& m : messages) writeAll(m.fd, m.text);
    }
    restoreTerminal();
    std::_Exit(exitCode);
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
    if (profile_.stops == StopStyle::NearHeap) finish(130, {});
    char text[64];
    std::snprintf(text, sizeof text, "Run Time Error [%08lX] User Break ", static_cast<unsigned long>(place));
    finish(1, {{STDERR_FILENO, text}});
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
    // Never through a link someone left in our place.
    const int fd = ::open("ERRORINF.$$$", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool written = false;
    if (fd >= 0) {
        writeAll(fd, report);
        written = ::close(fd) == 0;
    }
    const std::string line = std::string(message) + "\n";
    finish(150, {{STDOUT_FILENO, line},
                 {STDERR_FILENO, written ? "Runtime Error - ERRORINF.$$$ Created\n"
                                         : "Runtime Error - ERRORINF.$$$ Not Created\n"}});
}

}  // namespace platform
