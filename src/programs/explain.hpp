#pragma once
// The words --explain gives for a line: what applying it does to the tree.
// They are read from the tree as it stands before the line is applied, which
// holds every fact, so the tree operations stay as they are and the words
// are out before anything the operation does can stop the run. Every key is
// written as typed; the facts come first, so that the first 80 columns,
// all a terminal's row shows, hold the most.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/narration.hpp"
#include "tree/node.hpp"

namespace programs::explain {

// The words only when someone listens.
template <class Words>
void tell(platform::Narration* to, Words words) {
    if (to != nullptr) to->say(words());
}

// The text up to the first NUL, quoted where it has blanks or is empty.
inline std::string typed(const std::uint8_t* codes, std::size_t length) {
    std::string text;
    bool blank = false;
    for (std::size_t i = 0; i < length && codes[i] != 0; ++i) {
        text += static_cast<char>(codes[i]);
        blank = blank || codes[i] == ' ';
    }
    return blank || text.empty() ? "'" + text + "'" : text;
}

template <std::size_t L>
std::string typed(const tree::Key<L>& key) {
    return typed(key.data(), L);
}

inline std::string theEnd(const std::string& line) { return line + ": the end"; }

// Boxes deeper than this begin below the 25 rows and are left where every
// box opens, in the top-left corner.
inline constexpr std::size_t kDeepestOwnBox = 5;

// The nodes a search for `key` passes, from the root, and the side it takes
// at each (-1 left, +1 right); it stops at the node that holds the key.
template <class NodeT>
struct Path {
    std::vector<const NodeT*> nodes;
    std::vector<int> sides;
    const NodeT* found = nullptr;
};

template <class NodeT>
Path<NodeT> searchPath(const NodeT* root, const tree::Key<NodeT::keyLength>& key) {
    Path<NodeT> path;
    for (const NodeT* n = root; n != nullptr;) {
        const int order = tree::compareKeys(key, n->key);
        if (order == 0) {
            path.found = n;
            break;
        }
        path.nodes.push_back(n);
        path.sides.push_back(order);
        n = order < 0 ? n->left : n->right;
    }
    return path;
}

// Where a new key is hung in: under the last node passed, on the last side taken.
template <class NodeT>
std::string place(const Path<NodeT>& path, bool cornerBox) {
    if (path.nodes.empty()) return "new, the root";
    const std::size_t depth = path.nodes.size();
    std::string s = path.sides.back() < 0 ? "new, left of " : "new, right of ";
    s += typed(path.nodes.back()->key) + " at depth " + std::to_string(depth);
    if (cornerBox && depth > kDeepestOwnBox) s += ": too deep, drawn in the corner box";
    return s;
}

template <std::size_t L>
std::string insertion(const std::string& line, const tree::Node<L>* root, const tree::Key<L>& key) {
    const Path path = searchPath(root, key);
    if (path.found != nullptr) return line + ": already in the tree; nothing changes";
    return line + ": " + place(path, true);
}

template <std::size_t L>
std::string deletion(const std::string& line, const tree::Node<L>* root, const tree::Key<L>& key) {
    const tree::Node<L>* const found = searchPath(root, key).found;
    if (found == nullptr) return line + ": not in the tree; nothing changes";
    if (found->left == nullptr && found->right == nullptr) return line + ": a leaf, taken out";
    if (found->left == nullptr || found->right == nullptr) {
        const tree::Node<L>* const child = found->left != nullptr ? found->left : found->right;
        return line + ": one child, " + typed(child->key) + ", moves up into its place";
    }
    const tree::Node<L>* rightmost = found->left;
    while (rightmost->right != nullptr) rightmost = rightmost->right;
    return line + ": two children: " + typed(rightmost->key) +
           ", the rightmost key of its left subtree, takes its place";
}

// A rotation turns the subtree the other way from the side it leans to.
inline const char* turn(int side) { return side < 0 ? "right" : "left"; }

template <std::size_t L>
std::string balancedInsertion(const std::string& line, const tree::BalancedNode<L>* root, const tree::Key<L>& key) {
    const Path path = searchPath(root, key);
    if (path.found != nullptr) return line + ": already in the tree; nothing changes";
    std::string s = line + ": " + place(path, false);
    // Below the lowest node on the path that leans, every node is even and
    // grows a level; that node then evens out, or, when the key went to the
    // side it leans to, would lean by 2 and is rotated. Above it nothing
    // changes. A node that leans to a side has a child there, so the path
    // goes on past it.
    std::size_t at = path.nodes.size();
    while (at > 0 && path.nodes[at - 1]->balance == 0) --at;
    if (at == 0 || path.nodes[at - 1]->balance != path.sides[at - 1]) return s;
    const std::size_t a = at - 1;
    const int side = path.sides[a];
    if (path.sides[a + 1] == side)
        return s + "; single rotation " + turn(side) + " at " + typed(path.nodes[a]->key) + ": " +
               typed(path.nodes[a + 1]->key) + " on top";
    // Two turns: the child the other way first; what ends on top is its
    // child on the inner side, which may be the new key itself.
    const std::string top = a + 2 < path.nodes.size() ? typed(path.nodes[a + 2]->key) : typed(key);
    return s + "; double rotation " + turn(-side) + " at " + typed(path.nodes[a + 1]->key) + ", " + turn(side) +
           " at " + typed(path.nodes[a]->key) + ": " + top + " on top";
}

}  // namespace programs::explain
