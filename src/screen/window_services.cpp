#include "screen/window_services.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace screen {

using platform::Attribute;
using platform::Cell;
using platform::makeAttribute;

struct WindowRecord {
    WindowRecord* below;
    WindowRecord* above;
    std::uint64_t id;
    int c1, r1, c2, r2;  // outer corners on the screen
    int cursorX, cursorY;  // 1-based inside the frame
    Attribute text, frame;
    bool showCursor, wrapText, framed;
    std::array<std::uint8_t, 9> glyphs;
    // The outer rectangle, row by row; none while the window is still blank.
    // Cells are taken from the heap when the window is first written to: a
    // blank window shows just its frame, and most boxes move once before
    // anything is written into them.
    Cell* cells;

    int width() const { return c2 - c1 + 1; }
    int height() const { return r2 - r1 + 1; }
    int inset() const { return framed ? 1 : 0; }
    int innerWidth() const { return width() - 2 * inset(); }
    int innerHeight() const { return height() - 2 * inset(); }
    std::size_t cellBytes() const { return static_cast<std::size_t>(width()) * height() * sizeof(Cell); }
    Cell& at(int x, int y) { return cells[static_cast<std::size_t>(y) * width() + x]; }
    Cell& inner(int x, int y) { return at(x - 1 + inset(), y - 1 + inset()); }
    bool covers(int c, int r) const { return c >= c1 && c <= c2 && r >= r1 && r <= r2; }
};

namespace {

// Makes the cells of a window's outer rectangle, row by row: the frame in its
// colours, the interior blank. The cells come to life here, in the heap block.
void paintBlank(WindowRecord& r) {
    const int w = r.width();
    const int h = r.height();
    Cell* row = r.cells;
    if (!r.framed) {
        for (int i = 0; i < w * h; ++i) new (row + i) Cell{' ', r.text};
        return;
    }
    const auto& g = r.glyphs;
    const auto line = [&](std::uint8_t left, std::uint8_t middle, Attribute middleAttr, std::uint8_t right) {
        new (row) Cell{left, r.frame};
        for (int x = 1; x < w - 1; ++x) new (row + x) Cell{middle, middleAttr};
        new (row + w - 1) Cell{right, r.frame};
        row += w;
    };
    line(g[0], g[1], r.frame, g[2]);
    for (int y = 1; y < h - 1; ++y) line(g[3], ' ', r.text, g[4]);
    line(g[5], g[6], r.frame, g[7]);
}

// One row of a blank window, columns x1..x2 of it, as paintBlank makes it.
void paintBlankRow(const WindowRecord& r, int y, int x1, int x2, Cell* out) {
    const int w = r.width();
    const int h = r.height();
    const auto& g = r.glyphs;
    for (int x = x1; x <= x2; ++x, ++out) {
        if (!r.framed) {
            *out = Cell{' ', r.text};
        } else if (y == 0 || y == h - 1) {
            const int base = y == 0 ? 0 : 5;
            const std::uint8_t code = x == 0 ? g[base] : x == w - 1 ? g[base + 2] : g[base + 1];
            *out = Cell{code, r.frame};
        } else if (x == 0 || x == w - 1) {
            *out = Cell{x == 0 ? g[3] : g[4], r.frame};
        } else {
            *out = Cell{' ', r.text};
        }
    }
}

}  // namespace

WindowServices::WindowServices(platform::Display& display, platform::Console& console,
                               std::pmr::memory_resource& heap, std::size_t recordBytes)
    : display_(display),
      console_(console),
      heap_(heap),
      recordBytes_(std::max(recordBytes, sizeof(WindowRecord))),
      dirty_(static_cast<std::size_t>(display.rows())) {
    const WindowDef start{0,     0,     platform::kColumns - 1, static_cast<std::uint16_t>(lastRow()), 15, 0, true, true,
                          false, false, {},                     15,                                     0};
    openWindow(start);
    display_.cursor = platform::HardwareCursor{0, 0, true};
}

