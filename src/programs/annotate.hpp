#pragma once
// --annotate's marks for a line, read, as --explain's words are, from the
// tree as it stands before the line is applied.
#include <optional>

#include "platform/options.hpp"
#include "programs/explain.hpp"
#include "screen/annotation.hpp"

namespace programs::annotate {

template <class NodeT>
using Marks = screen::Marks<NodeT::keyLength>;

template <class NodeT>
Marks<NodeT> passed(platform::Annotation style, const explain::Path<NodeT>& path) {
    Marks<NodeT> marks{.style = style, .path = {}, .placed = std::nullopt};
    for (const NodeT* n : path.nodes) marks.path.push_back(n->key);
    return marks;
}

// From the root to the parent of a new key, or to the key found.
template <class NodeT>
Marks<NodeT> insertion(platform::Annotation style, const NodeT* root, const tree::Key<NodeT::keyLength>& key) {
    const explain::Path path = explain::searchPath(root, key);
    Marks<NodeT> marks = passed(style, path);
    if (path.found != nullptr) marks.path.push_back(key);
    else marks.placed = key;
    return marks;
}

// To the key found, whose place the child that moves up takes, or, with two
// children, the rightmost key of its left subtree; a leaf leaves none.
template <class NodeT>
Marks<NodeT> deletion(platform::Annotation style, const NodeT* root, const tree::Key<NodeT::keyLength>& key) {
    const explain::Path path = explain::searchPath(root, key);
    Marks<NodeT> marks = passed(style, path);
    const NodeT* const found = path.found;
    if (found == nullptr || (found->left == nullptr && found->right == nullptr)) return marks;
    if (found->left == nullptr || found->right == nullptr) {
        marks.placed = (found->left != nullptr ? found->left : found->right)->key;
        return marks;
    }
    const NodeT* rightmost = found->left;
    while (rightmost->right != nullptr) rightmost = rightmost->right;
    marks.placed = rightmost->key;
    return marks;
}

}  // namespace programs::annotate
