#include "platform/terminal_output.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.hpp"
#include "platform/cp437.hpp"

namespace platform {
namespace {

// The VT100's line drawing set, 5Fh to 7Eh.
constexpr std::u32string_view kLineDrawing = U"\u00A0◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·";

// A terminal that understands what the renderer may send and fails on
// anything else, so that the renderer is judged by what ends up on screen.
// One in UTF-8; or one in a single-byte charset, which also has the DEC line
// drawing set for G0. It erases as xterm and tmux do: an erased cell is a
// blank in the paper colour set (background colour erase), the ink and
// bold the terminal's own, whatever G0 is; or, when told, as GNU screen
// does unless told otherwise, in its own paper too. Moves whose outcome differs
// between terminals (back, down or erasing while a wrap is pending) fail.
class FakeTerminal {
public:
    enum class Encoding { Utf8, Latin1, Ascii };

    struct Glyph {
        char32_t ch = U'?';
        // -1 is the terminal's default colour, -2 never drawn, -3 drawn by
        // another program.
        int ink = -2;
        int paper = -2;
        bool bold = false;
    };

    FakeTerminal(int columns, int rows, bool autowrap = true, Encoding encoding = Encoding::Utf8)
        : columns_(columns),
          rows_(rows),
          autowrap_(autowrap),
          encoding_(encoding),
          grid_(static_cast<std::size_t>(columns * rows)) {}

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    const Glyph& at(int column, int row) const { return grid_[static_cast<std::size_t>(row * columns_ + column)]; }

    // The state a previous program may leave behind.
    void scribble(std::mt19937& random) {
        for (Glyph& g : grid_) g = {U'#', -3, -3, true};
        column_ = static_cast<int>(random() % static_cast<unsigned>(columns_));
        row_ = static_cast<int>(random() % static_cast<unsigned>(rows_));
        ink_ = static_cast<int>(random() % 16);
        paper_ = static_cast<int>(random() % 16);
        cursorVisible_ = random() % 2 != 0;
        wrapPending_ = false;
        bold_ = true;
        lineDrawing_ = encoding_ != Encoding::Utf8 && random() % 2 != 0;
        // Whatever it saved last.
        saved_ = {column_, row_, static_cast<int>(random() % 16), ink_, true, !lineDrawing_};
    }
    // LF and CR arrive as they are sent, as in raw mode; otherwise they fail.
    void setRawOutput(bool raw) { rawOutput_ = raw; }
    void setCursorVisible(bool visible) { cursorVisible_ = visible; }
    void setErasesInOwnPaper(bool own) { erasesInOwnPaper_ = own; }

    void feed(std::string_view bytes) {
        for (char c : bytes) feedByte(static_cast<unsigned char>(c));
    }

    int column() const { return column_; }
    int row() const { return row_; }
    bool wrapPending() const { return wrapPending_; }
    bool bold() const { return bold_; }
    bool cursorVisible() const { return cursorVisible_; }
    int ink() const { return ink_; }
    int paper() const { return paper_; }
    bool lineDrawing() const { return lineDrawing_; }

private:
    void feedByte(unsigned char b) {
        if (inEscape_) {
            const bool designation = b == '(' && encoding_ != Encoding::Utf8;
            if (sequence_.empty() && (b == 'D' || b == 'M' || b == '7' || b == '8')) {
                inEscape_ = false;
                if (b == 'D') return index();
                if (b == 'M') return reverseIndex();
                if (b == '7') return save();
                return restoreSaved();
            }
            if (sequence_.empty() && b != '[' && !designation) return fail("ESC followed by " + std::to_string(b));
            sequence_ += static_cast<char>(b);
            if (sequence_[0] == '(') {
                if (sequence_.size() < 2) return;
                inEscape_ = false;
                if (b == '0' || b == 'B') lineDrawing_ = b == '0';
                else fail("ESC ( " + std::to_string(b));
                return;
            }
            if (sequence_.size() > 1 && b >= 0x40 && b <= 0x7E) {
                csi(sequence_.substr(1, sequence_.size() - 2), static_cast<char>(b));
                inEscape_ = false;
            }
            return;
        }
        if (b == 0x1B) {
            inEscape_ = true;
            sequence_.clear();
            return;
        }
        if ((b == '\n' || b == '\r') && utf8Left_ == 0) {
            // Where output is processed, LF would arrive as CR LF.
            if (!rawOutput_) return fail(b == '\n' ? "LF on processed output" : "CR on processed output");
            if (b == '\n') return index();
            column_ = 0;
            wrapPending_ = false;
            return;
        }
        if (b == 0x08 && utf8Left_ == 0) {
            if (wrapPending_) return fail("BS while a wrap is pending");
            column_ = std::max(column_ - 1, 0);
            return;
        }
        if (encoding_ != Encoding::Utf8) return feedSingleByte(b);
        if (utf8Left_ > 0) {
            if ((b & 0xC0) != 0x80) return fail("bad UTF-8");
            utf8_ = (utf8_ << 6) | (b & 0x3F);
            if (--utf8Left_ == 0) print(utf8_);
            return;
        }
        if (b < 0x20 || b == 0x7F) return fail("control byte " + std::to_string(b));
        if (b < 0x80) return print(b);
        if ((b & 0xE0) == 0xC0) {
            utf8_ = b & 0x1F;
            utf8Left_ = 1;
        } else if ((b & 0xF0) == 0xE0) {
            utf8_ = b & 0x0F;
            utf8Left_ = 2;
        } else {
            fail("unexpected UTF-8 lead");
        }
    }

