// The pictures as images on a pipe: each SVG well formed by a parser, the
// words inside the handout, a stop's message inside the document, and the
// size of a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e_support.hpp"

namespace e2e {
namespace {

bool haveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

// Whether the text parses as XML, by xmllint; its complaint in `why`.
bool wellFormed(const std::string& xml, std::string& why) {
    const TempDir dir;
    std::ofstream(dir / "image.svg") << xml;
    const std::string command =
        "xmllint --noout " + shellQuote((dir / "image.svg").string()) + " 2>" + shellQuote((dir / "why").string());
    const bool ok = std::system(command.c_str()) == 0;
    why = readFile(dir / "why");
    return ok;
}

std::vector<std::string> inlineImages(const std::string& html) {
    std::vector<std::string> images;
    for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) {
        const std::size_t end = html.find("</svg>", at);
        if (end == std::string::npos) break;
        images.push_back(html.substr(at, end + 6 - at));
    }
    return images;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct ImageCase {
    const char* label;
    const std::string& program;
    std::vector<std::string> options;
    std::string keys;
    int exitCode;
    std::size_t images;  // the pictures in the document; 0: as many as the heap allows
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.label; }

class Images : public testing::TestWithParam<ImageCase> {};

TEST_P(Images, AreWellFormedAndHoldEveryPicture) {
    const ImageCase& c = GetParam();
    if (!haveXmllint()) GTEST_SKIP() << "xmllint not found (apt-get install libxml2-utils)";
    std::vector<std::string> argv{c.program};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const TempDir dir;
    const Outcome o = run({argv, dir.path()}, c.keys, 60s);
    ASSERT_EQ(o.exitCode, c.exitCode) << o.err;
    const bool html = o.out.starts_with("<!DOCTYPE html>");
    std::string why;
    if (html) {
        EXPECT_TRUE(o.out.ends_with("</html>\n"));
        if (c.images != 0) {
            EXPECT_EQ(count(o.out, "<figure"), c.images);
        }
        for (const std::string& image : inlineImages(o.out)) ASSERT_TRUE(wellFormed(image, why)) << why;
    } else {
        EXPECT_TRUE(o.out.starts_with("<svg ") && o.out.ends_with("</svg>\n")) << o.out.substr(0, 200);
        EXPECT_TRUE(wellFormed(o.out, why)) << why;
        EXPECT_EQ(count(o.out, "<svg"), 1u);
        // Frames and their timing: the first, the ones between, the last.
        if (c.images != 0) {
            EXPECT_EQ(count(o.out, "<set "), c.images == 1 ? 0 : c.images);
        }
    }
    // The handout takes the words; an SVG leaves them on standard error.
    const bool explained = std::find(c.options.begin(), c.options.end(), "--explain") != c.options.end();
    if (explained && html) {
        EXPECT_EQ(o.err, "");
    }
    if (explained && !html) {
        EXPECT_NE(o.err.find(": the end"), std::string::npos) << o.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, Images,
    testing::Values(
        ImageCase{"treebuildSvg", treebuildPath, {"--format=svg"}, "m\nf\nt\n00\n", 0, 1},
        ImageCase{"treeeditAnimated", treeeditPath, {"--frames", "--format=svg", "--explain", "--delay=500"},
                  "+ba\n+ab\n+bz\n-ba\nx\n", 0, 6},
        ImageCase{"baltreePrintHandout", baltreePath, {"--frames", "--explain", "--format=html", "--palette=print"},
                  "m\nf\nc\nx\nb\n00\n", 0, 7},
        ImageCase{"treebuildHandoutAlone", treebuildPath, {"--explain", "--format=html"}, "m\nf\n00\n", 0, 1},
        // A stop's message on the same output goes inside the document.
        ImageCase{"baltreeFullHeapAnimated", baltreePath, {"--frames", "--format=svg"}, sortedKeys("", 3000), 150, 0},
        ImageCase{"treeeditFullHeapHandout", treeeditPath, {"--format=html"}, sortedKeys("+", 8000), 1, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Pipes, AStopsMessageOnTheOutputIsInsideTheDocument) {
    const TempDir dir;
    const Outcome svg = run({{baltreePath, "--format=svg"}, dir.path()}, sortedKeys("", 3000));
    EXPECT_EQ(svg.exitCode, 150);
    EXPECT_TRUE(svg.out.ends_with("<desc>NearHeapAllocate: Out Of Memory\n</desc>\n</svg>\n"))
        << svg.out.substr(svg.out.size() - 200);
    EXPECT_EQ(svg.err, "Runtime Error - ERRORINF.$$$ Created\n");
    const Outcome html = run({{treebuildPath, "--format=html"}, dir.path()}, sortedKeys("", 8000), 90s);
    EXPECT_EQ(html.exitCode, 1);
    EXPECT_NE(html.out.find("<pre class=\"stop\">Storage, Fatal error : Heap overflow\n</pre>"), std::string::npos);
    EXPECT_TRUE(html.out.ends_with("</html>\n"));
}

// Keys in a scattered order (a fixed one), which fill every level of the
// picture within a few hundred lines: `prefix` and two letters, or six.
std::string scattered(std::string_view prefix, int count) {
    std::string keys;
    std::uint32_t x = 12345;
    for (int i = 0; i < count; ++i) {
        keys += prefix;
        for (int n = prefix.empty() ? 6 : 2; n > 0; --n) {
            x = x * 1103515245u + 12345u;
            keys += static_cast<char>('a' + (x >> 16) % 26);
        }
        keys += '\n';
    }
    return keys;
}

// The busiest screens the programs make, every level of the picture full
// and baltree's heap full, each stay under 60 KB as an image.
TEST(Pipes, EveryStepIsASmallImage) {
    const struct {
        const std::string& program;
        std::string keys;
    } runs[] = {{treebuildPath, scattered("", 400)}, {treeeditPath, scattered("+", 400)}, {baltreePath, sortedKeys("", 3000)}};
    for (const auto& r : runs) {
        const TempDir dir;
        const Outcome o = run({{r.program, "--frames", "--format=html"}, dir.path()}, r.keys, 90s);
        ASSERT_NE(o.exitCode, -1);
        std::size_t largest = 0;
        for (const std::string& image : inlineImages(o.out)) largest = std::max(largest, image.size());
        EXPECT_GT(largest, 0u);
        EXPECT_LE(largest, 60u * 1024) << r.program;
    }
}

}  // namespace
}  // namespace e2e
