// --annotate on a real terminal: the path in its colours on single-line
// frames, or, where the colours are left out, double-lined as in the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace e2e {
namespace {

const std::string kKeys = "m\nf\nt\nh\ng\nk\n00\n";

struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* before;  // shell code
    bool coloured;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class TerminalAnnotate : public testing::TestWithParam<Case> {};

TEST_P(TerminalAnnotate, DoubleLinesOnlyWhereColoursDoNotShow) {
    const Case& c = GetParam();
    std::vector<std::string> argv{baltreePath, "--annotate"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TerminalRun run(argv, std::nullopt, 80, 25, c.before, true);
    Tmux& t = run.tmux();
    t.waitFor([&](const Screen& screen) { return screen.cursorY == 23 && screen.cursorX == 1; }, "the start screen");
    t.bytes(kKeys);
    ASSERT_EQ(run.waitForExit(), 0);
    const Screen after = t.capture();
    std::string shown;
    for (int r = 0; r < 25; ++r) shown += after.row(r) + "\n";
    const std::string text = e2e::run({{baltreePath, "--annotate"}}, kKeys).out;
    EXPECT_EQ(shown, c.coloured ? singleLined(text) : text) << after.dump();
    // The root, on the path: bright cyan where colours show.
    if (c.coloured) {
        EXPECT_EQ(after.at(37, 0).colours, (Colours{14, Black})) << after.dump();
    }
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalAnnotate,
                         testing::Values(Case{"Coloured", {}, "", true},
                                         Case{"Never", {"--color=never"}, "", false},
                                         Case{"NoColor", {}, "export NO_COLOR=1; ", false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace e2e