WindowServices::~WindowServices() {
    while (top_ != nullptr) {
        WindowRecord* r = top_;
        unlink(r);
        release(r);
    }
}

WindowRecord* WindowServices::find(Window w) const {
    for (WindowRecord* r = top_; r != nullptr; r = r->below)
        if (r->id == w.id) return r;
    return nullptr;
}

// Opening makes a window current and closing hands that role to the new top,
// so the current window is always the one on top.
WindowRecord* WindowServices::current() const {
    if (top_ == nullptr) console_.invalidWindow();
    return top_;
}

Window WindowServices::openWindow(const WindowDef& def) {
    console_.tick();
    const int c2 = std::min<int>(def.col2, platform::kColumns - 1);
    const int r2 = std::min<int>(def.row2, lastRow());
    const int c1 = std::min<int>(def.col1, c2);
    const int r1 = std::min<int>(def.row1, r2);

    void* recordBlock = heap_.allocate(recordBytes_, alignof(WindowRecord));

    auto* r = new (recordBlock) WindowRecord{
        .below = top_,
        .above = nullptr,
        .id = nextId_++,
        .c1 = c1,
        .r1 = r1,
        .c2 = c2,
        .r2 = r2,
        .cursorX = 1,
        .cursorY = 1,
        .text = makeAttribute(def.inkColour, def.paperColour),
        .frame = makeAttribute(def.frameInkColour, def.framePaperColour),
        .showCursor = def.showCursor,
        .wrapText = def.wrapText,
        .framed = def.framed && c2 - c1 >= 2 && r2 - r1 >= 2,
        .glyphs = def.frameGlyphs,
        .cells = nullptr,
    };

    if (top_ != nullptr) top_->above = r;
    top_ = r;
    if (bottom_ == nullptr) bottom_ = start_ = r;
    ++count_;
    markDirty(c1, r1, c2, r2);
    return Window{r->id};
}

void WindowServices::changeWindow(Window w, std::uint16_t c1, std::uint16_t r1, std::uint16_t c2, std::uint16_t r2) {
    WindowRecord* r = find(w);
    if (r == nullptr) console_.invalidWindow();
    const int nc2 = std::min<int>(c2, platform::kColumns - 1);
    const int nr2 = std::min<int>(r2, lastRow());
    const int m = r->framed ? 2 : 0;
    if (c1 + m > nc2 || r1 + m > nr2) return;

    WindowRecord moved = *r;
    moved.c1 = c1;
    moved.r1 = r1;
    moved.c2 = nc2;
    moved.r2 = nr2;
    if (r->cells != nullptr) {
        // Taken before anything changes, so running out leaves the window as
        // it was for the last picture.
        moved.cells = static_cast<Cell*>(heap_.allocate(moved.cellBytes(), alignof(Cell)));
        paintBlank(moved);
        // The interior text keeps its place from the top-left corner.
        const int keepW = std::min(r->innerWidth(), moved.innerWidth());
        const int keepH = std::min(r->innerHeight(), moved.innerHeight());
        for (int y = 1; y <= keepH; ++y)
            std::memcpy(&moved.inner(1, y), &r->inner(1, y), static_cast<std::size_t>(keepW) * sizeof(Cell));
        heap_.deallocate(r->cells, r->cellBytes(), alignof(Cell));
    }
    moved.cursorX = std::clamp(r->cursorX, 1, std::max(1, moved.innerWidth()));
    moved.cursorY = std::clamp(r->cursorY, 1, std::max(1, moved.innerHeight()));

    markDirty(r->c1, r->r1, r->c2, r->r2);
    *r = moved;
    markDirty(r->c1, r->r1, r->c2, r->r2);
}

void WindowServices::unlink(WindowRecord* r) {
    (r->below ? r->below->above : bottom_) = r->above;
    (r->above ? r->above->below : top_) = r->below;
    --count_;
    if (start_ == r) start_ = nullptr;
}

