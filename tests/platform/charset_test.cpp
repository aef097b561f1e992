/*
 * Checks how a code page 437 code becomes output bytes in a named character set, and how typed
 * bytes become such a code again. Output goes one of two ways: screen may answer with a letter of
 * the terminal's line drawing set, flagged by lineDrawing, while text gives plain bytes for a
 * file. The helpers turn a glyph into a string that can be compared, and shown makes the flag
 * visible as well.
 */
#include "platform/charset.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/cp437.hpp"

namespace platform {
namespace {

std::string bytes(const Glyph& g) { return std::string(g.bytes, g.size); }

TEST(Charset, Utf8IsTheGlyphsAsTheyWere) {
    // Giving no name means UTF-8 here, and the spelling without hyphen and capitals counts as the
    // same set.
    for (const Charset& charset : {Charset(), Charset("UTF-8"), Charset("utf8")}) {
        EXPECT_TRUE(charset.isUtf8());
        for (int code = 0; code < 256; ++code) {
            const auto c = static_cast<std::uint8_t>(code);
            std::string utf8;
            appendGlyph(utf8, c);
            EXPECT_EQ(bytes(charset.screen(c)), utf8) << "code " << code;
            EXPECT_EQ(bytes(charset.text(c)), utf8) << "code " << code;
            // UTF-8 can carry the box glyphs itself, so even 0xC4 must come without the flag.
            EXPECT_FALSE(charset.screen(c).lineDrawing);
        }
    }
}

// What a code becomes in ASCII and in Latin-1: on a terminal (a letter
// after ^ is drawn from the line drawing set) and in a file.
struct Case {
    std::uint8_t code;
    const char* asciiScreen;
    const char* asciiText;
    const char* latin1Screen;
    const char* latin1Text;
};

// For 0xC4, neither set has the glyph, so the screen gets q flagged for line drawing and the file
// gets a minus sign. 0x82 differs between the sets: Latin-1 holds é as 0xE9, while ASCII falls
// back to the question mark.
const Case kCases[] = {
    {'A', "A", "A", "A", "A"},
    {0x00, " ", " ", " ", " "},
    {0x82, "?", "?", "\xE9", "\xE9"},  // é
    {0xE1, "?", "?", "\xDF", "\xDF"},  // ß
    {0x9C, "?", "?", "\xA3", "\xA3"},  // £
    {0xFF, "?", "?", "\xA0", "\xA0"},  // no-break space
    {0x14, "?", "?", "\xB6", "\xB6"},  // ¶, one of the pictures below 32
    {0x01, "?", "?", "?", "?"},        // ☺
    {0x7F, "?", "?", "?", "?"},        // ⌂
    {0xB1, "?", "?", "?", "?"},        // ▒, not a box glyph
    {0xE0, "?", "?", "?", "?"},        // α
    {0xC4, "^q", "-", "^q", "-"},      // ─
    {0xCD, "^q", "-", "^q", "-"},      // ═
    {0xB3, "^x", "|", "^x", "|"},      // │
    {0xBA, "^x", "|", "^x", "|"},      // ║
    {0xDA, "^l", "+", "^l", "+"},      // ┌
    {0xD9, "^j", "+", "^j", "+"},      // ┘
    {0xCE, "^n", "+", "^n", "+"},      // ╬
    {0xB5, "^u", "+", "^u", "+"},      // ╡
};

// The caret keeps a line drawing q, shown as ^q, apart from an ordinary letter q.
std::string shown(const Glyph& g) {
    std::string s = g.lineDrawing ? "^" : "";
    return s.append(g.bytes, g.size);
}

TEST(Charset, AsciiAndLatin1) {
    const Charset ascii("ANSI_X3.4-1968");
    const Charset latin1("ISO-8859-1");
    EXPECT_FALSE(ascii.isUtf8());
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "code " << static_cast<int>(c.code));
        EXPECT_EQ(shown(ascii.screen(c.code)), c.asciiScreen);
        EXPECT_EQ(shown(ascii.text(c.code)), c.asciiText);
        EXPECT_EQ(shown(latin1.screen(c.code)), c.latin1Screen);
        EXPECT_EQ(shown(latin1.text(c.code)), c.latin1Text);
    }
}

TEST(Charset, AsciiSendsNoByteAbove7F) {
    const Charset ascii("ANSI_X3.4-1968");
    for (int code = 0; code < 256; ++code) {
        for (const Glyph& g : {ascii.screen(static_cast<std::uint8_t>(code)), ascii.text(static_cast<std::uint8_t>(code))}) {
            // This has to stop the test on failure, since the next checks read the first byte and
            // speak for the whole glyph only when it is the sole one.
            ASSERT_EQ(g.size, 1) << "code " << code;
            // Where char is signed, a byte such as 0xE9 is negative and fails here; where it is
            // unsigned, the upper bound catches it.
            EXPECT_GE(g.bytes[0], 0x20) << "code " << code;
            EXPECT_LT(g.bytes[0], 0x7F) << "code " << code;
        }
    }
}

