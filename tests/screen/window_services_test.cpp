/*
 * Drives the window services through a fake console and a test heap and checks three things: the
 * cells that show, the handles that still work and the heap bytes in use. A test usually builds a
 * Screen, opens windows from the definitions box makes, and reads the result through cell or
 * codes, which compose the display first. Writing takes no handle, so a test that checks its text
 * writes while the window it means is the last one opened. Opening, moving and closing go by
 * handle and may reach a window lower in the stack. Window corners are inclusive screen positions,
 * and the start window counts as open throughout.
 */
#include "screen/window_services.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_console.hpp"
#include "support/installed_heap.hpp"

namespace {

using namespace std::string_view_literals;
using platform::Cell;
using platform::makeAttribute;
using screen::Window;
using screen::WindowDef;
using testing_support::codesAt;
using testing_support::InvalidWindow;

// The colour of cells no opened window covers, so finding it again after a close or a move shows
// that the start window is visible there.
constexpr platform::Attribute kStartText = makeAttribute(15, 0);

// Text ink on paper, frame yellow on black unless told otherwise.
WindowDef box(int c1, int r1, int c2, int r2, int ink = 15, int paper = 1, bool wrap = true, bool framed = true) {
    // Corners are inclusive: box(0, 0, 7, 5) is 8 by 6 cells with its frame, 6 by 4 inside. They
    // may lie beyond the screen, which some tests rely on, but a negative one would wrap in the
    // cast to 16 bits.
    return WindowDef{
        .col1 = static_cast<std::uint16_t>(c1),
        .row1 = static_cast<std::uint16_t>(r1),
        .col2 = static_cast<std::uint16_t>(c2),
        .row2 = static_cast<std::uint16_t>(r2),
        .inkColour = static_cast<std::uint8_t>(ink),
        .paperColour = static_cast<std::uint8_t>(paper),
        .showCursor = false,
        .wrapText = wrap,
        .startHidden = false,
        .framed = framed,
        .frameGlyphs = screen::kSingleFrame,
        .frameInkColour = 14,
        .framePaperColour = 0,
    };
}

// Passes on the pointer alone, so the caller gives the length separately. Text with a NUL inside
// must come from an sv literal, or its size would stop at that NUL.
const std::uint8_t* bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// Members are built in the order they are declared, not in that of the initialiser list. The
// services are constructed from the heap, console and display, so they must stay last; that also
// destroys them first.
struct Screen {
    explicit Screen(int rows = 25) : display(rows), services(display, console, heap.heap(), 80) {}

    // Composes at each call, so a check sees everything done up to then. Tests about the display
    // before any composing read the display member instead.
    const Cell& cell(int column, int row) { return services.compose().at(column, row); }
    std::string codes(int column, int row, int count) { return codesAt(services.compose(), column, row, count); }
    void write(std::string_view text) { services.writeString(bytes(text), text.size()); }

