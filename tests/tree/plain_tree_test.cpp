/*
 * Checks insertion into and deletion from the plain search tree, by fixed cases with known shapes
 * and by random runs beside a std::set that holds the texts expected. Keys go to the tree as fixed
 * arrays and to the set as text up to the first NUL, so both must agree on which keys are equal.
 * Comparing the bytes in use with the number of keys shows up a node kept after a deletion or
 * taken by a duplicate.
 */
#include "tree/plain_tree.hpp"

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
using testing_support::isSearchTreeOf;
using testing_support::keyOf;
using testing_support::shapeOf;

TEST(InsertKey, AscendingKeysMakeARightChainDescendingALeftChain) {
    const std::vector<std::string> ascending{"a", "b", "c", "d", "e", "f", "g", "h"};
    for (bool rising : {true, false}) {
        InstalledHeap heap;
        tree::Node<6>* root = nullptr;
        std::vector<std::string> order = ascending;
        if (!rising) std::reverse(order.begin(), order.end());
        for (const auto& k : order) tree::insertKey(root, keyOf<6>(k));

        std::vector<std::string> chain;
        // Follows the one side that may have children and expects the other to be null at each
        // node. The root is the first key inserted, so the chain read downwards equals the
        // insertion order in both directions.
        for (const tree::Node<6>* n = root; n != nullptr; n = rising ? n->right : n->left) {
            EXPECT_EQ(rising ? n->left : n->right, nullptr) << testing_support::keyText(n->key);
            chain.push_back(testing_support::keyText(n->key));
        }
        EXPECT_EQ(chain, order);
    }
}

TEST(InsertKey, RandomOrderKeepsTheSearchOrderAndDuplicatesTakeNoMemory) {
    const unsigned seed = testing_support::randomSeed();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    InstalledHeap heap;
    const std::size_t perNode = heap.heap().unitsFor(tree::Node<6>::recordBytes) * 16;
    tree::Node<6>* root = nullptr;
    std::set<std::string> model;
    const std::string letters = "abcdefgh";
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // Short lengths make duplicates frequent: about a fifth of the draws are the empty key,
        // and another fifth share the 8 one-letter texts.
        const int length = std::uniform_int_distribution<int>(0, 4)(random);
        for (int j = 0; j < length; ++j) text += letters[random() % letters.size()];
        // Taken before the insertion, so that the check below sees what this one call cost: one
        // node for a new text, nothing for a repeated one.
        const std::size_t before = heap.bytesInUse();
        const bool isNew = model.insert(text).second;
        tree::insertKey(root, keyOf<6>(text));
        ASSERT_EQ(heap.bytesInUse(), before + (isNew ? perNode : 0)) << "inserting '" << text << "'";
        ASSERT_TRUE(isSearchTreeOf(root, model)) << "after inserting '" << text << "'";
    }
}

