#pragma once
// What the benchmarks share beyond the tests' support: the names figures
// are registered and looked up by, and reproducible sets of keys.
#include <random>
#include <string>
#include <vector>

#include "support/random_keys.hpp"
#include "support/trees.hpp"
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

// `count` different key texts as they could be typed: 1 to L printable
// characters (always 2 for 2-character keys, as treeedit's are), in random
// order.
template <std::size_t L>
std::vector<std::string> typedTexts(std::size_t count, unsigned seed) {
    std::string printable;
    for (char c = '!'; c <= '~'; ++c) printable += c;
    std::mt19937 random(seed);
    return testing_support::distinctKeys(random, count, printable, L == 2 ? 2 : 1, static_cast<int>(L));
}

template <std::size_t L>
std::vector<tree::Key<L>> typedKeys(std::size_t count, unsigned seed) {
    std::vector<tree::Key<L>> keys;
    for (const std::string& text : typedTexts<L>(count, seed)) keys.push_back(testing_support::keyOf<L>(text));
    return keys;
}

}  // namespace bench