    testing_support::InstalledHeap heap;
    testing_support::FakeConsole console;
    platform::Display display;
    screen::WindowServices services;
};

// The four corners of a framed window, in its frame colour.
void expectCorners(Screen& s, int c1, int r1, int c2, int r2, platform::Attribute frame) {
    // Box-drawing codes of code page 437: 218 top left, 191 top right, 192 bottom left, 217 bottom
    // right. The position is printed on failure, since the helper serves many boxes.
    EXPECT_EQ(s.cell(c1, r1), (Cell{218, frame})) << c1 << "," << r1;
    EXPECT_EQ(s.cell(c2, r1), (Cell{191, frame})) << c2 << "," << r1;
    EXPECT_EQ(s.cell(c1, r2), (Cell{192, frame})) << c1 << "," << r2;
    EXPECT_EQ(s.cell(c2, r2), (Cell{217, frame})) << c2 << "," << r2;
}

// Must agree with the frame ink 14 and frame paper 0 that box sets, or every frame check here
// fails.
constexpr platform::Attribute kYellowFrame = makeAttribute(14, 0);

TEST(WindowServices, TheTopmostWindowShowsAndClosingRevealsWhatIsBeneath) {
    Screen s;
    // Sixteen characters on row 0, each equal to its column in hexadecimal, so a revealed cell
    // tells which column it came from: column 12 must show 'c'.
    s.write("0123456789abcdef");
    const Window a = s.services.openWindow(box(2, 0, 8, 4, 15, 1));
    // Overlaps a in columns 5 to 8 and rows 2 to 4. Cell (6, 3) is therefore inside both and shows
    // the colour of the upper one.
    const Window b = s.services.openWindow(box(5, 2, 12, 6, 0, 7));
    const auto aText = makeAttribute(15, 1), bText = makeAttribute(0, 7);
    EXPECT_EQ(s.cell(6, 3), (Cell{' ', bText}));
    EXPECT_EQ(s.cell(3, 1), (Cell{' ', aText}));
    EXPECT_EQ(s.cell(5, 2), (Cell{218, kYellowFrame}));  // b's corner over a's interior
    EXPECT_EQ(s.cell(8, 0), (Cell{191, kYellowFrame}));
    EXPECT_EQ(s.cell(12, 0), (Cell{'c', kStartText}));

    s.services.closeWindow(b);
    EXPECT_EQ(s.cell(6, 3), (Cell{' ', aText}));
    EXPECT_EQ(s.cell(8, 3), (Cell{179, kYellowFrame}));
    EXPECT_EQ(s.cell(10, 3), (Cell{' ', kStartText}));

    // The lower window closed under one that stays.
    const Window c = s.services.openWindow(box(5, 2, 12, 6, 0, 7));
    // Here a goes while c lies over part of it: the cells only a covered fall back to the start
    // window, and the shared ones must stay as c paints them.
    s.services.closeWindow(a);
    EXPECT_EQ(s.cell(2, 0), (Cell{'2', kStartText}));
    EXPECT_EQ(s.cell(4, 1), (Cell{' ', kStartText}));
    EXPECT_EQ(s.cell(5, 2), (Cell{218, kYellowFrame}));
    EXPECT_EQ(s.cell(6, 3), (Cell{' ', bText}));
    s.services.closeWindow(c);
    // The start window is included in the count, so 1 means that every opened window is gone.
    EXPECT_EQ(s.services.openWindowCount(), 1u);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(s.cell(x, 0).attr, kStartText);
    EXPECT_EQ(s.codes(0, 0, 17), "0123456789abcdef ");
}

TEST(WindowServices, OpenWindowKeepsTheWindowOnTheScreen) {
    for (const int rows : {25, 34}) {
        SCOPED_TRACE(::testing::Message() << rows << " rows");
        Screen s(rows);
        const int last = rows - 1;
        // Both far corners are cut to the last column and row, and the frame is drawn at the cut
        // edge instead of running off the screen.
        s.services.openWindow(box(70, 20, 200, 300));
        expectCorners(s, 70, 20, 79, last, kYellowFrame);
        // Too small for a frame once it is cut to the screen: a single blank cell.
        s.services.openWindow(box(100, 100, 200, 300, 15, 4));
        // All four coordinates are cut to the last cell. The window opens without its frame rather
        // than being refused, and the two neighbouring cells still show the first window's frame.
        EXPECT_EQ(s.cell(79, last), (Cell{' ', makeAttribute(15, 4)}));
        EXPECT_EQ(s.cell(78, last), (Cell{196, kYellowFrame}));
        EXPECT_EQ(s.cell(79, last - 1), (Cell{179, kYellowFrame}));
    }
}

TEST(WindowServices, ChangeWindowRefusesAWindowTooSmallForItsFrame) {
    // The far corner is cut to the screen before the size is judged, and a framed window then
    // needs three cells each way. Rows 24 to 26 show it: on 25 rows the bottom is cut to 24 and 24
    // + 2 > 24 is refused, while on 34 rows 26 stays and the move is done.
    const struct {
        int rows;
        bool framed;
        int c1, r1, c2, r2;
        bool done;
    } cases[] = {
        {25, true, 30, 5, 31, 10, false},  // c1 + 2 > c2
        {25, true, 30, 5, 30, 10, false},
        {25, true, 30, 5, 20, 10, false},
        {25, true, 10, 8, 20, 9, false},   // r1 + 2 > r2
        {25, true, 85, 0, 90, 2, false},   // c2 cut to 79 first
        {25, true, 37, 24, 44, 26, false}, // a node box at row 24: r2 cut to 24
        {34, true, 37, 24, 44, 26, true},
        {25, true, 37, 22, 44, 24, true},
        {25, true, 30, 5, 32, 7, true},    // the smallest framed window
        {25, true, 77, 0, 200, 2, true},
        {25, false, 5, 5, 5, 5, true},     // unframed: one cell will do
        {25, false, 6, 5, 5, 5, false},
        {25, false, 5, 6, 5, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " rows, " << (c.framed ? "framed " : "unframed ") << c.c1
                                          << "," << c.r1 << " " << c.c2 << "," << c.r2);
        Screen s(c.rows);
        // No case asks for this same place, so a move that is carried out always alters the
        // composed cells, and equal cells can stand for a refusal.
        const Window w = s.services.openWindow(box(10, 5, 20, 10, 15, 1, true, c.framed));
        // Gives the window cells of its own, so that the heap check below would notice a refused
        // move that had already released or resized them.
        s.write("hi");
        // A copy is needed, because compose hands out the live display that the next call
        // repaints.
        const std::vector<Cell> before = s.services.compose().cells();
        const std::size_t bytes = s.heap.bytesInUse();
        s.services.changeWindow(w, static_cast<std::uint16_t>(c.c1), static_cast<std::uint16_t>(c.r1),
                                static_cast<std::uint16_t>(c.c2), static_cast<std::uint16_t>(c.r2));
        const bool unchanged = s.services.compose().cells() == before;
        EXPECT_EQ(!unchanged, c.done);
        if (!c.done) {
            EXPECT_EQ(s.heap.bytesInUse(), bytes);
        } else if (c.framed) {
            // The table holds the corners as asked for, so the expected ones are cut to the screen
            // in the same way.
            expectCorners(s, c.c1, c.r1, std::min(c.c2, 79), std::min(c.r2, c.rows - 1), kYellowFrame);
        } else {
            // The one unframed case that succeeds is the single cell at (5, 5). With no frame, the
            // first letter of "hi" is kept in that cell.
            EXPECT_EQ(s.cell(5, 5), (Cell{'h', makeAttribute(15, 1)}));
        }
        // An invalid handle would throw here and fail the test, so this also shows that neither a
        // refused nor a finished move changes the handle.
        s.services.closeWindow(w);  // the handle is still good
    }
}

// Where a program runs out of heap follows from what each window takes: the
// record bytes it is given, rounded to the heap's unit, and its cells once it
// is written to, all given back when it moves or closes.
TEST(WindowServices, AWindowTakesItsRecordBytesAndItsCellsOnceWritten) {
    // A record of 70 bytes takes 72 on the near heap, while 80 is already a whole number of units
    // on the other. The cell counts used below, 48 and 64, are multiples of 16, so a unit of 4, 8
    // or 16 bytes adds nothing to them.
    const struct {
        platform::HeapShape shape;
        std::size_t recordBytes, taken;
    } cases[] = {
        {platform::kNearHeap, 70, 72},
        {platform::kConventionalHeap, 80, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.recordBytes << " bytes a record");
        testing_support::InstalledHeap heap(c.shape);
        testing_support::FakeConsole console;
        platform::Display display;
        screen::WindowServices services(display, console, heap.heap(), c.recordBytes);
        const std::size_t start = heap.bytesInUse();

        const Window w = services.openWindow(box(0, 0, 7, 5));  // 8 x 6 cells
        EXPECT_EQ(heap.bytesInUse() - start, c.taken);
        // Same size, and nothing written yet: moving alone must not make the window take cells.
        services.changeWindow(w, 2, 1, 9, 6);
        EXPECT_EQ(heap.bytesInUse() - start, c.taken);
        services.writeAt(1, 1, bytes("ab"), 2);
        // Two characters are written, yet cells for the whole outer box of 8 by 6 are taken, frame
        // included.
        EXPECT_EQ(heap.bytesInUse() - start, c.taken + 8 * 6 * sizeof(Cell));
        services.changeWindow(w, 20, 5, 35, 8);  // 16 x 4
        // The sum has no trace of the old 48 cells: they went back to the heap when the window
        // took its new 16 by 4.
        EXPECT_EQ(heap.bytesInUse() - start, c.taken + 16 * 4 * sizeof(Cell));
        services.closeWindow(w);
        EXPECT_EQ(heap.bytesInUse(), start);
    }
}

TEST(WindowServices, ChangeWindowKeepsStackPlaceColoursAndFrame) {
    Screen s;
    s.write("START");
    const auto aText = makeAttribute(15, 1), bText = makeAttribute(0, 7);
    const Window a = s.services.openWindow(box(0, 0, 9, 5, 15, 1));
    s.services.openWindow(box(20, 0, 29, 5, 0, 7));
    // Moves the lower window by its handle so that it now reaches under b in columns 20 and 21. A
    // move that also raised it would put a's frame in those columns.
    s.services.changeWindow(a, 15, 2, 21, 5);

    EXPECT_EQ(s.cell(15, 2), (Cell{218, kYellowFrame}));
    EXPECT_EQ(s.cell(15, 5), (Cell{192, kYellowFrame}));
    EXPECT_EQ(s.cell(19, 5), (Cell{196, kYellowFrame}));
    EXPECT_EQ(s.cell(16, 3), (Cell{' ', aText}));
    EXPECT_EQ(s.cell(18, 1), (Cell{' ', kStartText}));
    // b stays above a.
    EXPECT_EQ(s.cell(20, 3), (Cell{179, kYellowFrame}));
    EXPECT_EQ(s.cell(21, 3), (Cell{' ', bText}));
    EXPECT_EQ(s.cell(20, 2), (Cell{179, kYellowFrame}));
    EXPECT_EQ(s.cell(20, 5), (Cell{192, kYellowFrame}));
    // What a uncovered shows what lies beneath.
    EXPECT_EQ(s.codes(0, 0, 6), "START ");
    // This is the whole of a's old place, frame included. Nothing of its colour may stay behind,
    // not even in blank cells, hence the check on attributes.
    for (int y = 0; y <= 5; ++y)
        for (int x = 0; x <= 9; ++x) EXPECT_EQ(s.cell(x, y).attr, kStartText) << x << "," << y;
}

TEST(WindowServices, ChangeWindowKeepsTheTextAtTheTopLeftAndTheCursorInside) {
    Screen s;
    const auto text = makeAttribute(15, 1);
    const Window w = s.services.openWindow(box(0, 0, 9, 5, 15, 1));  // 8 x 4 inside
    // The eighth letter fills the row without wrapping yet. If it wrapped at once, the CR LF after
    // it would leave an empty row, and "12345" could not stand directly below "abcde" later on.
    s.write("abcdefgh\r\n12345678\r\nxy");

    s.services.changeWindow(w, 30, 10, 36, 13);  // 5 x 2 inside
    EXPECT_EQ(s.codes(31, 11, 5), "abcde");
    EXPECT_EQ(s.codes(31, 12, 5), "12345");
    // The cursor was after "xy" on the third row; it is held to the last.
    s.write("Z");
    // The cursor stood at column 2 of the third row. With two rows left it is held to the second
    // with its column kept, so Z replaces the '3'.
    EXPECT_EQ(s.codes(31, 12, 5), "12Z45");
    EXPECT_EQ(s.cell(36, 12), (Cell{179, kYellowFrame}));

    s.services.changeWindow(w, 30, 10, 45, 17);  // 14 x 6 inside
    expectCorners(s, 30, 10, 45, 17, kYellowFrame);
    // Growing does not bring back "fgh": text cut off by the smaller size is lost, and the cells
    // gained are blank in the window's own colour.
    EXPECT_EQ(s.codes(31, 11, 14), "abcde         ");
    EXPECT_EQ(s.codes(31, 12, 14), "12Z45         ");
    for (int y = 11; y <= 16; ++y)
        for (int x = 31; x <= 44; ++x) {
            EXPECT_EQ(s.cell(x, y).attr, text) << x << "," << y;
            if (y > 12) {
                EXPECT_EQ(s.cell(x, y).code, ' ') << x << "," << y;
            }
        }
    s.write("W");
    // The cursor stayed just after the Z through the second move, so W lands at column 3 over the
    // '4'.
    EXPECT_EQ(s.codes(31, 12, 6), "12ZW5 ");
}

TEST(WindowServices, WriteAtCutsAtTheOuterRightEdge) {
    Screen s;
    const auto text = makeAttribute(15, 1);
    s.services.openWindow(box(0, 0, 4, 2, 15, 1));
    const std::uint8_t key[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    // Positions count from the window's outer corner, so (1, 1) is the first cell inside the
    // frame. Six characters would reach column 6, but the last outer column is 4 and the rest is
    // dropped.
    s.services.writeAt(1, 1, key, 6);
    EXPECT_EQ(s.cell(0, 1), (Cell{179, kYellowFrame}));
    EXPECT_EQ(s.codes(1, 1, 4), "abcd");
    EXPECT_EQ(s.cell(4, 1), (Cell{'d', text}));  // over the right frame
    EXPECT_EQ(s.cell(5, 1), (Cell{' ', kStartText}));

    s.services.openWindow(box(10, 0, 20, 2, 15, 1));
    s.services.writeAt(2, 1, bytes("a\0b"sv), 3);
    // writeAt goes by its count and stores the NUL as a cell with code 0, whereas writeString
    // stops at a NUL.
    EXPECT_EQ(s.codes(11, 1, 5), " a\0b "sv);
    EXPECT_EQ(s.cell(13, 1), (Cell{0, text}));
    // Rows outside the window are left alone, and columns past its right edge.
    const std::vector<Cell> before = s.services.compose().cells();
    s.services.writeAt(1, 3, key, 6);
    s.services.writeAt(1, -1, key, 6);
    // The window is 11 columns wide, 0 to 10, so column 12 lies past its edge and nothing may
    // spill onto what is beside it.
    s.services.writeAt(12, 1, key, 6);
    s.services.closeWindow(s.services.openWindow(box(0, 0, 79, 24)));  // all of it painted again
    EXPECT_EQ(s.services.compose().cells(), before);
    // So is a window whose first text falls wholly left of it.
    s.services.openWindow(box(30, 0, 36, 2, 15, 1));
    // The three characters would take columns -3 to -1. The window must still show as an untouched
    // box, two upright frame cells with five blanks between them.
    s.services.writeAt(-3, 1, key, 3);
    EXPECT_EQ(s.codes(30, 1, 7), "\xB3     \xB3");
}

// A window's first text waits in its cells until something reads them; what
// comes after it, before the screen is composed, must find it there.
TEST(WindowServices, TheFirstTextWrittenStaysThroughWhatFollowsIt) {
    struct Case {
        const char* name;
        void (*after)(Screen&, Window);
        int column, row;
        std::string_view shown;
    };
    // The text starts at screen cell (12, 7), and every case reads from one column before it. The
    // third shows that writeAt leaves the cursor at the first inner cell, since CR LF takes x to
    // the row of "ab". In the fourth, three line feeds in three rows scroll once, which lifts "ab"
    // from row 7 to row 6.
    const Case cases[] = {
        {"moved", [](Screen& s, Window w) { s.services.changeWindow(w, 30, 10, 40, 14); }, 31, 12, " ab "},
        {"written again", [](Screen& s, Window) { s.services.writeAt(4, 2, bytes("cd"), 2); }, 11, 7, " abcd "},
        {"written at the cursor", [](Screen& s, Window) { s.write("\r\nx"); }, 11, 7, "xab "},
        {"scrolled", [](Screen& s, Window) { s.write("\r\n\r\n\r\n"); }, 11, 6, " ab "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        const Window w = s.services.openWindow(box(10, 5, 20, 9));
        s.services.writeAt(2, 2, bytes("ab"), 2);
        c.after(s, w);
        EXPECT_EQ(s.codes(c.column, c.row, static_cast<int>(c.shown.size())), c.shown);
    }
}

TEST(WindowServices, WriteString) {
    // The box is 5 by 3 inside. Wrapping waits for a character that does not fit, so after "abcde"
    // a backspace steps onto the e and X replaces it. Seventeen letters need four rows, so the
    // first scrolls away; without wrapping, all after the fifth are dropped.
    const struct {
        std::string_view text;
        std::size_t count;  // 0: the whole text
        bool wrap;
        const char* rows[3];
    } cases[] = {
        {"abc\rX"sv, 0, true, {"Xbc  ", "     ", "     "}},
        {"ab\ncd"sv, 0, true, {"ab   ", "  cd ", "     "}},  // LF keeps the column
        {"abc\b\bX"sv, 0, true, {"aX   ", "     ", "     "}},
        {"\bab"sv, 0, true, {"ab   ", "     ", "     "}},
        {"abcde\bX"sv, 0, true, {"abcdX", "     ", "     "}},
        {"abcdefg"sv, 0, true, {"abcde", "fg   ", "     "}},
        {"abcdefg\r\nxy"sv, 0, false, {"abcde", "xy   ", "     "}},
        {"1\r\n2\r\n3\r\n4"sv, 0, true, {"2    ", "3    ", "4    "}},
        {"abcdefghijklmnopq"sv, 0, true, {"fghij", "klmno", "pq   "}},
        {"abcdefghijklmnopq"sv, 0, false, {"abcde", "     ", "     "}},
        {"ab\0cd"sv, 0, true, {"ab   ", "     ", "     "}},
        {"abcdef"sv, 3, true, {"abc  ", "     ", "     "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)) + (c.wrap ? " wrapping" : " not wrapping"));
        Screen s;
        s.services.openWindow(box(10, 5, 16, 9, 15, 1, c.wrap));
        // A count of 0 in the table stands for the whole text, as a NUL inside it makes the size
        // worth passing explicitly.
        s.services.writeString(bytes(c.text), c.count == 0 ? c.text.size() : c.count);
        for (int y = 0; y < 3; ++y) EXPECT_EQ(s.codes(11, 6 + y, 5), c.rows[y]) << "row " << y;
        // The right frame beside the first row must survive text that is too long, whether it
        // wraps or is cut.
        EXPECT_EQ(s.cell(16, 6), (Cell{179, kYellowFrame}));
    }
}

TEST(WindowServices, ReadStringEditsTheLine) {
    // The buffer takes six characters. A shorter line is closed by a NUL, a full one is not, and
    // bytes after that keep their '#'. The cursor stands at screen column 1 plus the length but is
    // held to the last inner column: five letters give 6, and six give 6 as well.
    const struct {
        std::string_view typed;  // '\b' Erase, '\n' Enter
        std::string_view buffer;
        const char* echo;  // the box before Enter
        int cursorColumn;
    } cases[] = {
        {"abc\n"sv, "abc\0####"sv, "abc   ", 4},
        {"abcde\n"sv, "abcde\0##"sv, "abcde ", 6},
        {"abcdefgh\n"sv, "abcdef##"sv, "abcdef", 6},
        {"ab\bc\n"sv, "ac\0#####"sv, "ac    ", 3},
        {"\b\ba\n"sv, "a\0######"sv, "a     ", 2},
        {"a\a\x1f\x01z\n"sv, "az\0#####"sv, "az    ", 3},
        {"\n"sv, "\0#######"sv, "      ", 1},
        {"\xC8\x7F\n"sv, "\xC8\x7F\0#####"sv, "\xC8\x7F    ", 3},
        {"abcdef\bz\n"sv, "abcdez##"sv, "abcdez", 6},
        {"abcdef\b\b\b\b\b\b\bq\n"sv, "q\0######"sv, "q     ", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.typed)));
        Screen s;
        testing_support::appendKeys(s.console.keys, c.typed);
        std::string echo;
        platform::HardwareCursor cursor;
        // Runs before each key is handed over and acts only at the last one, Enter, as Enter
        // scrolls the echo away. It reads the display directly, so readString itself must have
        // brought the echo and cursor up to date before waiting.
        s.console.beforeKey = [&](std::size_t index) {
            if (index + 1 != s.console.keys.size()) return;
            echo = codesAt(s.display, 1, 21, 6);
            cursor = s.display.cursor;
        };
        s.services.openWindow(box(0, 20, 7, 22, 15, 2, false));
        // Two bytes longer than the size passed below, so a write past the sixth byte would show
        // as a lost '#'.
        std::string buffer(8, '#');
        s.services.readString(reinterpret_cast<std::uint8_t*>(buffer.data()), 6);
        EXPECT_EQ(buffer, c.buffer);
        EXPECT_EQ(echo, c.echo);
        EXPECT_EQ(cursor, (platform::HardwareCursor{c.cursorColumn, 21, true}));
        // Enter moved the line up out of the one-row box.
        EXPECT_EQ(s.codes(1, 21, 6), "      ");
        EXPECT_EQ(s.cell(1, 21).attr, makeAttribute(15, 2));
    }
}

