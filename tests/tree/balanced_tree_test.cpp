/*
 * Checks insertion into the height-balanced tree, first against shapes and balances written out by
 * hand, then by long runs of keys in four orders compared with a std::set. Both parts start from a
 * null root on a heap of their own and watch the grown flag that insertBalanced hands back. The
 * long runs check the tree after each insertion, so a failure names the key that broke it.
 */
#include "tree/balanced_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/installed_heap.hpp"
#include "support/random_keys.hpp"
#include "support/tree_checks.hpp"

namespace {

using testing_support::InstalledHeap;
using testing_support::isBalancedTreeOf;
using testing_support::keyOf;
using testing_support::shapeOf;

TEST(InsertBalanced, ShapesAndBalances) {
    // The cases of three keys all end in one shape, reached by a single rotation, a double one or
    // none. In m f t h g k the last key leaves m with left height 3 against right height 1, so h
    // rises to the root, g keeps only f and gets -1, and m takes k and t.
    const struct {
        std::vector<std::string> keys;
        const char* shape;
        bool grown;  // after the last insertion
    } cases[] = {
        {{"1"}, "'1' 0", true},
        {{"1", "2"}, "(nil,'1' +1,'2' 0)", true},
        {{"2", "1"}, "('1' 0,'2' -1,nil)", true},
        {{"1", "2", "3"}, "('1' 0,'2' 0,'3' 0)", false},
        {{"3", "2", "1"}, "('1' 0,'2' 0,'3' 0)", false},
        {{"3", "1", "2"}, "('1' 0,'2' 0,'3' 0)", false},
        {{"1", "3", "2"}, "('1' 0,'2' 0,'3' 0)", false},
        {{"2", "1", "3"}, "('1' 0,'2' 0,'3' 0)", false},
        {{"1", "2", "3", "4", "5", "6", "7"}, "(('1' 0,'2' 0,'3' 0),'4' 0,('5' 0,'6' 0,'7' 0))", false},
        {{"m", "f", "t", "h", "g"}, "(('f' 0,'g' 0,'h' 0),'m' -1,'t' 0)", false},
        {{"m", "f", "t", "h", "g", "k"}, "(('f' 0,'g' -1,nil),'h' 0,('k' 0,'m' 0,'t' 0))", false},
        {{"m", "f", "t", "h", "g", "e"}, "(('e' 0,'f' -1,nil),'g' 0,('h' 0,'m' 0,'t' 0))", false},
        {{"m", "f", "t", "c", "h", "k"}, "(('c' 0,'f' -1,nil),'h' 0,('k' 0,'m' 0,'t' 0))", false},
        {{"m", "f", "t", "c", "h", "g"}, "(('c' 0,'f' 0,'g' 0),'h' 0,(nil,'m' +1,'t' 0))", false},
        {{"5", "4", "3", "2", "1"}, "(('1' 0,'2' 0,'3' 0),'4' -1,'5' 0)", false},
        {{"4", "2", "6", "1", "3", "5", "7", "8"},
         "(('1' 0,'2' 0,'3' 0),'4' +1,('5' 0,'6' +1,(nil,'7' +1,'8' 0)))",
         true},
    };
    for (const auto& c : cases) {
        std::string keys;
        for (const auto& k : c.keys) keys += k + " ";
        SCOPED_TRACE("keys " + keys);
        InstalledHeap heap;
        tree::BalancedNode<6>* root = nullptr;
        // Not reset between insertions: with 1, 2, 3 the second call leaves it true, so the third
        // has to clear it.
        bool grown = false;
        for (const auto& k : c.keys) tree::insertBalanced(root, grown, keyOf<6>(k));
        EXPECT_EQ(shapeOf(root), c.shape);
        EXPECT_EQ(grown, c.grown);
    }
}

TEST(InsertBalanced, EveryInsertionKeepsTheTreeBalanced) {
    const unsigned seed = testing_support::randomSeed();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const std::vector<std::string> sorted = [&] {
        std::vector<std::string> keys = testing_support::distinctKeys(random, 1200, "0123456789", 1, 6);
        std::sort(keys.begin(), keys.end());
        return keys;
    }();

    // Lowest, highest, second lowest and so on: 1 2 3 4 5 gives 1 5 2 4 3. From the third on, each
    // key falls between the two before it, which calls for double rotations.
    std::vector<std::string> zigzag;
    for (std::size_t i = 0, j = sorted.size(); i < j;) {
        zigzag.push_back(sorted[i++]);
        if (i < j) zigzag.push_back(sorted[--j]);
    }
    std::vector<std::string> shuffled = sorted;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const struct {
        const char* name;
        std::vector<std::string> keys;
    } orders[] = {
        {"ascending", sorted},
        {"descending", {sorted.rbegin(), sorted.rend()}},
        {"zigzag", zigzag},
        {"random", shuffled},
    };

    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        InstalledHeap heap;
        // Heap use is counted in units of 16 bytes, so the cost of a node comes from unitsFor and
        // not from recordBytes alone.
        const std::size_t perNode = heap.heap().unitsFor(tree::BalancedNode<6>::recordBytes) * 16;
        tree::BalancedNode<6>* root = nullptr;
        std::set<std::string> model;
        for (std::size_t i = 0; i < order.keys.size(); ++i) {
            bool grown = false;
            tree::insertBalanced(root, grown, keyOf<6>(order.keys[i]));
            model.insert(order.keys[i]);
            ASSERT_TRUE(isBalancedTreeOf(root, model)) << "after '" << order.keys[i] << "'";
            ASSERT_EQ(heap.bytesInUse(), model.size() * perNode);

            // Now and then a key already there: nothing may change.
            if (random() % 4 != 0) continue;
            const std::string& again = order.keys[random() % (i + 1)];
            const std::string before = shapeOf(root);
            // Starts true so that the check below shows the call clearing it; false would pass
            // even if the call left it alone.
            grown = true;
            tree::insertBalanced(root, grown, keyOf<6>(again));
            EXPECT_FALSE(grown) << "again '" << again << "'";
            ASSERT_EQ(shapeOf(root), before) << "again '" << again << "'";
            ASSERT_EQ(heap.bytesInUse(), model.size() * perNode);
        }
    }
}

}  // namespace
