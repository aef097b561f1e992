#pragma once
// The tree as it stands, for the page's outline and traversals: JSON, each
// node {"key", "left", "right", "height", "balance"}, an empty link null.
// The balance is the node's own where it keeps one, as the picture shows it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/charset.hpp"
#include "platform/heap.hpp"

namespace web {

template <class NodeT>
int appendTreeJson(std::string& out, const NodeT* n) {
    if (n == nullptr) {
        out += "null";
        return 0;
    }
    std::size_t length = 0;
    while (length < NodeT::keyLength && n->key[length] != 0) ++length;
    out += "{\"key\":\"";
    const std::string_view codes(reinterpret_cast<const char*>(n->key.data()), length);
    for (char c : platform::Charset::utf8().textOf(codes)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += "\",\"left\":";
    const int left = appendTreeJson(out, n->left);
    out += ",\"right\":";
    const int right = appendTreeJson(out, n->right);
    int balance = right - left;
    if constexpr (requires { n->balance; }) balance = n->balance;
    const int height = 1 + std::max(left, right);
    out += ",\"height\":" + std::to_string(height) + ",\"balance\":" + std::to_string(balance) + "}";
    return height;
}

}  // namespace web

namespace web {

// The trees of a session's steps, for the outline of the step shown, the
// same JSON as appendTreeJson. Each step keeps only the nodes that changed
// from the step before (a new key and its parent, a rotation's few), so a
// long session costs a few records a step, not a tree each; an earlier step
// is the latest with those changes taken back.
class StepTrees {
public:
    // The nodes lie in `heap`, each known by its place there.
    template <class NodeT>
    void record(const NodeT* root, const platform::Heap& heap) {
        changesFrom_.push_back(changes_.size());
        roots_.push_back(slotOf(root, heap));
    }
    int recorded() const { return static_cast<int>(roots_.size()); }
    std::string json(int step) const {
        std::string out;
        if (step < 0 || step >= recorded()) return "null";
        if (step == recorded() - 1) {
            append(out, nodes_, roots_.back());
            return out;
        }
        std::vector<Node> then = nodes_;
        for (std::size_t i = changes_.size(); i-- > changesFrom_[static_cast<std::size_t>(step) + 1];)
            then[static_cast<std::size_t>(changes_[i].slot)] = changes_[i].before;
        append(out, then, roots_[static_cast<std::size_t>(step)]);
        return out;
    }

private:
    struct Node {
        std::array<std::uint8_t, 8> key{};  // its codes, up to the first NUL
        int left = -1, right = -1;
        bool ownBalance = false;
        int balance = 0;
        friend bool operator==(const Node&, const Node&) = default;
    };
    struct Change {
        int slot;
        Node before;
    };

    template <class NodeT>
    int slotOf(const NodeT* n, const platform::Heap& heap) {
        if (n == nullptr) return -1;
        Node now;
        now.left = slotOf(n->left, heap);
        now.right = slotOf(n->right, heap);
        static_assert(NodeT::keyLength <= std::tuple_size_v<decltype(now.key)>);
        for (std::size_t i = 0; i < NodeT::keyLength && n->key[i] != 0; ++i) now.key[i] = n->key[i];
        if constexpr (requires { n->balance; }) {
            now.ownBalance = true;
            now.balance = n->balance;
        }
        // One that lies where a deleted one did takes its slot.
        const std::size_t place = heap.offsetOf(n);
        if (place >= slots_.size()) slots_.resize(place + 1, -1);
        int& slot = slots_[place];
        if (slot < 0) {
            slot = static_cast<int>(nodes_.size());
            nodes_.emplace_back();
        }
        Node& kept = nodes_[static_cast<std::size_t>(slot)];
        if (!(kept == now)) {
            changes_.push_back({slot, kept});
            kept = now;
        }
        return slot;
    }

    static int append(std::string& out, const std::vector<Node>& nodes, int slot) {
        if (slot < 0) {
            out += "null";
            return 0;
        }
        const Node& n = nodes[static_cast<std::size_t>(slot)];
        std::size_t length = 0;
        while (length < n.key.size() && n.key[length] != 0) ++length;
        out += "{\"key\":\"";
        for (char c : platform::Charset::utf8().textOf(std::string_view(reinterpret_cast<const char*>(n.key.data()), length))) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += "\",\"left\":";
        const int left = append(out, nodes, n.left);
        out += ",\"right\":";
        const int right = append(out, nodes, n.right);
        const int height = 1 + std::max(left, right);
        const int balance = n.ownBalance ? n.balance : right - left;
        out += ",\"height\":" + std::to_string(height) + ",\"balance\":" + std::to_string(balance) + "}";
        return height;
    }

    std::vector<int> slots_;  // by place in the heap
    std::vector<Node> nodes_;  // by slot, as the latest step has them
    std::vector<int> roots_;  // each step's
    std::vector<Change> changes_;
    std::vector<std::size_t> changesFrom_;  // each step's first change
};

}  // namespace web
