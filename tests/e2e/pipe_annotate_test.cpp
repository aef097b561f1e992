// --annotate through pipes: the figures and the path in the plain text, with
// double-line frames where the colours do not show, and in the colour text
// the path's own colours on single-line frames; the same in the images.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace e2e {
namespace {

// The sixth key, k, passes m, g and h and makes a double rotation at m.
const std::string kKeys = "m\nf\nt\nh\ng\nk\n00\n";

const std::vector<std::string> kAnnotatedRows = {
    "┌────────────────────────────────────╔═════0╗──────────────────────────────────┐",
    "│                                    ║h     ║                                  │",
    "│                                    ╚═════3╝                                  │",
    "│                                                                              │",
    "│                ╔════-1╗                                ╔═════0╗              │",
    "│                ║g     ║                                ║m     ║              │",
    "│                ╚═════2╝                                ╚═════2╝              │",
    "│                                                                              │",
    "│      ┌─────0┐                                ╔═════0╗            ┌─────0┐    │",
    "│      │f     │                                ║k     ║            │t     │    │",
    "│      └─────1┘                                ╚═════1╝            └─────1┘    │",
};

std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        rows.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return rows;
}

TEST(Annotate, PlainTextShowsTheFiguresAndThePathDoubleLined) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--annotate"},
                                                 {"--annotate", "--color=never"}, {"--color=always", "--annotate", "--color=auto"}}) {
        std::vector<std::string> argv{baltreePath};
        argv.insert(argv.end(), args.begin(), args.end());
        const Outcome o = run({argv}, kKeys);
        ASSERT_EQ(o.exitCode, 0);
        const std::vector<std::string> rows = rowsOf(o.out);
        ASSERT_GE(rows.size(), kAnnotatedRows.size());
        for (std::size_t r = 0; r < kAnnotatedRows.size(); ++r)
            EXPECT_EQ(rows[r], kAnnotatedRows[r]) << "row " << r;
    }
}

TEST(Annotate, ColourTextShowsThePathInItsColours) {
    const Outcome o = run({{baltreePath, "--annotate", "--color=always"}}, kKeys);
    ASSERT_EQ(o.exitCode, 0);
    const Screen screen = parseCapture(o.out, 80, 25);
    for (std::size_t r = 0; r < kAnnotatedRows.size(); ++r)
        EXPECT_EQ(screen.row(static_cast<int>(r)), singleLined(kAnnotatedRows[r])) << "row " << r;
    // Each box's top-left corner and its figure: the path bright cyan, the
    // new key bright green, the others red, all on black.
    struct Box {
        int column, row, ink;
    };
    const Box boxes[] = {{37, 0, 14}, {17, 4, 14}, {57, 4, 14}, {7, 8, Red}, {47, 8, 10}, {67, 8, Red}};
    for (const Box& b : boxes) {
        SCOPED_TRACE("box at column " + std::to_string(b.column) + ", row " + std::to_string(b.row));
        EXPECT_EQ(screen.at(b.column, b.row).colours, (Colours{b.ink, Black}));
        EXPECT_EQ(screen.at(b.column + 6, b.row + 2).colours, (Colours{b.ink, Black}));
        EXPECT_EQ(screen.at(b.column + 1, b.row + 1).colours, (Colours{BrightWhite, Blue}));
    }
    // No frame but the path's is in the path's colours: the backdrop stays bright yellow.
    EXPECT_EQ(screen.at(0, 0).colours, (Colours{BrightYellow, Black}));
}

// The text picture and the frames keep their count and their words.
TEST(Annotate, GoesWithFramesAndExplain) {
    const Outcome plain = run({{treeeditPath, "--frames", "--explain"}}, "+ba\n+ab\n+bz\n-ba\nx\n");
    const Outcome annotated = run({{treeeditPath, "--annotate", "--frames", "--explain"}}, "+ba\n+ab\n+bz\n-ba\nx\n");
    ASSERT_EQ(annotated.exitCode, 0);
    EXPECT_EQ(annotated.err, plain.err);
    const auto formFeeds = [](const std::string& s) { return std::count(s.begin(), s.end(), '\f'); };
    EXPECT_EQ(formFeeds(annotated.out), formFeeds(plain.out));
    // After -ba: ab took its place, framed double; bz, a leaf, has none.
    EXPECT_NE(annotated.out.find("╔+1╗"), std::string::npos);
    EXPECT_NE(annotated.out.find("┌─0┐"), std::string::npos);
}

// In the print palette the path's colours are black like every frame, so
// its frames are double-lined there; in the screen palette they keep their
// colours on single lines. Read from the last figure's strokes: a box's
// left side at column c is one stroke through x = 8c + 3.5, or two, a pixel
// before and two after it.
TEST(Annotate, APrintHandoutDrawsThePathDoubleLined) {
    struct Box {
        int column, row;
        bool onThePath;
    };
    const Box boxes[] = {{37, 0, true}, {17, 4, true}, {57, 4, true}, {47, 8, true}, {7, 8, false}, {67, 8, false}};
    for (const char* palette : {"--palette=print", "--palette=screen"}) {
        SCOPED_TRACE(palette);
        const Outcome o = run({{baltreePath, "--annotate", "--frames", "--format=html", palette}}, kKeys);
        ASSERT_EQ(o.exitCode, 0);
        const std::size_t from = o.out.rfind("<svg");
        ASSERT_NE(from, std::string::npos) << o.out;
        const std::string image = o.out.substr(from, o.out.find("</svg>", from) - from);
        const bool print = std::string_view(palette) == "--palette=print";
        for (const Box& b : boxes) {
            SCOPED_TRACE("box at column " + std::to_string(b.column) + ", row " + std::to_string(b.row));
            const auto side = [&](double dx) {
                std::ostringstream s;
                s << 'M' << 8 * b.column + dx << ' ' << 16 * b.row + 7 << "v33";
                return image.find(s.str()) != std::string::npos;
            };
            const bool doubled = print && b.onThePath;
            EXPECT_EQ(side(3.5), !doubled) << image;
            EXPECT_EQ(side(2.5), doubled);
            EXPECT_EQ(side(5.5), doubled);
        }
    }
}

}  // namespace
}  // namespace e2e
