#pragma once
// The keys that move a session a step at a time, as less(1) and the players
// have them in a user's hands, from the bytes a terminal sends for them.
#include <cstdint>
#include <optional>

namespace platform {

enum class StepCommand : std::uint8_t {
    Next,       // Right arrow, Space, Enter, n
    Back,       // Left arrow, Backspace, b
    First,      // Home, g
    Last,       // End, G
    GoTo,       // digits, then Enter
    PlayPause,  // p
    Faster,     // +
    Slower,     // -
    Quit,       // q
};

struct StepKey {
    StepCommand command = StepCommand::Next;
    int step = 0;  // GoTo's
    friend bool operator==(const StepKey&, const StepKey&) = default;
};

class StepKeys {
public:
    // Feeds one byte; a command once the bytes so far make one. Any other
    // key, and any escape sequence but the arrows, Home and End, is nothing,
    // and forgets the digits typed.
    std::optional<StepKey> feed(std::uint8_t byte);

private:
    enum class State : std::uint8_t { Ground, Escape, Csi, Ss3 };

    std::optional<StepKey> ground(std::uint8_t byte);
    std::optional<StepKey> sequenceEnds(std::uint8_t final);

    State state_ = State::Ground;
    bool afterCr_ = false;    // an LF right after a CR is the same Enter
    int parameter_ = 0;       // a CSI's first number; -1 once it has more than one
    bool parameterSeen_ = false;
    std::optional<int> digits_;
};

}  // namespace platform
