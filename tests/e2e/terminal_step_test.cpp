// --step in a real terminal: each key against the frames --frames prints for
// the same keys, cell for cell and colour for colour, the row that says which
// step is shown, play and pause, a pipe that has not ended, the refusals, and
// Ctrl-C, Ctrl-Z and fg while stepping.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e_support.hpp"

namespace e2e {
namespace {

struct Session {
    const char* label;
    const std::string& program;
    std::vector<std::string> lines;  // the last one ends the run
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.label; }

const Session sessions[] = {
    {"treebuild", treebuildPath, {"kiwi", "f", "t", "t", "00"}},
    {"treeedit", treeeditPath, {"+ba", "+ab", "+bz", "-ba", "-zz", "x"}},
    {"baltree", baltreePath, {"m", "f", "c", "t", "x", "00"}},
};

constexpr int kRows = 26;
constexpr int kStatusRow = 25;

std::string keys(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The frames --frames prints in colour, as grids, and the words --explain
// gives for each line.
std::vector<Screen> frames(const std::string& program, const std::string& input, bool annotate = false) {
    std::vector<std::string> args{program, "--frames", "--color=always"};
    if (annotate) args.push_back("--annotate");
    const std::string out = run({args}, input, 30s).out;
    std::vector<Screen> all;
    for (std::size_t at = 0; at <= out.size();) {
        std::size_t end = out.find("\f\n", at);
        if (end == std::string::npos) end = out.size();
        all.push_back(parseCapture(std::string_view(out).substr(at, end - at), 80, 25));
        at = end + 2;
    }
    return all;
}

std::vector<std::string> words(const std::string& program, const std::string& input) {
    std::istringstream err(run({{program, "--explain"}}, input, 30s).err);
    std::vector<std::string> all;
    for (std::string line; std::getline(err, line);) all.push_back(line);
    return all;
}

std::string status(int step, int total, const std::vector<std::string>& said) {
    std::string row = "step ";
    row += std::to_string(step);
    if (total >= 0) {
        row += '/';
        row += std::to_string(total);
    }
    if (step > 0) row += "  " + said[static_cast<std::size_t>(step) - 1];
    row.resize(std::min<std::size_t>(row.size(), 80));
    while (row.ends_with(' ')) row.pop_back();  // as a row is read back
    return row;
}

// Blanks are alike in any ink; a blank the capture left out is black paper.
bool sameCell(const ScreenCell& shown, const ScreenCell& frame) {
    if (shown.ch != frame.ch) return false;
    if (frame.ch != U' ') return shown.colours == frame.colours;
    const auto paper = [](int bg) { return bg == Unreported || bg == Default ? Black : bg; };
    return paper(shown.colours.bg) == paper(frame.colours.bg);
}

// The first cell of the picture that differs from the frame, or "".
std::string difference(const Screen& shown, const Screen& frame, int rows = 25) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 80; ++c)
            if (!sameCell(shown.at(c, r), frame.at(c, r)))
                return "cell " + std::to_string(c) + "," + std::to_string(r) + "\nshown:\n" + shown.dump() +
                       "\nframe:\n" + frame.dump();
    return "";
}

class Step : public testing::TestWithParam<Session> {};

// Every key of the table, each followed by the step it shows, checked whole.
TEST_P(Step, EachKeyShowsItsFrame) {
    const Session& s = GetParam();
    const std::string input = keys(s.lines);
    const std::vector<Screen> expected = frames(s.program, input);
    const std::vector<std::string> said = words(s.program, input);
    const int last = static_cast<int>(s.lines.size());
    ASSERT_EQ(static_cast<int>(expected.size()), last + 1);
    ASSERT_EQ(static_cast<int>(said.size()), last);

    struct Move {
        std::vector<std::string> keys;  // tmux key names
        int step;
    };
    const Move moves[] = {
        {{"n"}, 1},       {{"Space"}, 2},          {{"Enter"}, 3},     {{"Right"}, 4},     {{"Left"}, 3},
        {{"BSpace"}, 2},  {{"b"}, 1},              {{"End"}, last},    {{"Home"}, 0},      {{"G"}, last},
        {{"g"}, 0},       {{"3", "Enter"}, 3},     {{"0", "Enter"}, 0}, {{"9", "9", "Enter"}, last},
        // Keys that are none of these do nothing; the next one still works.
        {{"Escape", "x", "Q", "F5", "Up", "b"}, last - 1},
    };
    TerminalRun run({s.program, "--step"}, input, 80, kRows);
    Tmux& t = run.tmux();
    Screen screen = t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == "step 0"; }, "step 0");
    EXPECT_EQ(difference(screen, expected[0]), "");
    bool endKnown = false;
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << m.keys.front() << " to step " << m.step);
        t.keys(m.keys);
        endKnown = endKnown || m.step == last;
        const std::string row = status(m.step, endKnown ? last : -1, said);
        screen = t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == row; }, row);
        ASSERT_EQ(difference(screen, expected[static_cast<std::size_t>(m.step)]), "");
        for (int c = 0; c < static_cast<int>(row.size()); ++c)
            ASSERT_TRUE(looksLike(screen.at(c, kStatusRow), screen.at(c, kStatusRow).ch, {BrightWhite, Black}));
    }
    t.keys({"q"});
    ASSERT_EQ(run.waitForExit(), 0);
    // The step shown stays, its row too, but for the shell's own last row.
    EXPECT_EQ(difference(t.capture(), expected[static_cast<std::size_t>(last) - 1]), "");
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminal, Step, testing::ValuesIn(sessions), testing::PrintToStringParamName());

