#pragma once
// How code page 437 reaches the user: as UTF-8, or in the character set of
// the user's locale, where a terminal draws box glyphs from its DEC line
// drawing set and a text file gets '+', '-' and '|' for what the set lacks.
// The tables are made once, at start; nothing is converted per cell.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The bytes one code is sent as.
struct Glyph {
    char bytes[4] = {};
    std::uint8_t size = 0;
    // A DEC special graphics letter: it shows as a box glyph only while the
    // terminal's G0 set is the line drawing one (ESC ( 0).
    bool lineDrawing = false;
};

class Charset {
public:
    // UTF-8.
    Charset();
    // The character set of that name, as nl_langinfo(CODESET) gives it.
    explicit Charset(const char* codeset);
    // The locale of the environment (LC_ALL, LC_CTYPE, LANG) is made the
    // process's LC_CTYPE; its character set.
    static Charset fromEnvironment();
    static const Charset& utf8();

    bool isUtf8() const { return utf8_; }
    // For a terminal.
    const Glyph& screen(std::uint8_t code) const { return screen_[code]; }
    const Glyph* screenGlyphs() const { return screen_.data(); }  // by code
    // For a file or a pipe.
    const Glyph& text(std::uint8_t code) const { return text_[code]; }
    // A line of codes as text for a file or a pipe.
    std::string textOf(std::string_view codes) const;

    enum class Typed : std::uint8_t { Code, Prefix, Unknown };
    struct Decoded {
        Typed kind;
        std::uint8_t code;
    };
    // What the bytes typed so far make, in a character set other than UTF-8:
    // a code, the start of one, or nothing this program can show.
    Decoded typed(const std::uint8_t* bytes, std::size_t size) const;

    // The DEC special graphics letter drawn for a box glyph, by its shape
    // (double lines as single ones, as terminals without them draw them);
    // 0 for any other code.
    static char lineDrawingLetter(std::uint8_t code);

private:
    bool utf8_ = true;
    std::array<Glyph, 256> screen_;
    std::array<Glyph, 256> text_;
    std::vector<std::pair<std::string, std::uint8_t>> typed_;  // sorted by bytes
};

}  // namespace platform
