#include "posix/terminal_machine.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "posix/program_image.hpp"
#include "posix/signals.hpp"
#include "posix/startup.hpp"
#include "posix/terminal_session.hpp"
#include "posix/write_all.hpp"

namespace posix {
namespace {

void heapExhausted(void* context, const void* returnAddress) {
    static_cast<TerminalMachine*>(context)->heapExhausted(returnAddress);
}

}  // namespace

TerminalMachine::TerminalMachine(int argc, char** argv, const platform::Profile& profile)
    : streams_(claimStandardStreams()),
      profile_(profile),
      options_(readCommandLine(argc, argv, profile, streams_)),
      wordsBelow_(options_.explain && errorsOnPictureTerminal()),
      rows_(startupRows(profile, wordsBelow_, options_.step)),
      charset_(platform::Charset::fromEnvironment()),
      heap_(profile.heap, &posix::heapExhausted, this),
      programHeap_(heap_),
      display_(rows_),
      shown_(wordsBelow_ ? rows_ + 1 : 0),
      session_(STDIN_FILENO, STDOUT_FILENO),
      renderer_(charset_, platform::terminalTraits(std::getenv("TERM"), std::getenv("STY"), std::getenv("TMUX"),
                                         coloursKept(options_, true))),
      keys_(session_.in(), session_.rawInput(), charset_),
      pictures_(options_, profile.name) {
    if (session_.terminalOutput()) terminalSize(session_.out(), terminalColumns_, terminalRows_);
    if (wordsBelow_) say({});
    installHandlers(keys_.wakeUpFd());
    // A delay is for the picture on a terminal; stepping, it is the pace.
    keyRules_ = platform::KeyRules(session_.rawInput(), suspendable(),
                                   session_.terminalOutput() && !options_.step ? options_.delayMillis : 0);
    if (options_.step) openStepKeys();
    session_.begin(platform::terminalStartSequence(), endSequence());
    whileWritesWait(
        keys_.wakeUpFd(), [](void* machine) { return static_cast<TerminalMachine*>(machine)->whileWriteWaits(); }, this);
}

TerminalMachine::~TerminalMachine() { restoreTerminal(); }

std::string TerminalMachine::endSequence() const {
    // The cursor ends below the picture and its words, or on the last row
    // when there is no row below them.
    return platform::terminalEndSequence(std::min(rows_ + (wordsBelow_ || options_.step ? 1 : 0), terminalRows_ - 1),
                                         charset_);
}

// Shows what the display holds; the window services compose it.
void TerminalMachine::flush() {
    if (!session_.drawable()) return;
    out_.clear();
    renderer_.setPlainControls(session_.rawOutput());
    renderer_.render(shown(), terminalColumns_, terminalRows_, out_);
    writeAll(session_.out(), out_);
}

const platform::Display& TerminalMachine::shown() {
    if (stepper_) {
        stepper_->show(stepShown_);
        return stepShown_;
    }
    if (!wordsBelow_) return display_;
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < platform::kColumns; ++column) shown_.at(column, row) = display_.at(column, row);
    shown_.cursor = display_.cursor;
    return shown_;
}

// On the terminal the row takes the first 80 characters and is shown with
// the next picture; elsewhere the line goes out at once, so that it comes
// before anything the line's picture or a stop writes.
void TerminalMachine::say(std::string_view line) {
    if (stepper_) {
        stepWords_ = line;
        // On the terminal the step's row has them.
        if (!options_.explain || wordsBelow_) return;
    } else if (wordsBelow_) {
        for (int column = 0; column < platform::kColumns; ++column) {
            const std::size_t at = static_cast<std::size_t>(column);
            const auto code = static_cast<std::uint8_t>(at < line.size() ? line[at] : ' ');
            // the start window's white on black
            shown_.at(column, rows_) = platform::Cell{code, platform::makeAttribute(15, 0)};
        }
        return;
    }
    if (line.empty()) return;
    if (imagesOut() && pictures_.takesWords()) return pictures_.words(line);
    std::string text = charset_.textOf(line);
    // A terminal in raw mode for the keys would not go back to the margin.
    text += ::isatty(STDERR_FILENO) ? "\r\n" : "\n";
    // The run goes on; the failure is said at its end.
    if (const int error = writeAll(STDERR_FILENO, text); wordsError_ == 0) wordsError_ = error;
}

std::string TerminalMachine::textPicture() const {
    return platform::renderText(display_, charset_, coloursKept(options_, false));
}

void TerminalMachine::lineBegins(const void* noticedAt) {
    if (stepper_) return stepLineBegins(noticedAt);
    if (options_.frames && !session_.terminalOutput())
        writeAll(session_.out(), imagesOut() ? pictures_.frame(display_) : textPicture() + "\f\n");
    else if (imagesOut())
        pictures_.pass();
    if (keyRules_.delayMillis() == 0) return;
    // Shown whether or not the keys are there already: each picture is
    // what the delay is for.
    flush();
    using Clock = std::chrono::steady_clock;
    const auto delay = std::chrono::milliseconds(keyRules_.delayMillis());
    Clock::time_point until = Clock::now() + delay;
    for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
        int wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
        // Handed over, the terminal may come back with no signal to say so.
        if (session_.handedOver()) wait = std::min(wait, kHandBackPollMillis);
        keys_.waitForWakeUp(wait);
        // A break ends it at once and a resize is dealt with. A picture drawn
        // again once the shell had the terminal gets its whole delay from then.
        const int takenBack = takenBack_;
        handleSignals(noticedAt);
        if (session_.handedOver()) takeBack();
        if (takenBack_ != takenBack) until = Clock::now() + delay;
    }
}

