// Writes, at build time, what is installed beside the programs from the
// table of their options: a manual page from its template, whose @SYNOPSIS@
// and @OPTIONS@ lines it fills and whose @NAME@ words it replaces as told,
// or the bash completion of a program.
//   install_texts manual PROGRAM TEMPLATE OUT [NAME=VALUE]...
//   install_texts completion PROGRAM OUT
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "posix/option_table.hpp"

namespace {

using posix::kOptionRows;
using posix::OptionRow;
using posix::OptionValue;

// Text as roff reads it: a backslash and a dash each written as themselves,
// and no line taken for a request.
std::string roff(const std::string& text) {
    // The output built so far shows where a line starts: a dot or quote that is first, or that
    // follows a line end, gets \& in front, which prints nothing but stops roff from taking the
    // line for a request. The text ".x" becomes "\&.x", while "a.x" stays as it is.
    std::string out;
    for (char c : text) {
        if ((out.empty() || out.back() == '\n') && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// The text goes through roff() here, so callers pass it plain; escaping it before the call would
// print the escapes. The closing \fR returns to roman, so what is appended next does not inherit
// the face.
std::string face(const char* font, const std::string& text) {
    std::string out = font;
    out += roff(text);
    out += "\\fR";
    return out;
}
std::string bold(const std::string& text) { return face("\\fB", text); }
std::string italic(const std::string& text) { return face("\\fI", text); }

// Nothing is escaped here, as the shell completion needs the bare name; the manual wraps the
// result in bold(), which does it.
std::string dashed(const char* dashes, const std::string& name) {
    std::string out = dashes;
    out += name;
    return out;
}

// The label of the help, in the manual's faces: names bold, values italic.
std::string manualLabel(const OptionRow& row) {
    // For the row "color" this gives \fB\-\-color\fR[\fB=\fR\fIWHEN\fR]: brackets stay roman,
    // since they are notation and not typed. It must show the same forms as optionLabel, which
    // writes them for --help.
    std::string label;
    if (row.shortName != 0) {
        label += bold(dashed("-", std::string(1, row.shortName)));
        label += ", ";
    }
    label += bold(dashed("--", row.name));
    if (row.value == OptionValue::Optional) {
        label += "[";
        label += bold("=");
        label += italic(row.valueName);
        label += "]";
    }
    if (row.value == OptionValue::Required) {
        label += " ";
        label += italic(row.valueName);
    }
    if (row.value == OptionValue::Joined) {
        label += bold("=");
        label += italic(row.valueName);
    }
    return label;
}

// Gives two usage entries, as usageLines does for --help: the options taken alone, parted by bars
// within one pair of brackets, then each of the others in brackets of its own.
std::string synopsis(const std::string& program) {
    std::string alone, others;
    for (const OptionRow& row : kOptionRows) {
        // The string still being empty marks the first option of its kind, so the rows of both
        // kinds may stand in any order in the table. The bracket opened for the first lone option
        // is closed only after the loop.
        std::string& to = row.alone ? alone : others;
        if (row.alone) {
            to += alone.empty() ? "[" : " | ";
            to += bold(dashed("--", row.name));
        } else {
            // \% keeps an option whole at the end of a line.
            to += others.empty() ? "\\%[" : "\n\\%[";
            // and its value with it
            for (char c : manualLabel(row)) to += c == ' ' ? std::string("\\ ") : std::string(1, c);
            to += "]";
        }
    }
    std::string text = ".B ";
    text += program;
    text += "\n";
    text += alone;
    // The .br ends the output line; without it roff would fill the second usage entry onto the
    // first.
    text += "]\n.br\n.B ";
    text += program;
    text += "\n";
    text += others;
    return text;
}

// Each row becomes a .TP paragraph: the line after the request is the tag, and the help below it
// is the indented body. The full stop is added here because rows such as "print this help and
// exit" carry none.
std::string options() {
    std::string text;
    for (const OptionRow& row : kOptionRows) {
        // As --help breaks it: roff fills the lines again.
        const std::string help = row.help;
        if (!text.empty()) text += "\n";
        text += ".TP\n";
        text += manualLabel(row);
        text += "\n";
        text += roff(help);
        text += ".";
    }
    // No line end after the last row: manual() adds one to whatever replaced the placeholder line.
    return text;
}

// The first @NAME@ in a line, or nothing: a word left unreplaced would be
// printed as it stands.
std::string wordLeft(const std::string& line) {
    // Only capitals and underscores between two @ count, and at least one of them. In "a@b @DATE@"
    // the first @ is followed by a small letter, so the search goes on from the next @ and returns
    // "@DATE@".
    for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at + 1)) {
        std::size_t end = at + 1;
        while (end < line.size() && (std::isupper(static_cast<unsigned char>(line[end])) != 0 || line[end] == '_')) ++end;
        if (end > at + 1 && end < line.size() && line[end] == '@') return line.substr(at, end - at + 1);
    }
    return "";
}

int manual(const std::string& program, const std::string& templatePath, const std::string& outPath,
           const std::vector<std::string>& words) {
    std::ifstream in(templatePath);
    if (!in) {
        std::cerr << "install_texts: cannot read " << templatePath << "\n";
        return 1;
    }
    // The page is gathered in memory and the output opened only after the last check, so a missing
    // template or an unreplaced word leaves an earlier output file as it was.
    std::ostringstream page;
    std::string line;
    while (std::getline(in, line)) {
        // The placeholder has to be the whole line. With a blank beside it, it is not filled, and
        // wordLeft then stops the build over it.
        if (line == "@SYNOPSIS@")
            line = synopsis(program);
        else if (line == "@OPTIONS@")
            line = options();
        // Runs over the filled-in synopsis and options too, in the order the words were given, so
        // a later word also replaces its name inside an earlier one's value. The search resumes
        // behind the inserted value, so a value holding its own name cannot loop for ever.
        for (const std::string& word : words) {
            const std::size_t equals = word.find('=');
            std::string name(1, '@');
            name += word.substr(0, equals);
            name += '@';
            const std::string value = word.substr(equals + 1);
            for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + value.size()))
                line.replace(at, name.size(), value);
        }
        if (const std::string left = wordLeft(line); !left.empty()) {
            std::cerr << "install_texts: " << templatePath << ": nothing given for " << left << "\n";
            return 1;
        }
        page << line << "\n";
    }
    std::ofstream out(outPath);
    out << page.str();
    // A failed open and a failed write both leave the stream in a failed state, so this one test
    // after the flush covers them.
    return out.flush() ? 0 : 1;
}

