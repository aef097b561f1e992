// The programs in a real terminal: tmux panes, keys sent as a terminal sends
// them, the screen read back cell by cell with its colours.
#include <gtest/gtest.h>
#include <signal.h>

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "e2e_support.hpp"

namespace e2e {
namespace {

// Cases show by their labels in test names and messages.
template <class Case>
    requires requires(const Case& c) { c.label; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.label;
}

constexpr Colours prompt{BrightWhite, Black};  // the start window
constexpr Colours inputFrame{BrightYellow, Black};
constexpr Colours inputText{BrightWhite, Green};
constexpr Colours nodeFrame{Red, Black};
constexpr Colours nodeKey{BrightWhite, Blue};

const std::string keyListPrompt = " Enter strings, 00 terminates the list ";
const std::string editPrompt = " Enter strings, + to add, - to delete, anything else terminates ";

std::string describe(Colours c) { return std::to_string(c.fg) + "/" + std::to_string(c.bg); }

std::string where(int column, int row) { return std::to_string(column) + "," + std::to_string(row); }

std::string cellProblem(const Screen& s, int column, int row, char32_t ch, Colours colours) {
    const ScreenCell& cell = s.at(column, row);
    if (looksLike(cell, ch, colours)) return "";
    return "cell " + where(column, row) + " is U+" + std::to_string(cell.ch) + " " + describe(cell.colours) +
           ", expected U+" + std::to_string(ch) + " " + describe(colours);
}

// A box's frame glyphs in the frame's colours and its interior in its own;
// "" when all is so.
std::string boxProblem(const Screen& s, int c1, int r1, int c2, int r2, Colours frame, Colours inside) {
    for (int r = r1; r <= r2; ++r) {
        for (int c = c1; c <= c2; ++c) {
            const bool top = r == r1, bottom = r == r2, left = c == c1, right = c == c2;
            std::string p;
            if (!top && !bottom && !left && !right) {
                if (!looksLike(s.at(c, r), s.at(c, r).ch, inside))
                    p = "inside " + where(c, r) + " is " + describe(s.at(c, r).colours) + ", expected " +
                        describe(inside);
            } else {
                const char32_t glyph = top      ? (left ? U'┌' : right ? U'┐' : U'─')
                                       : bottom ? (left ? U'└' : right ? U'┘' : U'─')
                                                : U'│';
                p = cellProblem(s, c, r, glyph, frame);
            }
            if (!p.empty()) return "box " + where(c1, r1) + "-" + where(c2, r2) + ": " + p;
        }
    }
    return "";
}

int codePoints(std::string_view utf8) {
    return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string textProblem(const Screen& s, int column, int row, std::string_view text, Colours colours) {
    const int n = codePoints(text);
    const std::string shown = s.text(column, row, n);
    if (shown != text)
        return "text at " + where(column, row) + " is '" + shown + "', expected '" + std::string(text) + "'";
    for (int c = column; c < column + n; ++c)
        if (!looksLike(s.at(c, row), s.at(c, row).ch, colours))
            return "text at " + where(c, row) + " is " + describe(s.at(c, row).colours) + ", expected " +
                   describe(colours);
    return "";
}

testing::AssertionResult noProblem(const std::string& problem, const Screen& s) {
    if (problem.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << problem << "\n" << s.dump();
}

testing::AssertionResult hasBox(const Screen& s, int c1, int r1, int c2, int r2, Colours frame, Colours inside) {
    return noProblem(boxProblem(s, c1, r1, c2, r2, frame, inside), s);
}

testing::AssertionResult hasText(const Screen& s, int column, int row, std::string_view text, Colours colours) {
    return noProblem(textProblem(s, column, row, text, colours), s);
}

testing::AssertionResult cursorAt(const Screen& s, int column, int row) {
    if (s.cursorX == column && s.cursorY == row && s.cursorShown) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "cursor expected at " << where(column, row) << "\n" << s.dump();
}

// A node box of the given inner width whose key begins with `key`.
std::string nodeProblem(const Screen& s, int c1, int row, int width, std::string_view key) {
    std::string p = boxProblem(s, c1, row, c1 + width + 1, row + 2, nodeFrame, nodeKey);
    return p.empty() ? textProblem(s, c1 + 1, row + 1, key, nodeKey) : p;
}

// Typed text shows in the input box, and the cursor waits after it, or on
// the last column of a full box.
std::function<bool(const Screen&)> typed(int row, int width, std::string_view text, int cursorColumn = -1) {
    if (cursorColumn < 0) cursorColumn = 1 + std::min(codePoints(text), width - 1);
    return [=, text = std::string(text)](const Screen& s) {
        return textProblem(s, 1, row, text, inputText).empty() && s.cursorX == cursorColumn && s.cursorY == row;
    };
}

// The cycle is over when the next input box waits, empty, for a line.
std::function<bool(const Screen&)> drawnThenWaiting(std::function<std::string(const Screen&)> problem, int inputRow,
                                                    int inputWidth) {
    return [=](const Screen& s) {
        return problem(s).empty() && s.cursorX == 1 && s.cursorY == inputRow &&
               textProblem(s, 1, inputRow, std::string(static_cast<std::size_t>(inputWidth), ' '), inputText).empty();
    };
}

// The cursor waits at the start of the input box's line.
std::function<bool(const Screen&)> waitingAt(int inputRow) {
    return [=](const Screen& s) { return s.cursorX == 1 && s.cursorY == inputRow && s.cursorShown; };
}

void enter(Tmux& t, std::string_view line) {
    if (!line.empty()) t.text(line);
    t.keys({"Enter"});
}

// After any way out: the terminal's modes as they were, the cursor shown on
// column 0 of `row`.
void expectRestored(TerminalRun& run, int row) {
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
    EXPECT_TRUE(cursorAt(run.tmux().capture(), 0, row));
}

std::string backdropProblem(const Screen& s) {
    for (auto [c, r, ch] : {std::tuple{0, 0, U'┌'}, {79, 0, U'┐'}, {79, 24, U'┘'}, {10, 0, U'─'},
                            {30, 24, U'─'}, {0, 12, U'│'}, {79, 12, U'│'}})
        if (std::string p = cellProblem(s, c, r, ch, inputFrame); !p.empty()) return "backdrop: " + p;
    for (auto [c, r] : {std::pair{1, 1}, {10, 10}, {40, 15}, {78, 23}})
        if (std::string p = cellProblem(s, c, r, U' ', inputText); !p.empty()) return "backdrop: " + p;
    return "";
}

std::string screenText(const Screen& s) {
    std::string all;
    for (int r = 0; r < s.rows; ++r) all += s.row(r) + "\n";
    return all;
}

// treebuild ------------------------------------------------------------------

std::string treebuildStartProblem(const Screen& s) {
    std::string p = textProblem(s, 0, 0, keyListPrompt, prompt);
    if (p.empty()) p = boxProblem(s, 0, 20, 7, 22, inputFrame, inputText);
    return p;
}

TEST(TreebuildTerminal, StartScreen) {
    TerminalRun run(treebuildPath);
    const Screen s = run.tmux().waitFor(
        [](const Screen& s) { return treebuildStartProblem(s).empty() && s.cursorY == 21; }, "the start screen");
    EXPECT_TRUE(noProblem(treebuildStartProblem(s), s));
    EXPECT_TRUE(cursorAt(s, 1, 21));
    // The start window is the whole 80x25 screen, white on black; the row
    // below it is the terminal's own.
    EXPECT_TRUE(noProblem(cellProblem(s, 79, 24, U' ', prompt), s));
    EXPECT_TRUE(noProblem(cellProblem(s, 50, 10, U' ', prompt), s));
    EXPECT_TRUE(noProblem(cellProblem(s, 0, 25, U' ', Colours{}), s));
}

std::string mftProblem(const Screen& s) {
    std::string p = nodeProblem(s, 37, 0, 6, "m     ");
    if (p.empty()) p = nodeProblem(s, 17, 4, 6, "f     ");
    if (p.empty()) p = nodeProblem(s, 57, 4, 6, "t     ");
    // The root's box covers the last two cells of the prompt.
    if (p.empty()) p = textProblem(s, 0, 0, " Enter strings, 00 terminates the lis", prompt);
    return p;
}

TEST(TreebuildTerminal, DrawsEachKeyAndLeavesThePictureAtTheEnd) {
    TerminalRun run(treebuildPath);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(21), "the start screen");
    enter(t, "m");
    t.waitFor(drawnThenWaiting([](const Screen& s) { return nodeProblem(s, 37, 0, 6, "m     "); }, 21, 6), "m");
    enter(t, "f");
    t.waitFor(drawnThenWaiting([](const Screen& s) { return nodeProblem(s, 17, 4, 6, "f     "); }, 21, 6), "f");
    enter(t, "t");
    const Screen s = t.waitFor(drawnThenWaiting(mftProblem, 21, 6), "m, f and t");
    EXPECT_TRUE(noProblem(boxProblem(s, 0, 20, 7, 22, inputFrame, inputText), s));

    enter(t, "00");
    ASSERT_EQ(run.waitForExit(), 0);
    const Screen after = t.capture();
    EXPECT_TRUE(noProblem(mftProblem(after), after)) << "the picture stays";
    expectRestored(run, 25);
}

TEST(TreebuildTerminal, LineEditing) {
    TerminalRun run(treebuildPath);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(21), "the start screen");
    t.text("branches");
    t.waitFor(typed(21, 6, "branch"), "six of eight characters");
    t.keys({"Enter"});
    t.waitFor(drawnThenWaiting([](const Screen& s) { return nodeProblem(s, 37, 0, 6, "branch"); }, 21, 6),
              "the key 'branch'");

    t.text("cedar");
    t.keys({"BSpace", "BSpace"});
    t.waitFor(typed(21, 6, "ced   ", 4), "two characters erased");
    // Keys that are not characters type nothing; 'é' comes as UTF-8. (An Esc
    // right before it would make it Alt+é.)
    t.keys({"Escape", "Left", "Up", "F1", "F12", "Home", "End", "DC", "IC", "PPage", "M-x"});
    t.bytes("\xc3\xa9x");
    t.waitFor(typed(21, 6, "cedéx"), "only 'éx' added");
    t.keys({"Enter"});
    t.waitFor(drawnThenWaiting([](const Screen& s) { return nodeProblem(s, 57, 4, 6, "cedéx "); }, 21, 6),
              "the key 'cedéx' right of the root");
    enter(t, "00");
    EXPECT_EQ(run.waitForExit(), 0);
}

TEST(TreebuildTerminal, CtrlCReportsUserBreakAndRestoresTheTerminal) {
    TerminalRun run(treebuildPath);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(21), "the start screen");
    enter(t, "m");
    t.waitFor(drawnThenWaiting([](const Screen& s) { return nodeProblem(s, 37, 0, 6, "m     "); }, 21, 6), "m");
    t.text("ab");
    t.waitFor(typed(21, 6, "ab"), "a line in part");
    t.keys({"C-c"});
    ASSERT_EQ(run.waitForExit(), 1);
    const Screen s = t.capture();
    // Written at the cursor, after what was typed.
    EXPECT_EQ(s.text(0, 21, 3), "│ab") << s.dump();
    EXPECT_TRUE(hasShape(s.text(3, 21, 37), "Run Time Error [########] User Break ")) << s.dump();
    const std::string place = functionAt(treebuildPath, s.text(19, 21, 8));
    EXPECT_NE(place.find("WindowServices::readString"), std::string::npos) << place;
    EXPECT_TRUE(noProblem(nodeProblem(s, 37, 0, 6, "m     "), s));
    expectRestored(run, 25);
}

// Every program ---------------------------------------------------------------

struct SmallCase {
    const char* label;
    const std::string& program;
    int columns;
    int rows;
};

class SmallTerminal : public testing::TestWithParam<SmallCase> {};

TEST_P(SmallTerminal, IsRefusedAndLeftAsItWas) {
    const SmallCase& c = GetParam();
    TerminalRun run(c.program, c.columns, c.rows, "echo before; ");
    ASSERT_EQ(run.waitForExit(), 2);
    const Screen s = run.tmux().capture();
    EXPECT_EQ(s.row(0), "before") << s.dump();
    EXPECT_EQ(s.row(1), std::string(c.label) + " needs a terminal of at least 80x25 (this one is " +
                            std::to_string(c.columns) + "x" + std::to_string(c.rows) + ")")
        << s.dump();
    EXPECT_EQ(s.row(2), "");
    EXPECT_TRUE(cursorAt(s, 0, 2));
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminal, SmallTerminal,
                         testing::Values(SmallCase{"treebuild", treebuildPath, 70, 20},
                                         SmallCase{"treeedit", treeeditPath, 80, 24},
                                         SmallCase{"baltree", baltreePath, 79, 40}),
                         [](const auto& info) { return std::string(info.param.label); });

struct MinimumCase {
    const char* label;
    const std::string& program;
    int inputRow;
    int inputWidth;
    const char* line;  // one key
    const char* endLine;
    std::string (*picture)(const Screen&);  // that key drawn, down to row 24
};

class MinimumTerminal : public testing::TestWithParam<MinimumCase> {};

// Exactly 80x25, the size a terminal has once resized to the least that
// will do: the picture fills it, and the cursor ends on its last row.
TEST_P(MinimumTerminal, RunsAndEndsOnTheLastRow) {
    const MinimumCase& c = GetParam();
    TerminalRun run(c.program, 80, 25);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(c.inputRow), "the start screen");
    enter(t, c.line);
    t.waitFor(drawnThenWaiting(c.picture, c.inputRow, c.inputWidth), "the key drawn");
    enter(t, c.endLine);
    ASSERT_EQ(run.waitForExit(), 0);
    const Screen after = t.capture();
    EXPECT_TRUE(noProblem(c.picture(after), after)) << "the picture stays";
    expectRestored(run, 24);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, MinimumTerminal,
    testing::Values(MinimumCase{"treebuild", treebuildPath, 21, 6, "m", "00",
                                [](const Screen& s) {
                                    std::string p = nodeProblem(s, 37, 0, 6, "m     ");
                                    return p.empty() ? cellProblem(s, 79, 24, U' ', prompt) : p;
                                }},
                    MinimumCase{"treeedit", treeeditPath, 23, 3, "+ab", "x",
                                [](const Screen& s) {
                                    std::string p = nodeProblem(s, 37, 0, 2, "ab");
                                    return p.empty() ? backdropProblem(s) : p;
                                }},
                    MinimumCase{"baltree", baltreePath, 23, 6, "m", "00",
                                [](const Screen& s) {
                                    std::string p = nodeProblem(s, 37, 0, 6, "m     ");
                                    return p.empty() ? backdropProblem(s) : p;
                                }}),
    [](const auto& info) { return std::string(info.param.label); });

