#include "web/page_machine.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
      // No shell to suspend to in a page.
      keyRules_(!run.scripted, false, run.delayMillis) {
    // What the page's terminal gets is not processed on the way.
    renderer_.setPlainControls(true);
    const std::string start = platform::terminalStartSequence();
    page_output(start.data(), start.size());
}

void PageMachine::flush() {
    if (stepUnseen_) {
        stepUnseen_ = false;
        // The screen the line is read on, as text, as --frames prints it.
        const std::string text = screenText();
        page_screen(text.data(), text.size());
        if (treeJson_) {
            const std::string json = treeJson_();
            page_tree(json.data(), json.size());
        }
    }
    out_.clear();
    renderer_.render(display_, platform::kColumns, run_.terminalRows, out_);
    if (!out_.empty()) page_output(out_.data(), out_.size());
}

// Where the colours do not show, the path's frames are double-lined.
std::string PageMachine::screenText() const {
    return platform::renderText(run_.annotate ? screen::doubleLined(display_) : display_);
}

void PageMachine::say(std::string_view line) {
    const std::string text = platform::Charset::utf8().textOf(line);
    page_explain(text.data(), text.size());
}

bool PageMachine::lineBegins() {
    if (keyRules_.delayMillis() == 0) return true;
    // Shown whether or not the keys are there already: each picture is what
    // the delay is for.
    flush();
    return page_wait(keyRules_.delayMillis(), 0) != kPageBreak;
}

platform::KeyPress PageMachine::readKey() {
    for (;;) {
        if (keyRules_.lineBegins()) {
            stepUnseen_ = true;
            if (!lineBegins()) userBreak();
        }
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
        int wake = kPageInput;
        if (!run_.scripted) {
            wake = page_wait(50, 1);
            if (wake == kPageTimeUp) decoder_.timeout();
        }
        if (wake == kPageTimeUp || run_.scripted) wake = page_wait(-1, 1);
        if (wake == kPageBreak) userBreak();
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
    deliver(outcome.exitCode, outcome.messages);
}

void PageMachine::deliver(int exitCode, const std::vector<platform::StopMessage>& messages) {
    static bool finishing = false;
    if (finishing) std::_Exit(exitCode);  // a stop during the last picture
    finishing = true;
    if (composeLastPicture_) composeLastPicture_();
    flush();
    // The messages go out at the hardware cursor, over the picture, as a
    // terminal shows what a program writes to it.
    out_.clear();
    if (!messages.empty()) {
        char place[32];
        std::snprintf(place, sizeof place, "\x1b[%d;%dH", display_.cursor.row + 1, display_.cursor.column + 1);
        out_ += place;
    }
    std::string text = screenText();
    for (const platform::StopMessage& m : messages) {
        out_ += "\x1b[0m";
        for (char c : m.text) {
            if (c == '\n') out_ += '\r';
            out_ += c;
        }
        // The text keeps standard output, as a file it is sent to would.
        if (m.stream == platform::Stream::Output) {
            text += m.text;
            if (!m.text.ends_with('\n')) text += '\n';
        }
    }
    out_ += platform::terminalEndSequence(std::min(display_.rows(), run_.terminalRows - 1));
    page_output(out_.data(), out_.size());
    const std::string meaning = platform::exitCodeMeaning(profile_, exitCode);
    page_finished(exitCode, meaning.c_str(), text.data(), text.size());
    std::_Exit(exitCode);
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