// The words offered after an option that takes a value: its values, or
// nothing where any is read (no file names: none is taken).
std::string valueCases() {
    // The row "color" gives the line "--color) words='auto always never' ;;". A row with no listed
    // values, such as "delay", gets an empty word list, and the script then offers nothing.
    std::string cases;
    for (const OptionRow& row : kOptionRows) {
        if (row.value == OptionValue::None) continue;
        cases += dashed("        --", row.name);
        cases += ") words='";
        cases += row.values;
        cases += "' ;;\n";
    }
    return cases;
}

int completion(const std::string& program, const std::string& outPath) {
    // Three blank-led lists: the names offered for the first argument, those for later ones
    // (without the options taken alone), and the options whose value may be the next argument.
    std::string first, later, apart;
    for (const OptionRow& row : kOptionRows) {
        std::string names;
        if (row.shortName != 0) {
            names += " -";
            names += row.shortName;
        }
        names += dashed(" --", row.name);
        // An optional value is offered in both forms, "--color --color=", and a joined one only as
        // "--format=", since the bare name would be refused.
        if (row.value == OptionValue::Optional) names += dashed(" --", row.name) + "=";
        if (row.value == OptionValue::Joined) names += "=";
        first += names;
        if (!row.alone) later += names;
        if (row.value == OptionValue::Required) apart += dashed(" --", row.name);
    }
    // In the script, "--color=al" usually arrives as three words, so the option is found two words
    // before the cursor. Where '=' does not part words it is one word, and the part up to '=' is
    // kept as a prefix and put back before each match, giving "--color=always". The blanks around
    // $prev make the search in the third list match whole names only. substr(1) drops the leading
    // blank and relies on the table having at least one row for each list.
    std::ofstream out(outPath);
    out << "# bash completion for " << program << ": its options, and the values of those that take one.\n"
        << "# Written at build time from the programs' table of options.\n"
        << "_treeprograms_options() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} option= prefix= words\n"
        << "    COMPREPLY=()\n"
        << "    # '=' parts words where COMP_WORDBREAKS has it, as it has by default.\n"
        << "    if [[ $cur == = ]]; then\n"
        << "        option=$prev cur=\n"
        << "    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then\n"
        << "        option=${COMP_WORDS[COMP_CWORD-2]}\n"
        << "    elif [[ $cur == --*=* ]]; then\n"
        << "        option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}\n"
        << "    elif [[ '" << apart << " ' == *\" $prev \"* ]]; then\n"
        << "        option=$prev\n"
        << "    fi\n"
        << "    if [[ -n $option ]]; then\n"
        << "        words=\n"
        << "        case $option in\n"
        << valueCases() << "        esac\n"
        << "        local word\n"
        << "        for word in $words; do\n"
        << "            [[ $word == \"$cur\"* ]] && COMPREPLY+=(\"$prefix$word\")\n"
        << "        done\n"
        << "        return 0\n"
        << "    fi\n"
        << "    # --help and --version are taken only alone.\n"
        << "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
        << "        words='" << first.substr(1) << "'\n"
        << "    else\n"
        << "        words='" << later.substr(1) << "'\n"
        << "    fi\n"
        << "    mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n"
        << "    # A name that ends in '=' waits for its value.\n"
        << "    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then\n"
        << "        compopt -o nospace 2>/dev/null\n"
        << "    fi\n"
        << "    return 0\n"
        << "}\n"
        << "complete -F _treeprograms_options " << program << "\n";
    return out.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit statuses: 0 when the text was written, 1 when a file or a word failed, 2 for a wrong
    // call, so a build can stop on any but 0.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "manual")
        return manual(args[1], args[2], args[3], std::vector<std::string>(args.begin() + 4, args.end()));
    if (args.size() == 3 && args[0] == "completion") return completion(args[1], args[2]);
    std::cerr << "usage: install_texts manual PROGRAM TEMPLATE OUT [NAME=VALUE]...\n"
                 "       install_texts completion PROGRAM OUT\n";
    return 2;
}
