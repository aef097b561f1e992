#include "posix/option_table.hpp"

namespace posix {
namespace {

// The help text starts in this column: on the label's row where two blanks
// still part them, else on the next.
constexpr std::size_t kHelpColumn = 19;

// The usage lines fit the PC's screen, the widest a user of these programs has.
constexpr std::size_t kUsageWidth = 80;

}  // namespace

std::string optionLabel(const OptionRow& row) {
    std::string label;
    if (row.shortName != 0) label = std::string("-") + row.shortName + ", ";
    label += std::string("--") + row.name;
    if (row.value == OptionValue::Optional) label += std::string("[=") + row.valueName + "]";
    if (row.value == OptionValue::Required) label += std::string(" ") + row.valueName;
    if (row.value == OptionValue::Joined) label += std::string("=") + row.valueName;
    return label;
}

std::string usageLines(const char* program) {
    const std::string name = program;
    const std::string indent(7 + name.size(), ' ');
    std::string alone, others = "       " + name;
    std::size_t lineStart = 0;
    for (const OptionRow& row : kOptionRows) {
        if (row.alone) {
            alone += (alone.empty() ? "[--" : " | --") + std::string(row.name);
            continue;
        }
        const std::string item = " [" + optionLabel(row) + "]";
        if (others.size() - lineStart + item.size() > kUsageWidth) {
            others += "\n";
            lineStart = others.size();
            others += indent;
        }
        others += item;
    }
    return "Usage: " + name + " " + alone + "]\n" + others + "\n";
}

std::string optionsHelp() {
    std::string text = "\nOptions:\n";
    const std::string indent(kHelpColumn, ' ');
    for (const OptionRow& row : kOptionRows) {
        std::string line = "  " + optionLabel(row);
        text += line;
        text += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : "\n" + indent;
        for (const char* c = row.help; *c != 0; ++c) {
            text += *c;
            if (*c == '\n') text += indent;
        }
        text += '\n';
    }
    return text;
}

}  // namespace posix
