/*
 * Checks the mapping between code page 437 codes and Unicode in both directions, and the UTF-8
 * that appendGlyph makes of a code. A round trip covers the codes by number and the chart rows pin
 * down the actual glyphs; the remaining tests take characters that have no code and the exact
 * bytes of a few glyphs.
 */
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Cp437, EveryCodeButZeroComesBackFromItsGlyph) {
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
        // An empty optional never equals a number, so a glyph missing from the reverse lookup
        // fails here too.
        EXPECT_EQ(unicodeToCp437(glyph), code) << "code " << code << " glyph U+" << std::hex
                                               << static_cast<unsigned>(glyph);
    }
    // Code 0 looks like a blank, and a blank is 32.
    EXPECT_EQ(cp437ToUnicode(0), U' ');
    EXPECT_EQ(unicodeToCp437(U' '), 32);
}

TEST(Cp437, LooksLikeThePcChart) {
    // Both ends are included, and the row goes through appendGlyph, so it tests the mapping and
    // the UTF-8 encoding together.
    const auto row = [](int from, int to) {
        std::string out;
        for (int code = from; code <= to; ++code) appendGlyph(out, static_cast<std::uint8_t>(code));
        return out;
    };
    EXPECT_EQ(row(0, 31), " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
    EXPECT_EQ(row(32, 127),
              " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂");
    EXPECT_EQ(row(0x80, 0x9F), "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ");
    EXPECT_EQ(row(0xA0, 0xBF), "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐");
    EXPECT_EQ(row(0xC0, 0xDF), "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀");
    EXPECT_EQ(row(0xE0, 0xFF), "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0");
    // The look-alikes the chart does not tell apart.
    EXPECT_EQ(cp437ToUnicode(0xE6), U'\u00B5');  // micro sign, not Greek mu
    EXPECT_EQ(cp437ToUnicode(0xE1), U'\u00DF');  // sharp s, not Greek beta
    EXPECT_EQ(cp437ToUnicode(0xF9), U'\u2219');  // bullet operator
    EXPECT_EQ(cp437ToUnicode(0xFA), U'\u00B7');  // middle dot
}

TEST(Cp437, CharactersWithoutACode) {
    // A control character has no code even where the code of the same number has a picture: code
    // 0x7F shows ⌂, but U+007F is not that glyph.
    for (char32_t ch : {U'\0', U'\t', U'\n', U'\x1B', U'\x7F', U'\u0080', U'\u20AC', U'\u00C0', U'\U0001F600'}) {
        EXPECT_EQ(unicodeToCp437(ch), std::nullopt) << "U+" << std::hex << static_cast<unsigned>(ch);
    }
}

TEST(Cp437, GlyphsAsUtf8) {
    const struct {
        std::uint8_t code;
        const char* utf8;
    } cases[] = {
        {0, " "}, {'A', "A"}, {0x82, "\xC3\xA9"}, {0xFF, "\xC2\xA0"}, {0x01, "\xE2\x98\xBA"}, {0xC4, "\xE2\x94\x80"},
    };
    for (const auto& c : cases) {
        // The leading x shows that the glyph is appended and the existing text kept.
        std::string out = "x";
        appendGlyph(out, c.code);
        EXPECT_EQ(out, std::string("x") + c.utf8) << "code " << static_cast<int>(c.code);
    }
}

}  // namespace
}  // namespace platform