void WindowServices::makeCells(WindowRecord& r) {
    if (r.cells != nullptr) return;
    r.cells = static_cast<Cell*>(heap_.allocate(r.cellBytes(), alignof(Cell)));
    paintBlank(r);
}

void WindowServices::release(WindowRecord* r) {
    if (r->cells != nullptr) heap_.deallocate(r->cells, r->cellBytes(), alignof(Cell));
    r->~WindowRecord();
    heap_.deallocate(r, recordBytes_, alignof(WindowRecord));
}

void WindowServices::closeWindow(Window w) {
    WindowRecord* r = find(w);
    if (r == nullptr) console_.invalidWindow();
    markDirty(r->c1, r->r1, r->c2, r->r2);
    unlink(r);
    release(r);
}

void WindowServices::closeWindowsUnder(Window w) {
    WindowRecord* r = find(w);
    if (r == nullptr) console_.invalidWindow();
    for (WindowRecord* gone = r->below; gone != nullptr;) {
        WindowRecord* next = gone->below;
        if (gone == start_) {
            gone = next;
            continue;
        }
        markDirty(gone->c1, gone->r1, gone->c2, gone->r2);
        unlink(gone);
        release(gone);
        gone = next;
    }
}

void WindowServices::writeAt(int x, int y, const std::uint8_t* text, std::size_t count) {
    WindowRecord& r = *current();
    makeCells(r);
    const int row = y - 1 + r.inset();
    if (row < 0 || row >= r.height()) return;
    // Cut at the outer edges, the frame included.
    int col = x - 1 + r.inset();
    if (col < 0) {
        const auto skipped = static_cast<std::size_t>(-col);
        if (skipped >= count) return;
        text += skipped;
        count -= skipped;
        col = 0;
    }
    const std::size_t fits = std::min(count, static_cast<std::size_t>(std::max(r.width() - col, 0)));
    Cell* cell = &r.at(col, row);
    for (std::size_t i = 0; i < fits; ++i) cell[i] = Cell{text[i], r.text};
    markDirty(r.c1, r.r1 + row, r.c2, r.r1 + row);
}

void WindowServices::newLine(WindowRecord& r) {
    if (r.cursorY < r.innerHeight()) {
        ++r.cursorY;
        return;
    }
    // Scroll the interior up one row; the last row comes in blank.
    for (int y = 1; y < r.innerHeight(); ++y)
        std::memcpy(&r.inner(1, y), &r.inner(1, y + 1), static_cast<std::size_t>(r.innerWidth()) * sizeof(Cell));
    for (int x = 1; x <= r.innerWidth(); ++x) r.inner(x, r.innerHeight()) = Cell{' ', r.text};
    markDirty(r.c1, r.r1, r.c2, r.r2);
}

void WindowServices::putCharacter(WindowRecord& r, std::uint8_t code) {
    makeCells(r);
    switch (code) {
        case '\r': r.cursorX = 1; return;
        case '\n': newLine(r); return;
        case '\b':
            if (r.cursorX > 1) {
                --r.cursorX;
                r.inner(r.cursorX, r.cursorY) = Cell{' ', r.text};
                markDirty(r.c1, r.r1, r.c2, r.r2);
            }
            return;
        default: break;
    }
    if (r.cursorX > r.innerWidth()) {
        if (!r.wrapText) return;
        r.cursorX = 1;
        newLine(r);
    }
    r.inner(r.cursorX, r.cursorY) = Cell{code, r.text};
    const int col = r.c1 + r.inset() + r.cursorX - 1;
    const int row = r.r1 + r.inset() + r.cursorY - 1;
    markDirty(col, row, col, row);
    ++r.cursorX;
}

// The hardware cursor sits on the window's text cursor; one that has run past
// the last column shows on that column.
void WindowServices::placeCursorAt(const WindowRecord& r) {
    display_.cursor.column = r.c1 + r.inset() + std::min(r.cursorX, std::max(1, r.innerWidth())) - 1;
    display_.cursor.row = r.r1 + r.inset() + r.cursorY - 1;
}

