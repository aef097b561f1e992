// treeedit on arbitrary keystrokes: inserts, deletes and the end.
#include "program_fuzz.hpp"
#include "programs/treeedit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using programs::TreeEdit;
    fuzz::run<TreeEdit>(
        data, size, platform::kStandardRows,
        [](const TreeEdit& program, fuzz::Model<TreeEdit::KeyLength>& model) {
            // Erasing goes by key order, and a key the model lacks changes nothing. The line that
            // ends the run makes cycle() return false, so it must not get as far as this function.
            if (program.inputLine[0] == '+') model.insert(program.typedKey);
            else if (program.inputLine[0] == '-') model.erase(program.typedKey);
            else fuzz::fail("a cycle went on after a line that ends the run");
        },
        [](const auto*) {});
    return 0;
}