TEST(WindowServices, AfterReadStringTheCursorIsTheStartWindowsIfUncovered) {
    Screen s;
    s.write("abc");
    EXPECT_EQ(s.display.cursor, (platform::HardwareCursor{3, 0, true}));
    std::uint8_t line[6];

    // The line must be queued before readString is called, because the read takes its keys from
    // this console.
    s.console.typeLine("x");
    s.services.openWindow(box(0, 20, 7, 22, 15, 2, false));
    s.services.readString(line, 6);
    // The input box is still open, yet the cursor has left it for the place after "abc" in the
    // start window, where nothing covers it.
    EXPECT_EQ(s.display.cursor, (platform::HardwareCursor{3, 0, true}));

    s.services.openWindow(box(2, 0, 9, 2));
    s.console.typeLine("y");
    s.services.openWindow(box(0, 20, 7, 22, 15, 2, false));
    s.services.readString(line, 6);
    // The box opened over columns 2 to 9 of row 0 covers that place. The position is still
    // reported, but the cursor is hidden so that it does not blink in another window.
    EXPECT_EQ(s.display.cursor, (platform::HardwareCursor{3, 0, false}));
}

TEST(WindowServices, StaleAndUnknownHandlesAreInvalid) {
    Screen s;
    const Window closed = s.services.openWindow(box(0, 0, 9, 5));
    s.services.closeWindow(closed);
    const Window open = s.services.openWindow(box(0, 0, 9, 5));
    // Four kinds of bad handle: one whose window was closed and followed by another at the same
    // place, a default one, one just past the newest, and one far out of range.
    for (const Window w : {closed, Window{}, Window{open.id + 1}, Window{999}}) {
        SCOPED_TRACE(::testing::Message() << "handle " << w.id);
        EXPECT_THROW(s.services.changeWindow(w, 0, 0, 20, 20), InvalidWindow);
        EXPECT_THROW(s.services.closeWindow(w), InvalidWindow);
        EXPECT_THROW(s.services.closeWindowsUnder(w), InvalidWindow);
    }
    // The start window and the open one: none of the nine refused calls closed anything on the way
    // to throwing.
    EXPECT_EQ(s.services.openWindowCount(), 2u);
}