// treeedit -------------------------------------------------------------------

TEST(TreeeditTerminal, StartScreen) {
    TerminalRun run(treeeditPath);
    const Screen s = run.tmux().waitFor(waitingAt(23), "the start screen");
    EXPECT_TRUE(hasText(s, 0, 0, editPrompt, prompt));
    EXPECT_TRUE(hasBox(s, 0, 22, 4, 24, inputFrame, inputText));
    EXPECT_TRUE(cursorAt(s, 1, 23));
}

std::string baAbBzProblem(const Screen& s) {
    std::string p = nodeProblem(s, 37, 0, 2, "ba");
    if (p.empty()) p = nodeProblem(s, 17, 4, 2, "ab");
    if (p.empty()) p = nodeProblem(s, 57, 4, 2, "bz");
    if (p.empty()) p = backdropProblem(s);
    return p;
}

// After "-ba" the left child takes the root's place; the left is empty.
std::string abBzProblem(const Screen& s) {
    std::string p = nodeProblem(s, 37, 0, 2, "ab");
    if (p.empty()) p = nodeProblem(s, 57, 4, 2, "bz");
    if (p.empty()) p = textProblem(s, 16, 4, "      ", inputText);
    if (p.empty()) p = textProblem(s, 16, 5, "      ", inputText);
    if (p.empty()) p = backdropProblem(s);
    return p;
}

