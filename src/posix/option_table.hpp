#pragma once
// Every option the programs take, described once. --help prints this table,
// and at build time it becomes the manual pages' synopsis and options and
// the shell's completion, so that none of them can say what another does
// not. An option is one row here (and its reading in readCommandLine).
#include <string>

namespace posix {

enum class OptionValue {
    None,      // --frames
    Optional,  // --color[=WHEN]: a value only joined by '='
    Required,  // --delay MS: the next argument, or joined by '='
    Joined,    // --name=VALUE: a value always, and only joined by '='
};

struct OptionRow {
    const char* name;       // the long name, without its dashes
    char shortName;         // 0 for none
    OptionValue value;
    const char* valueName;  // what the help calls the value: WHEN, MS
    const char* values;     // the words a value may be, blank-separated; "" where any is read
    bool alone;             // taken only alone on the command line, as --help and --version are
    const char* help;       // as --help breaks its lines; one sentence or more, no line end at its end
};

inline constexpr OptionRow kOptionRows[] = {
    {"frames", 0, OptionValue::None, "", "", false,
     "with output not on a terminal, print the screen each time a line is awaited,\n"
     "not only at the end; a line holding only a form feed parts the pictures"},
    {"color", 0, OptionValue::Optional, "WHEN", "auto always never", false,
     "keep the colours: WHEN is auto (the default: on a terminal, unless NO_COLOR\n"
     "is set), always (in the text too, as SGR sequences; --color alone) or never"},
    {"delay", 0, OptionValue::Required, "MS", "", false,
     "with keys not from a terminal and the picture on one, wait MS milliseconds\n"
     "(0 to 60000) after each new picture, so that a scripted session can be watched"},
    {"explain", 0, OptionValue::None, "", "", false,
     "a line of words for every line read, saying what it did to the tree: on\n"
     "standard error as each line is applied, or, where that is the picture's\n"
     "terminal, on the row below the picture (the terminal needs one to spare)"},
    {"step", 0, OptionValue::None, "", "", false,
     "with keys from a file or a pipe and the picture on a terminal, show one step\n"
     "at a time, moved by keys typed there: Right/Space/Enter/n next, Left/b back,\n"
     "Home/g and End/G first and last, digits and Enter that step, p play or\n"
     "pause (at --delay's pace, 1000 ms without it), + and - faster and slower,\n"
     "q leave; the row below the picture says which step and what it did"},
    {"format", 0, OptionValue::Joined, "FORMAT", "text svg html", false,
     "with output not on a terminal, print the pictures as text (the default), svg\n"
     "(one image; with --frames, one that shows each in turn at the --delay pace)\n"
     "or html (a handout: each picture a numbered figure, the words its caption)"},
    {"palette", 0, OptionValue::Joined, "NAME", "screen print", false,
     "of the images: screen (the default, the PC's colours) or print (black on white)"},
    {"annotate", 0, OptionValue::None, "", "", false,
     "each node box shows its balance on its top frame and its height on its\n"
     "bottom one; the path of the line just applied is framed in light cyan, the\n"
     "new key (or the one that took a deleted key's place) in light green, and\n"
     "where colours do not show, those frames are drawn with double lines"},
    {"help", 'h', OptionValue::None, "", "", true, "print this help and exit"},
    {"version", 0, OptionValue::None, "", "", true, "print the version and exit"},
};

// How the help writes an option: "-h, --help", "--color[=WHEN]", "--delay MS".
std::string optionLabel(const OptionRow& row);

// The usage lines: the options taken alone, then all the others, broken
// where a line would pass the screen's 80 columns.
std::string usageLines(const char* program);

// The options part of --help, from its blank line on.
std::string optionsHelp();

}  // namespace posix
