#pragma once
// The invariants every tree must keep, as test assertions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/trees.hpp"

namespace testing_support {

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

template <std::size_t L>
::testing::AssertionResult isBalancedTreeOf(const tree::BalancedNode<L>* root, const std::set<std::string>& expected) {
    auto ordered = isSearchTreeOf(root, expected);
    if (!ordered) return ordered;
    std::string fault;
    checkedHeight(root, fault);
    if (!fault.empty()) return ::testing::AssertionFailure() << fault;
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