class TreeeditEnd : public testing::TestWithParam<std::string> {};

TEST_P(TreeeditEnd, LeavesTheLastPicture) {
    TerminalRun run(treeeditPath);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(23), "the start screen");
    enter(t, "+ba");
    t.waitFor(drawnThenWaiting([](const Screen& s) { return nodeProblem(s, 37, 0, 2, "ba"); }, 23, 3), "+ba");
    enter(t, "+ab");
    t.waitFor(drawnThenWaiting([](const Screen& s) { return nodeProblem(s, 17, 4, 2, "ab"); }, 23, 3), "+ab");
    enter(t, "+bz");
    const Screen three = t.waitFor(drawnThenWaiting(baAbBzProblem, 23, 3), "+bz");
    EXPECT_TRUE(hasBox(three, 0, 22, 4, 24, inputFrame, inputText));
    enter(t, "-ba");
    t.waitFor(drawnThenWaiting(abBzProblem, 23, 3), "-ba");

    enter(t, GetParam());
    ASSERT_EQ(run.waitForExit(), 0);
    const Screen after = t.capture();
    EXPECT_TRUE(noProblem(abBzProblem(after), after));
    expectRestored(run, 25);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TreeeditEnd, testing::Values("x", "", " +ab"), [](const auto& info) {
    return info.param == "x" ? std::string("OtherCharacter") : info.param.empty() ? "EmptyLine" : "LeadingSpace";
});

