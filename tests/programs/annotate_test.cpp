// --annotate against a model of the trees of its own: random sessions of
// each program, run annotated and plain side by side, where after every line
// the annotated screen must be the plain one with each node box the model
// places painted over it, in drawing order, with the figures and frames the
// model gives it; and annotating asks the heap for nothing more or else.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "programs/baltree.hpp"
#include "programs/session.hpp"
#include "programs/treebuild.hpp"
#include "programs/treeedit.hpp"
#include "support/random_keys.hpp"

namespace {

using platform::Annotation;
using platform::Attribute;
using platform::makeAttribute;

// The model: keys as strings (the std::string order is the programs' own for
// these letters), heights recomputed from the links, balanced by heights.
struct Model {
    struct Node {
        std::string key;
        std::unique_ptr<Node> left, right;
    };
    std::unique_ptr<Node> root;
    // Makes insert rebalance; erase does not look at it, as the balanced program is given
    // insertions only.
    bool balanced = false;

    static int height(const Node* n) { return n == nullptr ? 0 : 1 + std::max(height(n->left.get()), height(n->right.get())); }
    // Positive when the right side is higher: a node with just a right leaf has 1 - 0 = 1.
    static int balance(const Node* n) { return height(n->right.get()) - height(n->left.get()); }

    // Lifts the left child into the place of its parent; link must have a left child. As link is
    // the owning pointer itself, the node above, or root, points to the new top without further
    // work. With c over b over a, b ends on top with a and c below it.
    static void turnRight(std::unique_ptr<Node>& link) {
        std::unique_ptr<Node> b = std::move(link->left);
        link->left = std::move(b->right);
        b->right = std::move(link);
        link = std::move(b);
    }
    static void turnLeft(std::unique_ptr<Node>& link) {
        std::unique_ptr<Node> b = std::move(link->right);
        link->right = std::move(b->left);
        b->left = std::move(link);
        link = std::move(b);
    }
    // Expects both subtrees to be in balance already. If the higher child leans the other way, it
    // is turned first, as one turn would only move the excess across. After c, a, b the balances
    // are -2 at c and +1 at a: turning a left gives c over b over a, and turning c right puts b on
    // top.
    static void rebalance(std::unique_ptr<Node>& link) {
        const int b = balance(link.get());
        if (b == -2) {
            if (balance(link->left.get()) > 0) turnLeft(link->left);
            turnRight(link);
        } else if (b == 2) {
            if (balance(link->right.get()) < 0) turnRight(link->right);
            turnLeft(link);
        }
    }
    void insert(std::unique_ptr<Node>& link, const std::string& key) {
        if (!link) {
            link = std::make_unique<Node>(Node{key, nullptr, nullptr});
            return;
        }
        if (key == link->key) return;
        insert(key < link->key ? link->left : link->right, key);
        // Runs as the recursion returns, so the lowest node out of balance is put right before
        // those above it are measured.
        if (balanced) rebalance(link);
    }
    static void erase(std::unique_ptr<Node>& link, const std::string& key) {
        if (!link) return;
        if (key != link->key) return erase(key < link->key ? link->left : link->right, key);
        // The move takes the child out of the old node before that node is freed, so the child
        // outlives its parent. A leaf leaves an empty link.
        if (!link->left) link = std::move(link->right);
        else if (!link->right) link = std::move(link->left);
        else {
            const Node* rightmost = link->left.get();
            while (rightmost->right) rightmost = rightmost->right.get();
            // A copy, because the next line frees the node that holds this key. That node has no
            // right child, so the inner erase ends in the first case above or, where it is a leaf,
            // leaves an empty link.
            const std::string taking = rightmost->key;
            erase(link->left, taking);
            link->key = taking;
        }
    }