    void feedSingleByte(unsigned char b) {
        if (b < 0x20 || b == 0x7F) return fail("control byte " + std::to_string(b));
        if (b >= 0x80) {
            if (encoding_ == Encoding::Ascii || b < 0xA0) return fail("byte " + std::to_string(b));
            return print(b);  // Latin-1 is the first 256 of Unicode
        }
        if (lineDrawing_ && b >= 0x5F) return print(kLineDrawing[b - 0x5F]);
        print(b);
    }

    static std::vector<int> parameters(const std::string& text) {
        std::vector<int> out{0};
        for (char c : text) {
            if (c == ';') {
                out.push_back(0);
            } else {
                out.back() = out.back() * 10 + (c - '0');
            }
        }
        return out;
    }

    void csi(const std::string& params, char final) {
        if (params == "?25" && (final == 'h' || final == 'l')) {
            cursorVisible_ = final == 'h';
            return;
        }
        for (char c : params) {
            if ((c < '0' || c > '9') && c != ';') return fail("CSI " + params + final);
        }
        const std::vector<int> p = parameters(params);
        const auto param = [&](std::size_t i) { return i < p.size() && p[i] > 0 ? p[i] : 1; };
        switch (final) {
        case 'H':
            row_ = std::min(param(0), rows_) - 1;
            column_ = std::min(param(1), columns_) - 1;
            wrapPending_ = false;
            break;
        case 'A':
        case 'B':
            if (wrapPending_) return fail("CUU or CUD while a wrap is pending");
            row_ = final == 'A' ? std::max(row_ - param(0), 0) : std::min(row_ + param(0), rows_ - 1);
            break;
        case 'C':
            column_ = std::min(column_ + param(0), columns_ - 1);
            wrapPending_ = false;
            break;
        case 'D':
            if (wrapPending_) return fail("CUB while a wrap is pending");
            column_ = std::max(column_ - param(0), 0);
            break;
        case 'J':
            if (p[0] != 2) return fail("ED " + params);
            for (Glyph& g : grid_) g = erased();
            break;
        case 'K':
            if (p.size() != 1 || p[0] != 0) return fail("EL " + params);
            if (wrapPending_) return fail("EL while a wrap is pending");
            for (int c = column_; c < columns_; ++c) grid_[static_cast<std::size_t>(row_ * columns_ + c)] = erased();
            break;
        case 'X':
            if (wrapPending_) return fail("ECH while a wrap is pending");
            for (int c = column_; c < std::min(column_ + param(0), columns_); ++c)
                grid_[static_cast<std::size_t>(row_ * columns_ + c)] = erased();
            break;
        case 'm':
            for (int n : p) sgr(n);
            break;
        default:
            fail("CSI " + params + final);
        }
    }

    void sgr(int n) {
        // ANSI colour order to PC colour numbers.
        static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        if (n == 0) {
            ink_ = paper_ = -1;
            bold_ = false;
        } else if (n >= 30 && n <= 37) {
            ink_ = kPc[n - 30];
        } else if (n >= 90 && n <= 97) {
            ink_ = 8 + kPc[n - 90];
        } else if (n >= 40 && n <= 47) {
            paper_ = kPc[n - 40];
        } else if (n >= 100 && n <= 107) {
            paper_ = 8 + kPc[n - 100];
        } else {
            fail("SGR " + std::to_string(n));
        }
    }

    void print(char32_t ch) {
        if (wrapPending_) {
            wrapPending_ = false;
            column_ = 0;
            if (++row_ == rows_) {
                fail("scrolled");
                row_ = rows_ - 1;
            }
        }
        grid_[static_cast<std::size_t>(row_ * columns_ + column_)] = {ch, ink_, paper_, bold_};
        if (column_ + 1 < columns_) {
            ++column_;
        } else if (autowrap_) {
            wrapPending_ = true;
        }
    }

    Glyph erased() const { return {U' ', -1, erasesInOwnPaper_ ? -1 : paper_, false}; }

    // IND: a row down, the column kept.
    void index() {
        if (wrapPending_) return fail("IND while a wrap is pending");
        if (++row_ == rows_) {
            fail("scrolled");
            row_ = rows_ - 1;
        }
    }

    // RI: a row up, the column kept.
    void reverseIndex() {
        if (wrapPending_) return fail("RI while a wrap is pending");
        if (row_ == 0) return fail("scrolled back");
        --row_;
    }

    // DECSC and DECRC: the place, the colours and the set.
    void save() {
        if (wrapPending_) return fail("DECSC while a wrap is pending");
        saved_ = {column_, row_, ink_, paper_, bold_, lineDrawing_};
    }
    void restoreSaved() {
        column_ = saved_.column;
        row_ = saved_.row;
        ink_ = saved_.ink;
        paper_ = saved_.paper;
        bold_ = saved_.bold;
        lineDrawing_ = saved_.lineDrawing;
        wrapPending_ = false;
    }

    void fail(const std::string& what) { ADD_FAILURE() << "terminal got " << what; }

