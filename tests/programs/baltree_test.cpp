/*
 * Types whole sessions of lines into the balanced-tree program and checks what they leave on the
 * screen and in the tree. The first test compares the final picture of three keys, cell by cell,
 * with one painted by hand. The second grows a tree of forty keys, sorted and then shuffled, and
 * holds it against the set of those keys. Each session ends with "00", which stops the program and
 * counts as a cycle, hence 4 and 41.
 */
#include "programs/baltree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "programs/session.hpp"
#include "support/random_keys.hpp"
#include "support/tree_checks.hpp"

namespace {

using testing_support::Picture;
using testing_support::sameCells;
using Session = testing_support::Session<programs::BalTree>;

TEST(BalTree, PicturesOfThreeKeys) {
    const struct {
        std::vector<std::string> lines;
        const char *root, *left, *right;
    } cases[] = {
        {{"m", "f", "t", "00"}, "m", "f", "t"},
        {{"1", "2", "3", "00"}, "2", "1", "3"},  // rotated: nothing of the chain drawn before may show
        {{"3", "1", "2", "00"}, "2", "1", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[0] + c.lines[1] + c.lines[2]);
        Session s(c.lines);
        EXPECT_EQ(s.run(), 4u);
        Picture p;
        // Later boxes overwrite earlier ones, so the full-screen frame comes first and the corner
        // box last, over the frame's lower left corner.
        p.box(0, 0, 79, 24, Picture::kInputFrame, Picture::kInputInside);
        p.node(37, 0, 6, c.root);
        p.node(17, 4, 6, c.left);
        p.node(57, 4, 6, c.right);
        p.box(0, 22, 7, 24, Picture::kInputFrame, Picture::kInputInside);
        EXPECT_TRUE(sameCells(s.screen(), p.display));
    }
}

TEST(BalTree, FortyKeysMakeABalancedTree) {
    std::mt19937 random(1);
    const std::vector<std::string> shuffled =
        testing_support::distinctKeys(random, 40, "abcdefghijklmnopqrstuvwxyz0123456789", 6, 6);
    const std::vector<std::string> ascending = [&] {
        std::vector<std::string> keys = shuffled;
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    for (const std::vector<std::string>* keys : {&ascending, &shuffled}) {
        std::vector<std::string> lines = *keys;
        lines.push_back("00");
        Session s(lines);
        EXPECT_EQ(s.run(), 41u);
        EXPECT_TRUE(testing_support::isBalancedTreeOf(s.program.root, std::set<std::string>(keys->begin(), keys->end())));
        ASSERT_NE(s.program.root, nullptr);
        // The root's box starts at column 37, row 0, so its key starts one cell further in.
        EXPECT_EQ(testing_support::codesAt(s.screen(), 38, 1, 6), testing_support::keyText(s.program.root->key));
    }
}

}  // namespace
