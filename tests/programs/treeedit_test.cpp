#include "programs/treeedit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <set>

#include "programs/session.hpp"
#include "support/tree_checks.hpp"

namespace {

using testing_support::HeapExhausted;
using testing_support::Picture;
using testing_support::sameCells;
using Session = testing_support::Session<programs::TreeEdit>;

TEST(TreeEdit, PictureAfterInsertsAndADelete) {
    Session s({"+ba", "+ab", "+bz", "-ba", "x"});
    EXPECT_EQ(s.run(), 5u);

    // The backdrop hides the prompt and every earlier picture.
    Picture p;
    p.box(0, 0, 79, 24, Picture::kInputFrame, Picture::kInputInside);
    p.node(37, 0, 2, "ab");  // "ba" had two children: its predecessor took its place
    p.node(57, 4, 2, "bz");
    p.box(0, 22, 4, 24, Picture::kInputFrame, Picture::kInputInside);
    EXPECT_TRUE(sameCells(s.screen(), p.display));
}

TEST(TreeEdit, AnyOtherFirstCharacterEnds) {
    for (const char* line : {"x", "", " +ab", "*ab", "+ab"}) {
        SCOPED_TRACE(::testing::Message() << "'" << line << "'");
        Session s({"+ab", line, "x"});
        EXPECT_TRUE(s.cycle());
        EXPECT_EQ(s.cycle(), line[0] == '+');
    }
    // "+" alone is the empty key; "-" alone deletes it.
    Session s({"+", "+ab", "-", "x"});
    EXPECT_EQ(s.run(), 4u);
    EXPECT_TRUE(testing_support::isSearchTreeOf(s.program.root, {"ab"}));
}

TEST(TreeEdit, InsertingAndDeletingRunsInFlatMemory) {
    std::vector<std::string> lines;
    for (int i = 0; i < 50000; ++i) {
        lines.push_back("+ab");
        lines.push_back("-ab");
    }
    lines.push_back("x");
    Session s(lines);
    std::vector<std::size_t> bytes;  // after each "-ab"
    std::size_t windows = 0;
    while (s.cycle()) {
        windows = std::max(windows, s.services.openWindowCount());
        if (s.program.root == nullptr) bytes.push_back(s.heap.bytesInUse());
    }
    EXPECT_EQ(s.console.next, s.console.keys.size());
    ASSERT_EQ(bytes.size(), 50000u);
    EXPECT_EQ(*std::max_element(bytes.begin(), bytes.end()), bytes[2]);
    EXPECT_EQ(*std::min_element(bytes.begin(), bytes.end()), bytes[2]);
    // The start window, the backdrop and one node box.
    EXPECT_EQ(windows, 3u);
}

TEST(TreeEdit, DistinctKeysUntilTheHeapIsFull) {
    if (testing_support::kSlowBuild) GTEST_SKIP() << "minutes in this build; run it optimised";
    std::vector<std::string> keys;
    for (char a = '!'; a <= '~'; ++a)
        for (char b = '!'; b <= '~'; ++b) keys.push_back(std::string{a, b});
    std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
    std::vector<std::string> lines;
    for (const auto& k : keys) lines.push_back("+" + k);
    Session s(lines);
    std::size_t drawn = 0;
    EXPECT_THROW(
        {
            while (s.cycle()) ++drawn;
        },
        HeapExhausted);
    std::cout << "treeedit: " << drawn << " distinct keys drawn before the heap ran out\n";
    RecordProperty("keys", static_cast<int>(drawn));
    EXPECT_GT(drawn, 4200u);
    EXPECT_LT(drawn, keys.size());
    const std::size_t inTree = testing_support::nodeCount(s.program.root);
    EXPECT_TRUE(inTree == drawn || inTree == drawn + 1) << inTree;
    EXPECT_TRUE(testing_support::isSearchTreeOf(
        s.program.root, std::set<std::string>(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(inTree))));
}

}  // namespace