    int columns_;
    int rows_;
    bool autowrap_;
    Encoding encoding_;
    std::vector<Glyph> grid_;
    int column_ = 0;
    int row_ = 0;
    bool wrapPending_ = false;
    bool cursorVisible_ = true;
    int ink_ = -1;
    int paper_ = -1;
    bool bold_ = false;
    bool lineDrawing_ = false;
    bool rawOutput_ = false;
    bool erasesInOwnPaper_ = false;
    struct Saved {
        int column = 0, row = 0, ink = -1, paper = -1;
        bool bold = false, lineDrawing = false;
    } saved_;
    bool inEscape_ = false;
    std::string sequence_;
    int utf8Left_ = 0;
    char32_t utf8_ = 0;
};

// True when the terminal shows the display where they overlap, and nothing
// of it where they do not. A blank may have been erased, and then has the
// terminal's own ink, which it does not show; any other ink is wrong.
// Without `colours`, in the terminal's own colours.
::testing::AssertionResult shows(const FakeTerminal& term, const Display& display,
                                 char32_t (*expected)(std::uint8_t) = cp437ToUnicode, bool colours = true) {
    for (int row = 0; row < term.rows(); ++row) {
        for (int column = 0; column < term.columns(); ++column) {
            const FakeTerminal::Glyph& g = term.at(column, row);
            if (row >= display.rows() || column >= display.columns()) {
                if (g.ink >= -1) return ::testing::AssertionFailure() << "drawn outside at " << column << "," << row;
                continue;
            }
            const Cell& cell = display.at(column, row);
            const bool erasedBlank = g.ch == U' ' && expected(cell.code) == U' ' && g.ink == -1;
            if (g.ch != expected(cell.code) || (g.ink != (colours ? inkOf(cell.attr) : -1) && !erasedBlank) ||
                g.paper != (colours ? paperOf(cell.attr) : -1) || g.bold) {
                return ::testing::AssertionFailure()
                       << "cell " << column << "," << row << " shows U+" << std::hex << static_cast<unsigned>(g.ch)
                       << std::dec << " ink " << g.ink << " paper " << g.paper << (g.bold ? " bold" : "")
                       << ", display has code "
                       << static_cast<int>(cell.code) << " attr " << static_cast<int>(cell.attr);
            }
        }
    }
    const HardwareCursor& c = display.cursor;
    const bool visible = c.shown && c.column < term.columns() && c.row < term.rows();
    if (term.cursorVisible() != visible) return ::testing::AssertionFailure() << "cursor visibility";
    if (visible && (term.column() != c.column || term.row() != c.row || term.wrapPending())) {
        return ::testing::AssertionFailure() << "cursor at " << term.column() << "," << term.row() << " not "
                                             << c.column << "," << c.row;
    }
    return ::testing::AssertionSuccess();
}

struct Screen {
    FakeTerminal term;
    TerminalRenderer renderer;

    explicit Screen(int columns = kColumns, int rows = kStandardRows, bool autowrap = true)
        : term(columns, rows, autowrap) {}
    Screen(const Charset& charset, FakeTerminal::Encoding encoding, int columns = kColumns,
           int rows = kStandardRows, bool autowrap = true)
        : term(columns, rows, autowrap, encoding), renderer(charset) {}