TEST(WindowServices, CloseWindowsUnderKeepsTheStartWindow) {
    Screen s;
    s.write("hello");
    // Measured after "hello" is written, so anything that text takes is part of the starting
    // figure and not mistaken for a leak.
    const std::size_t startBytes = s.heap.bytesInUse();
    const Window a = s.services.openWindow(box(0, 0, 30, 10));
    const Window b = s.services.openWindow(box(2, 0, 40, 12));
    const std::size_t belowC = s.heap.bytesInUse();
    const Window c = s.services.openWindow(box(3, 0, 9, 3, 0, 7));
    const std::size_t cBytes = s.heap.bytesInUse() - belowC;

    s.services.closeWindowsUnder(c);
    EXPECT_EQ(s.services.openWindowCount(), 2u);
    // Bytes of both lower windows are back, and c's share is untouched.
    EXPECT_EQ(s.heap.bytesInUse(), startBytes + cBytes);
    EXPECT_THROW(s.services.closeWindow(a), InvalidWindow);
    EXPECT_THROW(s.services.closeWindow(b), InvalidWindow);
    // The window kept still covers column 3, so its corner follows "hel". The other two letters
    // appear once it closes.
    EXPECT_EQ(s.codes(0, 0, 4), "hel\xDA");
    EXPECT_EQ(s.cell(0, 0), (Cell{'h', kStartText}));
    EXPECT_EQ(s.cell(20, 5), (Cell{' ', kStartText}));
    // With nothing under it but the start window, nothing more goes.
    s.services.closeWindowsUnder(c);
    EXPECT_EQ(s.services.openWindowCount(), 2u);
    s.services.closeWindow(c);
    EXPECT_EQ(s.codes(0, 0, 6), "hello ");
}

