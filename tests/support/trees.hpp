#pragma once
// Trees as the checks see them: key texts, shapes as text, the in-order
// walk, heights, and handing every node back.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/heap.hpp"
#include "tree/key.hpp"
#include "tree/node.hpp"

namespace testing_support {

// The text of a key: its characters up to the first NUL.
template <std::size_t L>
std::string keyText(const tree::Key<L>& key) {
    std::string text;
    for (std::uint8_t c : key) {
        if (c == 0) break;
        text += static_cast<char>(c);
    }
    return text;
}

template <std::size_t L>
tree::Key<L> keyOf(std::string_view text) {
    return tree::typedKey<L>(std::string(text).c_str());
}

// nil, 'k' for a leaf, (left,'k',right) otherwise; with BalancedNode each key
// has its balance after it: ('1' 0,'2' 0,'3' 0).
template <class NodeT>
void appendShape(const NodeT* n, std::string& out) {
    if (n == nullptr) {
        out += "nil";
        return;
    }
    const bool leaf = n->left == nullptr && n->right == nullptr;
    if (!leaf) {
        out += '(';
        appendShape(n->left, out);
        out += ',';
    }
    out += '\'';
    out += keyText(n->key);
    out += '\'';
    if constexpr (requires { n->balance; }) {
        out += n->balance > 0 ? " +" : " ";
        out += std::to_string(n->balance);
    }
    if (!leaf) {
        out += ',';
        appendShape(n->right, out);
        out += ')';
    }
}

template <class NodeT>
std::string shapeOf(const NodeT* n) {
    std::string out;
    appendShape(n, out);
    return out;
}

// Recursing only to the left: an ascending run of keys makes a right chain
// as long as the tree.
template <class NodeT>
void collectInOrder(const NodeT* n, std::vector<const NodeT*>& out) {
    for (; n != nullptr; n = n->right) {
        collectInOrder(n->left, out);
        out.push_back(n);
    }
}

template <class NodeT>
std::size_t nodeCount(const NodeT* n) {
    return n == nullptr ? 0 : 1 + nodeCount(n->left) + nodeCount(n->right);
}

// Height of the subtree; the first node whose balance is wrong or out of
// range is noted in `fault`.
template <std::size_t L>
int checkedHeight(const tree::BalancedNode<L>* n, std::string& fault) {
    if (n == nullptr) return 0;
    const int left = checkedHeight(n->left, fault);
    const int right = checkedHeight(n->right, fault);
    if (fault.empty() && (n->balance != right - left || std::abs(right - left) > 1)) {
        fault += "node '";
        fault += keyText(n->key);
        fault += "' has balance ";
        fault += std::to_string(n->balance);
        fault += ", heights left ";
        fault += std::to_string(left);
        fault += " right ";
        fault += std::to_string(right);
    }
    return 1 + (left > right ? left : right);
}

// Hands every node of a tree back to the program heap.
template <class NodeT>
void releaseTree(NodeT*& root) {
    if (root == nullptr) return;
    releaseTree(root->left);
    releaseTree(root->right);
    platform::release(root, NodeT::recordBytes);
    root = nullptr;
}

}  // namespace testing_support