TEST(Charset, ACharsetWithBoxGlyphsKeepsThemInText) {
    // A file gets KOI8-R's own box glyphs; a terminal still draws them from
    // its line drawing set.
    const Charset koi8("KOI8-R");
    EXPECT_EQ(bytes(koi8.text(0xC4)), "\x80");
    EXPECT_EQ(bytes(koi8.text(0xDA)), "\x82");
    EXPECT_EQ(bytes(koi8.text(0xCD)), "\xA0");  // ═ is there too
    EXPECT_EQ(shown(koi8.screen(0xC4)), "^q");
    EXPECT_EQ(shown(koi8.screen(0xDA)), "^l");
}

TEST(Charset, StatefulEncodingsGiveNoShiftSequences) {
    // ISO-2022-JP has α only behind an escape sequence, which a cell cannot hold.
    const Charset jis("ISO-2022-JP");
    EXPECT_EQ(shown(jis.screen(0xE0)), "?");
    EXPECT_EQ(shown(jis.text('a')), "a");
}

TEST(Charset, AnUnknownCharsetIsAscii) {
    // An unrecognised name is no error: letters pass, é becomes a question mark, and boxes still
    // come from the terminal's line drawing set.
    const Charset none("NO-SUCH-CHARSET");
    EXPECT_EQ(shown(none.screen('a')), "a");
    EXPECT_EQ(shown(none.screen(0x82)), "?");
    EXPECT_EQ(shown(none.screen(0xC4)), "^q");
}

TEST(Charset, BoxGlyphsByShape) {
    // Each group of glyphs has one shape, whatever its lines: the VT100's
    // line drawing letter for it.
    const std::pair<char, std::u32string_view> shapes[] = {
        {'j', U"┘╝╜╛"}, {'k', U"┐╗╖╕"}, {'l', U"┌╔╓╒"}, {'m', U"└╚╙╘"},
        {'n', U"┼╬╫╪"}, {'q', U"─═"},   {'x', U"│║"},   {'t', U"├╠╟╞"},
        {'u', U"┤╣╢╡"}, {'v', U"┴╩╨╧"}, {'w', U"┬╦╥╤"},
    };
    int boxes = 0;
    for (const auto& [letter, glyphs] : shapes) {
        for (char32_t g : glyphs) {
            const std::optional<std::uint8_t> code = unicodeToCp437(g);
            ASSERT_TRUE(code.has_value());
            EXPECT_EQ(Charset::lineDrawingLetter(*code), letter) << "U+" << std::hex << static_cast<unsigned>(g);
            ++boxes;
        }
    }
    // Counting from the other side closes the gap left by the loop above: 40 glyphs were listed,
    // so 40 of the 256 codes may give a letter and the rest must give zero.
    int letters = 0;
    for (int code = 0; code < 256; ++code) letters += Charset::lineDrawingLetter(static_cast<std::uint8_t>(code)) != 0;
    EXPECT_EQ(letters, boxes) << "only the box glyphs are drawn from the line drawing set";
}

TEST(Charset, Typed) {
    const auto typed = [](const Charset& charset, std::string_view s) {
        return charset.typed(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    const Charset latin1("ISO-8859-1");
    EXPECT_EQ(typed(latin1, "\xE9").kind, Charset::Typed::Code);
    EXPECT_EQ(typed(latin1, "\xE9").code, 0x82);
    EXPECT_EQ(typed(latin1, "\xA0").code, 0xFF);
    // Valid Latin-1, yet code page 437 has no such letter, so there is no code to give.
    EXPECT_EQ(typed(latin1, "\xC3").kind, Charset::Typed::Unknown);  // Ã
    EXPECT_EQ(typed(latin1, "\x85").kind, Charset::Typed::Unknown);  // a C1 control
    // é in GB18030 takes two bytes.
    const Charset gb("GB18030");
    // An incomplete character is told apart from one without a code: 0xA8 alone may still become
    // é, so the answer is Prefix and not Unknown.
    EXPECT_EQ(typed(gb, "\xA8").kind, Charset::Typed::Prefix);
    EXPECT_EQ(typed(gb, "\xA8\xA6").kind, Charset::Typed::Code);
    EXPECT_EQ(typed(gb, "\xA8\xA6").code, 0x82);
    EXPECT_EQ(typed(gb, "\xD6\xD0").kind, Charset::Typed::Unknown);  // 中
}

}  // namespace
}  // namespace platform
