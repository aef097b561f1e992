// --explain with standard error not on the picture's terminal: a line of
// words there for every line read, as it is applied, and the picture on
// standard output just as it is without the option.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e_support.hpp"

namespace e2e {
namespace {

struct Session {
    const char* label;
    const std::string& program;
    std::vector<std::string> lines;
    std::vector<std::string> words;  // one for each line
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.label; }

const Session sessions[] = {
    {"treebuild",
     treebuildPath,
     {"m", "l", "k", "j", "i", "f", "g", "kiwi", "kiwi", "00"},
     {"m: new, the root", "l: new, left of m at depth 1", "k: new, left of l at depth 2",
      "j: new, left of k at depth 3", "i: new, left of j at depth 4", "f: new, left of i at depth 5",
      "g: new, right of f at depth 6: too deep, drawn in the corner box", "kiwi: new, right of k at depth 3",
      "kiwi: already in the tree; nothing changes", "00: the end"}},
    {"treeedit",
     treeeditPath,
     {"+ba", "+ab", "+bz", "-ba", "-ab", "-zz", "+ a", "-bz", "x"},
     {"+ba: new, the root", "+ab: new, left of ba at depth 1", "+bz: new, right of ba at depth 1",
      "-ba: two children: ab, the rightmost key of its left subtree, takes its place",
      "-ab: one child, bz, moves up into its place", "-zz: not in the tree; nothing changes",
      "'+ a': new, left of bz at depth 1", "-bz: one child, ' a', moves up into its place", "x: the end"}},
    {"baltree",
     baltreePath,
     {"m", "f", "c", "t", "x", "a", "b", "p", "o", "00"},
     {"m: new, the root", "f: new, left of m at depth 1",
      "c: new, left of f at depth 2; single rotation right at m: f on top", "t: new, right of m at depth 2",
      "x: new, right of t at depth 3; single rotation left at m: t on top", "a: new, left of c at depth 2",
      "b: new, right of a at depth 3; double rotation left at a, right at c: b on top", "p: new, right of m at depth 3",
      "o: new, left of p at depth 4; double rotation right at p, left at m: o on top", "00: the end"}},
};

std::string joined(const std::vector<std::string>& lines, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += lines[i] + "\n";
    return text;
}

std::vector<std::string> withProgram(const Session& s, std::vector<std::string> args) {
    args.insert(args.begin(), s.program);
    return args;
}

class Explain : public testing::TestWithParam<Session> {};

TEST_P(Explain, WordsOnStandardErrorThePictureUnchanged) {
    const Session& s = GetParam();
    const std::string keys = joined(s.lines, s.lines.size());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--frames"}, {"--frames", "--color=always"}}) {
        std::vector<std::string> explained = args;
        explained.push_back("--explain");
        const Outcome with = run({withProgram(s, explained)}, keys);
        const Outcome without = run({withProgram(s, args)}, keys);
        EXPECT_EQ(with.exitCode, 0);
        EXPECT_EQ(with.err, joined(s.words, s.words.size()));
        EXPECT_EQ(with.out, without.out) << "the picture changed with " << args.size() << " options";
    }
}

// On one pipe each line's words come between the frame it was read on and
// the frame of its picture.
TEST_P(Explain, EachLineBeforeItsFrame) {
    const Session& s = GetParam();
    std::string command;
    for (const std::string& word : withProgram(s, {"--frames", "--explain"})) command += shellQuote(word) + " ";
    const std::string keys = joined(s.lines, s.lines.size());
    const Outcome mixed = run({{"/bin/sh", "-c", command + "2>&1"}}, keys);
    const Outcome frames = run({withProgram(s, {"--frames"})}, keys);
    std::string expected;
    std::size_t at = 0;
    for (std::size_t line = 0; line <= s.lines.size(); ++line) {
        if (line > 0) expected += s.words[line - 1] + "\n";
        const std::size_t end = frames.out.find("\f\n", at);
        expected += frames.out.substr(at, end == std::string::npos ? end : end + 2 - at);
        at = end + 2;
    }
    EXPECT_EQ(mixed.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Pipes, Explain, testing::ValuesIn(sessions),
                         [](const auto& info) { return std::string(info.param.label); });

// A stop ends the words with the line being applied, if any, and its own
// messages follow as they are.
TEST(PipesExplain, AStopEndsTheWords) {
    std::string keys;
    for (int i = 0; i < 3000; ++i) keys += std::to_string(100000 + i) + "\n";
    const TempDir dir;
    const Outcome stopped = run({{baltreePath, "--explain"}, dir.path()}, keys);
    const Outcome plain = run({{baltreePath}, dir.path()}, keys);
    ASSERT_EQ(stopped.exitCode, 150);
    EXPECT_EQ(stopped.out, plain.out);
    const std::string message = "Runtime Error - ERRORINF.$$$ Created\n";
    ASSERT_EQ(plain.err, message);
    ASSERT_TRUE(stopped.err.ends_with(message)) << stopped.err;
    // Every line read has its words, the one the heap ran out on last: the
    // lines before it alone make a whole run.
    std::size_t words = 0;
    for (std::size_t at = 0; at + message.size() < stopped.err.size(); at = stopped.err.find('\n', at) + 1, ++words) {
        const std::string start = std::to_string(100000 + words) + ": new,";
        ASSERT_EQ(stopped.err.compare(at, start.size(), start), 0) << stopped.err.substr(at, 80);
    }
    ASSERT_GT(words, 1u);
    const std::string before = keys.substr(0, 7 * (words - 1)) + "00\n";
    const Outcome whole = run({{baltreePath, "--explain"}, dir.path()}, before);
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_TRUE(whole.err.ends_with("\n00: the end\n"));

    // A break while a line is awaited: the words stop with the last line applied.
    Child child({{treebuildPath, "--explain"}});
    child.write("m\nf\n");
    ASSERT_TRUE(child.waitUntilIdle(5s));
    child.signal(SIGINT);
    const Outcome broken = child.finish(5s);
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(hasShape(broken.err,
                         "m: new, the root\nf: new, left of m at depth 1\nRun Time Error [########] User Break \n"))
        << broken.err;
}

}  // namespace
}  // namespace e2e
