#pragma once
// The machine a program runs on in a browser page: its heap, its screen on
// the page's terminal (xterm.js), keys typed there or scripted by the page,
// and the stops delivered. The terminal's machine's counterpart, one per run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
#include "platform/display.hpp"
#include "platform/handout.hpp"
#include "platform/heap.hpp"
#include "platform/key_decoder.hpp"
#include "platform/key_rules.hpp"
#include "platform/narration.hpp"
#include "platform/options.hpp"
#include "platform/profile.hpp"
#include "platform/stepper.hpp"
#include "platform/stop_policy.hpp"
#include "platform/terminal_output.hpp"
#include "web/page_io.hpp"
#include "web/page_tree.hpp"

namespace web {

// What the page asks of a run.
struct PageRun {
    int terminalRows = platform::kStandardRows;  // the page's terminal: 80 columns, at least 25 rows
    // Keys from the page's script, played as piped keys are: no break or
    // pause on them, their end ends the run. Otherwise typed.
    bool scripted = false;
    // Scripted keys are taken a step at a time: played from the start at
    // this pace when it is not 0, else paused at `openAtStep`, else shown to
    // the last step at once.
    int delayMillis = 0;
    int openAtStep = -1;
    std::string programPath;  // what the error file names as the program
    bool annotate = false;  // the figures and the path on the node boxes, in colour: the page shows colours
};

class PageMachine final : public platform::Console, public platform::Narration {
public:
    PageMachine(const platform::Profile& profile, const PageRun& run);
    PageMachine(const PageMachine&) = delete;
    PageMachine& operator=(const PageMachine&) = delete;

    platform::Heap& heap() { return heap_; }
    platform::Display& display() { return display_; }
    // Brings the display up to date with the windows before the last picture.
    void beforeLastPicture(std::function<void()> compose) { composeLastPicture_ = std::move(compose); }

    platform::KeyPress readKey() override;
    // The words on each step go to the row under the page's terminal.
    platform::Narration* narration() { return this; }
    platform::Annotation annotation() const {
        return run_.annotate ? platform::Annotation::Coloured : platform::Annotation::Off;
    }
    void say(std::string_view line) override;
    // The tree, for the page's outline and traversals, from its root link.
    template <class NodeT>
    void watchTree(NodeT* const* root) {
        treeJson_ = [root] {
            std::string json;
            appendTreeJson(json, *root);
            return json;
        };
        recordTree_ = [this, root] { stepTrees_.record(*root, heap_); };
    }
    [[noreturn]] void invalidWindow() override;
    [[noreturn]] void heapExhausted(const void* returnAddress);
    [[noreturn]] void end() { finish({}); }

private:
    // Each stop finds its place in the program from the stack.
    [[noreturn]] void userBreak();
    [[noreturn]] void finish(const platform::Stop& stop);
    [[noreturn]] void deliver(int exitCode, const std::vector<platform::StopMessage>& messages,
                              const std::string& meaning);
    platform::Place here() const;
    void flush();
    // The screen as the program prints it when its output is not a terminal.
    std::string screenText(const platform::Display& screen) const;
    // A step is recorded: its screen, its words and its tree.
    void recordStep(const platform::Display& screen, bool last);
    // Before the first key of a line; false when a break came meanwhile.
    bool lineBegins();
    // The step asked for shown, and the keys for the steps taken, until the
    // program has to read on for it; false on a break. Once `ended`, for ever.
    bool stepWhileShown(bool ended);
    // The screen and the messages: on the terminal, then for the page.
    // `meaning` is the status line's word on the stop.
    void report(int exitCode, const std::vector<platform::StopMessage>& messages, bool messagesShown,
                const std::string& meaning);
    // The screen as a step the page may save, with the words said since the
    // last one; `notes` are a stop's messages on standard output.
    void step(std::string_view notes = {});
    // The step of a line's start, once its picture is shown (a typed key
    // waits no longer for it) and before any key of the line is taken.
    void takeDueStep();

    const platform::Profile& profile_;
    const PageRun run_;
    platform::Heap heap_;
    platform::ProgramHeapScope programHeap_;
    platform::Display display_;
    platform::TerminalRenderer renderer_;
    platform::KeyDecoder decoder_;
    platform::KeyRules keyRules_;
    std::function<void()> composeLastPicture_;
    platform::Handout handout_;
    std::string words_;  // since the last step
    bool stepDue_ = false;
    std::function<std::string()> treeJson_;
    std::function<void()> recordTree_;  // with each step, its tree
    // A line has begun since the page last had the screen as text and the
    // tree: they go with the next picture shown, not with each line, as
    // scripted keys may bring thousands of lines before one is.
    bool stepUnseen_ = true;
    unsigned char buffer_[4096];
    int bufferStart_ = 0;
    int bufferEnd_ = 0;
    std::string out_;
    std::unique_ptr<platform::Stepper> stepper_;  // with scripted keys
    platform::Display stepShown_{0};
    std::string stepWords_;  // the words of the last line read
    std::string stepReported_;  // what the page was last told of the step shown
    StepTrees stepTrees_;
    int stepSeen_ = -1;  // the step whose screen as text and tree the page has
    std::string endText_;  // the last step's text once the run has ended
};

}  // namespace web