TEST(TreeeditTerminal, CommandsHoldThreeCharacters) {
    TerminalRun run(treeeditPath);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(23), "the start screen");
    t.text("+xyz");
    t.waitFor(typed(23, 3, "+xy"), "three of four characters");
    t.keys({"BSpace"});
    t.text("c");
    t.waitFor(typed(23, 3, "+xc"), "the last one replaced");
    t.keys({"Enter"});
    t.waitFor(drawnThenWaiting([](const Screen& s) { return nodeProblem(s, 37, 0, 2, "xc"); }, 23, 3), "+xc");
    enter(t, "");
    EXPECT_EQ(run.waitForExit(), 0);
}

// baltree --------------------------------------------------------------------

TEST(BaltreeTerminal, DrawsOnTheBackdrop) {
    TerminalRun run(baltreePath);
    Tmux& t = run.tmux();
    const Screen start = t.waitFor(waitingAt(23), "the start screen");
    EXPECT_TRUE(hasText(start, 0, 0, keyListPrompt, prompt));
    EXPECT_TRUE(hasBox(start, 0, 22, 7, 24, inputFrame, inputText));
    EXPECT_TRUE(cursorAt(start, 1, 23));

    auto picture = [](const Screen& s) {
        std::string p = nodeProblem(s, 37, 0, 6, "m     ");
        if (p.empty()) p = nodeProblem(s, 17, 4, 6, "f     ");
        if (p.empty()) p = nodeProblem(s, 57, 4, 6, "t     ");
        if (p.empty()) p = backdropProblem(s);
        return p;
    };
    for (const char* key : {"m", "f", "t"}) {
        enter(t, key);
        t.waitFor(drawnThenWaiting(
                      [key](const Screen& s) {
                          const int column = *key == 'm' ? 37 : *key == 'f' ? 17 : 57;
                          return nodeProblem(s, column, *key == 'm' ? 0 : 4, 6, key);
                      },
                      23, 6),
                  key);
    }
    const Screen s = t.waitFor(drawnThenWaiting(picture, 23, 6), "m, f and t");
    EXPECT_TRUE(hasBox(s, 0, 22, 7, 24, inputFrame, inputText));
    enter(t, "00");
    ASSERT_EQ(run.waitForExit(), 0);
    const Screen after = t.capture();
    EXPECT_TRUE(noProblem(picture(after), after));
    expectRestored(run, 25);
}

