/*
 * Each cycle reads one key in a small framed window, inserts it into the height-balanced tree kept
 * in `root`, then turns that same window into the backdrop for the new picture. Words and marks
 * come from the tree before the insertion, the picture from the tree after it.
 */
#include "programs/baltree.hpp"

#include "programs/annotate.hpp"
#include "programs/backdrop.hpp"
#include "programs/explain.hpp"
#include "programs/key_list.hpp"
#include "tree/balanced_tree.hpp"

namespace programs {

const platform::Profile BalTree::profile{
    .name = "baltree",
    .usage =
        "Builds a height-balanced search tree of keys of up to 6 characters, with single and double\n"
        "rotations, and draws it after every key. Type a key and press Enter; Backspace erases.\n"
        "The line 00 ends the program and leaves the picture on the screen; Ctrl-C ends it at once.\n"
        "Keys may be piped in, one per line: printf '1\\n2\\n3\\n00\\n' | baltree prints the picture.\n",
    .heap = platform::kNearHeap,
    .windowRecordBytes = 70,
    .rowsFromTerminal = true,
    .stops = platform::StopStyle::NearHeap,
    .endLine = "the line 00",
};

// Columns 0 to 7 less the two frame columns leave 1 to 6, one cell for each of the KeyLength
// characters.
const screen::WindowDef BalTree::inputWindowDef{
    .col1 = 0, .row1 = 22, .col2 = 7, .row2 = 24,
    .inkColour = 15, .paperColour = 2,
    .showCursor = false, .wrapText = false, .startHidden = false, .framed = true,
    .frameGlyphs = screen::kSingleFrame,
    .frameInkColour = 14, .framePaperColour = 0,
};

void BalTree::start(screen::WindowServices& services) { services.writeString(keyListPrompt, sizeof keyListPrompt); }

bool BalTree::cycle(screen::WindowServices& services) {
    inputWindow = services.openWindow(inputWindowDef);
    inputLine.fill(' ');
    services.readString(inputLine.data(), KeyLength);
    // Leaves before the insertion, so the end line never becomes a key.
    if (isEndCommand(inputLine)) {
        explain::tell(narration, [&] { return explain::theEnd(explain::typed(inputLine)); });
        return false;
    }
    explain::tell(narration, [&] { return explain::balancedInsertion(explain::typed(inputLine), root, inputLine); });
    // The path as it was taken, shown by key on the tree as it ends.
    std::optional<annotate::Marks<tree::BalancedNode<KeyLength>>> marks;
    if (annotation != platform::Annotation::Off) marks = annotate::insertion(annotation, root, inputLine);
    // Must follow both path searches, since a rotation relinks nodes: after 1 and 2, adding 3 puts
    // 2 on top, though the path taken was 1, 2.
    tree::insertBalanced(root, grown, inputLine);
    showOnBackdrop(services, inputWindow, root, marks ? &*marks : nullptr);
    return true;
}

}  // namespace programs