    std::size_t show(const Display& display) {
        std::string out;
        renderer.render(display, term.columns(), term.rows(), out);
        term.feed(out);
        return out.size();
    }
};

void fill(Display& d, int column, int row, int width, int height, std::uint8_t code, Attribute attr) {
    for (int r = row; r < row + height; ++r) {
        for (int c = column; c < column + width; ++c) d.at(c, r) = {code, attr};
    }
}

void text(Display& d, int column, int row, std::string_view s, Attribute attr) {
    for (char ch : s) d.at(column++, row) = {static_cast<std::uint8_t>(ch), attr};
}

void box(Display& d, int column, int row, int width, int height, Attribute frame) {
    const int right = column + width - 1;
    const int bottom = row + height - 1;
    fill(d, column + 1, row, width - 2, 1, 0xC4, frame);
    fill(d, column + 1, bottom, width - 2, 1, 0xC4, frame);
    fill(d, column, row + 1, 1, height - 2, 0xB3, frame);
    fill(d, right, row + 1, 1, height - 2, 0xB3, frame);
    d.at(column, row) = {0xDA, frame};
    d.at(right, row) = {0xBF, frame};
    d.at(column, bottom) = {0xC0, frame};
    d.at(right, bottom) = {0xD9, frame};
}

// Every code and every attribute somewhere, the corners included.
Display busyDisplay() {
    Display d;
    for (int i = 0; i < kColumns * kStandardRows; ++i) {
        d.at(i % kColumns, i / kColumns) = {static_cast<std::uint8_t>(i), static_cast<Attribute>(i * 7)};
    }
    d.cursor = {10, 5, true};
    return d;
}

int changedCells(const Display& a, const Display& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.cells().size(); ++i) n += a.cells()[i] != b.cells()[i];
    return n;
}

TEST(TerminalRenderer, FirstRenderPaintsEverything) {
    for (bool autowrap : {true, false}) {
        Screen screen(kColumns, kStandardRows, autowrap);
        screen.term.setCursorVisible(false);
        const Display d = busyDisplay();
        screen.show(d);
        EXPECT_TRUE(shows(screen.term, d)) << "autowrap " << autowrap;
    }
}

TEST(TerminalRenderer, SendsOnlyWhatChanged) {
    Screen screen;
    Display d;
    box(d, 2, 2, 20, 5, makeAttribute(15, 1));
    d.cursor = {4, 4, true};
    screen.show(d);
    ASSERT_TRUE(shows(screen.term, d));

    EXPECT_EQ(screen.show(d), 0u);

    d.cursor.column = 9;
    EXPECT_LE(screen.show(d), 4u);  // a step to the right along the row
    EXPECT_TRUE(shows(screen.term, d));

    d.cursor = {70, 20, true};
    EXPECT_LE(screen.show(d), 8u);
    EXPECT_TRUE(shows(screen.term, d));

    d.cursor.shown = false;
    EXPECT_EQ(screen.show(d), 6u);
    EXPECT_TRUE(shows(screen.term, d));
    d.cursor = {1, 1, false};  // moving a hidden cursor costs nothing
    EXPECT_EQ(screen.show(d), 0u);

    // A move, both colours, the letter and the cursor shown again, which is
    // then already in its place.
    d.at(40, 12) = {'A', makeAttribute(15, 1)};
    d.cursor = {41, 12, true};
    EXPECT_LE(screen.show(d), 8u + 8u + 1u + 6u);
    EXPECT_TRUE(shows(screen.term, d));
}

TEST(TerminalRenderer, TypicalChangeCostsFewBytesPerCell) {
    // A tree screen: a green input box with a white frame, a few key boxes.
    Display before;
    const Attribute blank = makeAttribute(7, 0);
    fill(before, 0, 0, kColumns, kStandardRows, ' ', blank);
    box(before, 2, 21, 8, 3, makeAttribute(15, 2));
    text(before, 3, 22, "000123", makeAttribute(15, 2));
    for (int i = 0; i < 3; ++i) {
        box(before, 10 + 20 * i, 4 + 4 * i, 8, 3, makeAttribute(4, 0));
        text(before, 11 + 20 * i, 5 + 4 * i, "00004" + std::to_string(i), makeAttribute(15, 1));
    }
    before.cursor = {9, 22, true};

    // A key is added: its box appears and the input box is drawn afresh,
    // its frame now yellow and its contents cleared.
    Display after = before;
    box(after, 50, 16, 8, 3, makeAttribute(4, 0));
    text(after, 51, 17, "000123", makeAttribute(15, 1));
    box(after, 2, 21, 8, 3, makeAttribute(14, 2));
    fill(after, 3, 22, 6, 1, ' ', makeAttribute(15, 2));
    after.cursor = {3, 22, true};

    Screen screen;
    screen.show(before);
    const std::size_t bytes = screen.show(after);
    EXPECT_TRUE(shows(screen.term, after));
    const int changed = changedCells(before, after);
    ASSERT_EQ(changed, 24 + 24);
    EXPECT_LE(bytes, 6u * static_cast<unsigned>(changed));
}

TEST(TerminalRenderer, CrossesUnchangedCellsCorrectly) {
    // Rows of unchanged cells in one colour, in box glyphs, and in colours
    // that differ from cell to cell; changes every so many cells, so that
    // however the renderer crosses the cells between, it is checked.
    Display d;
    for (int c = 0; c < kColumns; ++c) {
        d.at(c, 1) = {'a', makeAttribute(7, 1)};
        d.at(c, 2) = {0xCD, makeAttribute(7, 1)};
        d.at(c, 3) = {static_cast<std::uint8_t>(0xB0 + c % 3), makeAttribute(c % 16, c % 5)};
    }
    Screen screen;
    screen.show(d);
    for (int row = 1; row <= 3; ++row) {
        for (int gap = 1; gap <= 12; ++gap) {
            Display next = d;
            for (int c = 0; c < kColumns; c += gap + 1) next.at(c, row).code = 'x';
            screen.show(next);
            ASSERT_TRUE(shows(screen.term, next)) << "row " << row << " gap " << gap;
            screen.show(d);
            ASSERT_TRUE(shows(screen.term, d)) << "row " << row << " gap " << gap;
        }
    }
}

TEST(TerminalRenderer, CrossesUnchangedCellsCheaply) {
    Display d;
    for (int c = 0; c < kColumns; ++c) {
        d.at(c, 1) = {'a', makeAttribute(7, 1)};
        d.at(c, 2) = {0xCD, makeAttribute(7, 1)};
    }
    const unsigned start = 8 + 9;  // a move and both colours, once
    {
        // One plain letter in between costs less to send again than to skip.
        Screen screen;
        screen.show(d);
        Display next = d;
        for (int c = 0; c < kColumns; c += 2) next.at(c, 1).code = 'b';
        EXPECT_LE(screen.show(next), start + 40 * 2);
        EXPECT_TRUE(shows(screen.term, next));
    }
    {
        // A dozen box glyphs cost more to send again than to skip.
        Screen screen;
        screen.show(d);
        Display next = d;
        for (int c = 0; c < kColumns; c += 13) next.at(c, 2).code = 0xCE;
        EXPECT_LE(screen.show(next), start + 7 * (4 + 3));
        EXPECT_TRUE(shows(screen.term, next));
    }
}

bool hasSgr(std::string_view bytes) {
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 2)) {
        const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end != std::string_view::npos && bytes[end] == 'm') return true;
    }
    return false;
}

TEST(TerminalRenderer, WithoutColoursSendsNone) {
    std::mt19937 random(7);
    Screen screen;
    screen.renderer = TerminalRenderer(Charset::utf8(), TerminalTraits{.colours = false});
    screen.term.scribble(random);
    screen.term.feed(terminalStartSequence());
    Display d = busyDisplay();
    std::string out;
    screen.renderer.render(d, kColumns, kStandardRows, out);
    screen.term.feed(out);
    EXPECT_FALSE(hasSgr(out));
    EXPECT_TRUE(shows(screen.term, d, cp437ToUnicode, false));

    // Changes of colour alone show nothing new; those of letters do, however
    // the cells between are crossed.
    for (int gap = 1; gap <= 12; ++gap) {
        Display next = d;
        for (int c = 0; c < kColumns; c += gap + 1) {
            next.at(c, 3).code = 'x';
            next.at(c, 4).attr = makeAttribute(gap, 15 - gap);
        }
        next.cursor = {gap, 4, true};
        out.clear();
        screen.renderer.render(next, kColumns, kStandardRows, out);
        screen.term.feed(out);
        EXPECT_FALSE(hasSgr(out)) << "gap " << gap;
        ASSERT_TRUE(shows(screen.term, next, cp437ToUnicode, false)) << "gap " << gap;
    }
}

TEST(TerminalRenderer, ClipsToASmallerTerminal) {
    for (bool autowrap : {true, false}) {
        Screen screen(60, 20, autowrap);
        Display d = busyDisplay();
        screen.show(d);
        EXPECT_TRUE(shows(screen.term, d));

        // Changes out of sight send nothing; the cursor there is hidden.
        d.at(70, 5).code = 'x';
        d.at(5, 22).code = 'y';
        EXPECT_EQ(screen.show(d), 0u);
        d.cursor = {65, 3, true};
        screen.show(d);
        EXPECT_TRUE(shows(screen.term, d));
        EXPECT_FALSE(screen.term.cursorVisible());
    }
}

