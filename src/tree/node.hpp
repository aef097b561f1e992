#pragma once
// The node records of the two trees.
#include <cstdint>

#include "tree/key.hpp"

namespace tree {

// The plain search tree of treebuild and treeedit.
template <std::size_t KeyLength>
struct Node {
    static constexpr std::size_t keyLength = KeyLength;
    Key<KeyLength> key;
    Node* left;
    Node* right;
};

// The height-balanced tree of baltree. `balance` is the height of the right
// subtree minus that of the left: -1, 0 or +1 between insertions.
template <std::size_t KeyLength>
struct BalancedNode {
    static constexpr std::size_t keyLength = KeyLength;
    Key<KeyLength> key;
    std::int16_t balance;
    BalancedNode* left;
    BalancedNode* right;
};

}  // namespace tree
