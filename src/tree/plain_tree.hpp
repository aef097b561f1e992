#pragma once
// Insertion into and deletion from the plain (unbalanced) search tree. Each
// procedure takes the link it may change by reference, so hanging a node in or
// cutting one out is a single assignment to that link.
#include <new>

#include "platform/heap.hpp"
#include "tree/node.hpp"

namespace tree {

// A key already present is left alone; nothing is allocated then.
template <std::size_t L>
void insertKey(Node<L>*& link, Key<L> newKey) {
    if (link == nullptr) {
        static_assert(sizeof(Node<L>) <= platform::roomOf(Node<L>::recordBytes) &&
                      alignof(Node<L>) <= platform::kRoomAlignment);
        void* block = nullptr;
        platform::allocate(block, Node<L>::recordBytes);
        link = new (block) Node<L>{newKey, nullptr, nullptr};
        return;
    }
    switch (compareKeys(newKey, link->key)) {
        case -1: insertKey(link->left, newKey); break;
        case +1: insertKey(link->right, newKey); break;
        default: break;
    }
}

// An absent key is ignored. A node with two children stays in place and takes
// the key of its predecessor, the rightmost node of its left subtree. The node
// unlinked goes back to the heap: kept, every insert after a delete would
// leave one behind, and a long session would run out.
template <std::size_t L>
void deleteKey(Node<L>*& link, Key<L> oldKey) {
    if (link == nullptr) return;
    switch (compareKeys(oldKey, link->key)) {
        case -1: deleteKey(link->left, oldKey); return;
        case +1: deleteKey(link->right, oldKey); return;
        default: break;
    }
    Node<L>* const found = link;
    if (found->right == nullptr) {
        link = found->left;
        platform::release(found, Node<L>::recordBytes);
    } else if (found->left == nullptr) {
        link = found->right;
        platform::release(found, Node<L>::recordBytes);
    } else {
        // Local to this deletion: walks to the predecessor and moves its key
        // into the found node, which it reaches through the capture.
        struct TakeRightmost {
            Node<L>* found;
            void operator()(Node<L>*& link) const {
                if (link->right != nullptr) {
                    (*this)(link->right);
                    return;
                }
                Node<L>* const rightmost = link;
                found->key = rightmost->key;
                link = rightmost->left;
                platform::release(rightmost, Node<L>::recordBytes);
            }
        };
        TakeRightmost{found}(found->left);
    }
}

}  // namespace tree
