// baltree on arbitrary keystrokes, on a screen of 25 to 64 rows (the first
// byte), as a tall terminal gives it.
#include "program_fuzz.hpp"
#include "programs/baltree.hpp"

namespace {

using programs::BalTree;
using NodeT = tree::BalancedNode<BalTree::KeyLength>;

int checkedHeight(const NodeT* p) {
    if (p == nullptr) return 0;
    const int left = checkedHeight(p->left);
    const int right = checkedHeight(p->right);
    fuzz::require(p->balance == right - left, "a node's balance is not the difference of its subtrees' heights");
    fuzz::require(p->balance >= -1 && p->balance <= 1, "a subtree is out of balance");
    return 1 + (left > right ? left : right);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int rows = platform::kStandardRows + data[0] % 40;
    fuzz::run<BalTree, NodeT, true>(
        data + 1, size - 1, rows,
        [](const BalTree& program, fuzz::Model<BalTree::KeyLength>& model) { model.insert(program.inputLine); },
        [](const NodeT* root) { checkedHeight(root); });
    return 0;
}
