#pragma once
// Tree shapes as text and the invariants every tree must keep, shared by the
// tree and program tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

template <class NodeT>
void collectInOrder(const NodeT* n, std::vector<const NodeT*>& out) {
    if (n == nullptr) return;
    collectInOrder(n->left, out);
    out.push_back(n);
    collectInOrder(n->right, out);
}

template <class NodeT>
std::size_t nodeCount(const NodeT* n) {
    return n == nullptr ? 0 : 1 + nodeCount(n->left) + nodeCount(n->right);
}

// In-order keys strictly rising (so the search order holds and no key is
// there twice) and exactly the texts expected.
template <class NodeT>
::testing::AssertionResult isSearchTreeOf(const NodeT* root, const std::set<std::string>& expected) {
    std::vector<const NodeT*> nodes;
    collectInOrder(root, nodes);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        texts.push_back(keyText(nodes[i]->key));
        if (i > 0 && tree::compareKeys(nodes[i - 1]->key, nodes[i]->key) >= 0)
            return ::testing::AssertionFailure()
                   << "'" << texts[i - 1] << "' is followed by '" << texts[i] << "' in order";
    }
    if (texts != std::vector<std::string>(expected.begin(), expected.end())) {
        auto failure = ::testing::AssertionFailure() << nodes.size() << " keys in the tree, " << expected.size()
                                                     << " expected; tree:";
        for (const auto& t : texts) failure << " '" << t << "'";
        return failure;
    }
    return ::testing::AssertionSuccess();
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

template <std::size_t L>
::testing::AssertionResult isBalancedTreeOf(const tree::BalancedNode<L>* root, const std::set<std::string>& expected) {
    auto ordered = isSearchTreeOf(root, expected);
    if (!ordered) return ordered;
    std::string fault;
    checkedHeight(root, fault);
    if (!fault.empty()) return ::testing::AssertionFailure() << fault;
    return ::testing::AssertionSuccess();
}

// A fresh seed each run, or TREE_TEST_SEED to repeat one; printed so that a
// failing run can be repeated.
inline unsigned randomSeed() {
    const char* given = std::getenv("TREE_TEST_SEED");
    const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                           : std::random_device{}();
    std::cout << "seed " << seed << " (TREE_TEST_SEED=" << seed << " repeats it)\n";
    return seed;
}

}  // namespace testing_support
