// The options for scripted sessions on a real terminal: colours left out or
// kept, frames that change nothing there, and piped keys played at a pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "e2e_support.hpp"

namespace e2e {
namespace {

struct Session {
    const char* label;
    const std::string& program;
    std::vector<std::string> lines;  // the last one ends the run
    int inputRow;                    // where the cursor waits for a line
};

template <class Case>
    requires requires(const Case& c) { c.label; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.label;
}

const Session sessions[] = {
    {"treebuild", treebuildPath, {"m", "f", "t", "00"}, 21},
    {"treeedit", treeeditPath, {"+ba", "+ab", "+bz", "-ba", "x"}, 23},
    {"baltree", baltreePath, {"3", "1", "2", "00"}, 23},
};

std::string keys(const Session& s) {
    std::string text;
    for (const std::string& line : s.lines) text += line + "\n";
    return text;
}

std::vector<std::string> command(const Session& s, const std::vector<std::string>& args) {
    std::vector<std::string> all{s.program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// The 25 rows of the picture as the text back end prints them.
std::string pictureText(const Screen& s) {
    std::string all;
    for (int r = 0; r < 25; ++r) all += s.row(r) + "\n";
    return all;
}

// Every SGR sequence in `bytes` that sets more than a reset.
std::vector<std::string> colourSequences(std::string_view bytes) {
    std::vector<std::string> found;
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 2)) {
        const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end == std::string_view::npos || bytes[end] != 'm') continue;
        const std::string_view sequence = bytes.substr(at, end + 1 - at);
        if (sequence != "\x1b[0m") found.emplace_back(sequence.substr(1));
    }
    return found;
}

struct ColourCase {
    const char* label;
    std::vector<std::string> args;
    const char* before;  // shell code
    bool coloured;
};

class TerminalColours : public testing::TestWithParam<std::tuple<Session, ColourCase>> {};

// Typed keys: a delay, meant for piped ones, is not taken either.
TEST_P(TerminalColours, SamePictureWithOrWithoutColours) {
    // Named, not a structured binding: clang 14 lets no lambda capture one.
    const Session& s = std::get<0>(GetParam());
    const ColourCase& c = std::get<1>(GetParam());
    TerminalRun run(command(s, c.args), std::nullopt, 80, 26, c.before, true);
    Tmux& t = run.tmux();
    t.waitFor([&](const Screen& screen) { return screen.cursorY == s.inputRow && screen.cursorX == 1; },
              "the start screen");
    t.bytes(keys(s));
    ASSERT_EQ(run.waitForExit(), 0);
    const Screen after = t.capture();
    EXPECT_EQ(pictureText(after), e2e::run({{s.program}}, keys(s)).out) << after.dump();

    const std::vector<std::string> sequences = colourSequences(run.received());
    if (c.coloured) {
        EXPECT_EQ(after.at(0, s.inputRow).colours, (Colours{BrightYellow, Black})) << after.dump();
        EXPECT_EQ(after.at(1, s.inputRow).colours, (Colours{BrightWhite, Green})) << after.dump();
        EXPECT_FALSE(sequences.empty());
    } else {
        for (int r = 0; r < 25; ++r)
            for (int col = 0; col < 80; ++col)
                ASSERT_TRUE(looksLike(after.at(col, r), after.at(col, r).ch, Colours{}))
                    << "at " << col << "," << r << "\n" << after.dump();
        EXPECT_TRUE(sequences.empty()) << sequences.front();
    }
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalColours,
    testing::Combine(testing::ValuesIn(sessions),
                     testing::Values(ColourCase{"Never", {"--color=never"}, "", false},
                                     ColourCase{"NoColor", {}, "export NO_COLOR=1; ", false},
                                     ColourCase{"EmptyNoColor", {}, "export NO_COLOR=; ", true},
                                     ColourCase{"AlwaysOverNoColor", {"--color=always"}, "export NO_COLOR=1; ", true},
                                     ColourCase{"Frames", {"--frames"}, "", true},
                                     ColourCase{"Images", {"--frames", "--format=svg", "--palette=print"}, "", true},
                                     ColourCase{"DelayWithTypedKeys", {"--delay", "60000"}, "", true})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
    });

class ColourText : public testing::TestWithParam<Session> {};

// The text in colour, shown by a terminal whose own paper may be any: where
// its blanks were cut, the start window's black to the end of the line, as
// the picture is live, and the text as it is.
TEST_P(ColourText, ShowsTheStartWindowsBlackWhereBlanksWereCut) {
    const Session& s = GetParam();
    const Outcome coloured = e2e::run({command(s, {"--color=always"})}, keys(s));
    ASSERT_EQ(coloured.exitCode, 0);
    const TempDir dir;
    std::ofstream(dir / "colour.txt", std::ios::binary) << coloured.out;
    const auto rowsOf = [](const std::string& text) {
        std::vector<std::string> rows;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) rows.push_back(line);
        return rows;
    };
    const std::vector<std::string> plain = rowsOf(e2e::run({{s.program}}, keys(s)).out);
    // What is left of each line once its blanks on black were cut.
    const std::vector<std::string> kept = rowsOf(withoutColourSequences(coloured.out));
    ASSERT_EQ(plain.size(), 25u);
    ASSERT_EQ(kept.size(), 25u);
    const auto width = [](std::string_view line) {
        return static_cast<int>(std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    // capture-pane reports a row's cells only up to the last one written: a
    // mark in the last column of every row that was cut.
    std::string marks;
    for (int r = 0; r < 25; ++r)
        if (width(kept[static_cast<std::size_t>(r)]) < 80) marks += "\x1b[" + std::to_string(r + 1) + ";80H.";
    TerminalRun run({"/bin/sh", "-c", "cat \"$0\"; printf '%s' \"$1\"", (dir / "colour.txt").string(), marks},
                    std::nullopt);
    ASSERT_EQ(run.waitForExit(), 0);
    const Screen screen = run.tmux().capture();
    int cut = 0, notBlack = 0;
    for (int r = 0; r < 25; ++r) {
        const std::string& line = plain[static_cast<std::size_t>(r)];
        EXPECT_EQ(screen.text(0, r, width(line)), line) << screen.dump();
        for (int c = width(kept[static_cast<std::size_t>(r)]); c < 79; ++c, ++cut)
            notBlack += screen.at(c, r).colours.bg != Black;
    }
    EXPECT_EQ(notBlack, 0) << "of the " << cut << " cells where blanks were cut\n" << screen.dump();
}

// The nine keys make a chain to the right edge, boxes cut there on blue,
// and the corner box.
const Session colourTextSessions[] = {
    sessions[0],
    {"treebuildChain", treebuildPath, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "00"}, 21},
    sessions[1],
    sessions[2],
};

INSTANTIATE_TEST_SUITE_P(Terminal, ColourText, testing::ValuesIn(colourTextSessions),
                         [](const auto& info) { return std::string(info.param.label); });

class PipedKeysDelayed : public testing::TestWithParam<Session> {};

// One delay as each line begins, the first on the start screen.
TEST_P(PipedKeysDelayed, TakeTheDelayAtEveryLine) {
    const Session& s = GetParam();
    constexpr Millis delay = 200ms;
    const auto started = std::chrono::steady_clock::now();
    TerminalRun run(command(s, {"--delay", std::to_string(delay.count())}), keys(s));
    ASSERT_EQ(run.waitForExit(10s), 0);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, delay * static_cast<int>(s.lines.size()));
    const Screen after = run.tmux().capture();
    EXPECT_EQ(pictureText(after), e2e::run({{s.program}}, keys(s)).out) << after.dump();
}

