#include "programs/baltree.hpp"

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
        p.box(0, 0, 79, 24, Picture::kInputFrame, Picture::kInputInside);
        p.node(37, 0, 6, c.root);
        p.node(17, 4, 6, c.left);
        p.node(57, 4, 6, c.right);
        p.box(0, 22, 7, 24, Picture::kInputFrame, Picture::kInputInside);
        EXPECT_TRUE(sameCells(s.screen(), p.display));
    }
}

TEST(BalTree, RepeatingOneKeyRunsInFlatMemory) {
    std::vector<std::string> lines(100000, "m");
    lines.push_back("00");
    Session s(lines);
    std::vector<std::size_t> bytes;
    std::size_t windows = 0;
    while (s.cycle()) {
        bytes.push_back(s.heap.bytesInUse());
        windows = std::max(windows, s.services.openWindowCount());
    }
    EXPECT_EQ(s.console.next, s.console.keys.size());
    ASSERT_EQ(bytes.size(), 100000u);
    EXPECT_EQ(*std::max_element(bytes.begin(), bytes.end()), bytes[2]);
    EXPECT_EQ(*std::min_element(bytes.begin(), bytes.end()), bytes[2]);
    EXPECT_EQ(windows, 3u);  // the start window, the backdrop, one node box
}

std::vector<std::string> distinctKeys(std::size_t count) {
    std::mt19937 random(1);
    std::set<std::string> seen;
    std::vector<std::string> keys;
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    while (keys.size() < count) {
        std::string key;
        for (int i = 0; i < 6; ++i) key += letters[random() % letters.size()];
        if (seen.insert(key).second) keys.push_back(key);
    }
    return keys;
}

TEST(BalTree, DistinctKeysUntilTheHeapIsFull) {
    const std::vector<std::string> lines = distinctKeys(1000);
    Session s(lines);
    std::size_t drawn = 0;
    EXPECT_THROW(
        {
            while (s.cycle()) ++drawn;
        },
        HeapExhausted);
    std::cout << "baltree: " << drawn << " distinct keys drawn before the heap ran out\n";
    RecordProperty("keys", static_cast<int>(drawn));
    EXPECT_GT(drawn, 230u);
    EXPECT_LT(drawn, 400u);
}

TEST(BalTree, FortyKeysMakeABalancedTree) {
    const std::vector<std::string> shuffled = distinctKeys(40);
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
        EXPECT_EQ(testing_support::codesAt(s.screen(), 38, 1, 6), testing_support::keyText(s.program.root->key));
    }
}

}  // namespace