TEST(TerminalRenderer, LeavesTheRestOfABiggerTerminalAlone) {
    Screen screen(100, 30);
    Display d = busyDisplay();
    d.cursor = {79, 24, true};
    screen.show(d);
    EXPECT_TRUE(shows(screen.term, d));
}

TEST(TerminalRenderer, ANewTerminalSizeRepaints) {
    const Display d = busyDisplay();
    for (const auto& [columns, rows] : {std::pair{40, 25}, std::pair{80, 10}}) {
        TerminalRenderer renderer;
        std::string out;
        renderer.render(d, columns, rows, out);
        FakeTerminal big(kColumns, kStandardRows);
        out.clear();
        renderer.render(d, kColumns, kStandardRows, out);
        big.feed(out);
        EXPECT_TRUE(shows(big, d)) << "from " << columns << "x" << rows;
    }
}

TEST(TerminalRenderer, InvalidateRestatesEverything) {
    std::mt19937 random(7);
    Screen screen;
    Display d;
    fill(d, 0, 0, kColumns, kStandardRows, 'o', makeAttribute(14, 1));
    d.cursor = {20, 10, true};
    screen.show(d);
    const HardwareCursor cursors[] = {{0, 0, true}, {0, 0, true}, {20, 10, true}, {5, 5, false}, {5, 5, false}};
    for (const HardwareCursor& cursor : cursors) {
        d.cursor = cursor;
        // Another program had the terminal meanwhile; it may have left the
        // very colour and cursor state the renderer last sent, or another.
        screen.term.scribble(random);
        screen.renderer.invalidate();
        screen.show(d);
        EXPECT_TRUE(shows(screen.term, d));
        EXPECT_EQ(screen.show(d), 0u);
    }
}

TEST(TerminalRenderer, RandomEditsShowTrue) {
    const struct {
        int columns, rows;
        bool autowrap;
    } terminals[] = {{80, 25, true}, {80, 25, false}, {79, 24, true}, {100, 30, true}, {33, 9, false}};
    std::mt19937 random(12345);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (const auto& t : terminals) {
        SCOPED_TRACE(::testing::Message() << t.columns << "x" << t.rows << " autowrap " << t.autowrap);
        Screen screen(t.columns, t.rows, t.autowrap);
        Display d;
        for (int round = 0; round < 60; ++round) {
            Display next = d;
            const int edits = pick(6);
            for (int e = 0; e < edits; ++e) {
                const int column = pick(kColumns);
                const int row = pick(kStandardRows);
                fill(next, column, row, 1 + pick(kColumns - column), 1 + pick(std::min(4, kStandardRows - row)),
                     static_cast<std::uint8_t>(pick(256)), static_cast<Attribute>(pick(256)));
            }
            for (int e = pick(20); e > 0; --e) {
                next.at(pick(kColumns), pick(kStandardRows)) = {static_cast<std::uint8_t>(pick(256)),
                                                                static_cast<Attribute>(pick(256))};
            }
            next.cursor = {pick(kColumns), pick(kStandardRows), pick(4) != 0};
            if (pick(10) == 0) {
                screen.term.scribble(random);
                screen.renderer.invalidate();
            }
            screen.show(next);
            ASSERT_TRUE(shows(screen.term, next)) << "round " << round;
            d = next;
        }
    }
}

TEST(TerminalSequences, StartClearsAndEndResets) {
    std::mt19937 random(3);
    FakeTerminal term(kColumns, kStandardRows);
    term.scribble(random);
    term.feed(terminalStartSequence());
    EXPECT_EQ(term.column(), 0);
    EXPECT_EQ(term.row(), 0);
    EXPECT_EQ(term.ink(), -1);
    EXPECT_EQ(term.paper(), -1);
    EXPECT_FALSE(term.bold());
    for (int row = 0; row < kStandardRows; ++row) {
        for (int column = 0; column < kColumns; ++column) ASSERT_EQ(term.at(column, row).ch, U' ');
    }

    term.scribble(random);
    term.setCursorVisible(false);
    term.feed(terminalEndSequence(24));
    EXPECT_EQ(term.column(), 0);
    EXPECT_EQ(term.row(), 24);
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_EQ(term.ink(), -1);
    EXPECT_EQ(term.paper(), -1);
    EXPECT_FALSE(term.bold());
}

TEST(RenderText, InColourAsATerminalGetsIt) {
    Display d(4);
    text(d, 0, 0, "AB", makeAttribute(7, 0));
    d.at(0, 1) = {'x', makeAttribute(15, 1)};
    d.at(1, 1) = {'y', makeAttribute(14, 1)};  // the ink alone changes
    d.at(2, 1) = {'z', makeAttribute(14, 2)};  // the paper alone
    d.at(3, 1) = {'w', makeAttribute(1, 4)};   // both
    // Blanks at the end stay on a paper of their own, and go on the start
    // window's black, which an erase in black to the line's end puts back
    // (not after a full line); without colours they go whatever their paper.
    fill(d, 4, 1, 2, 1, ' ', makeAttribute(7, 6));
    fill(d, 6, 1, 4, 1, ' ', makeAttribute(7, 0));
    fill(d, 0, 2, kColumns, 1, ' ', makeAttribute(7, 6));
    fill(d, 0, 3, kColumns, 1, ' ', makeAttribute(15, 0));
    EXPECT_EQ(renderText(d, Charset::utf8(), true),
              "\x1b[0;37;40mAB\x1b[K\x1b[0m\n"
              "\x1b[0;97;44mx\x1b[93my\x1b[42mz\x1b[34;41mw\x1b[37;43m  \x1b[40m\x1b[K\x1b[0m\n"
              "\x1b[0;37;43m" + std::string(kColumns, ' ') + "\x1b[0m\n"
              "\x1b[0;97;40m\x1b[K\x1b[0m\n");
    EXPECT_EQ(renderText(d), "AB\nxyzw\n\n\n");
}

