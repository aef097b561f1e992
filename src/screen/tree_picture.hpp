#pragma once
// The whole tree as framed boxes: one window per node, four rows per level,
// columns by halving the screen width.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "screen/window_services.hpp"

namespace screen {

// Every node box opens here and is then moved to its place.
inline constexpr WindowDef nodeWindowDef{
    .col1 = 0, .row1 = 0, .col2 = 4, .row2 = 2,
    .inkColour = 15, .paperColour = 1,
    .showCursor = false, .wrapText = false, .startHidden = false, .framed = true,
    .frameGlyphs = kSingleFrame,
    .frameInkColour = 4, .framePaperColour = 0,
};

// Works for Node and BalancedNode alike: a key, a left and a right link.
template <class NodeT>
void drawTree(WindowServices& services, const NodeT* root) {
    constexpr int keyLength = static_cast<int>(NodeT::keyLength);
    // Local to one drawing: every level of drawSubtree works on the drawing's
    // depth, stepping it down and back up, rather than being handed one.
    struct Drawing {
        WindowServices& services;
        std::uint16_t depth = 0;
        std::optional<Window> corner{};  // the box last left in the corner

        void drawSubtree(const NodeT* p, std::uint16_t centre, std::uint16_t span) {
            if (p == nullptr) return;
            // A box that would begin left of the screen is moved right to
            // begin at its edge.
            const int column = std::max(centre - 3, 0);
            // Rows past the 16-bit range would wrap onto the screen again; any
            // row below the screen draws the same way.
            const int row = std::min(4 * depth, 0xFFFD);
            // A box that does not fit above the last row stays where it
            // opens, in the corner, over the one that stayed there before.
            const bool stays = row + 2 > services.lastRow();
            if (stays && corner) {
                services.coverBox(*corner, p->key.data(), keyLength);
            } else {
                const Window box = services.openWindow(nodeWindowDef);
                services.changeWindow(box, static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row),
                                      static_cast<std::uint16_t>(column + keyLength + 1),
                                      static_cast<std::uint16_t>(row + 2));
                services.writeAt(1, 1, p->key.data(), keyLength);
                if (stays) corner = box;
            }
            ++depth;
            const auto half = static_cast<std::uint16_t>(span / 2);
            drawSubtree(p->left, static_cast<std::uint16_t>(centre - half), half);
            drawSubtree(p->right, static_cast<std::uint16_t>(centre + half), half);
            --depth;
        }
    };
    Drawing{services}.drawSubtree(root, 40, 40);
}

}  // namespace screen
