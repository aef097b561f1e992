/*
 * Reads one key per cycle into a framed box, inserts it into the tree and draws the result over
 * the last picture. The prompt goes to whichever window is current, so start has to run before the
 * first cycle opens a box. Narration and marks are taken from the tree before the key goes in, the
 * picture from the tree after.
 */
#include "programs/treebuild.hpp"

#include "programs/annotate.hpp"
#include "programs/explain.hpp"
#include "programs/key_list.hpp"
#include "screen/tree_picture.hpp"
#include "tree/plain_tree.hpp"

namespace programs {

const platform::Profile TreeBuild::profile{
    .name = "treebuild",
    .usage =
        "Builds a binary search tree of keys of up to 6 characters and draws it after every key.\n"
        "Type a key and press Enter; Backspace erases. The line 00 ends the program and leaves the\n"
        "picture on the screen. Ctrl-C stops it with a User Break report.\n"
        "Keys may be piped in, one per line: printf 'm\\nf\\nt\\n00\\n' | treebuild prints the picture.\n",
    .heap = platform::kConventionalHeap,
    .windowRecordBytes = 80,
    .rowsFromTerminal = false,
    .stops = platform::StopStyle::Storage,
    .endLine = "the line 00",
};

// Columns 0 to 7 less two for the frame leave 6, one for each character of a key.
const screen::WindowDef TreeBuild::inputWindowDef{
    .col1 = 0, .row1 = 20, .col2 = 7, .row2 = 22,
    .inkColour = 15, .paperColour = 2,
    .showCursor = false, .wrapText = false, .startHidden = false, .framed = true,
    .frameGlyphs = screen::kSingleFrame,
    .frameInkColour = 14, .framePaperColour = 0,
};

void TreeBuild::start(screen::WindowServices& services) { services.writeString(keyListPrompt, sizeof keyListPrompt); }

bool TreeBuild::cycle(screen::WindowServices& services) {
    const screen::Window box = services.openWindow(inputWindowDef);
    // readString stores only what was typed, plus a NUL when that is under 6 characters. The
    // blanks keep an earlier line's tail out of the key: ab gives a, b, NUL and three blanks.
    inputLine.fill(' ');
    services.readString(inputLine.data(), KeyLength);
    if (isEndCommand(inputLine)) {
        explain::tell(narration, [&] { return explain::theEnd(explain::typed(inputLine)); });
        return false;
    }
    explain::tell(narration, [&] { return explain::insertion(explain::typed(inputLine), root, inputLine); });
    std::optional<annotate::Marks<tree::Node<KeyLength>>> marks;
    if (annotation != platform::Annotation::Off) marks = annotate::insertion(annotation, root, inputLine);
    tree::insertKey(root, inputLine);
    // The previous picture is still open while this one is drawn, so the heap has to hold both.
    screen::drawTree(services, root, marks ? &*marks : nullptr);
    // The last cycle's box and picture lie exactly under this one's; they
    // can never show again.
    services.closeWindowsUnder(box);
    return true;
}

}  // namespace programs