// Whatever opens, moves, is written and closes between two looks, the screen
// shown must be what painting the whole stack again gives: a full-screen
// window opened, shown and closed makes every cell be painted afresh.
TEST(WindowServices, WhatChangedBetweenLooksShowsAsAFullRepaint) {
    for (const int rows : {25, 34}) {
        SCOPED_TRACE(::testing::Message() << rows << " rows");
        Screen s(rows);
        // A fixed seed repeats the same sequence, so the step number in a failure message can be
        // reached again.
        std::mt19937 random(11);
        // Gives 0 to n - 1 and needs n above 0. Picking from the open windows is sound because the
        // first branch below opens one whenever there are none.
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<Window> open;
        s.write("the start window's own text");
        for (int step = 0; step < 3000; ++step) {
            const int what = pick(10);
            if (what < 4 || open.empty()) {
                const int c1 = pick(80), r1 = pick(rows);
                open.push_back(s.services.openWindow(
                    box(c1, r1, c1 + pick(30), r1 + pick(8), pick(16), pick(8), pick(2) == 0, pick(4) != 0)));
            } else if (what < 6) {
                const int c1 = pick(80), r1 = pick(rows);
                // Any open window may be moved, not just the top one. Near the right or bottom
                // edge the cut leaves too little room for a frame, so refused moves are mixed in
                // with finished ones.
                s.services.changeWindow(open[static_cast<std::size_t>(pick(static_cast<int>(open.size())))],
                                        static_cast<std::uint16_t>(c1), static_cast<std::uint16_t>(r1),
                                        static_cast<std::uint16_t>(c1 + 2 + pick(30)),
                                        static_cast<std::uint16_t>(r1 + 2 + pick(6)));
            } else if (what < 8) {
                const std::string text = "w" + std::to_string(step);
                if (pick(2) == 0) s.services.writeAt(pick(4), pick(4), bytes(text), text.size());
                else s.write(text + (pick(3) == 0 ? "\r\n" : ""));
            } else if (what < 9 || open.size() < 2) {
                const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(open.size())));
                s.services.closeWindow(open[i]);
                // Erasing keeps the others in order. The vector thus stays in stacking order,
                // lowest first, as new windows go on top and moves keep their place; the last
                // entry is always the topmost.
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                s.services.closeWindowsUnder(open.back());
                // With the topmost window as the argument, all the other opened ones are closed,
                // so their handles must go too or a later step would use a stale one.
                open = {open.back()};
            }
            // Looks at the screen in about one step of five, so several changes pile up between
            // two looks and have to be repainted together.
            if (pick(5) != 0) continue;
            const std::vector<Cell> shown = s.services.compose().cells();
            const Window all = s.services.openWindow(box(0, 0, 79, rows - 1, 0, 0, true, false));
            // Must come before the close. Only a look taken while the blank window covers
            // everything overwrites each cell, which forces the next one to paint the real stack
            // again.
            s.services.compose();
            s.services.closeWindow(all);
            ASSERT_EQ(s.services.compose().cells(), shown) << "after step " << step;
        }
    }
}

}  // namespace

