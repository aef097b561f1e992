#pragma once
// Insertion into the height-balanced tree, with single and double rotations.
#include <new>

#include "platform/heap.hpp"
#include "tree/node.hpp"

namespace tree {

// On return `grown` tells whether the subtree under `link` became one level
// taller. A key already present changes nothing and leaves `grown` false.
template <std::size_t L>
void insertBalanced(BalancedNode<L>*& link, bool& grown, Key<L> newKey) {
    if (link == nullptr) {
        void* block = nullptr;
        platform::allocate(block, sizeof(BalancedNode<L>));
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
        if (b->balance == -1) {
            /* Single rotation to the right.
                      A            B
                     / \          / \
                    B   3  ->    1   A
                   / \              / \
                  1   2            2   3 */
            a->left = b->right;
            b->right = a;
            a->balance = 0;
            link = b;
        } else {
            /* Double rotation: left at B, then right at A.
                      A              G
                     / \           /   \
                    B   4         B     A
                   / \     ->    / \   / \
                  1   G         1   2 3   4
                     / \
                    2   3 */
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
        if (b->balance == +1) {
            /* Single rotation to the left.
                    A                B
                   / \              / \
                  1   B     ->     A   3
                     / \          / \
                    2   3        1   2 */
            a->right = b->left;
            b->left = a;
            a->balance = 0;
            link = b;
        } else {
            /* Double rotation: right at B, then left at A.
                    A                G
                   / \             /   \
                  1   B           A     B
                     / \   ->    / \   / \
                    G   4       1   2 3   4
                   / \
                  2   3 */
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
