// --step on a terminal: the steps' keys read from the picture's terminal
// while the program's keys come from a file or a pipe, each step shown
// through the renderer, so that only what differs from the last goes out.
// The steps themselves, and what the keys do, are the model's.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "posix/terminal_machine.hpp"
#include "posix/write_all.hpp"

namespace posix {
namespace {

using Clock = platform::Stepper::Clock;

}  // namespace

// Opened apart from standard output, so that its reads may not wait
// without making the picture's writes not wait either.
void TerminalMachine::openStepKeys() {
    const char* name = ::ttyname(STDOUT_FILENO);
    stepTty_ = name == nullptr ? -1 : ::open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (stepTty_ < 0) {
        const int error = errno;
        writeAll(STDERR_FILENO, std::string(profile_.name) + " --step cannot read the keys typed on its terminal (" +
                                    (name == nullptr ? "no name" : name) + ": " + std::strerror(error) + ")\n");
        std::exit(2);
    }
    const int pace = options_.delayMillis > 0 ? options_.delayMillis : platform::kDefaultPaceMillis;
    stepper_ = std::make_unique<platform::Stepper>(rows_, pace);
    stepShown_ = platform::Display(rows_ + 1);
    keys_.alsoWakeOn(stepTty_);
}

void TerminalMachine::stepLineBegins(const void* noticedAt) {
    // The words stay those of the last line read, for a last step that
    // has no line of its own (the end of the keys).
    stepper_->record(display_, stepWords_, false, Clock::now());
    stepWhileShown(noticedAt, false);
}

bool TerminalMachine::stepsOn(const platform::Stop& stop) const {
    if (!stepper_ || stepper_->ended()) return false;
    // A break or a signal ends the run where it is, on the step shown.
    return stop.kind != platform::StopKind::UserBreak && stop.kind != platform::StopKind::Signal;
}

// The messages a terminal shows at its cursor, over the picture, are part of
// the last step, so that a step back and forth again shows them again.
void TerminalMachine::stepThroughEnd(const std::vector<platform::StopMessage>& messages) {
    if (composeLastPicture_) composeLastPicture_();
    platform::Display last = display_;
    for (const platform::StopMessage& m : messages)
        if (onPictureTerminal(m.stream == platform::Stream::Output ? STDOUT_FILENO : STDERR_FILENO))
            platform::writeAtCursor(last, m.text);
    stepper_->record(last, stepWords_, true, Clock::now());
    stepWhileShown(__builtin_return_address(0), true);
    messagesInStep_ = true;
}

void TerminalMachine::stepWhileShown(const void* noticedAt, bool ended) {
    for (;;) {
        if (stepper_->quitting()) {
            if (ended) return;
            leaveSteps();
        }
        // Steps passed over on the way to the one asked for are not drawn.
        if (stepper_->wantsMore()) return;
        flush();
        // The shell has the terminal: nothing is read from it until it is
        // ours again, which `fg` may say with no signal.
        if (session_.handedOver()) {
            keys_.waitForWakeUp(kHandBackPollMillis);
            handleSignals(noticedAt);
            takeBack();
            continue;
        }
        keys_.waitForWakeUp(stepWaitMillis(), true);
        handleSignals(noticedAt);
        readStepKeys();
        stepper_->timePassed(Clock::now());
    }
}

void TerminalMachine::stepKeysWhileReading(const void* noticedAt) {
    handleSignals(noticedAt);
    readStepKeys();
    stepper_->timePassed(Clock::now());
    if (stepper_->quitting()) leaveSteps();
}

void TerminalMachine::readStepKeys() {
    if (stepTty_ < 0 || session_.handedOver() || !inForeground(stepTty_)) return;
    unsigned char buffer[256];
    for (;;) {
        const ssize_t n = ::read(stepTty_, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) {
            // The terminal hung up: as its SIGHUP ends the run, which may come
            // with it or a moment later.
            keys_.alsoWakeOn(-1);
            ::close(stepTty_);
            stepTty_ = -1;
            finish({.kind = platform::StopKind::Signal, .signal = SIGHUP});
        }
        stepper_->typed(std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n)),
                        Clock::now());
    }
}

int TerminalMachine::stepWaitMillis() const {
    const std::optional<int> next = stepper_->millisToNextPlay(Clock::now());
    return next ? *next : -1;
}

void TerminalMachine::leaveSteps() { deliver(0, {}); }

}  // namespace posix