    // What the picture marks for a line, from the tree before it.
    struct Marks {
        std::vector<std::string> path;
        std::optional<std::string> placed;
    };
    // Must be called before the line is applied to the tree. With ab on top of aa and ac, "+ad"
    // gives the path ab, ac and places ad, while "-ab" gives an empty path and places aa, which
    // takes over the spot. A key inserted again goes on the path and nothing is placed; erasing a
    // leaf or a key not found marks the path alone.
    Marks marksFor(char what, const std::string& key) const {
        Marks marks;
        const Node* n = root.get();
        while (n != nullptr && n->key != key) {
            marks.path.push_back(n->key);
            n = key < n->key ? n->left.get() : n->right.get();
        }
        if (what == '+') {
            if (n != nullptr) marks.path.push_back(key);
            else marks.placed = key;
        } else if (n != nullptr && (n->left || n->right)) {
            if (!n->left || !n->right) {
                marks.placed = (n->left ? n->left : n->right)->key;
            } else {
                const Node* rightmost = n->left.get();
                while (rightmost->right) rightmost = rightmost->right.get();
                marks.placed = rightmost->key;
            }
        }
        return marks;
    }
};

constexpr Attribute kKey = makeAttribute(15, 1);

std::string figure(int balance) {
    std::string text = std::to_string(balance);
    if (balance > 0) text.insert(text.begin(), '+');
    return text;
}

// The boxes as the picture places them, in the order it draws them, each
// painted whole over what lies there; the corner's boxes are left as they are.
struct Painter {
    platform::Display& d;
    const Model::Marks& marks;
    int keyLength;
    bool doubleLines;

