#pragma once
// What the benchmarks share: a heap installed as the program's, a console
// that is never asked for a key, and reproducible sets of keys.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/heap.hpp"
#include "tree/key.hpp"

namespace bench {

// The name a redraw benchmark is registered under and looked up by, such as
// "redraw/treebuild/1000". Built by appending: GCC 12 warns falsely on
// "literal" + std::string&&.
inline std::string benchmarkName(const char* what, const std::string& style, std::size_t nodes = 0) {
    std::string name = what;
    name += '/';
    name += style;
    if (nodes != 0) {
        name += '/';
        name += std::to_string(nodes);
    }
    return name;
}

// Nothing here waits for a key; a benchmark that ran out of heap measured
// the wrong thing.
class QuietConsole final : public platform::Console {
public:
    platform::KeyPress readKey() override {
        std::fputs("tree_bench: a benchmark asked for a key\n", stderr);
        std::abort();
    }
    [[noreturn]] void invalidWindow() override {
        std::fputs("tree_bench: invalid window\n", stderr);
        std::abort();
    }
};

inline void heapFull(void*, const void*) {
    std::fputs("tree_bench: heap exhausted\n", stderr);
    std::abort();
}

class InstalledHeap {
public:
    explicit InstalledHeap(platform::HeapShape shape) : heap_(shape, &heapFull) {}
    InstalledHeap(const InstalledHeap&) = delete;
    InstalledHeap& operator=(const InstalledHeap&) = delete;
    platform::Heap& heap() { return heap_; }

private:
    platform::Heap heap_;
    platform::ProgramHeapScope scope_{heap_};
};

// `count` different keys as they could be typed: 1 to L printable characters
// (always 2 for 2-character keys, as treeedit's are), NUL-ended when short,
// in random order.
template <std::size_t L>
std::vector<tree::Key<L>> typedKeys(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter('!', '~');
    std::uniform_int_distribution<std::size_t> length(L == 2 ? 2 : 1, L);
    auto less = [](const tree::Key<L>& a, const tree::Key<L>& b) { return tree::compareKeys(a, b) < 0; };
    std::set<tree::Key<L>, decltype(less)> seen(less);
    std::vector<tree::Key<L>> keys;
    while (keys.size() < count) {
        char text[L + 1] = {};
        const std::size_t n = length(random);
        for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(letter(random));
        const tree::Key<L> key = tree::typedKey<L>(text);
        if (seen.insert(key).second) keys.push_back(key);
    }
    return keys;
}

// Hands every node of a tree back to the heap.
template <class NodeT>
void releaseTree(NodeT*& root) {
    if (root == nullptr) return;
    releaseTree(root->left);
    releaseTree(root->right);
    platform::release(root, sizeof(NodeT));
    root = nullptr;
}

}  // namespace bench
