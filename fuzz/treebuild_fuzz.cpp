// treebuild on arbitrary keystrokes.
#include "program_fuzz.hpp"
#include "programs/treebuild.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using programs::TreeBuild;
    using NodeT = tree::Node<TreeBuild::KeyLength>;
    fuzz::run<TreeBuild, NodeT, false>(
        data, size, platform::kStandardRows,
        [](const TreeBuild& program, fuzz::Model<TreeBuild::KeyLength>& model) { model.insert(program.inputLine); },
        [](const NodeT*) {});
    return 0;
}
