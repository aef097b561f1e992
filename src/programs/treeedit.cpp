/*
 * Splits each three-byte line into a command character and a two-byte key, changes the tree
 * accordingly and has it shown with the input window as backdrop. Narration and marks come first
 * in both commands, because they are worked out from the tree as it stands before the change. A
 * line that ends the run returns ahead of the drawing step, so the tree stays as it was.
 */
#include "programs/treeedit.hpp"

#include "programs/annotate.hpp"
#include "programs/backdrop.hpp"
#include "programs/explain.hpp"
#include "screen/tree_picture.hpp"
#include "tree/plain_tree.hpp"

namespace programs {

const platform::Profile TreeEdit::profile{
    .name = "treeedit",
    .usage =
        "Edits a binary search tree of 2-character keys and draws it after every command.\n"
        "Type +xy and Enter to insert the key xy, -xy to delete it; Backspace erases. A line that\n"
        "begins with anything else (an empty line too) ends the program and leaves the picture on\n"
        "the screen. Ctrl-C stops it with a User Break report.\n"
        "Commands may be piped in, one per line: printf '+ba\\n+ab\\n+bz\\nx\\n' | treeedit prints the picture.\n",
    .heap = platform::kConventionalHeap,
    .windowRecordBytes = 80,
    .rowsFromTerminal = false,
    .stops = platform::StopStyle::Storage,
    .endLine = "a line not starting with + or -",
};

// Columns 0 to 4 less the frame leave 3: the command and both key characters.
const screen::WindowDef TreeEdit::inputWindowDef{
    .col1 = 0, .row1 = 22, .col2 = 4, .row2 = 24,
    .inkColour = 15, .paperColour = 2,
    .showCursor = false, .wrapText = false, .startHidden = false, .framed = true,
    .frameGlyphs = screen::kSingleFrame,
    .frameInkColour = 14, .framePaperColour = 0,
};

namespace {
constexpr std::uint8_t prompt[] = " Enter strings, + to add, - to delete, anything else terminates ";
}

void TreeEdit::start(screen::WindowServices& services) { services.writeString(prompt, sizeof prompt); }

bool TreeEdit::cycle(screen::WindowServices& services) {
    inputWindow = services.openWindow(inputWindowDef);
    // Clears the last line's leftovers, as readString leaves the bytes after its NUL alone.
    for (auto& c : inputLine) c = ' ';
    services.readString(inputLine, 3);
    // A short line carries its NUL into the key: +a gives a and NUL, while + alone gives NUL and a
    // blank.
    typedKey[0] = inputLine[1];
    typedKey[1] = inputLine[2];
    const auto line = [&] { return explain::typed(inputLine, 3); };
    const bool marked = annotation != platform::Annotation::Off;
    std::optional<annotate::Marks<tree::Node<KeyLength>>> marks;
    switch (inputLine[0]) {
        case '+':
            explain::tell(narration, [&] { return explain::insertion(line(), root, typedKey); });
            if (marked) marks = annotate::insertion(annotation, root, typedKey);
            tree::insertKey(root, typedKey);
            break;
        case '-':
            explain::tell(narration, [&] { return explain::deletion(line(), root, typedKey); });
            // Taken while the key's node is still in the tree; after the deletion its path could
            // not be followed.
            if (marked) marks = annotate::deletion(annotation, root, typedKey);
            tree::deleteKey(root, typedKey);
            break;
        // An empty line lands here too, since its first byte is the NUL.
        default:
            explain::tell(narration, [&] { return explain::theEnd(line()); });
            return false;
    }
    showOnBackdrop(services, inputWindow, root, marks ? &*marks : nullptr);
    return true;
}

}  // namespace programs