void WindowServices::writeString(const std::uint8_t* text, std::size_t count) {
    WindowRecord& r = *current();
    for (std::size_t i = 0; i < count && text[i] != 0; ++i) putCharacter(r, text[i]);
    if (r.showCursor) {
        placeCursorAt(r);
        display_.cursor.shown = true;
    }
}

void WindowServices::readString(std::uint8_t* buffer, std::size_t count) {
    WindowRecord* r = current();  // already on top
    std::size_t typed = 0;
    std::uint8_t line[256];
    const std::size_t limit = std::min(count, sizeof line);
    for (;;) {
        placeCursorAt(*r);
        display_.cursor.shown = true;
        compose();  // what the console shows should it have to wait
        const platform::KeyPress key = console_.readKey();
        if (key.kind == platform::KeyKind::Enter) break;
        if (key.kind == platform::KeyKind::Erase) {
            if (typed > 0) {
                --typed;
                putCharacter(*r, '\b');
            }
        } else if (key.kind == platform::KeyKind::Character && key.code >= 32 && typed < limit) {
            line[typed++] = key.code;
            putCharacter(*r, key.code);
        }
    }
    std::memcpy(buffer, line, typed);
    if (typed < count) buffer[typed] = 0;
    putCharacter(*r, '\r');
    putCharacter(*r, '\n');

    // Back to the start window's cursor, shown only where nothing covers it.
    if (start_ == nullptr) return;
    placeCursorAt(*start_);
    bool covered = false;
    for (WindowRecord* w = start_->above; w != nullptr && !covered; w = w->above)
        covered = w->covers(display_.cursor.column, display_.cursor.row);
    display_.cursor.shown = start_->showCursor && !covered;
}

void WindowServices::markDirty(int c1, int r1, int c2, int r2) {
    for (int y = r1; y <= r2; ++y) {
        DirtySpan& span = dirty_[static_cast<std::size_t>(y)];
        span.left = std::min(span.left, c1);
        span.right = std::max(span.right, c2);
    }
    dirtyArea_ = dirtyArea_.left > dirtyArea_.right
                     ? Area{c1, r1, c2, r2}
                     : Area{std::min(dirtyArea_.left, c1), std::min(dirtyArea_.top, r1),
                            std::max(dirtyArea_.right, c2), std::max(dirtyArea_.bottom, r2)};
}

// Paints what changed, row by row, from the highest window that covers all of
// it upwards; what lies under that window cannot show.
void WindowServices::compose() {
    const Area area = dirtyArea_;
    if (area.left > area.right) return;
    dirtyArea_ = Area{};
    WindowRecord* from = top_;
    while (from != nullptr && !(from->c1 <= area.left && from->r1 <= area.top && from->c2 >= area.right &&
                                from->r2 >= area.bottom))
        from = from->below;
    if (from == nullptr) {
        for (int y = area.top; y <= area.bottom; ++y)
            for (int x = area.left; x <= area.right; ++x) display_.at(x, y) = Cell{};
        from = bottom_;
    }
    for (WindowRecord* r = from; r != nullptr; r = r->above) {
        const int r1 = std::max(r->r1, area.top), r2 = std::min(r->r2, area.bottom);
        for (int y = r1; y <= r2; ++y) {
            const DirtySpan& dirty = dirty_[static_cast<std::size_t>(y)];
            const int c1 = std::max(r->c1, dirty.left), c2 = std::min(r->c2, dirty.right);
            if (c1 > c2) continue;
            if (r->cells != nullptr)
                std::copy_n(&r->at(c1 - r->c1, y - r->r1), c2 - c1 + 1, &display_.at(c1, y));
            else
                paintBlankRow(*r, y - r->r1, c1 - r->c1, c2 - r->c1, &display_.at(c1, y));
        }
    }
    for (int y = area.top; y <= area.bottom; ++y) dirty_[static_cast<std::size_t>(y)] = DirtySpan{};
}

const platform::Display& WindowServices::screen() {
    compose();
    return display_;
}

}  // namespace screen