    // The root is called with centre 40 and span 40, so its box starts at column 37; its children
    // are centred on 20 and 60 with span 20, one level being four rows. Halving in integers brings
    // the leftmost box at depth 5 to centre 2, where the start is held at column 0. A node is
    // painted before its left subtree and that before its right, so where boxes overlap the later
    // one shows.
    void box(const Model::Node* n, int centre, int span, int depth) {
        if (n == nullptr) return;
        const int left = std::max(centre - 3, 0), top = 4 * depth;
        // A box is painted only if its three rows fit: with 25 rows depth 5 covers rows 20 to 22,
        // while depth 6 would start at row 24 and is left out.
        if (top + 2 <= d.rows() - 1) paint(*n, left, top);
        drawChildren(n, centre, span, depth);
    }
    void drawChildren(const Model::Node* n, int centre, int span, int depth) {
        box(n->left.get(), centre - span / 2, span / 2, depth + 1);
        box(n->right.get(), centre + span / 2, span / 2, depth + 1);
    }
    void paint(const Model::Node& n, int left, int top) {
        const bool placed = marks.placed == n.key;
        const bool onPath = std::find(marks.path.begin(), marks.path.end(), n.key) != marks.path.end();
        const Attribute frame = makeAttribute(placed ? 10 : onPath ? 11 : 4, 0);
        const bool doubled = doubleLines && (placed || onPath);
        // The order is top left, horizontal, top right, vertical, bottom left, bottom right, as
        // the indices below read it.
        const std::string glyphs = doubled ? "\xC9\xCD\xBB\xBA\xC8\xBC" : "\xDA\xC4\xBF\xB3\xC0\xD9";
        const int right = std::min(left + keyLength + 1, platform::kColumns - 1);
        auto put = [&](int x, int y, char code, Attribute attr) {
            d.at(x, y) = platform::Cell{static_cast<std::uint8_t>(code), attr};
        };
        for (int x = left; x <= right; ++x) {
            const bool corner = x == left || x == right;
            put(x, top, corner ? glyphs[x == left ? 0 : 2] : glyphs[1], frame);
            put(x, top + 1, corner ? glyphs[3] : ' ', corner ? frame : kKey);
            put(x, top + 2, corner ? glyphs[x == left ? 4 : 5] : glyphs[1], frame);
        }
        std::string codes = n.key;
        // A key shorter than its field is followed by one zero byte and then spaces: "ab" in a
        // field of 6 becomes a, b, zero and three spaces. A key that fills the field has no zero.
        if (static_cast<int>(codes.size()) < keyLength) codes += '\0';
        codes.resize(static_cast<std::size_t>(keyLength), ' ');
        // Bounded by right itself, so in a box cut off at the screen's edge the key runs over the
        // right frame. In a whole box it stops one column earlier.
        for (int i = 0; i < keyLength && left + 1 + i <= right; ++i) put(left + 1 + i, top + 1, codes[i], kKey);
        const int inner = right - left - 1;
        const std::string rows[] = {figure(Model::balance(&n)), std::to_string(Model::height(&n))};
        for (int k = 0; k < 2; ++k) {
            const int length = static_cast<int>(rows[k].size());
            if (length > inner) continue;
            // Right-aligned against the corner, balance in the top row and height in the bottom
            // one. With left 37 and right 44, "+1" goes to columns 42 and 43.
            for (int i = 0; i < length; ++i) put(right - length + i, top + 2 * k, rows[k][i], frame);
        }
    }
};

// The screen and the heap after every line of a run.
struct Run {
    std::vector<platform::Display> screens;
    std::vector<std::size_t> bytesInUse, freeBlocks;
};

// One session at a time: the nodes go to the heap installed last.
template <programs::Program P>
Run runOf(const std::vector<std::string>& lines, Annotation style) {
    testing_support::Session<P> s(lines);
    s.program.annotation = style;
    Run run;
    while (s.cycle()) {
        run.screens.push_back(s.screen());
        run.bytesInUse.push_back(s.heap.bytesInUse());
        run.freeBlocks.push_back(s.heap.heap().freeBlockCount());
    }
    return run;
}

template <programs::Program P>
void checkSession(const std::vector<std::string>& lines, Annotation style, int keyLength) {
    const Run plain = runOf<P>(lines, Annotation::Off);
    const Run annotated = runOf<P>(lines, style);
    // The loop below indexes both lists by the same number, so their lengths have to agree first.
    ASSERT_EQ(annotated.screens.size(), plain.screens.size());
    ASSERT_EQ(annotated.bytesInUse, plain.bytesInUse);
    ASSERT_EQ(annotated.freeBlocks, plain.freeBlocks);
    constexpr bool edits = std::is_same_v<P, programs::TreeEdit>;
    Model model;
    model.balanced = std::is_same_v<P, programs::BalTree>;
    for (std::size_t i = 0; i < plain.screens.size(); ++i) {
        const std::string& line = lines[i];
        SCOPED_TRACE("after the line '" + line + "'");
        const char what = edits ? line[0] : '+';
        const std::string key = edits ? line.substr(1) : line;
        // Taken before the model changes, whereas the boxes are painted from the tree after the
        // line. Marks are kept as keys, so they still fit nodes that a rotation has moved.
        const Model::Marks marks = model.marksFor(what, key);
        if (what == '+') model.insert(model.root, key);
        else Model::erase(model.root, key);
        platform::Display expected = plain.screens[i];
        Painter{expected, marks, keyLength, style == Annotation::DoubleLined}.box(model.root.get(), 40, 40, 0);
        ASSERT_TRUE(testing_support::sameCells(annotated.screens[i], expected));
    }
}

// Keys from few letters, so lines repeat keys and trees grow past the sixth
// level, into the corner box.
std::vector<std::string> randomLines(std::mt19937& random, bool edits, std::size_t count) {
    std::vector<std::string> lines;
    const std::string letters = edits ? "abcdef" : "abcdefghij";
    for (std::size_t i = 0; i < count; ++i) {
        std::string key;
        const int length = edits ? 2 : 1 + static_cast<int>(random() % 3);
        for (int j = 0; j < length; ++j) key += letters[random() % letters.size()];
        // About one edit in three is a deletion, and it may well name a key that is not in the
        // tree.
        if (edits) key.insert(key.begin(), random() % 3 == 0 ? '-' : '+');
        lines.push_back(key);
    }
    // Neither text can come out of the loop: edits start with a sign there, and keys contain no
    // digits.
    lines.push_back(edits ? "x" : "00");
    return lines;
}

template <programs::Program P>
void randomSessions(bool edits, int keyLength) {
    std::mt19937 random(testing_support::randomSeed());
    for (int session = 0; session < 12; ++session)
        for (Annotation style : {Annotation::Coloured, Annotation::DoubleLined}) {
            SCOPED_TRACE("session " + std::to_string(session) + (style == Annotation::Coloured ? " coloured" : " double"));
            const std::vector<std::string> lines = randomLines(random, edits, 10 + random() % 50);
            checkSession<P>(lines, style, keyLength);
            // A failed assertion leaves only checkSession, so the loops have to be stopped here.
            if (testing::Test::HasFatalFailure()) return;
        }
}

TEST(Annotate, TreeBuildAgainstTheModel) { randomSessions<programs::TreeBuild>(false, 6); }
TEST(Annotate, TreeEditAgainstTheModel) { randomSessions<programs::TreeEdit>(true, 2); }
TEST(Annotate, BalTreeAgainstTheModel) { randomSessions<programs::BalTree>(false, 6); }

}  // namespace