TEST(BaltreeTerminal, RotatesAndCtrlCEndsSilently) {
    TerminalRun run(baltreePath);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(23), "the start screen");
    enter(t, "1");
    enter(t, "2");
    enter(t, "3");
    const Screen s = t.waitFor(drawnThenWaiting(
                                   [](const Screen& s) {
                                       std::string p = nodeProblem(s, 37, 0, 6, "2     ");
                                       if (p.empty()) p = nodeProblem(s, 17, 4, 6, "1     ");
                                       if (p.empty()) p = nodeProblem(s, 57, 4, 6, "3     ");
                                       return p;
                                   },
                                   23, 6),
                               "2 at the root");
    t.keys({"C-c"});
    ASSERT_EQ(run.waitForExit(), 130);
    const Screen after = t.capture();
    EXPECT_EQ(screenText(after).find("Error"), std::string::npos) << after.dump();
    EXPECT_FALSE(std::filesystem::exists(run.dir() / "ERRORINF.$$$"));
    expectRestored(run, 25);
}

// The display is as tall as the terminal; the backdrop still ends on row 24.
TEST(BaltreeTerminal, TallTerminal) {
    TerminalRun run(baltreePath, 80, 34);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(23), "the start screen");
    enter(t, "1");
    enter(t, "2");
    enter(t, "3");
    const Screen s = t.waitFor(
        drawnThenWaiting([](const Screen& s) { return nodeProblem(s, 37, 0, 6, "2     "); }, 23, 6), "2 at the root");
    EXPECT_TRUE(noProblem(backdropProblem(s), s));
    for (auto [c, r] : {std::pair{79, 25}, {0, 25}, {40, 30}, {0, 33}, {79, 33}})
        EXPECT_TRUE(noProblem(cellProblem(s, c, r, U' ', prompt), s));
    enter(t, "00");
    ASSERT_EQ(run.waitForExit(), 0);
    expectRestored(run, 33);
}

