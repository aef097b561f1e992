#pragma once
// One window of the window services' stack, an ordinary object: how it looks,
// the heap blocks it is charged, and its cells once something needs them.
// Until then it keeps only its first text, and most boxes never need more:
// they are closed unseen, or seen only through compose, which paints them
// from it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.hpp"
#include "screen/rect.hpp"

namespace screen {

// What a box has that another like it, drawn over it whole (coverBox), has
// not: what the heap is charged for it, its record and its cells from the
// first write on (most boxes move once before anything is written), and where
// its first text lies in its outer rectangle.
struct Held {
    void* record = nullptr;
    void* cellBlock = nullptr;
    int row = 0, column = 0, length = 0;
};

struct OpenWindow {
    std::uint64_t id;
    Rect outer;  // on the screen, the frame included
    platform::Attribute text, frame;
    bool showCursor, wrapText, framed;
    std::array<std::uint8_t, 9> glyphs;
    int cursorX = 1, cursorY = 1;  // 1-based inside the frame
    Held own{};
    std::vector<platform::Cell> cells{};  // row by row, once something needs them
    // The boxes it was drawn over, the latest last, which shows again should
    // this one move or close; then their first texts and its own.
    std::vector<Held> covered{};
    std::string codes{};

    int width() const { return outer.width(); }
    int height() const { return outer.height(); }
    int inset() const { return framed ? 1 : 0; }
    int innerWidth() const { return width() - 2 * inset(); }
    int innerHeight() const { return height() - 2 * inset(); }
    std::size_t cellBytes() const { return static_cast<std::size_t>(width()) * height() * sizeof(platform::Cell); }
    platform::Cell& at(int x, int y) { return cells[static_cast<std::size_t>(y) * width() + x]; }
    platform::Cell& inner(int x, int y) { return at(x - 1 + inset(), y - 1 + inset()); }

    // Where its text cursor shows on the screen: one that has run past the
    // last column, on that column.
    platform::HardwareCursor cursor(bool shown) const {
        return {outer.left + inset() + std::min(cursorX, std::max(1, innerWidth())) - 1,
                outer.top + inset() + cursorY - 1, shown};
    }

    // A blank box like this one at `place`, with no heap of its own yet.
    OpenWindow fresh(std::uint64_t newId, Rect place) const {
        return OpenWindow{.id = newId, .outer = place, .text = text, .frame = frame, .showCursor = showCursor,
                          .wrapText = wrapText, .framed = framed, .glyphs = glyphs};
    }

    // The first text, `length` codes at (column, row), where nothing is written yet.
    void keepFirst(int row, int column, const std::uint8_t* codesGiven, std::size_t length) {
        own = Held{own.record, own.cellBlock, row, column, static_cast<int>(length)};
        codes.append(reinterpret_cast<const char*>(codesGiven), length);
    }

    // Columns x1..x2 of row `y` as it looks: from its cells, or without them
    // the frame in its colours, the interior blank and the first text over them.
    void paintRow(int y, int x1, int x2, platform::Cell* out) const {
        if (!cells.empty()) {
            std::copy_n(&cells[static_cast<std::size_t>(y) * width() + x1], x2 - x1 + 1, out);
            return;
        }
        platform::Cell left{' ', text}, middle = left, right = left;
        if (framed) {
            const std::size_t set = y == 0 ? 0 : y == height() - 1 ? 5 : 3;
            left = platform::Cell{glyphs[set], frame};
            right = platform::Cell{glyphs[set == 3 ? 4 : set + 2], frame};
            if (set != 3) middle = platform::Cell{glyphs[set + 1], frame};
        }
        platform::Cell* cell = out;
        if (x1 == 0) *cell++ = left;
        if (const int middles = std::min(x2 + 1, width() - 1) - std::max(x1, 1); middles > 0)
            cell = std::fill_n(cell, middles, middle);
        if (cell - out <= x2 - x1) *cell = right;  // the run reaches the right edge
        if (y != own.row) return;
        const std::size_t first = codes.size() - static_cast<std::size_t>(own.length + own.column);
        for (int x = std::max(x1, own.column); x <= std::min(x2, own.column + own.length - 1); ++x)
            out[x - x1] = platform::Cell{static_cast<std::uint8_t>(codes[first + x]), text};
    }

    // Its cells painted as it looks, in place of its first text.
    void paint() {
        std::vector<platform::Cell> painted(cellBytes() / sizeof(platform::Cell));
        for (int y = 0; y < height(); ++y) paintRow(y, 0, width() - 1, &painted[static_cast<std::size_t>(y) * width()]);
        cells = std::move(painted);
        codes.resize(codes.size() - static_cast<std::size_t>(own.length));
        own.length = 0;
    }
};

}  // namespace screen
