/*
 * Checks how StepKeys turns typed bytes into step commands. Each case feeds its bytes one at a
 * time to a decoder, collects the keys that feed returns, and compares both lists as text made by
 * describe. A byte may yield nothing, so escape sequences, digits before Enter and the LF of a CR
 * LF test what the decoder remembers between bytes.
 */
#include "platform/step_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::string_literals;
using Keys = std::vector<StepKey>;

const StepKey kNext{StepCommand::Next, 0};
const StepKey kBack{StepCommand::Back, 0};
const StepKey kFirst{StepCommand::First, 0};
const StepKey kLast{StepCommand::Last, 0};
const StepKey kPlay{StepCommand::PlayPause, 0};
const StepKey kFaster{StepCommand::Faster, 0};
const StepKey kSlower{StepCommand::Slower, 0};
const StepKey kQuit{StepCommand::Quit, 0};
StepKey goTo(int step) { return {StepCommand::GoTo, step}; }

std::string describe(const Keys& keys) {
    std::string s;
    for (const StepKey& k : keys) s += std::to_string(static_cast<int>(k.command)) + ":" + std::to_string(k.step) + " ";
    return s;
}

TEST(StepKeys, BytesToCommands) {
    struct Case {
        const char* name;
        std::string bytes;
        Keys keys;
    };
    // In "\r\n\n\r" the LF straight after the CR adds nothing, so four bytes give three Nexts. In
    // "12nx\r" the n drops the 12, so Enter is a plain Next and not GoTo 12.
    const Case cases[] = {
        {"next", " n\x1b[C\x1bOC"s, {kNext, kNext, kNext, kNext}},
        {"Enter: CR, LF, CR LF once", "\r\n\n\r"s, {kNext, kNext, kNext}},
        {"back", "b\x7f\b\x1b[D\x1bOD"s, {kBack, kBack, kBack, kBack, kBack}},
        {"first", "g\x1b[H\x1bOH\x1b[1~\x1b[7~"s, {kFirst, kFirst, kFirst, kFirst, kFirst}},
        {"last", "G\x1b[F\x1bOF\x1b[4~\x1b[8~"s, {kLast, kLast, kLast, kLast, kLast}},
        {"play, pace, quit", "p+-q"s, {kPlay, kFaster, kSlower, kQuit}},
        {"digits then Enter", "12\r0\n"s, {goTo(12), goTo(0)}},
        {"digits forgotten by another key", "12nx\r"s, {kNext, kNext}},
        {"digits forgotten by a sequence", "7\x1b[A\r"s, {kNext}},
        {"a huge number is held", "99999999999999\r"s, {goTo(99'999'999)}},
        {"other keys nothing", "xyzQ\t\x01\x1b[A\x1b[B\x1b[15~\x1bOP\x1bx"s, {}},
        {"modified arrows nothing", "\x1b[1;5C\x1b[1;2D"s, {}},
        {"Esc Esc then an arrow", "\x1b\x1b[C"s, {kNext}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so digits or a half-read sequence cannot carry over.
        StepKeys decoder;
        Keys keys;
        for (char b : c.bytes)
            if (auto key = decoder.feed(static_cast<std::uint8_t>(b))) keys.push_back(*key);
        EXPECT_EQ(describe(keys), describe(c.keys));
    }
}

}  // namespace
}  // namespace platform
