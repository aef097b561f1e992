// The options for scripted sessions with the output on a pipe: every picture
// as a frame, the colours kept in the text, and what changes nothing there.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <tuple>

#include "e2e_support.hpp"

namespace e2e {
namespace {

struct Session {
    const char* label;
    const std::string& program;
    std::vector<std::string> lines;  // the last one ends the run
    int inputWidth;
    const char* rootKey;  // at the end
};

template <class Case>
    requires requires(const Case& c) { c.label; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.label;
}

const Session sessions[] = {
    {"treebuild", treebuildPath, {"m", "f", "t", "00"}, 6, "m     "},
    {"treeedit", treeeditPath, {"+ba", "+ab", "+bz", "-ba", "x"}, 3, "ab"},
    // The third key makes a double rotation: 2 becomes the root.
    {"baltree", baltreePath, {"3", "1", "2", "00"}, 6, "2     "},
};

// The first `count` lines of the session, as piped in.
std::string keys(const Session& s, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += s.lines[i] + "\n";
    return text;
}
std::string allKeys(const Session& s) { return keys(s, s.lines.size()); }

std::vector<std::string> argv(const Session& s, const std::vector<std::string>& args) {
    std::vector<std::string> all{s.program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

std::vector<std::string> frames(std::string_view out) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = out.find("\f\n", at);
        parts.emplace_back(out.substr(at, end - at));
        if (end == std::string_view::npos) return parts;
        at = end + 2;
    }
}

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> all;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        all.emplace_back(text.substr(at, end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return all;
}

// Each line cut after its last character that is not a blank.
std::string withoutTrailingBlanks(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::size_t last = text.substr(at, end - at).find_last_not_of(' ');
        out += text.substr(at, last == std::string_view::npos ? 0 : last + 1);
        if (end < text.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

class Frames : public testing::TestWithParam<Session> {};

// Each frame is what the session prints when its keys end there.
TEST_P(Frames, AreThePicturesEachLineIsReadOnThenTheLast) {
    const Session& s = GetParam();
    const Outcome o = run({argv(s, {"--frames"})}, allKeys(s));
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, "");
    const std::vector<std::string> f = frames(o.out);
    ASSERT_EQ(f.size(), s.lines.size() + 1) << o.out;
    for (std::size_t k = 0; k < s.lines.size(); ++k)
        EXPECT_EQ(f[k], run({{s.program}}, keys(s, k)).out) << "the frame before line " << k + 1;
    EXPECT_EQ(f.back(), run({{s.program}}, allKeys(s)).out) << "the last frame is the output without the option";
}

INSTANTIATE_TEST_SUITE_P(Pipes, Frames, testing::ValuesIn(sessions),
                         [](const auto& info) { return std::string(info.param.label); });

// One frame picked out with awk, as docs/pictures.md shows: its 25 lines, no more.
TEST(Frames, OnePicksOutWithAwk) {
    const std::string keys = "m\nf\nt\nc\nx\na\nb\n00\n";
    const Outcome all = run({{baltreePath, "--frames"}}, keys);
    const std::vector<std::string> f = frames(all.out);
    ASSERT_GT(f.size(), 7u);
    const std::string readme = " --frames | awk -v RS='\\f\\n' -v ORS= 'NR == 8'";
    const Outcome picked = run({{"/bin/sh", "-c", shellQuote(baltreePath) + readme}}, keys);
    EXPECT_EQ(picked.exitCode, 0) << picked.err;
    EXPECT_EQ(picked.out, f[7]);
    EXPECT_EQ(std::count(picked.out.begin(), picked.out.end(), '\n'), 25);
}

struct OptionCase {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> plainArgs;  // what the output must be without its SGR sequences
};

class ColoursInText : public testing::TestWithParam<std::tuple<Session, OptionCase>> {};

TEST_P(ColoursInText, StripToThePlainTextExactly) {
    const auto& [s, c] = GetParam();
    const Outcome o = run({argv(s, c.args), {}, false, c.env}, allKeys(s));
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(withoutTrailingBlanks(withoutColourSequences(o.out)), run({argv(s, c.plainArgs)}, allKeys(s)).out);

    // Each line stands alone: its colours set afresh, reset at its end.
    for (const std::string& line : lines(o.out)) {
        if (line.empty() || line == "\f") continue;
        EXPECT_TRUE(line.starts_with("\x1b[0;")) << line;
        EXPECT_TRUE(line.ends_with("\x1b[0m")) << line;
    }
    // As a terminal gets them: the input box bright yellow on black round
    // bright white on green, the keys bright white on blue.
    const std::string inputBox = "\x1b[0;93;40m│\x1b[97;42m" + std::string(static_cast<std::size_t>(s.inputWidth), ' ') +
                                 "\x1b[93;40m│";
    EXPECT_NE(o.out.find("\n" + inputBox), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(std::string("\x1b[97;44m") + s.rootKey), std::string::npos) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, ColoursInText,
    testing::Combine(testing::ValuesIn(sessions),
                     testing::Values(OptionCase{"Always", {"--color=always"}, {}, {}},
                                     OptionCase{"Bare", {"--color"}, {}, {}},
                                     OptionCase{"AlwaysOverNoColor", {"--color=always"}, {"NO_COLOR=1"}, {}},
                                     OptionCase{"NeverThenAlways", {"--color=never", "--color=always"}, {}, {}},
                                     OptionCase{"Frames", {"--color", "--frames"}, {}, {"--frames"}})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
    });

// Blanks at a line's end on any paper but the start window's black are
// part of the picture: a node box cut by the right edge keeps its blue.
TEST(ColoursInText, KeepTrailingBlanksOnAPaperOfTheirOwn) {
    const Outcome o = run({{treebuildPath, "--color=always"}}, "a\nb\nc\nd\ne\n00\n");
    ASSERT_EQ(o.exitCode, 0);
    const std::vector<std::string> all = lines(o.out);
    ASSERT_GT(all.size(), 18u);
    EXPECT_TRUE(all[17].ends_with("\x1b[97;44me    \x1b[0m")) << all[17];
    EXPECT_TRUE(all[16].ends_with("┐\x1b[0m")) << all[16];
    EXPECT_EQ(withoutTrailingBlanks(withoutColourSequences(o.out)), run({{treebuildPath}}, "a\nb\nc\nd\ne\n00\n").out);
}

class UnchangedInText : public testing::TestWithParam<std::tuple<Session, OptionCase>> {};

// A delay would time the run out, were it taken: the picture is not on a terminal.
TEST_P(UnchangedInText, IsTheOutputWithoutOptions) {
    const auto& [s, c] = GetParam();
    const Outcome o = run({argv(s, c.args), {}, false, c.env}, allKeys(s), 5s);
    const Outcome plain = run({{s.program}}, allKeys(s));
    EXPECT_FALSE(o.timedOut);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, plain.out);
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, UnchangedInText,
    testing::Combine(testing::ValuesIn(sessions),
                     testing::Values(OptionCase{"Never", {"--color=never"}, {}, {}},
                                     OptionCase{"Auto", {"--color=auto"}, {}, {}},
                                     OptionCase{"AlwaysThenAuto", {"--color", "--color=auto"}, {}, {}},
                                     OptionCase{"NoColor", {}, {"NO_COLOR=1"}, {}},
                                     OptionCase{"LongDelay", {"--delay", "60000"}, {}, {}},
                                     OptionCase{"NoDelay", {"--delay=0"}, {}, {}})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
    });

// A stop's picture and messages come after the frames, as they come alone.
TEST(Pipes, FramesThenTheOutOfMemoryStop) {
    std::string many;
    for (int i = 0; i < 3000; ++i) many += std::to_string(100000 + i) + "\n";
    const TempDir plainDir, framesDir;
    const Outcome plain = run({{baltreePath}, plainDir.path()}, many);
    const Outcome o = run({{baltreePath, "--frames"}, framesDir.path()}, many);
    ASSERT_EQ(plain.exitCode, 150);
    EXPECT_EQ(o.exitCode, 150);
    EXPECT_EQ(o.err, plain.err);
    const std::vector<std::string> f = frames(o.out);
    EXPECT_GT(f.size(), 200u);
    EXPECT_EQ(f.back(), plain.out);
}

TEST(Pipes, FramesThenABreak) {
    Child child({{treebuildPath, "--frames"}});
    child.write("m\nf\nt\n");
    ASSERT_TRUE(child.waitUntilIdle(5s));
    child.signal(SIGINT);
    const Outcome o = child.finish(5s);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(hasShape(o.err, "Run Time Error [########] User Break \n")) << o.err;
    const std::vector<std::string> f = frames(o.out);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[3], f[4]) << "nothing changed since the last line began";
    EXPECT_EQ(f.back(), run({{treebuildPath}}, "m\nf\nt\n").out);
}

// --help and --version are output too: a full or closed one is said, as the
// standard tools say it, and a reader that went away needs no word.
TEST(Pipes, HelpAndVersionToAnOutputThatFails) {
    struct Case {
        const char* redirect;
        int exitCode;
        const char* err;
    };
    for (const Case& c : {Case{"--help > /dev/full", 1, "treebuild: write error: No space left on device\n"},
                          Case{"--version >&-", 1, "treebuild: write error: Bad file descriptor\n"},
                          Case{"--help | true", 0, ""}}) {
        Child child({{"/bin/sh", "-c", "\"$0\" " + std::string(c.redirect), treebuildPath}});
        const Outcome o = child.finish(5s);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.redirect;
        EXPECT_EQ(o.err, c.err) << c.redirect;
    }
}

}  // namespace
}  // namespace e2e
