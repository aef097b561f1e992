// treebuild on arbitrary keystrokes.
#include "program_fuzz.hpp"
#include "programs/treebuild.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using programs::TreeBuild;
    // The set ignores a key that compares equal to one it holds, so a repeated line leaves the
    // model unchanged.
    fuzz::run<TreeBuild>(
        data, size, platform::kStandardRows,
        [](const TreeBuild& program, fuzz::Model<TreeBuild::KeyLength>& model) { model.insert(program.inputLine); },
        [](const auto*) {});
    return 0;
}
