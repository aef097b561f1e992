#include "platform/key_decoder.hpp"

#include "platform/cp437.hpp"

namespace platform {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
// Longer than any string a terminal sends as a reply: one that never ends
// is dropped there, and what follows is keys again.
constexpr int kLongestString = 1024;

// ESC ] OSC, ESC P DCS, ESC _ APC, ESC ^ PM, ESC X SOS.
constexpr bool startsString(std::uint8_t b) { return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X'; }

constexpr bool isControl(std::uint8_t b) { return b < 0x20; }
constexpr bool isPrintable(std::uint8_t b) { return b >= 0x20 && b < 0x7F; }

// Code 127 is the DEL code's place in the code page: typed as a character
// (U+2302), it erases as DEL does.
KeyPress typedCode(std::uint8_t code) {
    if (code == 0x7F) return KeyPress{KeyKind::Erase, 0};
    return KeyPress{KeyKind::Character, code};
}

}  // namespace

std::optional<KeyPress> KeyDecoder::feed(std::uint8_t byte) {
    switch (state_) {
    case State::Ground:
        return ground(byte);

    case State::Escape:
        if (byte == '[') {
            state_ = State::CsiStart;
            return std::nullopt;
        }
        if (byte == 'O') {
            state_ = State::Ss3;
            return std::nullopt;
        }
        if (startsString(byte)) {
            state_ = State::String;
            stringLength_ = 0;
            return std::nullopt;
        }
        if (isPrintable(byte)) {
            // Alt with a key, or a two-byte escape: neither types anything.
            state_ = State::Ground;
            return std::nullopt;
        }
        if (local_ != nullptr && byte >= 0x80) {
            // Alt with a character: it types nothing either.
            localSize_ = 0;
            alt_ = true;
            std::optional<KeyPress> key;
            if (!local(byte, key)) break;
            return std::nullopt;
        }
        if (startUtf8(byte)) {
            alt_ = true;
            return std::nullopt;
        }
        break;

    case State::CsiStart:
        if (byte == '[') {
            // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
            state_ = State::LinuxFunction;
            return std::nullopt;
        }
        if (byte == 'M') {
            // An old-style (X10) mouse report: button, column and row follow
            // as three bytes of 20h and up, any of them.
            state_ = State::X10Mouse;
            mouseLeft_ = 3;
            return std::nullopt;
        }
        state_ = State::Csi;
        [[fallthrough]];
    case State::Csi:
        if (byte >= 0x20 && byte <= 0x3F) return std::nullopt;
        if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::Ground;
            return std::nullopt;
        }
        break;

    case State::LinuxFunction:
        if (isPrintable(byte)) {
            state_ = State::Ground;
            return std::nullopt;
        }
        break;

    case State::Ss3:
        // Some terminals put a modifier digit before the final byte.
        if (byte >= 0x30 && byte <= 0x3F) return std::nullopt;
        if (isPrintable(byte)) {
            state_ = State::Ground;
            return std::nullopt;
        }
        break;

    case State::X10Mouse:
        if (byte >= 0x20) {
            if (--mouseLeft_ == 0) state_ = State::Ground;
            return std::nullopt;
        }
        break;

    case State::Utf8:
        if (byte >= nextLow_ && byte <= nextHigh_) {
            utf8Value_ = (utf8Value_ << 6) | (byte & 0x3Fu);
            nextLow_ = 0x80;
            nextHigh_ = 0xBF;
            if (--utf8Left_ > 0) return std::nullopt;
            state_ = State::Ground;
            if (alt_) return std::nullopt;
            if (auto code = unicodeToCp437(utf8Value_)) return typedCode(*code);
            return std::nullopt;
        }
        break;

    case State::String:
        if (byte == kBel) {
            state_ = State::Ground;
            return std::nullopt;
        }
        if (byte == kEsc) {
            state_ = State::StringEscape;
            return std::nullopt;
        }
        // A string holds no other control: one (Enter, Ctrl-C, DEL) ends it
        // and is taken on its own.
        if (isControl(byte) || byte == 0x7F) break;
        if (++stringLength_ >= kLongestString) state_ = State::Ground;
        return std::nullopt;

    case State::StringEscape:
        if (byte == '\\') {
            state_ = State::Ground;
            return std::nullopt;
        }
        // The string ends unfinished; the Esc begins what comes next.
        state_ = State::Escape;
        return feed(byte);

    case State::Local: {
        std::optional<KeyPress> key;
        if (local(byte, key)) return key;
        break;
    }
    }
    // The byte does not belong to the sequence in progress: the sequence is
    // dropped, and the byte, often a key typed after a cut-off sequence, is
    // taken on its own.
    state_ = State::Ground;
    return ground(byte);
}

std::optional<KeyPress> KeyDecoder::ground(std::uint8_t byte) {
    const bool wasCr = afterCr_;
    afterCr_ = false;
    switch (byte) {
    case '\r':
        afterCr_ = true;
        return KeyPress{KeyKind::Enter, 0};
    case '\n':
        if (wasCr) return std::nullopt;
        return KeyPress{KeyKind::Enter, 0};
    case 0x08:
    case 0x7F:
        return KeyPress{KeyKind::Erase, 0};
    case 0x03:
        return KeyPress{KeyKind::Break, 0};
    case 0x1A:
        return KeyPress{KeyKind::Suspend, 0};
    case kEsc:
        state_ = State::Escape;
        return std::nullopt;
    default:
        break;
    }
    if (isControl(byte)) return std::nullopt;
    if (isPrintable(byte)) return KeyPress{KeyKind::Character, byte};
    if (local_ != nullptr) {
        localSize_ = 0;
        alt_ = false;
        std::optional<KeyPress> key;
        local(byte, key);  // a byte that starts nothing is dropped
        return key;
    }
    startUtf8(byte);
    return std::nullopt;
}

bool KeyDecoder::local(std::uint8_t byte, std::optional<KeyPress>& key) {
    localBytes_[localSize_++] = byte;
    const Charset::Decoded d = local_->typed(localBytes_, localSize_);
    if (d.kind == Charset::Typed::Code) {
        state_ = State::Ground;
        if (!alt_) key = typedCode(d.code);
        return true;
    }
    if (d.kind == Charset::Typed::Prefix && localSize_ < sizeof localBytes_) {
        state_ = State::Local;
        return true;
    }
    state_ = State::Ground;
    return false;
}

bool KeyDecoder::startUtf8(std::uint8_t lead) {
    // The bounds on the first continuation byte keep out overlong forms,
    // surrogates and anything past U+10FFFF.
    nextLow_ = 0x80;
    nextHigh_ = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        utf8Left_ = 1;
        utf8Value_ = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        utf8Left_ = 2;
        utf8Value_ = lead & 0x0Fu;
        if (lead == 0xE0) nextLow_ = 0xA0;
        if (lead == 0xED) nextHigh_ = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        utf8Left_ = 3;
        utf8Value_ = lead & 0x07u;
        if (lead == 0xF0) nextLow_ = 0x90;
        if (lead == 0xF4) nextHigh_ = 0x8F;
    } else {
        return false;  // a stray continuation byte or an impossible lead
    }
    alt_ = false;
    state_ = State::Utf8;
    return true;
}

void KeyDecoder::timeout() {
    state_ = State::Ground;
    afterCr_ = false;
}

bool KeyDecoder::pending() const { return state_ != State::Ground; }

}  // namespace platform