// However tall the terminal, the display has at most the 50 rows of the PC's
// tallest text mode: its cells come from the program's small heap.
TEST(BaltreeTerminal, VeryTallTerminal) {
    TerminalRun run(baltreePath, 80, 320);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(23), "the start screen");
    enter(t, "1");
    enter(t, "2");
    enter(t, "3");
    const Screen s = t.waitFor(
        drawnThenWaiting([](const Screen& s) { return nodeProblem(s, 17, 4, 6, "1     "); }, 23, 6), "1 on the left");
    for (auto [c, r] : {std::pair{0, 25}, {79, 49}})
        EXPECT_TRUE(noProblem(cellProblem(s, c, r, U' ', prompt), s));
    for (auto [c, r] : {std::pair{0, 50}, {79, 319}})
        EXPECT_TRUE(noProblem(cellProblem(s, c, r, U' ', Colours{}), s));
    enter(t, "00");
    ASSERT_EQ(run.waitForExit(), 0);
    expectRestored(run, 50);
}

// Suspend and resize -------------------------------------------------------------

// The treebuild picture of m, f and t, drawn and waiting for the next key.
void treebuildMFT(Tmux& t) {
    t.waitFor(waitingAt(21), "the start screen");
    for (const char* key : {"m", "f", "t"}) enter(t, key);
    t.waitFor(drawnThenWaiting(mftProblem, 21, 6), "m, f and t");
}

TEST(SuspendTerminal, CtrlZRestoresTheModesAndFgRepaints) {
    JobShell shell;
    Tmux& t = shell.tmux();
    const std::string before = shell.output("stty -g");
    shell.line(treebuildPath);
    treebuildMFT(t);
    const std::string tty = t.paneTty();
    const std::string raw = modesOf(tty);
    ASSERT_NE(raw, before);

    t.keys({"C-z"});
    shell.waitForText("Stopped");
    EXPECT_EQ(shell.output("stty -g"), before) << "the shell's modes while the job is stopped";
    // A blank screen first: what shows after fg is the program's repaint.
    shell.line("clear; fg");
    t.waitFor(drawnThenWaiting(mftProblem, 21, 6), "the picture repainted");
    EXPECT_EQ(modesOf(tty), raw) << "raw mode again";

    enter(t, "00");
    EXPECT_EQ(shell.output("echo $?"), "0\n");
    EXPECT_EQ(shell.output("stty -g"), before);
}

