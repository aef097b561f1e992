#pragma once
// The machine a program runs on in a POSIX terminal: its heap, its screen on
// the terminal or as text, its keyboard, and the stops delivered. One per
// process; the page's counterpart is web::PageMachine.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
#include "platform/display.hpp"
#include "platform/heap.hpp"
#include "platform/key_decoder.hpp"
#include "platform/key_rules.hpp"
#include "platform/narration.hpp"
#include "platform/options.hpp"
#include "platform/profile.hpp"
#include "platform/stop_policy.hpp"
#include "platform/terminal_output.hpp"
#include "posix/key_wait.hpp"
#include "posix/startup.hpp"
#include "posix/terminal_session.hpp"

namespace posix {

class TerminalMachine final : public platform::Console, public platform::Narration {
public:
    // Handles the command line and the terminal's size; may end the process.
    TerminalMachine(int argc, char** argv, const platform::Profile& profile);
    ~TerminalMachine() override;
    TerminalMachine(const TerminalMachine&) = delete;
    TerminalMachine& operator=(const TerminalMachine&) = delete;

    platform::Heap& heap() { return heap_; }
    platform::Display& display() { return display_; }
    // The last picture, at the end or at a stop, shows what the windows hold
    // then, and a stop may come while they are being changed (the heap runs
    // out inside openWindow, a signal is noticed while working): `compose`
    // brings the display up to date with them just before it is shown.
    void beforeLastPicture(std::function<void()> compose) { composeLastPicture_ = std::move(compose); }

    platform::KeyPress readKey() override;
    void tick() override;

    // Where --explain's words go; none without it.
    platform::Narration* narration() { return options_.explain ? this : nullptr; }
    void say(std::string_view line) override;
    // The path's frames in their colours where those show, else double-lined too.
    platform::Annotation annotation() const {
        if (!options_.annotate) return platform::Annotation::Off;
        return coloursKept(options_, session_.terminalOutput()) ? platform::Annotation::Coloured
                                                                : platform::Annotation::DoubleLined;
    }

    // The ways a run stops, each with the last picture and its messages.
    [[noreturn]] void invalidWindow() override;
    [[noreturn]] void heapExhausted(const void* returnAddress);
    // The normal end: the last picture stays.
    [[noreturn]] void end() { finish({}); }

private:
    [[noreturn]] void userBreak(std::uintptr_t address);
    [[noreturn]] void finish(const platform::Stop& stop);
    [[noreturn]] void deliver(int exitCode, const std::vector<platform::StopMessage>& messages);
    static platform::Place placeOf(std::uintptr_t address);
    void flush();
    // What the terminal is sent: the display, with the row of words under
    // it where they go there.
    const platform::Display& shown();
    // The screen as text, in colour if asked for.
    std::string textPicture() const;
    // A line is about to be read: the picture it is read on goes out as a
    // frame, or is shown and given time to be seen.
    void lineBegins(const void* noticedAt);
    // `noticedAt`: the return site in the caller of readKey or tick.
    void handleSignals(const void* noticedAt);
    void handleStop(const void* noticedAt);
    // A SIGTSTP, or with `wholeJob` a Ctrl-Z read as a key.
    void suspend(const void* noticedAt, bool wholeJob);
    // The terminal restored and the process stopped until the shell continues it.
    void stop(bool wholeJob);
    void continued(const void* noticedAt);
    // The terminal back from the shell, where it is ours again: repainted.
    void takeBack();
    // What a signal asks while a write waits for its reader; how long the
    // write may wait before it asks again.
    int whileWriteWaits();
    void repaint();
    // Where the restore leaves the cursor, for the terminal's size now.
    std::string endSequence() const;
    // Whether `fd` is the terminal the picture is on, under whatever name.
    bool onPictureTerminal(int fd) const;
    // The last picture and the messages: on the terminal with those for it
    // (finish writes the others), or printed as text, which may make a
    // write error of the stop (the exit code it gives).
    void showLastPicture(const std::vector<platform::StopMessage>& messages);
    int printLastPicture(int exitCode, const std::vector<platform::StopMessage>& messages);
    // Says what failed on the standard streams besides the stop's own
    // messages, as the standard tools say it: the keys' read error, and one
    // write error, the picture's (`pictureError`) or else the words'. The
    // exit code they give.
    int reportStreams(int exitCode, int pictureError);

    StandardStreams streams_;  // first: before any file of our own is opened
    const platform::Profile& profile_;
    const platform::Options options_;
    const bool wordsBelow_;  // --explain's words on the row below the picture
    int rows_;  // of the display
    platform::Charset charset_;
    platform::Heap heap_;
    platform::ProgramHeapScope programHeap_;  // the tree code's nodes come from heap_ too
    platform::Display display_;
    platform::Display shown_;  // with wordsBelow_, the display and the words' row
    TerminalSession session_;
    platform::TerminalRenderer renderer_;
    KeyWait keys_;
    platform::KeyRules keyRules_;
    std::function<void()> composeLastPicture_;
    // Continued in the background and then brought to the foreground by `fg`,
    // a running job gets no signal: while the shell has the terminal, a wait
    // looks this often whether it is ours again.
    static constexpr int kHandBackPollMillis = 100;
    int takenBack_ = 0;  // times the terminal came back from the shell
    int terminalColumns_ = platform::kColumns;
    int terminalRows_ = platform::kStandardRows;
    int wordsError_ = 0;  // the first write of --explain's words that failed
    std::string out_;
};

}  // namespace posix