void TerminalMachine::repaint() {
    if (!session_.drawable()) return;
    terminalSize(session_.out(), terminalColumns_, terminalRows_);
    session_.setEnd(endSequence());
    renderer_.invalidate();
    writeAll(session_.out(), platform::terminalStartSequence());
    flush();
}

void TerminalMachine::suspend(const void* noticedAt, bool wholeJob) {
    stop(wholeJob);
    continued(noticedAt);
}

void TerminalMachine::stop(bool wholeJob) {
    flush();
    session_.suspend();
    stopUntilContinued(wholeJob);
}

// A stop sent while the process was stopped comes first (`kill %1` sends
// SIGTERM, then SIGCONT): the terminal is not taken back only to be left.
void TerminalMachine::continued(const void* noticedAt) {
    handleStop(noticedAt);
    takeBack();
}

void TerminalMachine::takeBack() {
    if (!session_.resume()) return;
    repaint();
    ++takenBack_;
}

// A reader that stopped reading holds the write, but not the job: a suspend
// stops it here, the shell has it back, and `fg` goes on with the write. A
// stop hurries the write instead, and is acted on once it is given up, where
// the program looks next.
int TerminalMachine::whileWriteWaits() {
    if (pendingStop.load() != 0) return -1;
    const bool suspended = pendingSuspend.exchange(false);
    if (suspended) stop(false);
    const bool resumed = pendingResume.exchange(false) || suspended;
    // A stop sent while stopped: the terminal is not taken back only to be left.
    if ((resumed || session_.handedOver()) && pendingStop.load() == 0) takeBack();
    if (pendingResize.exchange(false)) repaint();
    return session_.handedOver() ? kHandBackPollMillis : -1;
}

void TerminalMachine::handleStop(const void* noticedAt) {
    const int sig = pendingStop.load();
    if (sig == 0) return;
    if (sig == SIGINT) {
        std::uintptr_t at = interruptedAt.load();
        // Interrupted outside our own code (in a system call): the place
        // is where the window service that was waiting or working noticed,
        // as for a break typed on the keyboard.
        if (at < reinterpret_cast<std::uintptr_t>(&__executable_start) ||
            at >= reinterpret_cast<std::uintptr_t>(&etext))
            at = reinterpret_cast<std::uintptr_t>(noticedAt);
        userBreak(at);
    }
    finish({.kind = platform::StopKind::Signal, .signal = sig});
}

void TerminalMachine::handleSignals(const void* noticedAt) {
    handleStop(noticedAt);
    if (pendingSuspend.exchange(false)) suspend(noticedAt, false);
    if (pendingResume.exchange(false)) continued(noticedAt);
    if (pendingResize.exchange(false)) repaint();
}

void TerminalMachine::tick() {
    if (pendingStop.load(std::memory_order_relaxed) != 0 || pendingSuspend.load(std::memory_order_relaxed) ||
        pendingResume.load(std::memory_order_relaxed) || pendingResize.load(std::memory_order_relaxed))
        handleSignals(__builtin_return_address(0));
}

platform::KeyPress TerminalMachine::readKey() {
    if (keyRules_.lineBegins()) lineBegins(__builtin_return_address(0));
    for (;;) {
        handleSignals(__builtin_return_address(0));
        while (const std::optional<platform::KeyPress> key = keys_.nextKey()) {
            switch (keyRules_.actionFor(*key)) {
            case platform::KeyAction::Take:
                return *key;
            case platform::KeyAction::Break:
                userBreak(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
            case platform::KeyAction::Suspend:
                suspend(__builtin_return_address(0), true);
                break;
            case platform::KeyAction::PassOver:
                break;
            }
        }
        // Continued in the background: the terminal is the shell's, so
        // nothing is read from it until the job is in the foreground again,
        // which `fg` does without a SIGCONT to a job that runs. A signal
        // still ends the wait at once.
        if (session_.handedOver()) {
            keys_.waitForWakeUp(kHandBackPollMillis);
            takeBack();
            continue;
        }
        // The screen is shown only when the wait is real. The end of the
        // input ends the program as its end command does; a line typed only
        // in part is dropped. A hang-up ends it as its SIGHUP does, which
        // may come with it or a moment later.
        if (!keys_.waitForInput([this] { flush(); }, stepper_ ? stepWaitMillis() : -1)) {
            handleStop(__builtin_return_address(0));
            if (keys_.hungUp()) finish({.kind = platform::StopKind::Signal, .signal = SIGHUP});
            // Said once the last picture is shown, as a write error is.
            if (keys_.readError() != 0) finish({.kind = platform::StopKind::ReadFailed});
            end();
        }
        if (stepper_) stepKeysWhileReading(__builtin_return_address(0));
    }
}

}  // namespace posix
