#include "web/page_machine.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "web/page_io.hpp"

namespace web {
namespace {

void heapExhausted(void* context, const void* returnAddress) {
    static_cast<PageMachine*>(context)->heapExhausted(returnAddress);
}

int displayRows(const platform::Profile& profile, int terminalRows) {
    return profile.rowsFromTerminal ? std::clamp(terminalRows, platform::kStandardRows, platform::kTallestRows)
                                    : platform::kStandardRows;
}

}  // namespace

PageMachine::PageMachine(const platform::Profile& profile, const PageRun& run)
    : profile_(profile),
      run_(run),
      heap_(profile.heap, &web::heapExhausted, this),
      programHeap_(heap_),
      display_(displayRows(profile, run.terminalRows)),
      // xterm.js erases in the colours set, as xterm does.
      renderer_(platform::Charset::utf8(), platform::TerminalTraits{.colours = true, .erasesInColour = true}) {
    // What the page's terminal gets is not processed on the way.
    renderer_.setPlainControls(true);
    const std::string start = platform::terminalStartSequence();
    page_output(start.data(), start.size());
}

void PageMachine::flush() {
    out_.clear();
    renderer_.render(display_, platform::kColumns, run_.terminalRows, out_);
    if (!out_.empty()) page_output(out_.data(), out_.size());
}

void PageMachine::say(std::string_view line) {
    const std::string text = platform::Charset::utf8().textOf(line);
    page_explain(text.data(), text.size());
}

bool PageMachine::lineBegins() {
    if (run_.delayMillis == 0) return true;
    // Shown whether or not the keys are there already: each picture is what
    // the delay is for.
    flush();
    return page_wait(run_.delayMillis, 0) != kPageBreak;
}

platform::KeyPress PageMachine::readKey() {
    for (;;) {
        if (lineStarts_) {
            lineStarts_ = false;
            if (!lineBegins()) userBreak();
        }
        while (bufferStart_ < bufferEnd_) {
            const std::optional<platform::KeyPress> key = decoder_.feed(buffer_[bufferStart_++]);
            if (!key) continue;
            // Ctrl-C and Ctrl-Z are keys only where they are typed; in
            // scripted keys, as in piped ones, they are passed over.
            if (key->kind == platform::KeyKind::Break) {
                if (!run_.scripted) userBreak();
                continue;
            }
            // No shell to suspend to in a page.
            if (key->kind == platform::KeyKind::Suspend) continue;
            if (key->kind == platform::KeyKind::Enter) lineStarts_ = true;
            return *key;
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

void PageMachine::finish(int exitCode, std::initializer_list<Message> messages) {
    static bool finishing = false;
    if (finishing) std::_Exit(exitCode);  // a stop during the last picture
    finishing = true;
    if (composeLastPicture_) composeLastPicture_();
    flush();
    // The messages go out at the hardware cursor, over the picture, as a
    // terminal shows what a program writes to it.
    out_.clear();
    if (messages.size() > 0) {
        char place[32];
        std::snprintf(place, sizeof place, "\x1b[%d;%dH", display_.cursor.row + 1, display_.cursor.column + 1);
        out_ += place;
    }
    std::string text = platform::renderText(display_);
    for (const Message& m : messages) {
        out_ += "\x1b[0m";
        for (char c : m.text) {
            if (c == '\n') out_ += '\r';
            out_ += c;
        }
        if (m.toOutput) {
            text += m.text;
            if (!m.text.ends_with('\n')) text += '\n';
        }
    }
    out_ += platform::terminalEndSequence(std::min(display_.rows(), run_.terminalRows - 1));
    page_output(out_.data(), out_.size());
    page_finished(exitCode, text.data(), text.size());
    std::_Exit(exitCode);
}

void PageMachine::invalidWindow() {
    if (profile_.stops == platform::StopStyle::NearHeap)
        runtimeErrorReport("Invalid Window", 0x0006);
    finish(1, {{true, "Window, Fatal error : Invalid window"}});
}

// The place is found from the stack, not given: see page_io.js.
void PageMachine::heapExhausted(const void*) {
    if (profile_.stops == platform::StopStyle::NearHeap) runtimeErrorReport("NearHeapAllocate: Out Of Memory", 0x0008);
    finish(1, {{true, "Storage, Fatal error : Heap overflow"}});
}

void PageMachine::userBreak() {
    if (profile_.stops == platform::StopStyle::NearHeap) finish(130, {});
    char text[64];
    std::snprintf(text, sizeof text, "Run Time Error [%08lX] User Break ", static_cast<unsigned long>(page_place()));
    finish(1, {{false, text}});
}

// The report goes into the page's memory file system, where the page finds it.
// A place in the program is an offset in its WebAssembly module, which starts
// at 0: the first line's segment and segment counted from the first are one.
void PageMachine::runtimeErrorReport(std::string_view message, unsigned errorNumber) {
    const unsigned offset = page_place();
    char first[64];
    std::snprintf(first, sizeof first, "%04X/%04X:%04X %04X\r\n", static_cast<unsigned>((offset >> 16) & 0xFFFF),
                  static_cast<unsigned>((offset >> 16) & 0xFFFF), static_cast<unsigned>(offset & 0xFFFF),
                  errorNumber & 0xFFFF);
    const std::string report = first + run_.programPath + "\r\n\x1a";
    bool written = false;
    if (std::FILE* file = std::fopen("ERRORINF.$$$", "wb")) {
        written = std::fwrite(report.data(), 1, report.size(), file) == report.size();
        written = std::fclose(file) == 0 && written;
    }
    const std::string line = std::string(message) + "\n";
    finish(150, {{true, line},
                 {false, written ? "Runtime Error - ERRORINF.$$$ Created\n" : "Runtime Error - ERRORINF.$$$ Not Created\n"}});
}

}  // namespace web
