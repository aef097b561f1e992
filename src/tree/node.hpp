#pragma once
// The node records of the two trees.
#include <cstdint>

#include "tree/key.hpp"

namespace tree {

// The heap is charged what a record took on the PC, where a pointer was 4
// bytes and nothing was aligned, so the same keys fill it on every machine;
// the object itself is this machine's, in the room the heap keeps behind it.
inline constexpr std::uint16_t kPcPointerBytes = 4;

// The plain search tree of treebuild and treeedit.
template <std::size_t KeyLength>
struct Node {
    static constexpr std::size_t keyLength = KeyLength;
    static constexpr std::uint16_t recordBytes = KeyLength + 2 * kPcPointerBytes;
    Key<KeyLength> key;
    Node* left;
    Node* right;
};

// The height-balanced tree of baltree. `balance` is the height of the right
// subtree minus that of the left: -1, 0 or +1 between insertions.
template <std::size_t KeyLength>
struct BalancedNode {
    static constexpr std::size_t keyLength = KeyLength;
    static constexpr std::uint16_t recordBytes = KeyLength + sizeof(std::int16_t) + 2 * kPcPointerBytes;
    Key<KeyLength> key;
    std::int16_t balance;
    BalancedNode* left;
    BalancedNode* right;
};

}  // namespace tree