TEST(DeleteKey, Cases) {
    // A node with two children is replaced by its predecessor, the rightmost node of its left
    // subtree, whose own left child moves up into the gap. Deleting m after m f t h g puts h at
    // the root and g to the right of f. Keys have two characters here, so "ab" fills its array and
    // has no NUL.
    const struct {
        const char* what;
        std::vector<std::string> inserted, deleted;
        const char* shape;
    } cases[] = {
        {"a leaf", {"m", "f", "t"}, {"f"}, "(nil,'m','t')"},
        {"only a left child", {"m", "f", "c"}, {"f"}, "('c','m',nil)"},
        {"only a right child", {"m", "f", "h"}, {"f"}, "('h','m',nil)"},
        {"the root with only a right child", {"m", "t", "x"}, {"m"}, "(nil,'t','x')"},
        {"the last key", {"m"}, {"m"}, "nil"},
        {"two children, the left child is the rightmost", {"m", "f", "t"}, {"m"}, "(nil,'f','t')"},
        {"two children, the rightmost has a left child", {"m", "f", "t", "c"}, {"m"}, "('c','f','t')"},
        {"two children, rightmost one below", {"m", "f", "t", "h", "g"}, {"m"}, "((nil,'f','g'),'h','t')"},
        {"two children, rightmost two below",
         {"m", "f", "t", "h", "k", "j"},
         {"m"},
         "((nil,'f',(nil,'h','j')),'k','t')"},
        {"two children below the root", {"m", "f", "t", "c", "h"}, {"f"}, "((nil,'c','h'),'m','t')"},
        {"an absent key", {"m", "f", "t"}, {"x"}, "('f','m','t')"},
        {"a key only a prefix of one present", {"ab", "f"}, {"a"}, "(nil,'ab','f')"},
        {"the empty tree", {}, {"a"}, "nil"},
        {"the same key twice", {"m", "f", "t"}, {"f", "f"}, "(nil,'m','t')"},
        {"the empty key, NUL then blank", {"ab", "", "cd"}, {""}, "(nil,'ab','cd')"},
        {"the empty key at the root", {"", "ab"}, {""}, "'ab'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledHeap heap;
        const std::size_t perNode = heap.heap().unitsFor(tree::Node<2>::recordBytes) * 16;
        tree::Node<2>* root = nullptr;
        std::set<std::string> model;
        for (const auto& k : c.inserted) {
            tree::insertKey(root, keyOf<2>(k));
            model.insert(k);
        }
        for (const auto& k : c.deleted) {
            // Deleting an absent key must change nothing, just as erase does on the set, so the
            // same checks serve for absent and repeated keys.
            tree::deleteKey(root, keyOf<2>(k));
            model.erase(k);
        }
        EXPECT_EQ(shapeOf(root), c.shape);
        EXPECT_TRUE(isSearchTreeOf(root, model));
        // Every node unlinked went back to the heap.
        EXPECT_EQ(heap.bytesInUse(), model.size() * perNode);
    }
}

// What follows a NUL takes no part in the order, but a node with two
// children takes over its predecessor's whole array.
TEST(DeleteKey, TwoChildrenTakeAllOfThePredecessorsCharacters) {
    InstalledHeap heap;
    tree::Node<6>* root = nullptr;
    const tree::Key<6> h{'h', 0, 'x', 'y', 'z', 0xC8};
    // h goes in last and lands to the right of f, which makes it the predecessor of m. It compares
    // equal to a plain "h", so only the comparison of whole arrays below can tell whether its tail
    // came along.
    for (const auto& k : {keyOf<6>("m"), keyOf<6>("f"), keyOf<6>("t"), h}) tree::insertKey(root, k);
    tree::deleteKey(root, keyOf<6>("m"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->key, h);

    // The empty key matches whatever follows its NUL.
    tree::Node<2>* small = nullptr;
    tree::insertKey(small, tree::Key<2>{0, ' '});
    // Equal to the key before it, since both have their NUL first, so the tree stays at one node.
    tree::insertKey(small, tree::Key<2>{0, 'q'});
    EXPECT_EQ(shapeOf(small), "''");
    tree::deleteKey(small, tree::Key<2>{0, 'z'});
    EXPECT_EQ(small, nullptr);
}

TEST(DeleteKey, RandomInsertsAndDeletesAgainstASet) {
    const unsigned seed = testing_support::randomSeed();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    InstalledHeap heap;
    const std::size_t perNode = heap.heap().unitsFor(tree::Node<6>::recordBytes) * 16;
    tree::Node<6>* root = nullptr;
    std::set<std::string> model;
    // With up to three of these 4 letters there are only 1 + 4 + 16 + 64 = 85 texts, so the tree
    // stays small and both present and absent keys turn up often. 0xC8 makes the order depend on
    // comparing characters as unsigned.
    const std::uint8_t letters[] = {'a', 'b', 'c', 0xC8};
    for (int i = 0; i < 20000; ++i) {
        // Up to three letters, a NUL, then any bytes: the tail must not matter.
        tree::Key<6> key{};
        const int length = std::uniform_int_distribution<int>(0, 3)(random);
        // The order of these steps matters: random bytes fill the array first, then the letters
        // and the NUL overwrite its front. Length 2 gives two letters, a NUL at index 2 and random
        // bytes in 3 to 5.
        for (int j = 0; j < 6; ++j) key[j] = static_cast<std::uint8_t>(random());
        for (int j = 0; j < length; ++j) key[j] = letters[random() % 4];
        key[length] = 0;
        const std::string text = testing_support::keyText(key);
        const bool insert = random() % 2 == 0;
        if (insert) {
            tree::insertKey(root, key);
            model.insert(text);
        } else {
            tree::deleteKey(root, key);
            model.erase(text);
        }
        ASSERT_TRUE(isSearchTreeOf(root, model)) << "step " << i << (insert ? " insert '" : " delete '") << text << "'";
        ASSERT_EQ(heap.bytesInUse(), model.size() * perNode) << "step " << i;
    }
}

}  // namespace