struct KillCase {
    const char* label;
    const std::string& program;
    int inputRow;
    const char* command;
    const char* status;  // as bash reports the job
};

class SuspendedJob : public testing::TestWithParam<KillCase> {};

// `kill %1` sends the signal, then SIGCONT: the job continues in the
// background, where it must end without taking the terminal back.
TEST_P(SuspendedJob, EndsAtOnceWhenKilled) {
    const KillCase& c = GetParam();
    JobShell shell;
    Tmux& t = shell.tmux();
    const std::string before = shell.output("stty -g");
    shell.line(c.program);
    t.waitFor(waitingAt(c.inputRow), "the start screen");
    t.keys({"C-z"});
    shell.waitForText("Stopped");
    const pid_t pid = std::stoi(shell.output("jobs -p"));

    shell.line(c.command);
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (processState(pid) != '?' && processState(pid) != 'Z' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const char state = processState(pid);
    EXPECT_TRUE(state == '?' || state == 'Z') << "still there a second later, state " << state;
    // bash may miss the exit: exit_group wipes the continued state its wait
    // for CLD_CONTINUED looks for, and the CLD_EXITED that follows can land
    // while it prints its job table, where it only counts the signal. It
    // reaps at its next wait for a command, so one runs before the job is
    // asked about; bash then tells how the job ended, unasked or by jobs.
    EXPECT_EQ(shell.output("stty -g"), before);
    shell.line("jobs");
    shell.waitForText(c.status);
}

INSTANTIATE_TEST_SUITE_P(Terminal, SuspendedJob,
                         testing::Values(KillCase{"treebuildTerm", treebuildPath, 21, "kill %1", "Exit 143"},
                                         KillCase{"baltreeHangUp", baltreePath, 23, "kill -HUP %1", "Exit 129"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Stopped by a signal it cannot catch, the program leaves the terminal to
// the shell in raw mode, and the shell sets its own modes. Ended as it
// continues, it draws its last picture in those: here all of it again, the
// terminal having shrunk to the picture's size meanwhile.
TEST(SuspendTerminal, EndedAfterAStopItNeverSawDrawsForTheShellsModes) {
    JobShell shell;
    Tmux& t = shell.tmux();
    const TempDir dir;
    const std::string pidFile = (dir / "pid").string();
    shell.line("sh -c 'echo $$ > \"$1\"; exec \"$0\"' " + shellQuote(treebuildPath) + " " + shellQuote(pidFile));
    treebuildMFT(t);
    const pid_t pid = std::stoi(readFile(pidFile));
    ::kill(pid, SIGSTOP);
    shell.waitForText("Stopped");
    t.resize(80, 25);
    ::kill(pid, SIGTERM);  // held until it continues
    shell.line("fg");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (processState(pid) != '?' && processState(pid) != 'Z' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    t.waitFor([](const Screen& s) { return mftProblem(s).empty(); }, "m, f and t drawn again");
}

// Continued in the background, the program leaves the terminal to the shell
// until it is brought back.
TEST(SuspendTerminal, BgLeavesTheTerminalToTheShell) {
    JobShell shell;
    Tmux& t = shell.tmux();
    const std::string before = shell.output("stty -g");
    shell.line(treebuildPath);
    treebuildMFT(t);
    const std::string tty = t.paneTty();
    t.keys({"C-z"});
    shell.waitForText("Stopped");
    const pid_t pid = std::stoi(shell.output("jobs -p"));

    shell.line("bg");
    shell.waitForText(treebuildPath + " &");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(processState(pid), 'S') << "not stopped for taking the terminal from the background";
    // The shell's modes for its line editor, not the program's raw ones:
    // output post-processing and Ctrl-C as a signal.
    std::vector<unsigned long> flags;
    std::istringstream fields(modesOf(tty));
    for (std::string field; flags.size() < 4 && std::getline(fields, field, ':');)
        flags.push_back(std::stoul(field, nullptr, 16));
    ASSERT_EQ(flags.size(), 4u);
    EXPECT_NE(flags[1] & OPOST, 0u);
    EXPECT_NE(flags[3] & ISIG, 0u);

    shell.line("clear; fg");
    t.waitFor(drawnThenWaiting(mftProblem, 21, 6), "the picture repainted");
    enter(t, "00");
    EXPECT_EQ(shell.output("echo $?"), "0\n");
    EXPECT_EQ(shell.output("stty -g"), before);
}

struct ResizeCase {
    const char* label;
    const std::string& program;
    int rows;       // at start
    int grownRows;  // after
    int inputRow;
    int endRow;  // the row below the picture
};

class ResizedTerminal : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizedTerminal, IsRepaintedAndTheCursorEndsBelowThePicture) {
    const ResizeCase& c = GetParam();
    TerminalRun run(c.program, 80, c.rows);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(c.inputRow), "the start screen");
    enter(t, "m");
    const auto root = [](const Screen& s) { return nodeProblem(s, 37, 0, 6, "m     "); };
    t.waitFor(drawnThenWaiting(root, c.inputRow, 6), "m");
    // Too small for the root's box and the input box; back, all is shown again.
    t.resize(40, 20);
    t.waitFor([](const Screen& s) { return !s.cursorShown; }, "the cursor hidden outside a small terminal");
    t.resize(80, c.grownRows);
    t.waitFor(drawnThenWaiting(root, c.inputRow, 6), "m repainted");
    enter(t, "00");
    ASSERT_EQ(run.waitForExit(), 0);
    // stty -a gives the size on its first line, the modes after it.
    const auto modes = [](const std::string& all) { return all.substr(all.find('\n')); };
    EXPECT_EQ(modes(run.modesAfter()), modes(run.modesBefore()));
    EXPECT_TRUE(cursorAt(t.capture(), 0, c.endRow));
}

INSTANTIATE_TEST_SUITE_P(Terminal, ResizedTerminal,
                         testing::Values(ResizeCase{"treebuild", treebuildPath, 25, 30, 21, 25},
                                         ResizeCase{"baltree", baltreePath, 26, 40, 23, 26}),
                         [](const auto& info) { return std::string(info.param.label); });

// Noise typed at each program ----------------------------------------------------

struct NoiseCase {
    const char* label;
    const std::string& program;
    std::size_t bytes;
    const char* leads;
    std::string excluded;
    int inputRow;
    int inputWidth;
    const char* endLine;
    int stopCode;  // the only other way it may end: its memory runs out
};

class TerminalNoise : public testing::TestWithParam<NoiseCase> {};

TEST_P(TerminalNoise, EndsCleanlyOrKeepsRunning) {
    const NoiseCase& c = GetParam();
    TerminalRun run(c.program);
    Tmux& t = run.tmux();
    t.waitFor(waitingAt(c.inputRow), "the start screen");
    // No break, suspend or quit: once the program has ended and the terminal is
    // cooked again, they would reach the shell that reports.
    t.bytes(noiseLines(9, c.bytes, c.leads, std::string("\x03\x1a\x1c", 3) + c.excluded));
    t.keys(std::vector<std::string>(8, "BSpace"));
    t.text(c.endLine);
    // Alive if it took all the noise and shows the end line alone.
    const auto endLineShown = typed(c.inputRow, c.inputWidth, c.endLine);
    const std::optional<Screen> alive =
        t.poll([&](const Screen& s) { return run.ended() || endLineShown(s); }, 10s);
    ASSERT_TRUE(alive) << t.capture().dump();
    const bool running = !run.ended();
    t.keys({"Enter"});
    const int code = run.waitForExit(10s);
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
    if (running) {
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(cursorAt(t.capture(), 0, 25));
    } else {
        EXPECT_TRUE(code == 0 || code == c.stopCode) << code << "\n" << t.capture().dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalNoise,
    testing::Values(NoiseCase{"treebuild", treebuildPath, 3000, "abcdefghijklmnopqrstuvwxyz0", "", 21, 6, "00", 1},
                    NoiseCase{"treeedit", treeeditPath, 3000, "+-", "\b\x7f", 23, 3, "x", 1},
                    NoiseCase{"baltree", baltreePath, 1000, "abcdefghijklmnopqrstuvwxyz0", "", 23, 6, "00", 150}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace e2e
