#pragma once
// The machine a program runs on: its heap, its screen on a terminal or as
// text, its keyboard, and the ways it stops. One per process.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "platform/display.hpp"
#include "platform/heap.hpp"
#include "platform/key_decoder.hpp"
#include "platform/terminal_output.hpp"

namespace platform {

// The two run-time libraries the programs were built with stop differently.
enum class StopStyle {
    Storage,   // fatal errors on standard output, break reported, exit code 1
    NearHeap,  // run-time error report with an error file, break silent
};

struct Profile {
    const char* name;
    const char* usage;  // what --help prints after the first line
    HeapShape heap;
    std::size_t windowRecordBytes;
    bool rowsFromTerminal;
    StopStyle stops;
};

class Runtime final : public Console {
public:
    // Handles the command line and the terminal's size; may end the process.
    Runtime(int argc, char** argv, const Profile& profile);
    ~Runtime() override;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Heap& heap() { return heap_; }
    Display& display() { return display_; }
    const Profile& profile() const { return profile_; }
    // Called before the screen is shown, so it holds what the windows hold.
    void attach(std::function<void()> compose) { compose_ = std::move(compose); }

    KeyPress readKey() override;
    void tick() override;
    [[noreturn]] void invalidWindow() override;
    [[noreturn]] void heapExhausted(const void* returnAddress);
    [[noreturn]] void userBreak(std::uintptr_t place);
    // The normal end: the last picture stays.
    [[noreturn]] void end() { finish(0, {}); }

    struct Message {
        int fd;
        std::string_view text;
    };
    [[noreturn]] void finish(int exitCode, std::initializer_list<Message> messages);

private:
    void flush();
    // `noticedAt`: the return site in the caller of readKey or tick.
    void handleSignals(const void* noticedAt);
    void suspend();
    void enterRawMode();
    void repaint();
    [[noreturn]] void runtimeErrorReport(std::string_view message, unsigned errorNumber, const void* place);

    const Profile& profile_;
    int rows_;  // of the display
    Charset charset_;
    Heap heap_;
    Display display_;
    TerminalRenderer renderer_;
    KeyDecoder decoder_;
    std::function<void()> compose_;
    bool terminalOutput_ = false;
    bool rawInput_ = false;
    int terminalColumns_ = kColumns;
    int terminalRows_ = kStandardRows;
    unsigned char buffer_[4096];
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
    std::string out_;
};

}  // namespace platform
