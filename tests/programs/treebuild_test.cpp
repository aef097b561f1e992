#include "programs/treebuild.hpp"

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
using Session = testing_support::Session<programs::TreeBuild>;

TEST(TreeBuild, PictureOfThreeKeys) {
    Session s({"m", "f", "t", "00"});
    EXPECT_EQ(s.run(), 4u);

    Picture p;
    p.text(0, 0, " Enter strings, 00 terminates the list ", platform::makeAttribute(15, 0));
    p.node(37, 0, 6, "m");  // over the prompt's last two cells
    p.node(17, 4, 6, "f");
    p.node(57, 4, 6, "t");
    p.box(0, 20, 7, 22, Picture::kInputFrame, Picture::kInputInside);
    EXPECT_TRUE(sameCells(s.screen(), p.display));
    // The start window's cursor, after the prompt, is under the root.
    EXPECT_EQ(s.display.cursor, (platform::HardwareCursor{39, 0, false}));
}

TEST(TreeBuild, OnlyTheLine00Ends) {
    for (const char* line : {"000", " 00", "00 ", "0", "00000", "0000000", "0 0"}) {
        SCOPED_TRACE(::testing::Message() << "'" << line << "'");
        Session s({line, "00"});
        EXPECT_TRUE(s.cycle());
        EXPECT_FALSE(s.cycle());
    }
    // Typed and corrected to "00".
    Session s;
    testing_support::appendKeys(s.console.keys, "000\b\n");
    EXPECT_FALSE(s.cycle());
}

TEST(TreeBuild, RepeatingOneKeyRunsInFlatMemory) {
    std::vector<std::string> lines(100000, "m");
    lines.push_back("00");
    Session s(lines);
    std::vector<std::size_t> bytes;
    std::size_t windows = 0, peak = 0;
    while (s.cycle()) {
        bytes.push_back(s.heap.bytesInUse());
        windows = std::max(windows, s.services.openWindowCount());
        if (bytes.size() == 3) peak = s.heap.heap().peakBytesInUse();
    }
    EXPECT_EQ(s.heap.heap().peakBytesInUse(), peak);
    EXPECT_EQ(s.console.next, s.console.keys.size());
    ASSERT_EQ(bytes.size(), 100000u);
    EXPECT_EQ(*std::max_element(bytes.begin(), bytes.end()), bytes[2]);
    EXPECT_EQ(*std::min_element(bytes.begin(), bytes.end()), bytes[2]);
    // The start window, this cycle's box and its picture.
    EXPECT_EQ(windows, 3u);
}

// Distinct keys until the heap gives out; how many fit is printed.
TEST(TreeBuild, DistinctKeysUntilTheHeapIsFull) {
    if (testing_support::kSlowBuild) GTEST_SKIP() << "minutes in this build; run it optimised";
    std::mt19937 random(1);
    std::set<std::string> keys;
    std::vector<std::string> lines;
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    while (lines.size() < 4000) {
        std::string key;
        for (int i = 0; i < 6; ++i) key += letters[random() % letters.size()];
        if (keys.insert(key).second) lines.push_back(key);
    }
    Session s(lines);
    std::size_t drawn = 0;
    EXPECT_THROW(
        {
            while (s.cycle()) ++drawn;
        },
        HeapExhausted);
    std::cout << "treebuild: " << drawn << " distinct keys drawn before the heap ran out\n";
    RecordProperty("keys", static_cast<int>(drawn));
    EXPECT_GT(drawn, 2400u);
    EXPECT_LT(drawn, 4000u);
    // The last key is in the tree unless its own node was what did not fit.
    const std::size_t inTree = testing_support::nodeCount(s.program.root);
    EXPECT_TRUE(inTree == drawn || inTree == drawn + 1) << inTree;
    EXPECT_TRUE(testing_support::isSearchTreeOf(
        s.program.root, std::set<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(inTree))));
}

}  // namespace
