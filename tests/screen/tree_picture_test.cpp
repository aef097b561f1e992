#include "screen/tree_picture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bare_picture.hpp"
#include "support/fake_console.hpp"
#include "support/installed_heap.hpp"
#include "support/tree_checks.hpp"
#include "tree/plain_tree.hpp"

namespace {

using platform::Cell;
using platform::makeAttribute;

constexpr platform::Attribute kFrame = makeAttribute(4, 0);  // red on black
constexpr platform::Attribute kKey = makeAttribute(15, 1);   // white on blue

// Columns and top row are screen cells, the right column c2 inclusive. The bottom row is not
// stored, because a box is three rows high: r1 + 2.
struct Box {
    std::string key;
    int c1, r1, c2;
};

// The tree of `keys`, inserted in order, drawn on an empty screen.
template <std::size_t L>
platform::Display picture(int rows, const std::vector<std::string>& keys) {
    testing_support::InstalledHeap heap;
    testing_support::FakeConsole console;
    platform::Display display(rows);
    screen::WindowServices services(display, console, heap.heap(), 80);
    tree::Node<L>* root = nullptr;
    for (const auto& k : keys) tree::insertKey(root, testing_support::keyOf<L>(k));
    const std::size_t before = heap.bytesInUse();
    screen::drawTree(services, root);
    // Every box keeps its record and its cells, whether it shows or not.
    std::size_t expected = 0;
    bare::Canvas canvas(rows);
    bare::drawTree(canvas, root, [&](const bare::Box& b) {
        const auto cells = static_cast<std::size_t>(b.c2 - b.c1 + 1) * static_cast<std::size_t>(b.r2 - b.r1 + 1);
        expected += 16 * (heap.heap().unitsFor(80) + heap.heap().unitsFor(cells * sizeof(Cell)));
    });
    EXPECT_EQ(heap.bytesInUse() - before, expected);
    return services.compose();
}

template <std::size_t L>
void expectBox(const platform::Display& d, const Box& b) {
    SCOPED_TRACE("box of '" + b.key + "'");
    const int r2 = b.r1 + 2;
    EXPECT_EQ(d.at(b.c1, b.r1), (Cell{218, kFrame}));
    EXPECT_EQ(d.at(b.c1 + 1, b.r1), (Cell{196, kFrame}));
    EXPECT_EQ(d.at(b.c1, b.r1 + 1), (Cell{179, kFrame}));
    EXPECT_EQ(d.at(b.c1, r2), (Cell{192, kFrame}));
    EXPECT_EQ(d.at(b.c2, b.r1), (Cell{191, kFrame}));
    EXPECT_EQ(d.at(b.c2, r2), (Cell{217, kFrame}));
    // The whole key array, NUL and blanks too, as far as the outer right edge.
    const tree::Key<L> key = testing_support::keyOf<L>(b.key);
    // The text starts one column inside the box and may run onto c2 itself. In a box from 37 to 44
    // six characters end at 43 and the frame at 44 survives; in the corner box from 0 to 4 only
    // four fit, the fourth lying on the frame, so the check below is skipped.
    const int shown = std::min<int>(L, b.c2 - b.c1);
    for (int i = 0; i < shown; ++i) EXPECT_EQ(d.at(b.c1 + 1 + i, b.r1 + 1), (Cell{key[i], kKey})) << "character " << i;
    if (shown < b.c2 - b.c1) {
        EXPECT_EQ(d.at(b.c2, b.r1 + 1), (Cell{179, kFrame}));
    }
}

TEST(TreePicture, BoxPlaces) {
    const struct {
        const char* what;
        int rows;
        std::size_t keyLength;
        std::vector<std::string> keys;
        std::vector<Box> boxes;
    } cases[] = {
        {"one node", 25, 6, {"abcdef"}, {{"abcdef", 37, 0, 44}}},
        {"a short key", 25, 6, {"ab"}, {{"ab", 37, 0, 44}}},
        {"one node of treeedit", 25, 2, {"ab"}, {{"ab", 37, 0, 40}}},
        {"treeedit's children", 25, 2, {"m", "f", "t"}, {{"m", 37, 0, 40}, {"f", 17, 4, 20}, {"t", 57, 4, 60}}},
        {"treebuild's children", 25, 6, {"m", "f", "t"}, {{"m", 37, 0, 44}, {"f", 17, 4, 24}, {"t", 57, 4, 64}}},
        {"five descending",
         25,
         2,
         {"e", "d", "c", "b", "a"},
         {{"e", 37, 0, 40}, {"d", 17, 4, 20}, {"c", 7, 8, 10}, {"b", 2, 12, 5}, {"a", 0, 16, 3}}},
        {"five ascending, the last cut at the right edge",
         25,
         6,
         {"a", "b", "c", "d", "e"},
         {{"a", 37, 0, 44}, {"b", 57, 4, 64}, {"c", 67, 8, 74}, {"d", 72, 12, 79}, {"e", 74, 16, 79}}},
        {"depth 5 leftmost moved to column 0",
         25,
         6,
         {"f", "e", "d", "c", "b", "a"},
         {{"d", 7, 8, 14}, {"c", 2, 12, 9}, {"b", 0, 16, 7}, {"a", 0, 20, 7}}},
        {"depth 6 stays in the corner box",
         25,
         6,
         {"g", "f", "e", "d", "c", "b", "a"},
         {{"g", 37, 0, 44}, {"b", 0, 20, 7}, {"a", 0, 0, 4}}},
        {"depth 6 on 34 rows", 34, 6, {"g", "f", "e", "d", "c", "b", "a"}, {{"b", 0, 20, 7}, {"a", 0, 24, 7}}},
        {"depth 6 on 27 rows, its bottom on the last row; depth 7 in the corner box",
         27,
         6,
         {"h", "g", "f", "e", "d", "c", "b", "a"},
         {{"b", 0, 24, 7}, {"a", 0, 0, 4}}},
        {"depth 6 on the right", 25, 2, {"a", "b", "c", "d", "e", "f", "g"}, {{"e", 74, 16, 77}, {"f", 75, 20, 78}, {"g", 0, 0, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Display d = c.keyLength == 6 ? picture<6>(c.rows, c.keys) : picture<2>(c.rows, c.keys);
        for (const Box& b : c.boxes) c.keyLength == 6 ? expectBox<6>(d, b) : expectBox<2>(d, b);
    }
}

// Paints a node box as the window services would, at its outer corners, the
// key cut at the outer right edge.
void paintBox(platform::Display& d, const Box& b, std::size_t keyLength) {
    const int r2 = b.r1 + 2;
    for (int y = b.r1; y <= r2; ++y)
        for (int x = b.c1; x <= b.c2; ++x) {
            const bool top = y == b.r1, bottom = y == r2, left = x == b.c1, right = x == b.c2;
            std::uint8_t code = ' ';
            if (top) code = left ? 218 : right ? 191 : 196;
            else if (bottom) code = left ? 192 : right ? 217 : 196;
            else if (left || right) code = 179;
            // Only inside cells still have the blank code here, so it also decides between key and
            // frame colours.
            d.at(x, y) = Cell{code, code == ' ' ? kKey : kFrame};
        }
    // In the corner box, columns 0 to 4, this writes four of the six characters, and the fourth
    // replaces the right frame.
    for (std::size_t i = 0; i < keyLength && b.c1 + 1 + static_cast<int>(i) <= b.c2; ++i)
        d.at(b.c1 + 1 + static_cast<int>(i), b.r1 + 1) = Cell{static_cast<std::uint8_t>(b.key[i]), kKey};
}

TEST(TreePicture, WhereBoxesOverlapTheOneDrawnLaterLiesOnTop) {
    // In drawing order: a node, its left subtree, then its right. Inserted in
    // this order the keys make exactly this tree; each is one letter six times.
    const std::vector<Box> drawn = {
        {"mmmmmm", 37, 0, 44},   // the root, centre 40
        {"iiiiii", 17, 4, 24},   //   left, centre 20
        {"aaaaaa", 7, 8, 14},    //     left, centre 10
        {"gggggg", 12, 12, 19},  //       right, centre 15
        {"eeeeee", 10, 16, 17},  //         left, centre 13
        {"cccccc", 9, 20, 16},   //           left, centre 12
        {"bbbbbb", 0, 0, 4},     //             left, depth 6: the corner box
        {"dddddd", 0, 0, 4},     //             right, over it
        {"ffffff", 11, 20, 18},  //           right, centre 14: over "cccccc"
        {"hhhhhh", 14, 16, 21},  //         right, centre 17: over "eeeeee"
        {"llllll", 27, 8, 34},   //     right, centre 30
        {"kkkkkk", 22, 12, 29},  //       left, centre 25
        {"jjjjjj", 20, 16, 27},  //         left, centre 23: over "hhhhhh", of another subtree
    };
    std::vector<std::string> keys;
    platform::Display expected(25);
    for (int y = 0; y < expected.rows(); ++y)
        for (int x = 0; x < expected.columns(); ++x) expected.at(x, y) = Cell{' ', makeAttribute(15, 0)};
    // One list serves twice: its order is the insertion order that shapes the tree, and painting
    // in that order lets a later box overwrite an earlier one.
    for (const Box& b : drawn) {
        keys.push_back(b.key);
        paintBox(expected, b, 6);
    }

    const platform::Display d = picture<6>(25, keys);
    // Counts all differing cells but describes just the first eight, so one misplaced box does not
    // flood the log.
    int wrong = 0;
    for (int y = 0; y < d.rows(); ++y)
        for (int x = 0; x < d.columns(); ++x)
            if (d.at(x, y) != expected.at(x, y) && ++wrong <= 8)
                ADD_FAILURE() << "cell " << x << "," << y << " is '" << static_cast<char>(d.at(x, y).code) << "' (code "
                              << int{d.at(x, y).code} << "), expected '" << static_cast<char>(expected.at(x, y).code)
                              << "' (code " << int{expected.at(x, y).code} << ")";
    EXPECT_EQ(wrong, 0);
}

TEST(TreePicture, NothingElseIsDrawn) {
    const platform::Display d = picture<6>(25, {"m", "f", "t"});
    const platform::Cell blank{' ', makeAttribute(15, 0)};
    int boxCells = 0;
    for (int y = 0; y < d.rows(); ++y)
        for (int x = 0; x < d.columns(); ++x)
            if (d.at(x, y) != blank) ++boxCells;
    // Three boxes of 8 by 3 cells and no lines between them. Blank cells inside a box count too,
    // as their blue paper differs from the empty screen.
    EXPECT_EQ(boxCells, 3 * 8 * 3);
}

}  // namespace

namespace {

// The balance a balanced node holds is the one shown, even where it is
// wrong; a figure wider than the box's inner columns is left out.
TEST(TreePicture, AnnotatedFiguresAreTheNodesOwn) {
    using Node = tree::BalancedNode<2>;
    Node leaf{testing_support::keyOf<2>("zz"), 0, nullptr, nullptr};
    Node root{testing_support::keyOf<2>("mm"), -1, nullptr, &leaf};  // truly +1
    testing_support::InstalledHeap heap;
    testing_support::FakeConsole console;
    platform::Display display(25);
    screen::WindowServices services(display, console, heap.heap(), 80);
    const screen::Marks<2> marks{.style = platform::Annotation::Coloured, .path = {}, .placed = std::nullopt};
    screen::drawTree(services, &root, &marks);
    const platform::Display& d = services.compose();
    EXPECT_EQ(testing_support::codesAt(d, 37, 0, 4), "\xDA-1\xBF");
    EXPECT_EQ(d.at(38, 0), (Cell{'-', kFrame}));
    EXPECT_EQ(testing_support::codesAt(d, 37, 2, 4), "\xC0\xC4" "2\xD9");
    EXPECT_EQ(testing_support::codesAt(d, 57, 4, 4), "\xDA\xC4" "0\xBF");

    // Balances of two digits do not fit a 2-character key's box.
    root.balance = -12;
    screen::WindowServices again(display, console, heap.heap(), 80);
    screen::drawTree(again, &root, &marks);
    EXPECT_EQ(testing_support::codesAt(again.compose(), 37, 0, 4), "\xDA\xC4\xC4\xBF");
}

}  // namespace
