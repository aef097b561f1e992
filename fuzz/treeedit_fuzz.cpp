// treeedit on arbitrary keystrokes: inserts, deletes and the end.
#include "program_fuzz.hpp"
#include "programs/treeedit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using programs::TreeEdit;
    using NodeT = tree::Node<TreeEdit::KeyLength>;
    fuzz::run<TreeEdit, NodeT, true>(
        data, size, platform::kStandardRows,
        [](const TreeEdit& program, fuzz::Model<TreeEdit::KeyLength>& model) {
            if (program.inputLine[0] == '+') model.insert(program.typedKey);
            else if (program.inputLine[0] == '-') model.erase(program.typedKey);
            else fuzz::fail("a cycle went on after a line that ends the run");
        },
        [](const NodeT*) {});
    return 0;
}
