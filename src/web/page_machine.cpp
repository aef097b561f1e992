#include "web/page_machine.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "screen/annotation.hpp"
#include "web/page_io.hpp"

namespace web {
namespace {

void heapExhausted(void* context, const void* returnAddress) {
    static_cast<PageMachine*>(context)->heapExhausted(returnAddress);
}

}  // namespace

PageMachine::PageMachine(const platform::Profile& profile, const PageRun& run)
    : profile_(profile),
      run_(run),
      heap_(profile.heap, &web::heapExhausted, this),
      programHeap_(heap_),
      display_(platform::displayRows(profile, run.terminalRows)),
      // xterm.js erases in the colours set, as xterm does.
      renderer_(platform::Charset::utf8(), platform::TerminalTraits{.colours = true, .erasesInColour = true}),
      // No shell to suspend to in a page; the pace of scripted keys is
      // their steps'.
      keyRules_(!run.scripted, false, 0),
      handout_(profile.name, platform::Palette::Screen) {
    // What the page's terminal gets is not processed on the way.
    renderer_.setPlainControls(true);
    if (run.scripted) {
        const auto now = platform::Stepper::Clock::now();
        stepper_ = std::make_unique<platform::Stepper>(
            display_.rows(), run.delayMillis > 0 ? run.delayMillis : platform::kDefaultPaceMillis);
        stepShown_ = platform::Display(display_.rows());
        if (run.delayMillis > 0) stepper_->command({platform::StepCommand::PlayPause, 0}, now);
        else if (run.openAtStep >= 0) stepper_->command({platform::StepCommand::GoTo, run.openAtStep}, now);
        else stepper_->command({platform::StepCommand::Last, 0}, now);
    }
    const std::string start = platform::terminalStartSequence();
    page_output(start.data(), start.size());
}

void PageMachine::flush() {
    if (stepUnseen_ && !stepper_) {
        stepUnseen_ = false;
        // The screen the line is read on, as text, as --frames prints it.
        const std::string text = screenText(display_);
        page_screen(text.data(), text.size());
        if (treeJson_) {
            const std::string json = treeJson_();
            page_tree(json.data(), json.size());
        }
    }
    out_.clear();
    if (stepper_) {
        stepper_->show(stepShown_);
        // Once the run has ended nothing takes keys at the cursor: it goes
        // from every step then, as from the screen after a run.
        if (stepper_->ended()) stepShown_.cursor.shown = false;
        // The screen as text and the tree follow the step shown, back too.
        if (const int shown = stepper_->shown(); shown != stepSeen_ && shown < stepper_->recorded()) {
            stepSeen_ = shown;
            const bool end = stepper_->ended() && shown == stepper_->recorded() - 1 && !endText_.empty();
            const std::string text = end ? endText_ : screenText(stepShown_);
            page_screen(text.data(), text.size());
            if (recordTree_) {
                const std::string json = stepTrees_.json(shown);
                page_tree(json.data(), json.size());
            }
        }
    }
    renderer_.render(stepper_ ? stepShown_ : display_, platform::kColumns, run_.terminalRows, out_);
    if (!out_.empty()) page_output(out_.data(), out_.size());
    if (!stepper_ || stepper_->shown() >= stepper_->recorded()) return;
    // Where the session is and the step's words go under the terminal, as
    // the row below the picture has them on a terminal: told when they change.
    const std::string told = stepper_->statusRow() + (stepper_->ended() ? "." : "") +
                             (stepper_->playing() ? "p" : "") + std::to_string(stepper_->paceMillis());
    if (told == stepReported_) return;
    stepReported_ = told;
    const std::string words = platform::Charset::utf8().textOf(stepper_->wordsShown());
    page_stepped(stepper_->shown(), stepper_->ended() ? stepper_->recorded() - 1 : -1, words.data(), words.size(),
                 stepper_->playing() ? 1 : 0, stepper_->paceMillis());
}

// Where the colours do not show, the path's frames are double-lined.
std::string PageMachine::screenText(const platform::Display& screen) const {
    return platform::renderText(run_.annotate ? screen::doubleLined(screen) : screen);
}

void PageMachine::recordStep(const platform::Display& screen, bool last) {
    stepper_->record(screen, stepWords_, last, platform::Stepper::Clock::now());
    if (recordTree_) recordTree_();
}

void PageMachine::say(std::string_view line) {
    if (stepper_) {
        stepWords_ = line;
    } else {
        const std::string text = platform::Charset::utf8().textOf(line);
        page_explain(text.data(), text.size());
    }
    if (line.empty()) return;
    if (!words_.empty()) words_ += '\n';
    words_ += line;
}

void PageMachine::step(std::string_view notes) {
    const std::string figure = handout_.figure(display_, words_);
    words_.clear();
    const std::string closing = handout_.end(notes);
    page_step(figure.data(), figure.size(), closing.data(), closing.size());
}

void PageMachine::takeDueStep() {
    if (!stepDue_) return;
    stepDue_ = false;
    step();
}

bool PageMachine::lineBegins() {
    if (stepper_) {
        recordStep(display_, false);
        // Step k's figure is the page's k-th, whichever step is shown.
        step();
        return stepWhileShown(false);
    }
    stepDue_ = true;
    if (keyRules_.delayMillis() == 0) return true;
    // Shown whether or not the keys are there already: each picture is what
    // the delay is for.
    flush();
    takeDueStep();
    return page_wait(keyRules_.delayMillis(), 0) != kPageBreak;
}

platform::KeyPress PageMachine::readKey() {
    for (;;) {
        if (keyRules_.lineBegins()) {
            stepUnseen_ = true;
            if (!lineBegins()) userBreak();
        }
        if (bufferStart_ < bufferEnd_) takeDueStep();
        while (bufferStart_ < bufferEnd_) {
            const std::optional<platform::KeyPress> key = decoder_.feed(buffer_[bufferStart_++]);
            if (!key) continue;
            const platform::KeyAction action = keyRules_.actionFor(*key);
            if (action == platform::KeyAction::Take) return *key;
            if (action == platform::KeyAction::Break) userBreak();
        }
        const int n = page_read(buffer_, sizeof buffer_);
        if (n < 0) {
            decoder_.timeout();
            end();
        }
        bufferStart_ = 0;
        bufferEnd_ = n;
        if (n > 0) continue;
        // The screen is shown only when the wait is real. On a keyboard a
        // pause ends whatever is pending: a lone Esc is just Esc.
        flush();
        takeDueStep();
        int wake = kPageInput;
        if (!run_.scripted) {
            wake = page_wait(50, 1);
            if (wake == kPageTimeUp) decoder_.timeout();
        }
        if (wake == kPageTimeUp || run_.scripted) wake = page_wait(-1, 1);
        if (wake == kPageBreak) userBreak();
    }
}

// Playing, each step is a wait of its own that step keys cut short; paused,
// a wait for them.
bool PageMachine::stepWhileShown(bool ended) {
    using Clock = platform::Stepper::Clock;
    for (;;) {
        // Steps passed over on the way to the one asked for are not drawn.
        if (stepper_->wantsMore()) return true;
        flush();
        const std::optional<int> next = stepper_->millisToNextPlay(Clock::now());
        const int wake = page_wait(next ? *next : -1, next ? 0 : 1);
        // Once the run has ended a break has nothing to end.
        if (wake == kPageBreak && !ended) return false;
        unsigned char keys[256];
        for (int n; (n = page_step_keys(keys, sizeof keys)) > 0;)
            stepper_->typed(std::string_view(reinterpret_cast<const char*>(keys), static_cast<std::size_t>(n)),
                            Clock::now());
        stepper_->timePassed(Clock::now());
    }
}

void PageMachine::finish(const platform::Stop& stop) {
    platform::StopOutcome outcome = platform::decideStop(profile_.stops, stop);
    // Into the page's memory file system, where the page finds it.
    if (outcome.errorFile) {
        bool written = false;
        if (std::FILE* file = std::fopen(platform::kErrorFileName, "wb")) {
            written = std::fwrite(outcome.errorFile->data(), 1, outcome.errorFile->size(), file) ==
                      outcome.errorFile->size();
            written = std::fclose(file) == 0 && written;
        }
        outcome.messages.push_back(platform::errorFileNote(written));
    }
    const std::string meaning = platform::stopMeaning(profile_, stop.kind, outcome.exitCode);
    // The run's own end is its last step, the messages on it; the page goes
    // on taking step keys for it. A break ends the run where it is.
    if (stepper_ && !stepper_->ended() && stop.kind != platform::StopKind::UserBreak) {
        if (composeLastPicture_) composeLastPicture_();
        platform::Display last = display_;
        for (const platform::StopMessage& m : outcome.messages) platform::writeAtCursor(last, m.text);
        recordStep(last, true);
        report(outcome.exitCode, outcome.messages, true, meaning);
        for (;;) stepWhileShown(true);
    }
    deliver(outcome.exitCode, outcome.messages, meaning);
}

void PageMachine::deliver(int exitCode, const std::vector<platform::StopMessage>& messages,
                          const std::string& meaning) {
    static bool finishing = false;
    if (finishing) std::_Exit(exitCode);  // a stop during the last picture
    finishing = true;
    takeDueStep();
    if (composeLastPicture_) composeLastPicture_();
    report(exitCode, messages, false, meaning);
    std::_Exit(exitCode);
}

void PageMachine::report(int exitCode, const std::vector<platform::StopMessage>& messages, bool messagesShown,
                         const std::string& meaning) {
    flush();
    // The last figure is the screen under the messages, which the handout
    // keeps as text, as --format=html does.
    std::string notes;
    for (const platform::StopMessage& m : messages)
        if (m.stream == platform::Stream::Output) notes += m.text.ends_with('\n') ? m.text : m.text + '\n';
    step(notes);
    // The messages go out at the hardware cursor, over the picture, as a
    // terminal shows what a program writes to it.
    out_.clear();
    if (!messages.empty() && !messagesShown) {
        char place[32];
        std::snprintf(place, sizeof place, "\x1b[%d;%dH", display_.cursor.row + 1, display_.cursor.column + 1);
        out_ += place;
    }
    std::string text = screenText(display_);
    for (const platform::StopMessage& m : messages) {
        if (!messagesShown) {
            out_ += "\x1b[0m";
            for (char c : m.text) {
                if (c == '\n') out_ += '\r';
                out_ += c;
            }
        }
        // The text keeps standard output, as a file it is sent to would.
        if (m.stream == platform::Stream::Output) {
            text += m.text;
            if (!m.text.ends_with('\n')) text += '\n';
        }
    }
    out_ += platform::terminalEndSequence(std::min(display_.rows(), run_.terminalRows - 1));
    // No shell takes the terminal after the run to put its prompt there, so
    // the cursor goes rather than stand over the picture.
    out_ += "\x1b[?25l";
    page_output(out_.data(), out_.size());
    endText_ = text;
    page_finished(exitCode, meaning.c_str(), text.data(), text.size());
    // Steps drawn after this start from a terminal not known.
    renderer_.invalidate();
}

// The place is found from the stack, not given: see page_io.js. The module
// starts at 0, so an offset in it is both the address and the offset.
platform::Place PageMachine::here() const {
    const unsigned offset = page_place();
    return {offset, offset};
}

void PageMachine::invalidWindow() {
    finish({.kind = platform::StopKind::InvalidWindow, .place = here(), .programPath = run_.programPath});
}

void PageMachine::heapExhausted(const void*) {
    finish({.kind = platform::StopKind::HeapExhausted, .place = here(), .programPath = run_.programPath});
}

void PageMachine::userBreak() { finish({.kind = platform::StopKind::UserBreak, .place = here()}); }

}  // namespace web
