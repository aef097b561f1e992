#pragma once
// treeedit and baltree redraw on a clean screen: the cycle's input window
// becomes a full-screen backdrop, and the tree is drawn on it.
#include <cstdint>

#include "screen/tree_picture.hpp"
#include "screen/window_services.hpp"

namespace programs {

// The backdrop's corners: the far column lies past the screen's last and is
// cut to it; the rows are the standard screen's, however tall this one is.
struct BackdropCorners {
    std::uint16_t col1, row1, col2, row2;
};
inline constexpr BackdropCorners kBackdrop{0, 0, 80, 24};

template <class NodeT>
void showOnBackdrop(screen::WindowServices& services, screen::Window inputWindow, const NodeT* root,
                    const screen::Marks<NodeT::keyLength>* marks = nullptr) {
    services.changeWindow(inputWindow, kBackdrop.col1, kBackdrop.row1, kBackdrop.col2, kBackdrop.row2);
    // Every window under the backdrop but the start window is closed, even
    // one that reaches below the backdrop's last row on a taller screen: the
    // box of an earlier tree would stand there stale, where now the start
    // window shows.
    services.closeWindowsUnder(inputWindow);
    screen::drawTree(services, root, marks);
}

}  // namespace programs