// With --annotate each step is the annotated frame, the path's colours
// included: a double rotation, from the last step back to the start.
TEST(StepAnnotate, EachStepIsItsAnnotatedFrame) {
    const std::vector<std::string> lines{"m", "f", "t", "h", "g", "k", "00"};
    const std::string input = keys(lines);
    const std::vector<Screen> expected = frames(baltreePath, input, true);
    const std::vector<std::string> said = words(baltreePath, input);
    const int last = static_cast<int>(lines.size());
    ASSERT_EQ(static_cast<int>(expected.size()), last + 1);
    TerminalRun run({baltreePath, "--step", "--annotate"}, input, 80, kRows);
    Tmux& t = run.tmux();
    t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == "step 0"; }, "step 0");
    t.keys({"End"});
    for (int step = last; step >= 0; --step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        if (step < last) t.keys({"b"});
        const std::string row = status(step, last, said);
        const Screen screen = t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == row; }, row);
        ASSERT_EQ(difference(screen, expected[static_cast<std::size_t>(step)]), "");
    }
    t.keys({"q"});
    ASSERT_EQ(run.waitForExit(), 0);
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

// The pace starts at --delay's value, + and - halve and double it, p plays
// and pauses, and playing stops at the last step.
TEST(StepPlay, PlaysAtThePaceAndPauses) {
    const Session& s = sessions[0];
    const std::string input = keys(s.lines);
    const std::vector<std::string> said = words(s.program, input);
    const int last = static_cast<int>(s.lines.size());
    {
        TerminalRun run({s.program, "--step", "--delay", "60000"}, input, 80, kRows);
        Tmux& t = run.tmux();
        t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == "step 0"; }, "step 0");
        t.keys({"p"});
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(t.capture().row(kStatusRow), "step 0") << "a minute's pace";
        // To 58 ms: from the step shown, the rest play out and stop at the last.
        for (int i = 0; i < 10; ++i) t.keys({"+"});
        const std::string end = status(last, last, said);
        t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == end; }, end, 3s);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(t.capture().row(kStatusRow), end);
        t.keys({"q"});
        EXPECT_EQ(run.waitForExit(), 0);
    }
    TerminalRun run({s.program, "--step", "--delay", "100"}, input, 80, kRows);
    Tmux& t = run.tmux();
    t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == "step 0"; }, "step 0");
    t.keys({"p"});
    const std::string two = status(2, -1, said);
    t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow).starts_with("step 2"); }, two);
    t.keys({"p"});
    std::this_thread::sleep_for(100ms);
    const std::string paused = t.capture().row(kStatusRow);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(t.capture().row(kStatusRow), paused) << "paused";
    // Ten times slower than 100 ms is no step in half a second.
    for (int i = 0; i < 10; ++i) t.keys({"-"});
    t.keys({"p"});
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(t.capture().row(kStatusRow), paused) << "at 102 s a step";
    t.keys({"q"});
    EXPECT_EQ(run.waitForExit(), 0);
}

// Steps forward read no more than they need, so a pipe that has not ended
// steps as far as it has come; keys still work while the program waits for
// the next line, and the total shows once the end has been read.
TEST(StepPipe, StepsAsFarAsThePipeHasCome) {
    const Session& s = sessions[0];
    const std::string input = keys(s.lines);
    const std::vector<Screen> expected = frames(s.program, input);
    const std::vector<std::string> said = words(s.program, input);
    const std::string writer = "{ printf 'kiwi\\nf\\n'; until [ -e more ]; do sleep 0.02; done; printf 't\\nt\\n00\\n'; }";
    TerminalRun run({"/bin/sh", "-c", writer + " | exec " + shellQuote(s.program) + " --step"}, std::nullopt, 80, kRows);
    Tmux& t = run.tmux();
    const auto shows = [&](int step, int total) {
        const std::string row = status(step, total, said);
        const Screen screen = t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == row; }, row);
        EXPECT_EQ(difference(screen, expected[static_cast<std::size_t>(step)]), "") << row;
    };
    shows(0, -1);
    t.keys({"n", "n"});
    shows(2, -1);
    t.keys({"n"});  // the third line is not there yet
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(t.capture().row(kStatusRow), status(2, -1, said));
    t.keys({"b"});
    shows(1, -1);
    std::ofstream(run.dir() / "more").close();
    t.keys({"G"});
    shows(5, 5);
    t.keys({"q"});
    EXPECT_EQ(run.waitForExit(), 0);
}

