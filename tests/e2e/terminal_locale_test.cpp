// The programs under locales other than UTF-8, in tmux panes and through
// pipes, and on a terminal that cannot place the cursor.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support.hpp"

namespace e2e {
namespace {

struct Program {
    const char* label;
    const std::string& path;
    int inputRow;
    std::vector<std::string> lines;  // the last one ends the run
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.label; }

const Program kPrograms[] = {
    {"treebuild", treebuildPath, 21, {"m", "f", "t", "00"}},
    {"treeedit", treeeditPath, 23, {"+ba", "+ab", "+bz", "x"}},
    {"baltree", baltreePath, 23, {"1", "2", "3", "00"}},
};

std::string input(const Program& p) {
    std::string all;
    for (const std::string& line : p.lines) all += line + "\n";
    return all;
}

// Shell code that sets the environment, e.g. {"LC_ALL=C"}.
std::string exports(const std::vector<std::string>& env) {
    std::string s;
    for (const std::string& e : env) s += "export '" + e + "'; ";
    return s;
}

struct Session {
    Screen screen;
    std::string received;
    int exitCode;
};

// The program's lines typed in a pane, once it waits for the first; the
// screen it leaves and every byte the pane received. `before` is shell code.
Session session(const Program& p, const std::string& before = "", std::string_view typedAfter = "") {
    TerminalRun run(p.path, 80, 26, before, true);
    Tmux& t = run.tmux();
    t.waitFor([&](const Screen& s) { return s.cursorX == 1 && s.cursorY == p.inputRow && s.cursorShown; },
              "the start screen");
    for (std::size_t i = 0; i + 1 < p.lines.size(); ++i) {
        t.text(p.lines[i]);
        t.keys({"Enter"});
    }
    if (!typedAfter.empty()) {
        t.bytes(typedAfter);
        t.keys({"Enter"});
    }
    t.text(p.lines.back());
    t.keys({"Enter"});
    const int exitCode = run.waitForExit();
    return {t.capture(), run.received(), exitCode};
}

// "" when the screens show the same characters in the same colours; a blank
// that one of them erased shows the terminal's own ink, as good as any.
std::string difference(const Screen& a, const Screen& b) {
    for (int r = 0; r < a.rows; ++r) {
        for (int c = 0; c < a.columns; ++c) {
            const ScreenCell& x = a.at(c, r);
            const ScreenCell& y = b.at(c, r);
            const bool same = x.ch == y.ch && (looksLike(x, y.ch, y.colours) || looksLike(y, x.ch, x.colours));
            if (!same)
                return "cell " + std::to_string(c) + "," + std::to_string(r) + " differs\n" + a.dump() + b.dump();
        }
    }
    if (a.cursorX != b.cursorX || a.cursorY != b.cursorY || a.cursorShown != b.cursorShown) return "the cursor differs";
    return "";
}

std::size_t highBytes(std::string_view bytes, char except = 0) {
    return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [except](char c) {
        return static_cast<unsigned char>(c) >= 0x80 && c != except;
    }));
}

// How a run ends where the charset is not UTF-8: colours reset, G0 the
// terminal's own letters again, the cursor shown below the picture.
const std::string kLocalEnd = "\x1b[0m\x1b(B\x1b[?25h\x1b[26H";

class LocaleTerminal : public testing::TestWithParam<Program> {};

TEST_P(LocaleTerminal, CLocaleShowsTheUtf8PictureInAscii) {
    const Program& p = GetParam();
    const Session utf8 = session(p);
    const Session c = session(p, exports({"LC_ALL=C"}));
    ASSERT_EQ(utf8.exitCode, 0);
    ASSERT_EQ(c.exitCode, 0);
    ASSERT_EQ(utf8.screen.at(37, 0).ch, U'┌') << "the root's box\n" << utf8.screen.dump();
    EXPECT_EQ(difference(c.screen, utf8.screen), "");
    EXPECT_EQ(highBytes(c.received), 0u);
    EXPECT_NE(c.received.find("\x1b(0"), std::string::npos) << "frames from the line drawing set";
    EXPECT_TRUE(c.received.ends_with(kLocalEnd));
    EXPECT_EQ(utf8.received.find("\x1b("), std::string::npos) << "UTF-8 never switches";
}

TEST_P(LocaleTerminal, Latin1LocaleShowsTheUtf8Picture) {
    const Program& p = GetParam();
    TempDir dir;
    const std::vector<std::string> latin1 = latin1Locale(dir.path());
    if (latin1.empty()) GTEST_SKIP() << "no Latin-1 locale here, and localedef cannot make one";
    const Session utf8 = session(p);
    const Session local = session(p, exports(latin1));
    ASSERT_EQ(local.exitCode, 0);
    EXPECT_EQ(difference(local.screen, utf8.screen), "");
    EXPECT_EQ(highBytes(local.received), 0u) << "frames come from the line drawing set, the rest is ASCII";
    EXPECT_TRUE(local.received.ends_with(kLocalEnd));
}

