#pragma once
// The tree picture written straight into a plain array of cells, box by box
// in the order drawTree opens them and placed and clipped the way the window
// services place and clip them. The benchmarks hold the window services'
// redraw against it; the fuzzers check the composed screen against it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display.hpp"
#include "programs/backdrop.hpp"
#include "programs/program.hpp"
#include "screen/tree_picture.hpp"
#include "screen/window_services.hpp"

namespace bare {

using platform::Cell;

struct Canvas {
    explicit Canvas(int rowCount = platform::kStandardRows)
        : rows(rowCount), cells(static_cast<std::size_t>(rowCount) * platform::kColumns) {}
    int rows;
    std::vector<Cell> cells;
    Cell& at(int column, int row) { return cells[static_cast<std::size_t>(row) * platform::kColumns + column]; }
};

// A framed box on the outer corners given (already inside the canvas), as a
// window of `def` paints it, with `text` written from the first interior
// cell. Like writeAt, the text is cut at the box's outer edge, not its frame.
inline void paintBox(Canvas& canvas, int c1, int r1, int c2, int r2, const screen::WindowDef& def,
                     const std::uint8_t* text, std::size_t length) {
    const auto frame = platform::makeAttribute(def.frameInkColour, def.framePaperColour);
    const auto ink = platform::makeAttribute(def.inkColour, def.paperColour);
    const auto& g = def.frameGlyphs;
    Cell* top = &canvas.at(c1, r1);
    Cell* bottom = &canvas.at(c1, r2);
    const int width = c2 - c1 + 1;
    top[0] = Cell{g[0], frame};
    bottom[0] = Cell{g[5], frame};
    for (int x = 1; x < width - 1; ++x) {
        top[x] = Cell{g[1], frame};
        bottom[x] = Cell{g[6], frame};
    }
    top[width - 1] = Cell{g[2], frame};
    bottom[width - 1] = Cell{g[7], frame};
    for (int y = r1 + 1; y < r2; ++y) {
        Cell* row = &canvas.at(c1, y);
        row[0] = Cell{g[3], frame};
        for (int x = 1; x < width - 1; ++x) row[x] = Cell{' ', ink};
        row[width - 1] = Cell{g[4], frame};
    }
    Cell* line = &canvas.at(c1, r1 + 1);
    const std::size_t fits = std::min(length, static_cast<std::size_t>(width - 1));
    for (std::size_t i = 0; i < fits; ++i) line[1 + i] = Cell{text[i], ink};
}

struct Box {
    int c1, r1, c2, r2;
};

// Where a box of `def` opened and then moved to (c1, r1, c2, r2) ends up
// with the window services' clipping: the far corner is cut to the screen,
// and a move that leaves no interior is refused, the box staying where it
// opened.
inline Box placement(const screen::WindowDef& def, int c1, int r1, int c2, int r2, int rows) {
    const int lastColumn = platform::kColumns - 1;
    const int lastRow = rows - 1;
    c2 = std::min(c2, lastColumn);
    r2 = std::min(r2, lastRow);
    if (c1 + 2 <= c2 && r1 + 2 <= r2) return Box{c1, r1, c2, r2};
    const int oc2 = std::min<int>(def.col2, lastColumn);
    const int or2 = std::min<int>(def.row2, lastRow);
    return Box{std::min<int>(def.col1, oc2), std::min<int>(def.row1, or2), oc2, or2};
}

inline Box placeBox(Canvas& canvas, const screen::WindowDef& def, int c1, int r1, int c2, int r2,
                    const std::uint8_t* text, std::size_t length) {
    const Box box = placement(def, c1, r1, c2, r2, canvas.rows);
    paintBox(canvas, box.c1, box.r1, box.c2, box.r2, def, text, length);
    return box;
}

// Where a cycle of `P` leaves its input box, blank once the line's end has
// scrolled it: moved to be the backdrop, or where it opened.
template <programs::Program P>
Box placeInputBox(Canvas& canvas) {
    const screen::WindowDef& def = P::inputWindowDef;
    if constexpr (P::drawsOnBackdrop) {
        constexpr programs::BackdropCorners b = programs::kBackdrop;
        return placeBox(canvas, def, b.col1, b.row1, b.col2, b.row2, nullptr, 0);
    } else {
        return placeBox(canvas, def, def.col1, def.row1, def.col2, def.row2, nullptr, 0);
    }
}

struct NoVisit {
    void operator()(const Box&) const {}
};

template <class NodeT, class Visit>
void drawSubtree(Canvas& canvas, const NodeT* p, std::uint16_t centre, std::uint16_t span, std::uint16_t depth,
                 Visit& visit) {
    constexpr int keyLength = static_cast<int>(NodeT::keyLength);
    for (; p != nullptr; p = p->right) {
        const int column = std::max(centre - 3, 0);
        const int row = std::min(4 * depth, 0xFFFD);
        visit(placeBox(canvas, screen::nodeWindowDef, column, row, column + keyLength + 1, row + 2, p->key.data(),
                       keyLength));
        const auto half = static_cast<std::uint16_t>(span / 2);
        ++depth;
        drawSubtree(canvas, p->left, static_cast<std::uint16_t>(centre - half), half, depth, visit);
        centre = static_cast<std::uint16_t>(centre + half);
        span = half;
    }
}

// Every node's box, in the order drawTree draws them; `visit` is shown where
// each one went.
template <class NodeT, class Visit = NoVisit>
void drawTree(Canvas& canvas, const NodeT* root, Visit visit = {}) {
    drawSubtree(canvas, root, 40, 40, 0, visit);
}

}  // namespace bare