// What --step needs, said in one line with exit code 2, the terminal
// untouched.
TEST(StepRefused, WithoutWhatItNeeds) {
    {
        const Outcome o = run({{treebuildPath, "--step"}}, "m\n00\n");
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err,
                  "treebuild --step needs its output on a terminal, to show the steps there; --frames prints every "
                  "one of them as text\n");
    }
    {
        const Outcome o = run({{treebuildPath, "--step=yes"}}, "");
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_TRUE(o.err.starts_with("treebuild: invalid argument 'yes' for '--step' (it takes none)\nUsage:"))
            << o.err;
    }
    struct Case {
        const char* label;
        const std::string& program;
        std::optional<std::string> keys;
        int rows;
        std::string message;
    };
    const Case cases[] = {
        {"keys typed", treebuildPath, std::nullopt, 26,
         "treebuild --step needs its keys from a file or a pipe, and takes the steps' keys on the terminal: e.g. "
         "treebuild --step < keys.txt"},
        {"no row to spare", baltreePath, "m\n00\n", 25,
         "baltree --step needs a terminal of at least 80x26, for the row below the picture that says which step it "
         "shows (this one is 80x25): make it taller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TerminalRun run({c.program, "--step"}, c.keys, 80, c.rows, "echo earlier; ");
        ASSERT_EQ(run.waitForExit(), 2);
        const Screen screen = run.tmux().capture();
        EXPECT_EQ(screen.row(0), "earlier") << screen.dump();
        std::string shown;
        for (int r = 1; r < 4; ++r) shown += r < 3 ? screen.text(0, r, 80) : screen.row(r);
        while (shown.ends_with(' ')) shown.pop_back();
        EXPECT_EQ(shown, c.message) << screen.dump();
        EXPECT_EQ(run.modesAfter(), run.modesBefore());
    }
}

// Ctrl-Z gives the shell its terminal, fg paints the step again, Ctrl-C
// breaks as it does without stepping; the heap full is the last step, its
// message at the cursor, and q leaves with its exit code.
TEST(StepJob, SuspendContinueBreakAndTheHeapFull) {
    JobShell shell;
    Tmux& t = shell.tmux();
    const Session& s = sessions[0];
    const std::string input = keys(s.lines);
    const std::vector<Screen> expected = frames(s.program, input);
    const std::vector<std::string> said = words(s.program, input);
    std::ofstream(shell.dir() / "keys") << input;
    shell.line(s.program + " --step < keys");
    t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == "step 0"; }, "step 0");
    t.keys({"n", "n"});
    const std::string two = status(2, -1, said);
    t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == two; }, two);
    t.keys({"C-z"});
    shell.waitForText("Stopped");
    shell.line("fg");
    Screen screen = t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == two; }, "step 2 again");
    EXPECT_EQ(difference(screen, expected[2]), "");
    t.keys({"C-c"});
    shell.waitForText("User Break");
    EXPECT_EQ(shell.output("echo $?"), "1\n");

    // Keys enough to fill the heap, all distinct.
    std::string many;
    for (unsigned i = 0; i < 3000; ++i) {
        std::string key;
        for (unsigned n = i * 7919u + 12345u, k = 0; k < 6; ++k, n /= 26) key += static_cast<char>('a' + n % 26);
        many += key + "\n";
    }
    many += "00\n";
    std::ofstream(shell.dir() / "many") << many;
    const std::vector<Screen> full = frames(s.program, many);
    const int last = static_cast<int>(full.size()) - 1;
    shell.line("clear; " + s.program + " --step < many");
    t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow) == "step 0"; }, "step 0");
    t.keys({"G"});
    const std::string end = "step " + std::to_string(last) + "/" + std::to_string(last);
    screen = t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow).starts_with(end + "  "); }, end, 20s);
    EXPECT_NE(screen.dump().find("Storage, Fatal error : Heap overflow"), std::string::npos) << screen.dump();
    t.keys({"b"});
    const std::string before = "step " + std::to_string(last - 1) + "/";
    screen = t.waitFor([&](const Screen& sc) { return sc.row(kStatusRow).starts_with(before); }, before);
    EXPECT_EQ(difference(screen, full[static_cast<std::size_t>(last) - 1]), "");
    t.keys({"q"});
    shell.waitForText("$ ");
    EXPECT_EQ(shell.output("echo $?"), "1\n");
}

}  // namespace
}  // namespace e2e
