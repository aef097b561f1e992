#pragma once
// Turns the bytes a terminal (or a pipe) delivers into keys.
#include <cstdint>
#include <optional>

#include "platform/charset.hpp"

namespace platform {

enum class KeyKind : std::uint8_t {
    Character,  // a code page 437 character, in `code`
    Enter,
    Erase,      // BS or DEL (or the character of code 127, typed)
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
    // Typed characters in UTF-8.
    KeyDecoder() = default;
    // Typed characters in the charset, which must outlive the decoder.
    explicit KeyDecoder(const Charset& charset) : local_(charset.isUtf8() ? nullptr : &charset) {}

    // Feeds one byte; returns a key once the bytes so far make one.
    std::optional<KeyPress> feed(std::uint8_t byte);
    // No further byte came in time (or input ended): whatever is pending,
    // a bare Esc or a cut-off sequence, is dropped.
    void timeout();
    // True while in the middle of an escape sequence or a character.
    bool pending() const;

private:
    enum class State : std::uint8_t {
        Ground, Escape, CsiStart, Csi, LinuxFunction, Ss3, X10Mouse, Utf8, Local,
        String,        // OSC, DCS, APC, PM or SOS: up to BEL or ST (ESC \)
        StringEscape,  // an Esc inside one: ST, or a new sequence that ends it
    };

    std::optional<KeyPress> ground(std::uint8_t byte);
    bool startUtf8(std::uint8_t lead);
    // Takes a byte of a character in the local charset; false when the bytes
    // so far make no character and nothing more can make them one.
    bool local(std::uint8_t byte, std::optional<KeyPress>& key);

    State state_ = State::Ground;
    bool afterCr_ = false;     // an LF right after a CR is the same line end
    bool alt_ = false;         // the character being decoded came with Esc
    int mouseLeft_ = 0;        // bytes of an old-style mouse report still to come
    int stringLength_ = 0;     // bytes of a string so far
    int utf8Left_ = 0;         // continuation bytes still to come
    char32_t utf8Value_ = 0;
    std::uint8_t nextLow_ = 0x80;   // bounds of the next continuation byte,
    std::uint8_t nextHigh_ = 0xBF;  // narrowed to refuse overlongs and surrogates
    const Charset* local_ = nullptr;  // none: UTF-8
    std::uint8_t localBytes_[4] = {};
    std::uint8_t localSize_ = 0;
};

}  // namespace platform
