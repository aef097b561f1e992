/*
 * Checks that a KeyDecoder turns the bytes a terminal sends into the right KeyPress values, in
 * UTF-8 or, when built from a Charset, in that charset. Two tables pair byte strings with the
 * expected keys and with whether pending() holds afterwards; after each run, timeout() and a typed
 * x show that nothing sticks. Other tests put timeout() between bytes, or compare whole code
 * ranges with appendGlyph and unicodeToCp437. Escape sequences, Alt combinations and characters
 * without a CP437 code are expected to yield no key.
 */
#include "platform/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/charset.hpp"
#include "platform/cp437.hpp"

namespace platform {
namespace {

using namespace std::string_literals;
using Keys = std::vector<KeyPress>;

KeyPress ch(std::uint8_t code) { return {KeyKind::Character, code}; }
const KeyPress kEnter{KeyKind::Enter, 0};
const KeyPress kErase{KeyKind::Erase, 0};
const KeyPress kBreak{KeyKind::Break, 0};
const KeyPress kSuspend{KeyKind::Suspend, 0};

// Appends to keys instead of replacing them, so that several calls add up to one stream. The cast
// keeps a byte such as C3h at 195 where char is signed.
void feed(KeyDecoder& decoder, const std::string& bytes, Keys& keys) {
    for (char b : bytes) {
        if (auto key = decoder.feed(static_cast<std::uint8_t>(b))) keys.push_back(*key);
    }
}

std::string describe(const Keys& keys) {
    std::string s;
    for (const KeyPress& k : keys) {
        s += k.kind == KeyKind::Character ? "ch(" + std::to_string(k.code) + ") "
                                          : "kind" + std::to_string(static_cast<int>(k.kind)) + " ";
    }
    return s;
}

// The bytes are a std::string because one row holds a zero byte, which would end a C string early.
struct Case {
    const char* name;
    std::string bytes;
    Keys keys;
    bool pendingAfter = false;
};

// A q or z after a sequence shows where it ended: too early and its last bytes would be typed, too
// late and the q would be swallowed. An X10 report is ESC [ M and three more bytes, so the q after
// them is the first key. Literals are split in places because a hex escape takes in every hex
// digit that follows. The row with 1024 x and no terminator still expects its q, so an endless
// string may not swallow keys for ever.
const Case kCases[] = {
    {"printable ASCII", "aZ~ 0"s, {ch('a'), ch('Z'), ch('~'), ch(' '), ch('0')}},
    {"CR", "\r"s, {kEnter}},
    {"LF", "\n"s, {kEnter}},
    {"CR LF is one Enter", "\r\n"s, {kEnter}},
    {"LF CR is two", "\n\r"s, {kEnter, kEnter}},
    {"CR CR LF", "\r\r\n"s, {kEnter, kEnter}},
    {"LF after a key after CR", "\ra\n"s, {kEnter, ch('a'), kEnter}},
    {"BS and DEL erase", "\b\x7f"s, {kErase, kErase}},
    {"Break and Suspend", "\x03\x1a"s, {kBreak, kSuspend}},
    {"other controls ignored", "\t\x01\0\x1f\x07q"s, {ch('q')}},
    {"bare Esc", "\x1b"s, {}, true},
    {"Esc Esc then arrow", "\x1b\x1b[Aq"s, {ch('q')}},
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[Dq"s, {ch('q')}},
    {"F1 by SS3", "\x1bOPq"s, {ch('q')}},
    {"SS3 with a modifier", "\x1bO5Pq"s, {ch('q')}},
    {"F5, Delete, Home", "\x1b[15~\x1b[3~\x1b[1~\x1b[H\x1bOHq"s, {ch('q')}},
    {"Ctrl+Right", "\x1b[1;5Cq"s, {ch('q')}},
    {"long CSI with private marker", "\x1b[<0;120;45Mq\x1b[?1;2c"s, {ch('q')}},
    {"CSI with intermediate", "\x1b[2 qz"s, {ch('z')}},
    {"Linux console F1", "\x1b[[Aq"s, {ch('q')}},
    {"X10 mouse report", "\x1b[M !!q\x1b[M#!!z"s, {ch('q'), ch('z')}},
    {"X10 report of wheel, DEL and high bytes", "\x1b[M`\x7f\xffq"s, {ch('q')}},
    {"X10 report after its CSI cousin", "\x1b[1M\x1b[M !!q"s, {ch('q')}},
    {"cut-off X10 report", "\x1b[M !"s, {}, true},
    {"control aborts X10 report", "\x1b[M \r"s, {kEnter}},
    {"cut-off CSI", "\x1b[1;5"s, {}, true},
    {"Alt+a", "\x1b" "ab"s, {ch('b')}},
    {"Alt with UTF-8", "\x1b\xc3\xa9q"s, {ch('q')}},
    {"UTF-8 e acute", "\xc3\xa9"s, {ch(0x82)}},
    {"UTF-8 house erases as DEL does", "ab\xe2\x8c\x82"s, {ch('a'), ch('b'), kErase}},
    {"UTF-8 box, smiley, NBSP", "\xe2\x94\x80\xe2\x98\xba\xc2\xa0"s, {ch(0xC4), ch(0x01), ch(0xFF)}},
    {"no CP437 code", "\xe2\x82\xac\xf0\x9f\x98\x80q"s, {ch('q')}},
    {"cut-off UTF-8", "\xe2\x94"s, {}, true},
    {"lead then ASCII", "\xc3" "a"s, {ch('a')}},
    {"lead then lead", "\xc3\xc3\xa9"s, {ch(0x82)}},
    {"stray continuation", "\xa9\x80q"s, {ch('q')}},
    {"overlong forms", "\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xafq"s, {ch('q')}},
    {"surrogate", "\xed\xa0\x80q"s, {ch('q')}},
    {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80q"s, {ch('q')}},
    // Refused at the first byte that cannot follow, not left pending.
    {"surrogate cut short", "\xed\xa0"s, {}},
    {"past U+10FFFF cut short", "\xf4\x90"s, {}},
    {"impossible lead", "\xf7\xbf"s, {}},
    {"8-bit CSI is no CSI", "\x9b" "A"s, {ch('A')}},
    {"CR aborts CSI", "\x1b[\r"s, {kEnter}},
    {"controls abort every kind", "\x1b\b\x1bO\x03\x1b[[\x1a\xe2\x94\r"s, {kErase, kBreak, kSuspend, kEnter}},
    {"DEL aborts CSI", "\x1b[1\x7f"s, {kErase}},
    {"Esc restarts a sequence", "\x1b[1\x1b[Aq"s, {ch('q')}},
    {"Esc inside UTF-8", "\xc3\x1b[Aq"s, {ch('q')}},
    {"UTF-8 after cut-off CSI", "\x1b[1\xc3\xa9"s, {ch(0x82)}},
    // Strings are consumed whole, up to BEL or ST, their own Esc included.
    {"OSC ended by BEL", "ab\x1b]0;title\x07" "cd"s, {ch('a'), ch('b'), ch('c'), ch('d')}},
    {"OSC reply ended by ST", "\x1b]11;rgb:ffff/0000/0000\x1b\\q"s, {ch('q')}},
    {"OSC in UTF-8", "\x1b]2;\xc3\xa9t\xc3\xa9\x07q"s, {ch('q')}},
    {"DCS reply", "\x1bP1$r0;1m\x1b\\q"s, {ch('q')}},
    {"APC, PM and SOS", "\x1b_a\x1b\\\x1b^b\x07\x1bXc\x1b\\q"s, {ch('q')}},
    {"cut-off string", "\x1b]0;ti"s, {}, true},
    {"string cut off by a sequence", "\x1b]0;ti\x1b[Aq"s, {ch('q')}},
    {"controls end a string", "\x1bPx\r\x1b]y\x03\x1b_z\x1a\x1b^\x7f"s, {kEnter, kBreak, kSuspend, kErase}},
    {"longest string, then keys", "\x1b]"s + std::string(1024, 'x') + "q", {ch('q')}},
    {"long string ended", "\x1b]"s + std::string(1000, 'x') + "\x07q", {ch('q')}},
};

TEST(KeyDecoder, Table) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        {
            KeyDecoder decoder;
            Keys keys;
            feed(decoder, c.bytes, keys);
            EXPECT_EQ(keys, c.keys) << describe(keys);
            EXPECT_EQ(decoder.pending(), c.pendingAfter);
            // Whatever was left over goes, and the decoder types again.
            decoder.timeout();
            EXPECT_FALSE(decoder.pending());
            // After a cut-off row such as ESC [ 1 ; 5 the x would otherwise complete the sequence
            // and be missing here.
            feed(decoder, "x", keys);
            Keys expected = c.keys;
            expected.push_back(ch('x'));
            EXPECT_EQ(keys, expected) << describe(keys);
        }
        // No timeout() comes between the two parts, so CR and LF stay one Enter. Split 0 would
        // repeat the run above.
        for (std::size_t split = 1; split < c.bytes.size(); ++split) {
            KeyDecoder decoder;
            Keys keys;
            feed(decoder, c.bytes.substr(0, split), keys);
            feed(decoder, c.bytes.substr(split), keys);
            EXPECT_EQ(keys, c.keys) << "split at " << split << ": " << describe(keys);
        }
    }
}

// Without the first timeout() Esc and a would be Alt+a, which types nothing; without the second,
// ESC O P would be F1.
TEST(KeyDecoder, EscThenKeyAfterTimeoutIsTheKey) {
    KeyDecoder decoder;
    Keys keys;
    feed(decoder, "\x1b", keys);
    decoder.timeout();
    feed(decoder, "a\x1bO", keys);
    decoder.timeout();
    feed(decoder, "P", keys);
    EXPECT_EQ(keys, (Keys{ch('a'), ch('P')})) << describe(keys);
}

// After a CR nothing is reported as pending, yet timeout() must still make the decoder forget it,
// or the LF would be swallowed as the second half of CR LF. A false pending() is therefore no
// reason to leave out timeout().
TEST(KeyDecoder, LineFeedAfterAPauseIsItsOwnEnter) {
    KeyDecoder decoder;
    Keys keys;
    feed(decoder, "\r", keys);
    decoder.timeout();
    feed(decoder, "\n", keys);
    EXPECT_EQ(keys, (Keys{kEnter, kEnter}));
}

// One decoder serves all the codes, so bytes left over from one glyph would spoil the next.
TEST(KeyDecoder, EveryGlyphTypesItsCode) {
    KeyDecoder decoder;
    for (int code = 1; code < 256; ++code) {
        std::string utf8;
        appendGlyph(utf8, static_cast<std::uint8_t>(code));
        // A control code that comes out as one raw byte would act as a control or be ignored, so
        // it can't type its code.
        if (utf8.size() == 1 && (code < 32 || code == 127)) continue;
        Keys keys;
        feed(decoder, utf8, keys);
        // Code 127 is the exception: its glyph, the house, erases as the DEL byte does.
        const Keys expected{code == 127 ? kErase : ch(static_cast<std::uint8_t>(code))};
        EXPECT_EQ(keys, expected) << "code " << code << ": " << describe(keys);
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Typed bytes in a locale's own charset.
struct LocalCase {
    const char* name;
    const char* codeset;
    std::string bytes;
    Keys keys;
    bool pendingAfter = false;
};

// A GB18030 character may take several bytes: A8h A6h types 82h, and 81h 36h E7h 37h is the house,
// which erases. A8h alone is left pending, but followed by q it makes no character and the q is
// still typed.
const LocalCase kLocalCases[] = {
    {"Latin-1 e acute", "ISO-8859-1", "a\xe9z"s, {ch('a'), ch(0x82), ch('z')}},
    {"Latin-1 NBSP, pound, sharp s", "ISO-8859-1", "\xa0\xa3\xdf"s, {ch(0xFF), ch(0x9C), ch(0xE1)}},
    {"Latin-1 without a CP437 code", "ISO-8859-1", "\xc3\xa9\xa4q"s, {ch('q')}},  // Ã © ¤: UTF-8 read as Latin-1
    {"Latin-1 C1 control", "ISO-8859-1", "\x85\x9bq"s, {ch('q')}},
    {"Alt with Latin-1", "ISO-8859-1", "\x1b\xe9q"s, {ch('q')}},
    {"Latin-1 keys and sequences", "ISO-8859-1", "\x1b[A\xe9\r\n\x7f"s, {ch(0x82), kEnter, kErase}},
    {"ASCII: no byte above 7Fh types", "ANSI_X3.4-1968", "\xe9\xc3\xa9\x80\xffq"s, {ch('q')}},
    {"KOI8-R box glyph", "KOI8-R", "\x80\x82"s, {ch(0xC4), ch(0xDA)}},
    {"GB18030 e acute", "GB18030", "\xa8\xa6q"s, {ch(0x82), ch('q')}},
    {"GB18030 cut short", "GB18030", "\xa8"s, {}, true},
    {"GB18030 lead then ASCII", "GB18030", "\xa8q"s, {ch('q')}},
    {"GB18030 Alt", "GB18030", "\x1b\xa8\xa6q"s, {ch('q')}},
    {"GB18030 house erases", "GB18030", "a\x81\x36\xe7\x37"s, {ch('a'), kErase}},
    {"GB18030 without a CP437 code", "GB18030", "\xd6\xd0q"s, {ch('q')}},  // 中
};

TEST(KeyDecoder, LocalCharsets) {
    for (const LocalCase& c : kLocalCases) {
        SCOPED_TRACE(c.name);
        const Charset charset(c.codeset);
        // At split 0 the first part is empty, so the whole string goes in with the second call.
        for (std::size_t split = 0; split < c.bytes.size(); ++split) {
            KeyDecoder decoder(charset);
            Keys keys;
            feed(decoder, c.bytes.substr(0, split), keys);
            feed(decoder, c.bytes.substr(split), keys);
            EXPECT_EQ(keys, c.keys) << "split at " << split << ": " << describe(keys);
            EXPECT_EQ(decoder.pending(), c.pendingAfter);
            decoder.timeout();
            feed(decoder, "x", keys);
            EXPECT_EQ(keys.back(), ch('x'));
        }
    }
}

TEST(KeyDecoder, EveryLatin1CharacterTypesItsCode) {
    const Charset latin1("ISO-8859-1");
    KeyDecoder decoder(latin1);
    for (int byte = 0xA0; byte < 0x100; ++byte) {
        Keys keys;
        feed(decoder, std::string(1, static_cast<char>(byte)), keys);
        // Latin-1 bytes equal their Unicode code points, so this lookup gives the expected key:
        // E9h types 82h, while A4h has no CP437 code and must type nothing. The loop starts at A0h
        // because 80h to 9Fh are controls.
        const std::optional<std::uint8_t> code = unicodeToCp437(static_cast<char32_t>(byte));
        EXPECT_EQ(keys, code ? Keys{ch(*code)} : Keys{}) << "byte " << byte << ": " << describe(keys);
    }
}

}  // namespace
}  // namespace platform
