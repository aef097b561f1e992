// Memory over long runs, the same for every program: flat while the tree
// keeps its size, and how many distinct keys fit before the heap is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "programs/baltree.hpp"
#include "programs/session.hpp"
#include "programs/treebuild.hpp"
#include "programs/treeedit.hpp"
#include "support/random_keys.hpp"
#include "support/tree_checks.hpp"

namespace {

using programs::BalTree;
using programs::TreeBuild;
using programs::TreeEdit;

// Six letters or digits each, the same keys every run.
std::vector<std::string> sixCharacterKeys(std::size_t count) {
    std::mt19937 random(1);
    return testing_support::distinctKeys(random, count, "abcdefghijklmnopqrstuvwxyz0123456789", 6, 6);
}

std::vector<std::string> oneKeyRepeated() {
    std::vector<std::string> lines(100000, "m");
    lines.push_back("00");
    return lines;
}

// What each program is fed. The steady lines keep the tree at one size;
// the heap is weighed after the cycles `weighed` picks. The distinct keys,
// each typed as `line` makes it, fill the heap; more than `fitMoreThan` and
// fewer than `fitFewerThan` of them must fit.
template <class Program>
struct Feed;

template <>
struct Feed<TreeBuild> {
    static std::vector<std::string> steady() { return oneKeyRepeated(); }
    static bool weighed(const TreeBuild&) { return true; }
    static constexpr std::size_t weighings = 100000;

    static constexpr bool slowToFill = true;
    static std::vector<std::string> distinct() { return sixCharacterKeys(4000); }
    static std::string line(const std::string& key) { return key; }
    static constexpr std::size_t fitMoreThan = 2400, fitFewerThan = 4000;
};

template <>
struct Feed<TreeEdit> {
    static std::vector<std::string> steady() {
        std::vector<std::string> lines;
        for (int i = 0; i < 50000; ++i) {
            lines.push_back("+ab");
            lines.push_back("-ab");
        }
        lines.push_back("x");
        return lines;
    }
    static bool weighed(const TreeEdit& program) { return program.root == nullptr; }  // after each "-ab"
    static constexpr std::size_t weighings = 50000;

    static constexpr bool slowToFill = true;
    // Every key of two printable characters, shuffled.
    static std::vector<std::string> distinct() {
        std::vector<std::string> keys;
        for (char a = '!'; a <= '~'; ++a)
            for (char b = '!'; b <= '~'; ++b) keys.push_back(std::string{a, b});
        std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
        return keys;
    }
    static std::string line(const std::string& key) { return "+" + key; }
    static constexpr std::size_t fitMoreThan = 4200, fitFewerThan = 94 * 94;
};

template <>
struct Feed<BalTree> {
    static std::vector<std::string> steady() { return oneKeyRepeated(); }
    static bool weighed(const BalTree&) { return true; }
    static constexpr std::size_t weighings = 100000;

    static constexpr bool slowToFill = false;
    static std::vector<std::string> distinct() { return sixCharacterKeys(1000); }
    static std::string line(const std::string& key) { return key; }
    static constexpr std::size_t fitMoreThan = 230, fitFewerThan = 400;
};

template <class Program>
class ProgramMemory : public ::testing::Test {};

struct ProgramName {
    template <class Program>
    static std::string GetName(int) {
        return Program::profile.name;
    }
};

using Programs = ::testing::Types<TreeBuild, TreeEdit, BalTree>;
TYPED_TEST_SUITE(ProgramMemory, Programs, ProgramName);

TYPED_TEST(ProgramMemory, RunsFlatWhileTheTreeKeepsItsSize) {
    using Feed = Feed<TypeParam>;
    testing_support::Session<TypeParam> s(Feed::steady());
    std::vector<std::size_t> bytes;
    std::size_t windows = 0, peak = 0;
    while (s.cycle()) {
        windows = std::max(windows, s.services.openWindowCount());
        if (!Feed::weighed(s.program)) continue;
        bytes.push_back(s.heap.bytesInUse());
        if (bytes.size() == 3) peak = s.heap.heap().peakBytesInUse();
    }
    EXPECT_EQ(s.heap.heap().peakBytesInUse(), peak);
    EXPECT_EQ(s.console.next, s.console.keys.size());
    ASSERT_EQ(bytes.size(), Feed::weighings);
    EXPECT_EQ(*std::max_element(bytes.begin(), bytes.end()), bytes[2]);
    EXPECT_EQ(*std::min_element(bytes.begin(), bytes.end()), bytes[2]);
    // The start window, this cycle's box and its one-node picture; on a
    // backdrop, the start window, the backdrop and the node box.
    EXPECT_EQ(windows, 3u);
}

// How many fit is printed.
TYPED_TEST(ProgramMemory, DistinctKeysUntilTheHeapIsFull) {
    using Feed = Feed<TypeParam>;
    if (Feed::slowToFill && testing_support::kSlowBuild) GTEST_SKIP() << "minutes in this build; run it optimised";
    const std::vector<std::string> keys = Feed::distinct();
    std::vector<std::string> lines;
    for (const auto& key : keys) lines.push_back(Feed::line(key));
    testing_support::Session<TypeParam> s(lines);
    std::size_t drawn = 0;
    EXPECT_THROW(
        {
            while (s.cycle()) ++drawn;
        },
        testing_support::HeapExhausted);
    std::cout << TypeParam::profile.name << ": " << drawn << " distinct keys drawn before the heap ran out\n";
    this->RecordProperty("keys", static_cast<int>(drawn));
    EXPECT_GT(drawn, Feed::fitMoreThan);
    EXPECT_LT(drawn, Feed::fitFewerThan);
    // The last key is in the tree unless its own node was what did not fit.
    const std::size_t inTree = testing_support::nodeCount(s.program.root);
    EXPECT_TRUE(inTree == drawn || inTree == drawn + 1) << inTree;
    const std::set<std::string> expected(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(inTree));
    if constexpr (requires { s.program.root->balance; })
        EXPECT_TRUE(testing_support::isBalancedTreeOf(s.program.root, expected));
    else
        EXPECT_TRUE(testing_support::isSearchTreeOf(s.program.root, expected));
}

}  // namespace

namespace {

// --annotate writes on boxes it has opened and moved already: the heap gets
// the same requests, and is full at the same key with the same bytes in use.
TYPED_TEST(ProgramMemory, AnnotatedTheHeapIsFullAtTheSameKey) {
    using Feed = Feed<TypeParam>;
    if (Feed::slowToFill && testing_support::kSlowBuild) GTEST_SKIP() << "minutes in this build; run it optimised";
    std::vector<std::string> lines;
    for (const auto& key : Feed::distinct()) lines.push_back(Feed::line(key));
    const auto fill = [&](platform::Annotation annotation) {
        testing_support::Session<TypeParam> s(lines);
        s.program.annotation = annotation;
        std::size_t drawn = 0;
        try {
            while (s.cycle()) ++drawn;
        } catch (const testing_support::HeapExhausted&) {
        }
        return std::pair{drawn, s.heap.bytesInUse()};
    };
    const auto plain = fill(platform::Annotation::Off);
    EXPECT_EQ(fill(platform::Annotation::Coloured), plain);
    EXPECT_EQ(fill(platform::Annotation::DoubleLined), plain);
}

}  // namespace