TEST(RenderText, CutsTrailingBlanks) {
    Display d(4);
    text(d, 0, 0, "AB", makeAttribute(7, 0));
    d.at(5, 0).code = 0;
    d.at(1, 1).code = 0;  // shows as a blank, in the middle too
    d.at(2, 1).code = 'c';
    box(d, 0, 2, 4, 2, makeAttribute(4, 1));
    EXPECT_EQ(renderText(d),
              "AB\n"
              "  c\n"
              "\u250C\u2500\u2500\u2510\n"
              "\u2514\u2500\u2500\u2518\n");
    EXPECT_EQ(renderText(Display(2)), "\n\n");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Box glyphs come out in single lines, by their shape; the rest as
// themselves where the charset has them, else as '?'.
char32_t boxOr(std::uint8_t code, char32_t highest) {
    if (const char letter = Charset::lineDrawingLetter(code)) return kLineDrawing[static_cast<std::size_t>(letter - 0x5F)];
    const char32_t c = cp437ToUnicode(code);
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= highest) ? c : U'?';
}
char32_t onLatin1(std::uint8_t code) { return boxOr(code, 0xFF); }
char32_t onAscii(std::uint8_t code) { return boxOr(code, 0); }

const Charset& latin1() {
    static const Charset charset("ISO-8859-1");
    return charset;
}
const Charset& ascii() {
    static const Charset charset("ANSI_X3.4-1968");
    return charset;
}

struct Local {
    const char* name;
    const Charset& charset;
    FakeTerminal::Encoding encoding;
    char32_t (*expected)(std::uint8_t);
};

// The Ascii terminal fails on any byte of 80h or above.
const Local kLocals[] = {
    {"Latin-1", latin1(), FakeTerminal::Encoding::Latin1, onLatin1},
    {"ASCII", ascii(), FakeTerminal::Encoding::Ascii, onAscii},
};

TEST(TerminalRendererLocal, FirstRenderPaintsEverything) {
    std::mt19937 random(5);
    for (const Local& l : kLocals) {
        for (bool autowrap : {true, false}) {
            SCOPED_TRACE(::testing::Message() << l.name << " autowrap " << autowrap);
            Screen screen(l.charset, l.encoding, kColumns, kStandardRows, autowrap);
            screen.term.scribble(random);  // G0 may be the line drawing set already, or not
            const Display d = busyDisplay();
            screen.show(d);
            EXPECT_TRUE(shows(screen.term, d, l.expected));
        }
    }
}

TEST(TerminalRendererLocal, SwitchesSetsOnlyWhereTheyChange) {
    Screen screen(ascii(), FakeTerminal::Encoding::Ascii);
    Display d;
    screen.show(d);
    std::string out;
    const auto render = [&] {
        out.clear();
        screen.renderer.render(d, kColumns, kStandardRows, out);
        screen.term.feed(out);
        return out;
    };
    text(d, 10, 5, "a", makeAttribute(7, 0));
    d.at(11, 5).code = 0xDA;
    d.at(12, 5).code = 0xC4;
    d.at(13, 5).code = 0xBF;
    d.at(14, 5).code = 'b';
    EXPECT_EQ(render(), "\x1b[6;11Ha\x1b(0lqk\x1b(Bb\x1b" "8");  // the cursor back home by DECRC
    // The set stays as it is between updates.
    d.at(12, 5).code = 0xCD;
    EXPECT_EQ(render(), "\x1b[6;13H\x1b(0q\x1b[H");
    EXPECT_TRUE(screen.term.lineDrawing());
    d.at(13, 5).code = 0xB3;
    EXPECT_EQ(render(), "\x1b[6;14Hx\x1b[H\x1b" "7");  // home saved again, with G0 as it is now
    d.at(12, 5).code = 'c';
    EXPECT_EQ(render(), "\x1b[6;13H\x1b(Bc\x1b[H");
    EXPECT_TRUE(shows(screen.term, d, onAscii));
}

TEST(TerminalRendererLocal, CrossesUnchangedCellsCorrectly) {
    // As for UTF-8, and a row where the set changes from cell to cell.
    Display d;
    for (int c = 0; c < kColumns; ++c) {
        d.at(c, 1) = {'a', makeAttribute(7, 1)};
        d.at(c, 2) = {0xCD, makeAttribute(7, 1)};
        d.at(c, 3) = {static_cast<std::uint8_t>(c % 2 ? 0xB3 : 'a' + c % 3), makeAttribute(7, 1)};
        d.at(c, 4) = {static_cast<std::uint8_t>(c % 3 ? 0xC4 : 0x82), makeAttribute(c % 16, c % 5)};
    }
    for (const Local& l : kLocals) {
        SCOPED_TRACE(l.name);
        Screen screen(l.charset, l.encoding);
        screen.show(d);
        for (int row = 1; row <= 4; ++row) {
            for (int gap = 1; gap <= 12; ++gap) {
                for (std::uint8_t change : {std::uint8_t{'x'}, std::uint8_t{0xC5}}) {
                    Display next = d;
                    for (int c = 0; c < kColumns; c += gap + 1) next.at(c, row).code = change;
                    screen.show(next);
                    ASSERT_TRUE(shows(screen.term, next, l.expected)) << "row " << row << " gap " << gap;
                    screen.show(d);
                    ASSERT_TRUE(shows(screen.term, d, l.expected)) << "row " << row << " gap " << gap;
                }
            }
        }
    }
}