INSTANTIATE_TEST_SUITE_P(Terminal, PipedKeysDelayed, testing::ValuesIn(sessions),
                         [](const auto& info) { return std::string(info.param.label); });

// Piped keys come all at once; the delay keeps each picture up long enough
// to be seen, in turn.
TEST(TerminalDelay, ShowsEveryPictureInTurn) {
    TerminalRun run({baltreePath, "--delay=400"}, "3\n1\n2\n00\n");
    Tmux& t = run.tmux();
    const auto box = [](const Screen& s, int column, int row) { return s.text(column, row, 8); };
    t.waitFor([&](const Screen& s) { return box(s, 37, 1) == "│3     │" && box(s, 17, 5) != "│1     │"; }, "3 alone");
    t.waitFor([&](const Screen& s) { return box(s, 37, 1) == "│3     │" && box(s, 17, 5) == "│1     │"; },
              "1 left of 3");
    t.waitFor([&](const Screen& s) { return box(s, 37, 1) == "│2     │" && box(s, 57, 5) == "│3     │"; },
              "2 at the root after the double rotation");
    EXPECT_EQ(run.waitForExit(), 0);
}

struct BreakCase {
    const char* label;
    const std::string& program;
    int exitCode;
    const char* message;  // on the screen
};

class BreakDuringDelay : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakDuringDelay, EndsAtOnce) {
    const BreakCase& c = GetParam();
    TerminalRun run({c.program, "--delay", "60000"}, c.program == treeeditPath ? "+ab\nx\n" : "m\n00\n");
    Tmux& t = run.tmux();
    // The start screen is up: its delay has begun.
    t.waitFor([](const Screen& s) { return s.row(0).find("Enter strings") != std::string::npos; }, "the start screen");
    const auto sent = std::chrono::steady_clock::now();
    t.keys({"C-c"});
    const int code = run.waitForExit(5s);
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(code, c.exitCode);
    EXPECT_LT(took, 1s);
    const Screen after = t.capture();
    std::string all;
    for (int r = 0; r < after.rows; ++r) all += after.row(r) + "\n";
    if (*c.message != 0) {
        const std::size_t at = all.find(c.message);
        ASSERT_NE(at, std::string::npos) << after.dump();
        // Taken in the line input's key wait, where a break on a pipe is.
        const std::string place = functionAt(c.program, all.substr(at - 8, 8));
        EXPECT_NE(place.find("WindowServices::readString"), std::string::npos) << place;
    } else {
        EXPECT_EQ(all.find("Error"), std::string::npos) << after.dump();
    }
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminal, BreakDuringDelay,
                         testing::Values(BreakCase{"treebuild", treebuildPath, 1, "] User Break"},
                                         BreakCase{"treeedit", treeeditPath, 1, "] User Break"},
                                         BreakCase{"baltree", baltreePath, 130, ""}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace e2e