INSTANTIATE_TEST_SUITE_P(Terminal, LocaleTerminal, testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Latin1Terminal, ATypedE9IsShownAsE9) {
    TempDir dir;
    const std::vector<std::string> latin1 = latin1Locale(dir.path());
    if (latin1.empty()) GTEST_SKIP() << "no Latin-1 locale here, and localedef cannot make one";
    // é, echoed in the input box and drawn in its node's box; tmux itself
    // knows only UTF-8 and cannot show it.
    const Session s = session(kPrograms[0], exports(latin1), "\xe9");
    ASSERT_EQ(s.exitCode, 0);
    EXPECT_GE(std::count(s.received.begin(), s.received.end(), '\xe9'), 2);
    EXPECT_EQ(highBytes(s.received, '\xe9'), 0u);
}

// Box glyphs as a file in ASCII has them.
std::string asciiFrames(std::string utf8) {
    for (const auto& [glyph, ascii] : {std::pair{"┌", "+"}, {"┐", "+"}, {"└", "+"}, {"┘", "+"}, {"─", "-"}, {"│", "|"}}) {
        for (std::size_t at = utf8.find(glyph); at != std::string::npos; at = utf8.find(glyph, at))
            utf8.replace(at, std::string_view(glyph).size(), ascii);
    }
    return utf8;
}

class LocalePipe : public testing::TestWithParam<Program> {};

TEST_P(LocalePipe, CLocalePrintsFramesAsPlusMinusBar) {
    const Program& p = GetParam();
    const Outcome utf8 = run({{p.path}}, input(p));
    const Outcome c = run({{p.path}, {}, false, {"LC_ALL=C"}}, input(p));
    ASSERT_EQ(utf8.exitCode, 0);
    EXPECT_EQ(c.exitCode, 0);
    EXPECT_EQ(c.out, asciiFrames(utf8.out));
    EXPECT_EQ(highBytes(c.out), 0u);
    EXPECT_EQ(c.err, "");
}

TEST_P(LocalePipe, TermDoesNotMatter) {
    const Program& p = GetParam();
    const Outcome utf8 = run({{p.path}}, input(p));
    const Outcome dumb = run({{p.path}, {}, false, {"TERM=dumb"}}, input(p));
    EXPECT_EQ(dumb.exitCode, 0);
    EXPECT_EQ(dumb.out, utf8.out);
}

INSTANTIATE_TEST_SUITE_P(Pipes, LocalePipe, testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Latin1Pipe, KeysAndPictureInLatin1) {
    TempDir dir;
    const std::vector<std::string> latin1 = latin1Locale(dir.path());
    if (latin1.empty()) GTEST_SKIP() << "no Latin-1 locale here, and localedef cannot make one";
    const Outcome utf8 = run({{treebuildPath}}, "m\n\xc3\xa9t\n00\n");  // ét
    const Outcome local = run({{treebuildPath}, {}, false, latin1}, "m\n\xe9t\n00\n");
    ASSERT_EQ(utf8.exitCode, 0);
    EXPECT_EQ(local.exitCode, 0);
    std::string expected = asciiFrames(utf8.out);
    const std::size_t at = expected.find("\xc3\xa9");
    ASSERT_NE(at, std::string::npos) << utf8.out;
    expected.replace(at, 2, "\xe9");
    EXPECT_EQ(local.out, expected);
}

class DumbTerminal : public testing::TestWithParam<Program> {};

TEST_P(DumbTerminal, IsRefusedAndNothingIsSent) {
    const Program& p = GetParam();
    TerminalRun run(p.path, 80, 26, "export TERM=dumb; exec 2> err; ", true);
    ASSERT_EQ(run.waitForExit(), 2);
    EXPECT_EQ(readFile(run.dir() / "err"),
              std::string(p.label) +
                  ": this terminal (TERM=dumb) cannot place the cursor; with its output on a pipe it prints the "
                  "picture as text instead, e.g. " +
                  p.label + " < keys.txt | cat\n");
    EXPECT_EQ(run.received(), "");
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminal, DumbTerminal, testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(TermUnset, DrawsAsEver) {
    const Session usual = session(kPrograms[0]);
    const Session unset = session(kPrograms[0], "unset TERM; ");
    ASSERT_EQ(unset.exitCode, 0);
    EXPECT_EQ(difference(unset.screen, usual.screen), "");
    EXPECT_EQ(unset.received.find("\x1b("), std::string::npos);
}

TEST(LocaleTerminalStop, TheBreakReportIsInLetters) {
    // The last key's box ends the screen's last update with a frame glyph,
    // drawn from the line drawing set; the report after it is still text.
    TerminalRun run(treebuildPath, 80, 26, exports({"LC_ALL=C"}), true);
    Tmux& t = run.tmux();
    t.waitFor([](const Screen& s) { return s.cursorX == 1 && s.cursorY == 21 && s.cursorShown; }, "the start screen");
    for (const char* key : {"a", "b", "c", "d", "e", "f"}) {
        t.text(key);
        t.keys({"Enter"});
    }
    t.waitFor([](const Screen& s) { return s.row(21).find('f') != std::string::npos && s.cursorX == 1; }, "f drawn");
    t.keys({"C-c"});
    ASSERT_EQ(run.waitForExit(), 1);
    const Screen s = t.capture();
    EXPECT_TRUE(hasShape(s.text(1, 21, 37), "Run Time Error [########] User Break ")) << s.dump();
    EXPECT_EQ(highBytes(run.received()), 0u);
}

}  // namespace
}  // namespace e2e
