#pragma once
// Insertion into the height-balanced tree, with single and double rotations.
// In the diagrams each node has its balance beside it (A's is the -2 or +2 it
// would reach, never stored), and h is the height of the tallest numbered
// subtree.
#include <cassert>
#include <new>

#include "platform/heap.hpp"
#include "tree/node.hpp"

namespace tree {

// On return `grown` tells whether the subtree under `link` became one level
// taller. A key already present changes nothing and leaves `grown` false.
template <std::size_t L>
void insertBalanced(BalancedNode<L>*& link, bool& grown, Key<L> newKey) {
    if (link == nullptr) {
        static_assert(sizeof(BalancedNode<L>) <= platform::roomOf(BalancedNode<L>::recordBytes) &&
                      alignof(BalancedNode<L>) <= platform::kRoomAlignment);
        void* block = nullptr;
        platform::allocate(block, BalancedNode<L>::recordBytes);
        link = new (block) BalancedNode<L>{newKey, 0, nullptr, nullptr};
        grown = true;
        return;
    }
    BalancedNode<L>* const a = link;
    const std::int16_t order = compareKeys(newKey, a->key);
    if (order == 0) {
        grown = false;
        return;
    }
    if (order < 0) {
        insertBalanced(a->left, grown, newKey);
        if (!grown) return;
        switch (a->balance) {
            case +1: a->balance = 0; grown = false; return;
            case 0: a->balance = -1; return;
            default: break;
        }
        BalancedNode<L>* const b = a->left;
        // B is not new, as A already leaned this way, and an old node whose
        // subtree grew leans to the side that grew.
        assert(b->balance != 0);
        if (b->balance == -1) {
            /* Single rotation to the right.
                      A -2          B 0
                     / \           / \
                 -1 B   3   ->    1   A 0
                   / \               / \
                  1   2             2   3
               1 is h tall, 2 and 3 are h - 1. */
            a->left = b->right;
            b->right = a;
            a->balance = 0;
            link = b;
        } else {
            /* Double rotation: left at B, then right at A.
                      A -2             G 0
                     / \             /   \
                 +1 B   4           B     A
                   / \       ->    / \   / \
                  1   G           1   2 3   4
                     / \
                    2   3
               1 and 4 are h tall, and so is G's taller side of 2 and 3;
               the other is h - 1. G is even only when it is the new node
               and all four are empty. What G's balance leaves B and A:
                   G   ->   B    A
                  -1        0   +1
                   0        0    0
                  +1       -1    0 */
            BalancedNode<L>* const g = b->right;
            b->right = g->left;
            g->left = b;
            a->left = g->right;
            g->right = a;
            a->balance = g->balance == -1 ? +1 : 0;
            b->balance = g->balance == +1 ? -1 : 0;
            link = g;
        }
    } else {
        insertBalanced(a->right, grown, newKey);
        if (!grown) return;
        switch (a->balance) {
            case -1: a->balance = 0; grown = false; return;
            case 0: a->balance = +1; return;
            default: break;
        }
        BalancedNode<L>* const b = a->right;
        assert(b->balance != 0);
        if (b->balance == +1) {
            /* Single rotation to the left.
                    A +2               B 0
                   / \                / \
                  1   B +1    ->  0 A   3
                     / \            / \
                    2   3          1   2
               3 is h tall, 1 and 2 are h - 1. */
            a->right = b->left;
            b->left = a;
            a->balance = 0;
            link = b;
        } else {
            /* Double rotation: right at B, then left at A.
                    A +2               G 0
                   / \               /   \
                  1   B -1          A     B
                     / \     ->    / \   / \
                    G   4         1   2 3   4
                   / \
                  2   3
               As on the left, mirrored; read by place, left child first,
               the table is the same:
                   G   ->   A    B
                  -1        0   +1
                   0        0    0
                  +1       -1    0 */
            BalancedNode<L>* const g = b->left;
            b->left = g->right;
            g->right = b;
            a->right = g->left;
            g->left = a;
            a->balance = g->balance == +1 ? -1 : 0;
            b->balance = g->balance == -1 ? +1 : 0;
            link = g;
        }
    }
    link->balance = 0;
    grown = false;
}

}  // namespace tree