TEST(TerminalRendererLocal, CrossesUnchangedCellsCheaply) {
    // A row of box glyphs, changed every so many cells. A move, the paper
    // colour, a switch and the cursor's way back, once.
    Display d;
    for (int c = 0; c < kColumns; ++c) d.at(c, 2) = {0xCD, makeAttribute(7, 1)};
    const unsigned start = 4 + 5 + 3 + 3;
    const auto change = [&](int step, auto code) {
        Screen screen(ascii(), FakeTerminal::Encoding::Ascii);
        screen.show(d);
        Display next = d;
        for (int c = 0; c < kColumns; c += step) next.at(c, 2).code = code(c / step);
        const std::size_t bytes = screen.show(next);
        EXPECT_TRUE(shows(screen.term, next, onAscii));
        return bytes;
    };
    // Between letters, two box glyphs cost more to send again, switches
    // and all, than to skip.
    EXPECT_LE(change(3, [](int) { return 'x'; }), start + 1 + 26 * (4 + 1));
    // From a letter to a box glyph, or back, over two box glyphs: the
    // switch is needed either way, and sending them is cheaper.
    EXPECT_LE(change(3, [](int i) { return i % 2 ? 'x' : 0xCE; }), start + 1 + 26 * (3 + 2 + 1));
    // Over five, a skip and the switch are cheaper.
    EXPECT_LE(change(6, [](int i) { return i % 2 ? 'x' : 0xCE; }), start + 1 + 13 * (4 + 3 + 1));
}

TEST(TerminalRendererLocal, FramesCostLessThanInUtf8) {
    // A row of box glyphs is a byte a glyph and a switch either side.
    Display d;
    box(d, 2, 2, 20, 5, makeAttribute(15, 1));
    Screen utf8;
    Screen local(ascii(), FakeTerminal::Encoding::Ascii);
    utf8.show(Display{});
    local.show(Display{});
    const std::size_t utf8Bytes = utf8.show(d);
    const std::size_t localBytes = local.show(d);
    EXPECT_TRUE(shows(local.term, d, onAscii));
    EXPECT_LT(localBytes, utf8Bytes);
}

TEST(TerminalRendererLocal, RandomEditsShowTrue) {
    std::mt19937 random(54321);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (const Local& l : kLocals) {
        for (const auto& [columns, rows, autowrap] : {std::tuple{80, 25, true}, {79, 24, false}, {33, 9, true}}) {
            SCOPED_TRACE(::testing::Message() << l.name << " " << columns << "x" << rows << " autowrap " << autowrap);
            Screen screen(l.charset, l.encoding, columns, rows, autowrap);
            Display d;
            for (int round = 0; round < 60; ++round) {
                Display next = d;
                for (int e = pick(6); e > 0; --e) {
                    const int column = pick(kColumns);
                    const int row = pick(kStandardRows);
                    fill(next, column, row, 1 + pick(kColumns - column), 1 + pick(std::min(4, kStandardRows - row)),
                         static_cast<std::uint8_t>(pick(256)), static_cast<Attribute>(pick(256)));
                }
                for (int e = pick(20); e > 0; --e) {
                    // Box glyphs often, so that runs of them and their ends are many.
                    const auto code = static_cast<std::uint8_t>(pick(2) ? 0xB3 + pick(40) : pick(256));
                    next.at(pick(kColumns), pick(kStandardRows)) = {code, static_cast<Attribute>(pick(256))};
                }
                next.cursor = {pick(kColumns), pick(kStandardRows), pick(4) != 0};
                if (pick(10) == 0) {
                    screen.term.scribble(random);
                    screen.renderer.invalidate();
                }
                screen.show(next);
                ASSERT_TRUE(shows(screen.term, next, l.expected)) << "round " << round;
                d = next;
            }
        }
    }
}

TEST(TerminalSequences, EndRestoresTheCharacterSet) {
    std::mt19937 random(4);
    FakeTerminal term(kColumns, kStandardRows, true, FakeTerminal::Encoding::Ascii);
    term.scribble(random);
    term.feed("\x1b(0");
    term.feed(terminalEndSequence(24, ascii()));
    EXPECT_FALSE(term.lineDrawing());
    EXPECT_EQ(term.column(), 0);
    EXPECT_EQ(term.row(), 24);
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_EQ(term.ink(), -1);
}

TEST(RenderText, InTheLocalCharset) {
    Display d(3);
    text(d, 0, 0, "AB", makeAttribute(7, 0));
    d.at(2, 0).code = 0x82;  // é
    d.at(3, 0).code = 0xE0;  // α
    box(d, 0, 1, 4, 2, makeAttribute(4, 1));
    d.at(0, 1).code = 0xC9;  // ╔
    d.at(3, 2).code = 0xBA;  // ║
    EXPECT_EQ(renderText(d, ascii()),
              "AB??\n"
              "+--+\n"
              "+--|\n");
    EXPECT_EQ(renderText(d, latin1()),
              "AB\xE9?\n"
              "+--+\n"
              "+--|\n");
}

