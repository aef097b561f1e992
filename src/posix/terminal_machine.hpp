#pragma once
// The machine a program runs on in a POSIX terminal: its heap, its screen on
// the terminal or as text, its keyboard, and the stops delivered. One per
// process; the page's counterpart is web::PageMachine.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
#include "platform/picture_stream.hpp"
#include "platform/profile.hpp"
#include "platform/stepper.hpp"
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

    // Where --explain's words go, and --step's; none without them.
    platform::Narration* narration() { return options_.explain || stepper_ ? this : nullptr; }
    void say(std::string_view line) override;
    // The path's frames in their colours where those show, else double-lined
    // too. Images show colours but in black ink on white paper.
    platform::Annotation annotation() const {
        if (!options_.annotate) return platform::Annotation::Off;
        const bool shown = imagesOut() ? options_.palette == platform::Palette::Screen
                                       : coloursKept(options_, session_.terminalOutput());
        return shown ? platform::Annotation::Coloured : platform::Annotation::DoubleLined;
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
    // Whether the pictures go out as images (--format, output not on a terminal).
    bool imagesOut() const { return options_.format != platform::Format::Text && !session_.terminalOutput(); }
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

    // --step (stepping.cpp). The terminal the steps' keys are typed on.
    void openStepKeys();
    // A line is about to be read: its screen is the next step, and the
    // steps are shown until the one asked for is yet to be read.
    void stepLineBegins(const void* noticedAt);
    // The run has ended as `stop` ends it, which `messages` say: the last
    // step, shown and stepped through until q.
    bool stepsOn(const platform::Stop& stop) const;
    void stepThroughEnd(const std::vector<platform::StopMessage>& messages);
    // Shows the step asked for and takes the keys typed until the program
    // has to read on for it (or q: the run is left, or with `ended`, returns).
    void stepWhileShown(const void* noticedAt, bool ended);
    // Keys typed for the steps while the program waits for its keys.
    void stepKeysWhileReading(const void* noticedAt);
    void readStepKeys();
    // How long a wait for keys may last before the next step plays; -1: any.
    int stepWaitMillis() const;
    // q: the last step shown stays, the exit code is the run's so far.
    [[noreturn]] void leaveSteps();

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
    platform::PictureStream pictures_;  // with --format other than text
    std::string out_;
    std::unique_ptr<platform::Stepper> stepper_;  // with --step
    platform::Display stepShown_{0};  // the step shown, with the row that says so
    int stepTty_ = -1;  // where the steps' keys are typed: the picture's terminal
    std::string stepWords_;  // the words of the last line read
    bool messagesInStep_ = false;  // the last step shows the stop's messages for the terminal
};

}  // namespace posix
