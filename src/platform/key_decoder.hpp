#pragma once
// Turns the bytes a terminal (or a pipe) delivers into keys.
#include <cstdint>
#include <optional>

namespace platform {

enum class KeyKind : std::uint8_t {
    Character,  // a code page 437 character, in `code`
    Enter,
    Erase,      // BS or DEL
    Break,      // Ctrl-C, the byte 3 (meaningful on a raw tty only)
    Suspend,    // Ctrl-Z, the byte 1Ah (meaningful on a raw tty only)
};

struct KeyPress {
    KeyKind kind = KeyKind::Character;
    std::uint8_t code = 0;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

class KeyDecoder {
public:
    // Feeds one byte; returns a key once the bytes so far make one.
    std::optional<KeyPress> feed(std::uint8_t byte);
    // No further byte came in time (or input ended): whatever is pending,
    // a bare Esc or a cut-off sequence, is dropped.
    void timeout();
    // True while in the middle of an escape or UTF-8 sequence.
    bool pending() const;

private:
    enum class State : std::uint8_t { Ground, Escape, CsiStart, Csi, LinuxFunction, Ss3, Utf8 };

    std::optional<KeyPress> ground(std::uint8_t byte);
    bool startUtf8(std::uint8_t lead);

    State state_ = State::Ground;
    bool afterCr_ = false;     // an LF right after a CR is the same line end
    bool altUtf8_ = false;     // the character being decoded came with Esc
    int utf8Left_ = 0;         // continuation bytes still to come
    char32_t utf8Value_ = 0;
    std::uint8_t nextLow_ = 0x80;   // bounds of the next continuation byte,
    std::uint8_t nextHigh_ = 0xBF;  // narrowed to refuse overlongs and surrogates
};

}  // namespace platform
