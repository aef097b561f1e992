#pragma once
// Seeds and random keys.
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// A fresh seed each run, or TREE_TEST_SEED to repeat one; printed so that a
// failing run can be repeated.
inline unsigned randomSeed() {
    const char* given = std::getenv("TREE_TEST_SEED");
    const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                           : std::random_device{}();
    std::cout << "seed " << seed << " (TREE_TEST_SEED=" << seed << " repeats it)\n";
    return seed;
}

// `count` different key texts in the order drawn, each of `shortest` to
// `longest` characters from `letters` (no length drawn when the two are equal).
inline std::vector<std::string> distinctKeys(std::mt19937& random, std::size_t count, std::string_view letters,
                                             int shortest, int longest) {
    std::set<std::string> seen;
    std::vector<std::string> keys;
    while (keys.size() < count) {
        const int length =
            shortest == longest ? shortest : std::uniform_int_distribution<int>(shortest, longest)(random);
        std::string text;
        for (int i = 0; i < length; ++i) text += letters[random() % letters.size()];
        if (seen.insert(text).second) keys.push_back(std::move(text));
    }
    return keys;
}

}  // namespace testing_support
