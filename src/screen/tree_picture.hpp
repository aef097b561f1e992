#pragma once
// The whole tree as framed boxes: one window per node, four rows per level,
// columns by halving the screen width.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "screen/annotation.hpp"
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

// A node box framed for its place on the path.
inline WindowDef markedNodeWindowDef(platform::Annotation style, bool placed) {
    WindowDef def = nodeWindowDef;
    def.frameInkColour = placed ? kPlacedFrameInk : kPathFrameInk;
    if (style == platform::Annotation::DoubleLined) def.frameGlyphs = kDoubleFrame;
    return def;
}

namespace detail {

// One drawing of a tree: every level of drawSubtree works on the drawing's
// depth, stepping it down and back up, rather than being handed one.
// `Annotated`: with the figures and the path's frames of `marks`.
template <class NodeT, bool Annotated>
struct TreeDrawing {
    static constexpr int keyLength = static_cast<int>(NodeT::keyLength);
    WindowServices& services;
    const Marks<NodeT::keyLength>* marks = nullptr;
    std::uint16_t depth = 0;
    std::optional<Window> corner{};  // the box last left in the corner
    std::vector<Figures> figures{};  // in the order the boxes are drawn
    std::size_t next = 0;

    // Pre-order, as the boxes are drawn; the balance the node holds where it
    // holds one, so that a wrong one shows.
    int measure(const NodeT* p) {
        if (p == nullptr) return 0;
        const std::size_t at = figures.size();
        figures.push_back({});
        const int left = measure(p->left);
        const int right = measure(p->right);
        int balance = right - left;
        if constexpr (requires { p->balance; }) balance = p->balance;
        figures[at] = Figures{1 + std::max(left, right), balance};
        return figures[at].height;
    }

    const WindowDef& boxDef(const NodeT* p, WindowDef& marked) const {
        const bool placed = marks->isPlaced(p->key);
        if (!placed && !marks->onPath(p->key)) return nodeWindowDef;
        marked = markedNodeWindowDef(marks->style, placed);
        return marked;
    }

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
            WindowDef marked;
            const WindowDef* def = &nodeWindowDef;
            if constexpr (Annotated) {
                if (!stays) def = &boxDef(p, marked);
            }
            const Window box = services.openWindow(*def);
            services.changeWindow(box, static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row),
                                  static_cast<std::uint16_t>(column + keyLength + 1),
                                  static_cast<std::uint16_t>(row + 2));
            services.writeAt(1, 1, p->key.data(), keyLength);
            if (stays) corner = box;
            if constexpr (Annotated) {
                // The corner box shows none.
                if (!stays) {
                    const Figures own = figures[next];
                    // The columns between the corners, where the screen's edge cuts the box.
                    const int inner = std::min(column + keyLength + 1, platform::kColumns - 1) - column - 1;
                    figureOnFrame(services, inner, 0, balanceText(own.balance));
                    figureOnFrame(services, inner, 2, std::to_string(own.height));
                }
            }
        }
        if constexpr (Annotated) ++next;
        ++depth;
        const auto half = static_cast<std::uint16_t>(span / 2);
        drawSubtree(p->left, static_cast<std::uint16_t>(centre - half), half);
        drawSubtree(p->right, static_cast<std::uint16_t>(centre + half), half);
        --depth;
    }
};

}  // namespace detail

// Works for Node and BalancedNode alike: a key, a left and a right link.
// With `marks`, each box but the corner box shows its node's figures, and the
// path its own frames; the same windows, opened, moved and written to in the
// same order, so the heap sees the same requests.
template <class NodeT>
void drawTree(WindowServices& services, const NodeT* root, const Marks<NodeT::keyLength>* marks = nullptr) {
    if (marks == nullptr) {
        detail::TreeDrawing<NodeT, false>{services}.drawSubtree(root, 40, 40);
        return;
    }
    detail::TreeDrawing<NodeT, true> drawing{services, marks};
    drawing.measure(root);
    drawing.drawSubtree(root, 40, 40);
}

}  // namespace screen
