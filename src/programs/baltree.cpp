#include "programs/baltree.hpp"

#include "programs/backdrop.hpp"
#include "programs/key_list.hpp"
#include "tree/balanced_tree.hpp"

namespace programs {

const platform::Profile BalTree::profile{
    "baltree",
    "Builds a height-balanced search tree of keys of up to 6 characters, with single and double\n"
    "rotations, and draws it after every key. Type a key and press Enter; Backspace erases.\n"
    "The line 00 ends the program and leaves the picture on the screen; Ctrl-C ends it at once.\n"
    "Keys may be piped in, one per line: printf '1\\n2\\n3\\n00\\n' | baltree prints the picture.\n",
    platform::kNearHeap,
    70,
    true,
    platform::StopStyle::NearHeap,
};

const screen::WindowDef BalTree::inputWindowDef{0,     22,    7,    24, 15, 2, false, false,
                                                false, true,  screen::kSingleFrame, 14, 0};

void BalTree::start(screen::WindowServices& services) { services.writeString(keyListPrompt, 40); }

bool BalTree::cycle(screen::WindowServices& services) {
    inputWindow = services.openWindow(inputWindowDef);
    inputLine.fill(' ');
    services.readString(inputLine.data(), KeyLength);
    if (isEndCommand(inputLine)) return false;
    tree::insertBalanced(root, grown, inputLine);
    showOnBackdrop(services, inputWindow, root);
    return true;
}

}  // namespace programs
