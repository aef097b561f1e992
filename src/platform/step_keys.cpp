/*
 * Decodes terminal bytes into step commands with a small state machine that keeps its place
 * between calls. feed handles the bytes inside an escape sequence itself, hands those outside one
 * to ground, and passes a sequence's final byte to sequenceEnds. The number typed for GoTo and the
 * number inside a CSI are kept apart, in digits_ and parameter_.
 */
#include "platform/step_keys.hpp"

#include <algorithm>

namespace platform {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// Far more steps than any heap holds, and no overflow on the way there.
constexpr int kLargestStep = 99'999'999;

StepKey key(StepCommand command) { return StepKey{command, 0}; }

}  // namespace

std::optional<StepKey> StepKeys::feed(std::uint8_t byte) {
    switch (state_) {
    case State::Ground:
        return ground(byte);
    case State::Escape:
        if (byte == '[') {
            state_ = State::Csi;
            parameter_ = 0;
            parameterSeen_ = false;
        } else if (byte == 'O') {
            state_ = State::Ss3;
        } else if (byte == kEsc) {
            // a lone Esc, then another sequence
        } else {
            state_ = State::Ground;  // Alt with a key: nothing
        }
        return std::nullopt;
    case State::Csi:
        if (byte >= '0' && byte <= '9') {
            // Growth stops at four digits, so a long run cannot overflow. Once -1, the value stays
            // so: in CSI 1 ; 5 C the 5 is ignored and the final C gives nothing.
            if (parameter_ >= 0 && parameter_ < 1000) parameter_ = parameter_ * 10 + (byte - '0');
            parameterSeen_ = true;
            return std::nullopt;
        }
        if (byte >= 0x20 && byte <= 0x3F) {  // more parameters (a modifier), or intermediates
            parameter_ = -1;
            return std::nullopt;
        }
        state_ = State::Ground;
        return sequenceEnds(byte);
    case State::Ss3:
        state_ = State::Ground;
        // No number is read in SS3; clearing keeps one left by an earlier CSI from counting here.
        parameter_ = 0;
        parameterSeen_ = false;
        return sequenceEnds(byte);
    }
    return std::nullopt;
}

std::optional<StepKey> StepKeys::ground(std::uint8_t byte) {
    const bool afterCr = afterCr_;
    afterCr_ = byte == '\r';
    if (byte >= '0' && byte <= '9') {
        // The largest value before the cap is 99,999,999 * 10 + 9 = 999,999,999, which fits a
        // 32-bit int.
        digits_ = std::min(digits_.value_or(0) * 10 + (byte - '0'), kLargestStep);
        return std::nullopt;
    }
    // Taken and cleared before the switch, so a byte other than a digit ends the number: 1, 2, b
    // goes back one step and the 12 is forgotten.
    const std::optional<int> digits = digits_;
    digits_.reset();
    switch (byte) {
    case '\n':
        // 12 CR LF gives GoTo 12 from the CR and nothing from the LF, rather than a further Next.
        if (afterCr) return std::nullopt;
        [[fallthrough]];
    case '\r':
        if (digits) return StepKey{StepCommand::GoTo, *digits};
        return key(StepCommand::Next);
    case ' ':
    case 'n':
        return key(StepCommand::Next);
    case 0x7F:
    case 0x08:
    case 'b':
        return key(StepCommand::Back);
    case 'g':
        return key(StepCommand::First);
    case 'G':
        return key(StepCommand::Last);
    case 'p':
        return key(StepCommand::PlayPause);
    case '+':
        return key(StepCommand::Faster);
    case '-':
        return key(StepCommand::Slower);
    case 'q':
        return key(StepCommand::Quit);
    case kEsc:
        state_ = State::Escape;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// CSI C / D / H / F and SS3 C / D / H / F, unmodified; CSI 1 ~ and 7 ~ are
// Home, 4 ~ and 8 ~ End, on the terminals that send those.
std::optional<StepKey> StepKeys::sequenceEnds(std::uint8_t final) {
    const int p = parameter_;
    // CSI C and CSI 1 C both count as unmodified; CSI 5 C does not.
    const bool plain = !parameterSeen_ || p == 1;
    if (p < 0) return std::nullopt;
    switch (final) {
    case 'C':
        if (plain) return key(StepCommand::Next);
        break;
    case 'D':
        if (plain) return key(StepCommand::Back);
        break;
    case 'H':
        if (plain) return key(StepCommand::First);
        break;
    case 'F':
        if (plain) return key(StepCommand::Last);
        break;
    case '~':
        if (p == 1 || p == 7) return key(StepCommand::First);
        if (p == 4 || p == 8) return key(StepCommand::Last);
        break;
    default:
        break;
    }
    return std::nullopt;
}

}  // namespace platform
