// --explain with standard error on the picture's terminal: the words on the
// row below the picture, and a terminal with no row to spare refused. The
// terminal is the same under another name: /dev/tty, as standard error or
// as standard output.
#include <gtest/gtest.h>

#include <tuple>

#include "e2e_support.hpp"

namespace e2e {
namespace {

struct Session {
    const char* label;
    const std::string& program;
    std::vector<std::string> lines;  // the last one ends the run
    std::vector<std::string> words;
    int inputRow;  // where the cursor waits for a line
    int rows;      // of the terminal
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.label; }

const Session sessions[] = {
    {"treebuild", treebuildPath, {"kiwi", "f", "t", "t", "00"},
     {"kiwi: new, the root", "f: new, left of kiwi at depth 1", "t: new, right of kiwi at depth 1",
      "t: already in the tree; nothing changes", "00: the end"}, 21, 26},
    {"treeedit", treeeditPath, {"+ba", "+ab", "-ba", "-zz", "x"},
     {"+ba: new, the root", "+ab: new, left of ba at depth 1", "-ba: one child, ab, moves up into its place",
      "-zz: not in the tree; nothing changes", "x: the end"}, 23, 26},
    // A taller terminal: the picture takes all its rows but the last.
    {"baltree", baltreePath, {"3", "1", "2", "00"},
     {"3: new, the root", "1: new, left of 3 at depth 1",
      "2: new, right of 1 at depth 2; double rotation left at 1, right at 3: 2 on top", "00: the end"}, 23, 30},
};

// How standard output and standard error name the pane's terminal.
struct Names {
    const char* label;
    const char* before;  // shell code
};

void PrintTo(const Names& n, std::ostream* os) { *os << n.label; }

const Names asStarted{"", ""};
const Names otherNames[] = {{"errorsToDevTty", "exec 2>/dev/tty; "}, {"outputToDevTty", "exec >/dev/tty; "}};

std::string label(const testing::TestParamInfo<std::tuple<Session, Names>>& info) {
    const std::string names = std::get<1>(info.param).label;
    return std::get<0>(info.param).label + (names.empty() ? "" : "_" + names);
}

std::string keys(const Session& s) {
    std::string text;
    for (const std::string& line : s.lines) text += line + "\n";
    return text;
}

std::string pictureText(const Screen& s) {
    std::string all;
    for (int r = 0; r < 25; ++r) all += s.row(r) + "\n";
    return all;
}

class TerminalExplain : public testing::TestWithParam<std::tuple<Session, Names>> {};

// Each line's words replace the last ones, white on black, as the start
// window is; the picture above them is the one without the option.
TEST_P(TerminalExplain, WordsOnTheRowBelowThePicture) {
    // Named, not a structured binding: clang 14 lets no lambda capture one.
    const Session& s = std::get<0>(GetParam());
    const int wordsRow = s.rows - 1;
    TerminalRun run({s.program, "--explain"}, std::nullopt, 80, s.rows, std::get<1>(GetParam()).before);
    Tmux& t = run.tmux();
    t.waitFor([&](const Screen& screen) { return screen.cursorY == s.inputRow && screen.cursorX == 1; },
              "the start screen");
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        t.text(s.lines[i]);
        t.keys({"Enter"});
        const Screen screen = t.waitFor(
            [&](const Screen& sc) {
                return sc.row(wordsRow) == s.words[i] &&
                       (i + 1 == s.lines.size() || (sc.cursorY == s.inputRow && sc.cursorX == 1));
            },
            s.words[i]);
        for (int c = 0; c < static_cast<int>(s.words[i].size()); ++c)
            ASSERT_TRUE(looksLike(screen.at(c, wordsRow), screen.at(c, wordsRow).ch, {BrightWhite, Black}))
                << "at " << c << "\n" << screen.dump();
    }
    ASSERT_EQ(run.waitForExit(), 0);
    const Screen after = t.capture();
    EXPECT_EQ(pictureText(after), e2e::run({{s.program}}, keys(s)).out) << after.dump();
    for (int r = 25; r < wordsRow; ++r) EXPECT_EQ(after.row(r), "") << after.dump();
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalExplain, testing::Combine(testing::ValuesIn(sessions), testing::Values(asStarted)),
                         label);
INSTANTIATE_TEST_SUITE_P(OtherNames, TerminalExplain,
                         testing::Combine(testing::Values(sessions[0]), testing::ValuesIn(otherNames)), label);

class NoRowToSpare : public testing::TestWithParam<std::tuple<Session, Names>> {};

// Refused before anything is touched; with the words sent elsewhere the
// same terminal will do.
TEST_P(NoRowToSpare, RefusedUnlessTheWordsGoElsewhere) {
    const Session& s = std::get<0>(GetParam());
    const Names& names = std::get<1>(GetParam());
    {
        TerminalRun run({s.program, "--explain"}, std::nullopt, 80, 25, std::string("echo earlier; ") + names.before);
        ASSERT_EQ(run.waitForExit(), 2);
        const Screen screen = run.tmux().capture();
        EXPECT_EQ(screen.row(0), "earlier") << screen.dump();
        // One line, wrapped by the terminal.
        const std::string name = s.program.substr(s.program.rfind('/') + 1);
        const std::string message =
            name +
            " --explain needs a terminal of at least 80x26, for its words on the row below the picture (this one is "
            "80x25): make it taller, or send the words to a file with 2>file";
        const std::string shown = screen.text(0, 1, 80) + screen.text(0, 2, 80) + screen.row(3);
        EXPECT_EQ(shown, message) << screen.dump();
        EXPECT_EQ(run.modesAfter(), run.modesBefore());
    }
    if (*names.label != 0) return;  // the words elsewhere are the same under any name
    TerminalRun run({s.program, "--explain"}, keys(s), 80, 25, "exec 2>words; ");
    ASSERT_EQ(run.waitForExit(), 0);
    std::string words;
    for (const std::string& w : s.words) words += w + "\n";
    EXPECT_EQ(readFile(run.dir() / "words"), words);
    const Screen after = run.tmux().capture();
    EXPECT_EQ(pictureText(after), e2e::run({{s.program}}, keys(s)).out) << after.dump();
}

INSTANTIATE_TEST_SUITE_P(Terminal, NoRowToSpare, testing::Combine(testing::ValuesIn(sessions), testing::Values(asStarted)),
                         label);
INSTANTIATE_TEST_SUITE_P(OtherNames, NoRowToSpare,
                         testing::Combine(testing::Values(sessions[0]), testing::ValuesIn(otherNames)), label);

}  // namespace
}  // namespace e2e
