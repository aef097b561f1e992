// baltree on arbitrary keystrokes, on a screen of 25 to 64 rows (the first
// byte), as a tall terminal gives it.
#include <cstdio>
#include <string>

#include "program_fuzz.hpp"
#include "programs/baltree.hpp"

namespace {

using programs::BalTree;
using NodeT = tree::BalancedNode<BalTree::KeyLength>;

void checkBalances(const NodeT* root) {
    std::string fault;
    testing_support::checkedHeight(root, fault);
    if (fault.empty()) return;
    std::fprintf(stderr, "%s\n", fault.c_str());
    fuzz::fail("a node's balance is not the difference of its subtrees' heights, or is out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int rows = platform::kStandardRows + data[0] % 40;
    fuzz::run<BalTree>(
        data + 1, size - 1, rows,
        [](const BalTree& program, fuzz::Model<BalTree::KeyLength>& model) { model.insert(program.inputLine); },
        [](const NodeT* root) { checkBalances(root); });
    return 0;
}
