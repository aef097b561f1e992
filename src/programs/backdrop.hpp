#pragma once
// treeedit and baltree redraw on a clean screen: the cycle's input window
// becomes a full-screen backdrop, and the tree is drawn on it.
#include "screen/tree_picture.hpp"
#include "screen/window_services.hpp"

namespace programs {

template <class NodeT>
void showOnBackdrop(screen::WindowServices& services, screen::Window inputWindow, const NodeT* root) {
    services.changeWindow(inputWindow, 0, 0, 80, 24);
    // Everything under the backdrop but the start window is hidden for good.
    services.closeWindowsUnder(inputWindow);
    screen::drawTree(services, root);
}

}  // namespace programs