namespace {

// Boxes opened one over the other, as a picture's corner boxes are: each
// covers the one before, which must come back whichever way it is uncovered.
TEST(WindowServices, AWindowOpenedOverAnotherGivesItBackWhenItGoes) {
    struct Case {
        const char* name;
        // Takes the array by reference with its size, so every case gets exactly the three
        // handles, bottom one first.
        void (*uncover)(Screen&, const Window (&)[3]);
        std::string corner;  // row 1 from column 1 afterwards
        std::string moved;   // row 6 from column 21
    };
    // The windows hold a, b and c from bottom to top. Moving c away uncovers b; moving a leaves c
    // showing in the corner; closing b and then c must bring back a, although b was what covered
    // it.
    const Case cases[] = {
        {"the top one moves",
         [](Screen& s, const Window (&w)[3]) { s.services.changeWindow(w[2], 20, 5, 24, 7); }, "b", "c"},
        {"the top one closes", [](Screen& s, const Window (&w)[3]) { s.services.closeWindow(w[2]); }, "b", "  "},
        {"the bottom one moves by its handle",
         [](Screen& s, const Window (&w)[3]) { s.services.changeWindow(w[0], 20, 5, 24, 7); }, "c", "a"},
        {"the middle one closes by its handle, then the top one",
         [](Screen& s, const Window (&w)[3]) {
             s.services.closeWindow(w[1]);
             s.services.closeWindow(w[2]);
         },
         "a", "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        const std::size_t startBytes = s.heap.bytesInUse();
        Window w[3];
        for (int i = 0; i < 3; ++i) {
            w[i] = s.services.openWindow(box(0, 0, 4, 2));
            const std::uint8_t key = static_cast<std::uint8_t>('a' + i);
            s.services.writeAt(1, 1, &key, 1);
        }
        EXPECT_EQ(s.codes(1, 1, 1), "c");
        c.uncover(s, w);
        EXPECT_EQ(s.codes(1, 1, 1), c.corner);
        EXPECT_EQ(s.codes(21, 6, static_cast<int>(c.moved.size())), c.moved);
        // A full-screen window drops whatever the case left open. Two windows remain, and this one
        // was never written to, so it holds its 80-byte record and no cells.
        s.services.closeWindowsUnder(s.services.openWindow(box(0, 0, 79, 24)));
        EXPECT_EQ(s.services.openWindowCount(), 2u);
        EXPECT_EQ(s.heap.bytesInUse(), startBytes + 80);  // and the blank window's record
    }
}

// A box drawn by coverBox over the one left in the corner, boxes elsewhere
// between them as a picture draws them and the screen looked at on the way,
// shows and takes the heap as the same box opened there and written, whatever
// comes to it afterwards.
TEST(WindowServices, ABoxCoveringTheOneBeforeIsOneOpenedOverIt) {
    struct Case {
        const char* name;
        void (*then)(Screen&, Window top);
    };
    const Case cases[] = {
        {"it stays", [](Screen&, Window) {}},
        {"it moves", [](Screen& s, Window top) { s.services.changeWindow(top, 20, 5, 24, 7); }},
        {"it closes", [](Screen& s, Window top) { s.services.closeWindow(top); }},
        {"a later window drops it",
         [](Screen& s, Window) { s.services.closeWindowsUnder(s.services.openWindow(box(0, 0, 79, 24))); }},
        {"it drops those under it, then closes",
         [](Screen& s, Window top) {
             s.services.closeWindowsUnder(top);
             s.services.closeWindow(top);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two screens get the same picture: opened gains a new corner window for each box, while
        // covered keeps one handle and lets coverBox replace what it shows.
        Screen opened, covered;
        Window top{}, corner{};
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t key[] = {static_cast<std::uint8_t>('a' + i), 'z'};
            top = opened.services.openWindow(box(0, 0, 4, 2));
            opened.services.writeAt(1, 1, key, 2);
            if (i == 0) {
                corner = covered.services.openWindow(box(0, 0, 4, 2));
                covered.services.writeAt(1, 1, key, 2);
            } else {
                covered.services.coverBox(corner, key, 2);
            }
            for (Screen* s : {&opened, &covered}) {
                // Five columns wide and six apart, on rows 5 to 7, these touch neither the corner
                // nor one another. Coming between the corner boxes, they also make the order of
                // heap requests matter.
                s->services.openWindow(box(10 + 6 * i, 5, 14 + 6 * i, 7));
                if (i == 2) s->services.compose();  // looked at between two boxes
            }
        }
        c.then(opened, top);
        // The single corner handle stands for the uppermost box, as top does on the other screen.
        // Moving or closing it must therefore uncover "cz", the box before.
        c.then(covered, corner);
        EXPECT_EQ(covered.services.compose().cells(), opened.services.compose().cells());
        EXPECT_EQ(covered.codes(1, 1, 2), opened.codes(1, 1, 2));
        EXPECT_EQ(covered.heap.bytesInUse(), opened.heap.bytesInUse());
        EXPECT_EQ(covered.heap.heap().freeBlockCount(), opened.heap.heap().freeBlockCount());
        // Makes the same request of both heaps: equal offsets mean that the free space lies alike,
        // which equal totals alone would not prove. It comes last because it changes the heap.
        const auto probe = [](Screen& s) { return s.heap.heap().offsetOf(s.heap.heap().allocate(100, 1)); };
        EXPECT_EQ(probe(covered), probe(opened));
    }
}

}  // namespace

namespace {

// coverBox keeps the box before as no more than its heap and its text, so it
// takes none it could not give back as it was: one that a window over it
// overlaps (it would come back above that window) or that holds more text.
TEST(WindowServices, CoverBoxRefusesABoxItCouldNotGiveBackAsItWas) {
    struct Case {
        const char* name;
        void (*then)(Screen&);
    };
    // The corner box spans columns 0 to 4, so the window from column 2 overlaps it. In the other
    // two cases a second write reaches the box, by position or through the cursor, so its text is
    // more than the one piece first written.
    const Case cases[] = {
        {"a window over it overlaps it", [](Screen& s) { s.services.openWindow(box(2, 0, 10, 2)); }},
        {"written again", [](Screen& s) { s.services.writeAt(2, 1, bytes("b"), 1); }},
        {"written at the cursor", [](Screen& s) { s.write("b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        const Window corner = s.services.openWindow(box(0, 0, 4, 2));
        s.services.writeAt(1, 1, bytes("a"), 1);
        c.then(s);
        // Both snapshots are taken after the case has run, so any difference found later comes
        // from the refused coverBox call itself.
        const std::vector<Cell> shown = s.services.compose().cells();
        const std::size_t inUse = s.heap.bytesInUse();
        EXPECT_THROW(s.services.coverBox(corner, bytes("zz"), 2), InvalidWindow);
        // The refusal must come before anything is drawn or allocated: a throw halfway would show
        // up here or in the byte count.
        EXPECT_EQ(s.services.compose().cells(), shown);
        EXPECT_EQ(s.heap.bytesInUse(), inUse);
    }
}

}  // namespace
