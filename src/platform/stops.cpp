// The ways a run stops: the last picture, then each stop's messages as the
// run-time library the program was built with gave them, then the exit.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/program_image.hpp"
#include "platform/runtime.hpp"
#include "platform/write_all.hpp"

namespace platform {

void Runtime::finish(int exitCode, std::initializer_list<Message> messages) {
    static bool finishing = false;
    if (finishing) std::_Exit(exitCode);  // a stop during the last picture
    finishing = true;
    if (composeLastPicture_) composeLastPicture_();
    flush();
    if (session_.terminalOutput()) {
        // The messages go out at the hardware cursor, over the picture, even
        // where the cursor is hidden, and in letters, not line drawing.
        if (messages.size() > 0) {
            char place[32];
            std::snprintf(place, sizeof place, "\x1b[%d;%dH%s", display_.cursor.row + 1, display_.cursor.column + 1,
                          charset_.isUtf8() ? "" : "\x1b(B");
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
        writeAll(STDOUT_FILENO, textPicture());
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