// As a program's session goes: boxes drawn and cleared in a few colours, the
// cursor back in the input box after most updates, at times somewhere else,
// now and then another program in between; with LF and CR sent plain where
// the output is not processed, and never where it is; and on a terminal
// that erases in its own paper, told so.
TEST(TerminalRenderer, SessionLikeEditsShowTrue) {
    struct Terminal {
        const char* name;
        const Charset& charset;
        FakeTerminal::Encoding encoding;
        char32_t (*expected)(std::uint8_t);
    };
    const Terminal terminals[] = {{"UTF-8", Charset::utf8(), FakeTerminal::Encoding::Utf8, cp437ToUnicode},
                                  {"Latin-1", latin1(), FakeTerminal::Encoding::Latin1, onLatin1},
                                  {"ASCII", ascii(), FakeTerminal::Encoding::Ascii, onAscii}};
    const Attribute colours[] = {0x04, 0x1F, 0x2F, 0x0E, 0x07};
    std::mt19937 random(777);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (const Terminal& t : terminals) {
        for (const auto& [raw, erasesInColour] : {std::pair{false, true}, {true, true}, {true, false}}) {
            for (const auto& [columns, rows] : {std::pair{80, 25}, {80, 30}, {41, 13}}) {
                SCOPED_TRACE(::testing::Message() << t.name << (raw ? " raw " : " processed ") << columns << "x" << rows
                                                  << (erasesInColour ? "" : ", erasing in its own paper"));
                Screen screen(t.charset, t.encoding, columns, rows);
                screen.renderer = TerminalRenderer(t.charset, TerminalTraits{.erasesInColour = erasesInColour});
                screen.term.setRawOutput(raw);
                screen.renderer.setPlainControls(raw);
                screen.term.setErasesInOwnPaper(!erasesInColour);
                Display d;
                for (int round = 0; round < 150; ++round) {
                    Display next = d;
                    for (int e = 1 + pick(3); e > 0; --e) {
                        const int width = 3 + pick(8);
                        const int column = pick(kColumns - width + 1);
                        const int row = pick(kStandardRows - 2);
                        const Attribute frame = colours[pick(5)];
                        if (pick(4) == 0) {
                            fill(next, column, row, width, 3, ' ', colours[pick(5)]);  // closed
                        } else {
                            box(next, column, row, width, 3, frame);
                            fill(next, column + 1, row + 1, width - 2, 1, ' ', colours[pick(5)]);
                            text(next, column + 1, row + 1, std::string(static_cast<std::size_t>(pick(width - 1)), 'k'),
                                 colours[pick(5)]);
                        }
                    }
                    next.cursor = pick(5) ? HardwareCursor{1, 21, true}
                                          : HardwareCursor{pick(kColumns), pick(kStandardRows), pick(4) != 0};
                    if (pick(25) == 0) {
                        screen.term.scribble(random);
                        screen.renderer.invalidate();
                    }
                    screen.show(next);
                    ASSERT_TRUE(shows(screen.term, next, t.expected)) << "round " << round;
                    d = next;
                }
            }
        }
    }
}

TEST(TerminalRenderer, TheCursorComesBackInTwoBytes) {
    Screen screen;
    Display d;
    d.cursor = {1, 21, true};
    screen.show(d);
    for (int round = 0; round < 4; ++round) {
        box(d, 10 + 9 * round, 4, 8, 3, 0x04);
        std::string out;
        screen.renderer.render(d, kColumns, kStandardRows, out);
        screen.term.feed(out);
        ASSERT_TRUE(shows(screen.term, d));
        // Saved on the way back at the second update, restored from then on.
        if (round >= 2) {
            EXPECT_EQ(out.substr(out.size() - 2), "\x1b" "8") << "round " << round;
        }
    }
}

// A terminal that erases in its own paper shows the input box true once a
// key is taken from it: a short run of coloured blanks is written.
TEST(TerminalRenderer, ShortColouredBlankRunsAreWritten) {
    const Attribute input = makeAttribute(15, 2);
    for (int length = 1; length <= 6; ++length) {
        SCOPED_TRACE(length);
        Screen screen(kColumns + 1, kStandardRows + 1);  // not cleared first: every cell is sent
        screen.term.setErasesInOwnPaper(true);
        Display d;
        fill(d, 0, 0, kColumns, kStandardRows, '.', makeAttribute(7, 0));
        text(d, 1, 21, std::string("abcdef").substr(0, static_cast<std::size_t>(length)), input);
        d.cursor = {1 + length, 21, true};
        screen.show(d);
        ASSERT_TRUE(shows(screen.term, d));
        fill(d, 1, 21, length, 1, ' ', input);
        d.cursor = {1, 21, true};
        screen.show(d);
        EXPECT_TRUE(shows(screen.term, d));
    }
}

// From the environment, never from a guess at the terminal inside it.
TEST(TerminalTraits, OnlyGnuScreenIsTakenNotToEraseInColour) {
    const struct {
        const char* term;
        const char* sty;   // set inside GNU screen
        const char* tmux;  // set inside tmux
        bool erases;
    } cases[] = {
        {"xterm-256color", nullptr, nullptr, true},
        {"linux", nullptr, nullptr, true},
        {nullptr, nullptr, nullptr, true},
        {"tmux-256color", nullptr, "/tmp/tmux-0/default,1,0", true},
        {"screen", nullptr, "/tmp/tmux-0/default,1,0", true},  // older tmux's default TERM
        {"screen", "1234.pts-0.host", nullptr, false},
        {"screen", "1234.pts-0.host", "/tmp/tmux-0/default,1,0", false},  // screen inside tmux
        {"screen.xterm-256color", nullptr, nullptr, false},             // screen, seen over ssh
        {"xterm-256color", "1234.pts-0.host", nullptr, false},
        {"tmux-256color", "1234.pts-0.host", "/tmp/tmux-0/default,1,0", true},  // tmux inside screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "TERM=" << (c.term ? c.term : "(unset)") << " STY " << (c.sty != nullptr)
                                          << " TMUX " << (c.tmux != nullptr));
        for (const bool colours : {true, false}) {
            const TerminalTraits traits = terminalTraits(c.term, c.sty, c.tmux, colours);
            EXPECT_EQ(traits.erasesInColour, c.erases);
            EXPECT_EQ(traits.colours, colours);
        }
    }
}

}  // namespace
}  // namespace platform
