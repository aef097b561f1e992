#include "screen/window_services.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace screen {

using platform::Attribute;
using platform::Cell;
using platform::makeAttribute;

// No bigger than the smallest record block a program gives it (70 bytes,
// which a 4-byte heap unit makes 72), so a window takes what it always took.
struct WindowRecord {
    WindowRecord* below;
    WindowRecord* above;
    std::uint64_t id;
    Rect outer;  // on the screen, the frame included
    // The outer rectangle, row by row; none while the window is still blank.
    // Cells are taken when the window is first written to: a blank window
    // shows just its frame, and most boxes move once before anything is
    // written into them.
    Cell* cells;
    // This window as it was before a box drawn over it whole (coverBox): out
    // of the stack, as it cannot show while this one stays, back should this
    // one move or close. It may hide one of its own in turn.
    WindowRecord* hiddenBelow;
    std::int16_t cursorX, cursorY;  // 1-based inside the frame
    Attribute text, frame;
    bool showCursor : 1, wrapText : 1, framed : 1;
    // The cells are taken but not yet painted: the block holds only the first
    // text written (see holdRun). Most boxes of a picture are closed unseen,
    // under later ones in the corner, so they are never painted at all.
    bool held : 1;
    std::array<std::uint8_t, 9> glyphs;

    int width() const { return outer.width(); }
    int height() const { return outer.height(); }
    int inset() const { return framed ? 1 : 0; }
    int innerWidth() const { return width() - 2 * inset(); }
    int innerHeight() const { return height() - 2 * inset(); }
    std::size_t cellBytes() const { return static_cast<std::size_t>(width()) * height() * sizeof(Cell); }
    Cell& at(int x, int y) { return cells[static_cast<std::size_t>(y) * width() + x]; }
    Cell& inner(int x, int y) { return at(x - 1 + inset(), y - 1 + inset()); }
};

static_assert(sizeof(WindowRecord) <= 72, "a record fits the smallest record block");

namespace {

std::uint64_t bitsBetween(int from, int to) {  // within one word, both inclusive
    if (from > to) return 0;
    const std::uint64_t upTo = to >= 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
    return upTo & (~std::uint64_t{0} << from);
}

}  // namespace

// Columns as bits, 0-63 in the first word, 64 on in the second.
struct WindowServices::ColumnMask {
    std::uint64_t word[2] = {0, 0};
    bool none() const { return (word[0] | word[1]) == 0; }
    static ColumnMask between(int left, int right) {
        return ColumnMask{{bitsBetween(std::max(left, 0), std::min(right, 63)),
                           bitsBetween(std::max(left, 64) - 64, right - 64)}};
    }
};
static_assert(platform::kColumns <= 128, "two words of columns");

namespace {

// The cells of a blank window in `part` (its own coordinates), row by row,
// `stride` cells apart: the frame in its colours, the interior blank. It
// constructs the cells rather than assigning them, so it also brings a fresh
// heap block to life.
void paintBlank(const WindowRecord& r, Rect part, Cell* out, std::size_t stride) {
    struct Row {
        Cell first, middle, last;
    };
    const Cell blank{' ', r.text};
    Row top{blank, blank, blank}, side = top, bottom = top;
    if (r.framed) {
        const auto& g = r.glyphs;
        top = Row{{g[0], r.frame}, {g[1], r.frame}, {g[2], r.frame}};
        side = Row{{g[3], r.frame}, blank, {g[4], r.frame}};
        bottom = Row{{g[5], r.frame}, {g[6], r.frame}, {g[7], r.frame}};
    }
    const int lastColumn = r.width() - 1, lastRow = r.height() - 1;
    for (int y = part.top; y <= part.bottom; ++y, out += stride) {
        const Row& row = y == 0 ? top : y == lastRow ? bottom : side;
        Cell* cell = out;
        int x = part.left;
        if (x == 0) {
            new (cell++) Cell{row.first};
            ++x;
        }
        for (; x <= part.right && x < lastColumn; ++x) new (cell++) Cell{row.middle};
        if (x <= part.right) new (cell) Cell{row.last};
    }
}

}  // namespace

WindowServices::WindowServices(platform::Display& display, platform::Console& console,
                               platform::Heap& heap, std::size_t recordBytes)
    : display_(display),
      console_(console),
      heap_(heap),
      recordBytes_(std::max(recordBytes, sizeof(WindowRecord))),
      dirty_(static_cast<std::size_t>(display.rows())),
      need_(static_cast<std::size_t>(display.rows())) {
    const WindowDef start{
        .col1 = 0, .row1 = 0, .col2 = platform::kColumns - 1, .row2 = static_cast<std::uint16_t>(lastRow()),
        .inkColour = 15, .paperColour = 0,
        .showCursor = true, .wrapText = true, .startHidden = false, .framed = false,
        .frameGlyphs = {},
        .frameInkColour = 15, .framePaperColour = 0,
    };
    openWindow(start);
    display_.cursor = platform::HardwareCursor{0, 0, true};
}

WindowServices::~WindowServices() {
    for (WindowRecord* r = top_; r != nullptr;) release(std::exchange(r, r->below));
}

// Mostly the window on top; one that a box covers has an id no handle holds.
inline WindowRecord* WindowServices::find(Window w) {
    WindowRecord* r = top_;
    while (r != nullptr && r->id != w.id) r = r->below;
    return r;
}

// Opening makes a window current and closing hands that role to the new top,
// so the current window is always the one on top.
WindowRecord* WindowServices::current() const {
    if (top_ == nullptr) console_.invalidWindow();
    return top_;
}

Window WindowServices::openWindow(const WindowDef& def) {
    caller_ = __builtin_return_address(0);
    console_.tick();
    const Rect outer = Rect{def.col1, def.row1, def.col2, def.row2}.clamp(screenRect());
    void* recordBlock = heap_.allocate(recordBytes_, alignof(WindowRecord), caller_);
    auto* r = new (recordBlock) WindowRecord{
        .below = top_,
        .above = nullptr,
        .id = nextId_++,
        .outer = outer,
        .cells = nullptr,
        .hiddenBelow = nullptr,
        .cursorX = 1,
        .cursorY = 1,
        .text = makeAttribute(def.inkColour, def.paperColour),
        .frame = makeAttribute(def.frameInkColour, def.framePaperColour),
        .showCursor = def.showCursor,
        .wrapText = def.wrapText,
        .framed = def.framed && outer.width() >= 3 && outer.height() >= 3,
        .held = false,
        .glyphs = def.frameGlyphs,
    };

    // Marked where it opens and wherever it moves before it is shown: a
    // picture's boxes all open in one place, which is then marked already.
    markDirty(outer);
    if (top_ != nullptr) top_->above = r;
    top_ = r;
    if (bottom_ == nullptr) bottom_ = start_ = r;
    ++count_;
    return Window{r->id};
}

void WindowServices::coverBox(Window w, const std::uint8_t* text, std::size_t count) {
    caller_ = __builtin_return_address(0);
    WindowRecord* r = find(w);
    if (r == nullptr) console_.invalidWindow();
    console_.tick();
    // The new box goes on top, in its own record; `w` as it was, under it.
    auto* box = new (heap_.allocate(recordBytes_, alignof(WindowRecord), caller_)) WindowRecord(*r);
    r->id = nextId_++;
    unlink(r);
    box->below = top_;
    box->above = nullptr;
    (top_ != nullptr ? top_->above : bottom_) = box;
    top_ = box;
    ++count_;
    box->hiddenBelow = r;
    box->cells = nullptr;
    box->held = false;
    box->cursorX = box->cursorY = 1;
    markDirty(box->outer);
    write(*box, 1, 1, text, count);
}

void WindowServices::unhide(WindowRecord* r) {
    WindowRecord* const back = r->hiddenBelow;
    if (back == nullptr) return;
    r->hiddenBelow = nullptr;
    back->above = r;
    back->below = r->below;
    (r->below ? r->below->above : bottom_) = back;
    r->below = back;
    ++count_;
}

void WindowServices::changeWindow(Window w, std::uint16_t c1, std::uint16_t r1, std::uint16_t c2, std::uint16_t r2) {
    caller_ = __builtin_return_address(0);
    WindowRecord* r = find(w);
    if (r == nullptr) console_.invalidWindow();
    const Rect to = Rect{c1, r1, c2, r2}.intersect(screenRect());
    // A frame needs at least one interior cell.
    const int least = r->framed ? 3 : 1;
    if (to.width() < least || to.height() < least) return;
    move(r, to);
}

void WindowServices::move(WindowRecord* r, Rect to) {
    unhide(r);
    WindowRecord moved = *r;
    moved.outer = to;
    if (r->cells != nullptr) {
        if (r->held) paintHeld(*r);
        moved.held = false;
        // Taken before anything changes, so running out leaves the window as
        // it was for the last picture.
        takeCells(moved);
        paintCells(moved);
        // The interior text keeps its place from the top-left corner.
        const int keepW = std::min(r->innerWidth(), moved.innerWidth());
        const int keepH = std::min(r->innerHeight(), moved.innerHeight());
        for (int y = 1; y <= keepH; ++y)
            std::memcpy(&moved.inner(1, y), &r->inner(1, y), static_cast<std::size_t>(keepW) * sizeof(Cell));
        heap_.deallocate(r->cells, r->cellBytes());
    }
    moved.cursorX = static_cast<std::int16_t>(std::clamp<int>(r->cursorX, 1, std::max(1, moved.innerWidth())));
    moved.cursorY = static_cast<std::int16_t>(std::clamp<int>(r->cursorY, 1, std::max(1, moved.innerHeight())));

    markDirty(r->outer);
    *r = moved;
    markDirty(r->outer);
}

void WindowServices::unlink(WindowRecord* r) {
    (r->below ? r->below->above : bottom_) = r->above;
    (r->above ? r->above->below : top_) = r->below;
    --count_;
    if (start_ == r) start_ = nullptr;
}

void WindowServices::takeCells(WindowRecord& r) {
    r.cells = static_cast<Cell*>(heap_.allocate(r.cellBytes(), alignof(Cell), caller_));
}

// Cells to write into or read, painted.
inline void WindowServices::readyCells(WindowRecord& r) {
    if (r.held) return paintHeld(r);
    if (r.cells != nullptr) return;
    takeCells(r);
    paintCells(r);
}

// A held run: its row (two bytes), column and length, then its characters, in
// the cells' own bytes.
namespace {
constexpr std::size_t kRunHeader = 4;
}

void WindowServices::paintHeld(WindowRecord& r) {
    std::uint8_t run[kRunHeader + platform::kColumns];
    std::memcpy(run, static_cast<const void*>(r.cells), kRunHeader);
    std::memcpy(run + kRunHeader, reinterpret_cast<const std::uint8_t*>(r.cells) + kRunHeader, run[3]);
    r.held = false;
    paintCells(r);
    Cell* cell = &r.at(run[2], run[0] | run[1] << 8);
    for (std::size_t i = 0; i < run[3]; ++i) cell[i] = Cell{run[kRunHeader + i], r.text};
}

void WindowServices::paintCells(WindowRecord& r) {
    paintBlank(r, Rect{0, 0, r.width() - 1, r.height() - 1}, r.cells, static_cast<std::size_t>(r.width()));
}

// `r` and those it hides, from the top down, as they lay in the stack.
void WindowServices::release(WindowRecord* r) {
    while (r != nullptr) {
        WindowRecord* const next = r->hiddenBelow;
        if (r->cells != nullptr) heap_.deallocate(r->cells, r->cellBytes());
        r->~WindowRecord();
        heap_.deallocate(r, recordBytes_);
        r = next;
    }
}

void WindowServices::closeWindow(Window w) {
    WindowRecord* r = find(w);
    if (r == nullptr) console_.invalidWindow();
    unhide(r);
    markDirty(r->outer);
    unlink(r);
    release(r);
}

void WindowServices::closeWindowsUnder(Window w) {
    WindowRecord* r = find(w);
    if (r == nullptr) console_.invalidWindow();
    // The start window, if open, is the bottom one: everything between it
    // and `w` goes, and the two are linked up once at the end.
    WindowRecord* keep = r == start_ ? nullptr : start_;
    release(std::exchange(r->hiddenBelow, nullptr));
    for (WindowRecord* gone = r->below; gone != keep;) {
        WindowRecord* next = gone->below;
        markDirty(gone->outer);
        --count_;
        release(gone);
        gone = next;
    }
    r->below = keep;
    if (keep != nullptr) keep->above = r;
    else bottom_ = r;
}

void WindowServices::writeAt(int x, int y, const std::uint8_t* text, std::size_t count) {
    caller_ = __builtin_return_address(0);
    write(*current(), x, y, text, count);
}

void WindowServices::write(WindowRecord& r, int x, int y, const std::uint8_t* text, std::size_t count) {
    // The first write into a framed window is only held, the cells taken all
    // the same; painting waits until something reads them.
    const bool hold = r.cells == nullptr && r.framed;
    if (hold) takeCells(r);
    else readyCells(r);
    const int row = y - 1 + r.inset();
    // Cut at the outer edges, the frame included.
    int column = x - 1 + r.inset();
    std::size_t fits = 0;
    if (row >= 0 && row < r.height() && static_cast<std::ptrdiff_t>(count) > -column) {
        if (column < 0) {
            text += -column;
            count -= static_cast<std::size_t>(-column);
            column = 0;
        }
        fits = std::min(count, static_cast<std::size_t>(std::max(r.width() - column, 0)));
    }
    if (hold) holdRun(r, row, column, text, fits);
    else
        for (std::size_t i = 0; i < fits; ++i) r.at(column + static_cast<int>(i), row) = Cell{text[i], r.text};
    if (fits == 0) return;
    const int screenRow = r.outer.top + row;
    markDirty(Rect{r.outer.left, screenRow, r.outer.right, screenRow});
}

// A framed window's cells are at least 3 x 3, two bytes each, and a run at
// most its width, so the run and its header always fit.
void WindowServices::holdRun(WindowRecord& r, int row, int column, const std::uint8_t* text, std::size_t count) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(r.cells);
    if (count == 0) row = column = 0;  // nothing to place, so no place past the cells
    bytes[0] = static_cast<std::uint8_t>(row);
    bytes[1] = static_cast<std::uint8_t>(row >> 8);
    bytes[2] = static_cast<std::uint8_t>(column);
    bytes[3] = static_cast<std::uint8_t>(count);
    if (count > 0) std::memcpy(bytes + kRunHeader, text, count);
    r.held = true;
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
    markDirty(r.outer);
}

void WindowServices::putCharacter(WindowRecord& r, std::uint8_t code) {
    readyCells(r);
    switch (code) {
        case '\r': r.cursorX = 1; return;
        case '\n': newLine(r); return;
        case '\b':
            if (r.cursorX > 1) {
                --r.cursorX;
                r.inner(r.cursorX, r.cursorY) = Cell{' ', r.text};
                markDirty(r.outer);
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
    const int column = r.outer.left + r.inset() + r.cursorX - 1;
    const int row = r.outer.top + r.inset() + r.cursorY - 1;
    markDirty(Rect{column, row, column, row});
    ++r.cursorX;
}

// The hardware cursor sits on the window's text cursor; one that has run past
// the last column shows on that column.
void WindowServices::placeCursorAt(const WindowRecord& r) {
    display_.cursor.column = r.outer.left + r.inset() + std::min<int>(r.cursorX, std::max(1, r.innerWidth())) - 1;
    display_.cursor.row = r.outer.top + r.inset() + r.cursorY - 1;
}

void WindowServices::writeString(const std::uint8_t* text, std::size_t count) {
    caller_ = __builtin_return_address(0);
    WindowRecord& r = *current();
    for (std::size_t i = 0; i < count && text[i] != 0; ++i) putCharacter(r, text[i]);
    if (r.showCursor) {
        placeCursorAt(r);
        display_.cursor.shown = true;
    }
}

void WindowServices::readString(std::uint8_t* buffer, std::size_t count) {
    caller_ = __builtin_return_address(0);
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
        covered = w->outer.contains(display_.cursor.column, display_.cursor.row);
    display_.cursor.shown = start_->showCursor && !covered;
}

void WindowServices::markDirty(Rect area) {
    // Spans only grow until compose, so what lies inside the area marked
    // last is marked already: a picture's boxes in the corner, closed or
    // composed a thousand at a time, and a box's rows after its whole.
    if (lastMarked_.contains(area)) return;
    lastMarked_ = area;
    for (int y = area.top; y <= area.bottom; ++y) {
        DirtySpan& span = dirty_[static_cast<std::size_t>(y)];
        span.left = std::min(span.left, area.left);
        span.right = std::max(span.right, area.right);
    }
}

// Columns x1..x2 of a window's row, from its cells or, while it has none, as
// it looks blank.
void WindowServices::paintRow(WindowRecord& r, int row, int x1, int x2, Cell* out) {
    if (r.held) paintHeld(r);
    if (r.cells != nullptr) std::copy_n(&r.at(x1, row), x2 - x1 + 1, out);
    else paintBlank(r, Rect{x1, row, x2, row}, out, 0);
}

// Settles each changed cell once, from the top window down: a row's mask holds
// the cells still to settle, a window paints only those it covers, and the
// walk ends when none are left, well before the thousand boxes a picture
// leaves under the next.
const platform::Display& WindowServices::compose() {
    Rect area = kNoRect;
    int open = 0;  // rows with cells to settle
    for (int y = 0; y < display_.rows(); ++y) {
        DirtySpan& dirty = dirty_[static_cast<std::size_t>(y)];
        if (dirty.left > dirty.right) continue;
        area = area.unite(Rect{dirty.left, y, dirty.right, y});
        need_[static_cast<std::size_t>(y)] = ColumnMask::between(dirty.left, dirty.right);
        dirty = DirtySpan{};
        ++open;
    }
    lastMarked_ = kNoRect;
    for (WindowRecord* r = top_; r != nullptr && open > 0; r = r->below) {
        const Rect part = r->outer.intersect(area);
        if (part.empty()) continue;
        const ColumnMask covers = ColumnMask::between(r->outer.left, r->outer.right);
        for (int y = part.top; y <= part.bottom; ++y) {
            ColumnMask& need = need_[static_cast<std::size_t>(y)];
            std::uint64_t paint[2] = {need.word[0] & covers.word[0], need.word[1] & covers.word[1]};
            if ((paint[0] | paint[1]) == 0) continue;
            const int row = y - r->outer.top;
            if (paint[0] == covers.word[0] && paint[1] == covers.word[1]) {
                // The window's whole row: most often so.
                paintRow(*r, row, 0, r->width() - 1, &display_.at(r->outer.left, y));
                paint[0] = paint[1] = 0;
            }
            for (int k = 0; k < 2; ++k) {
                while (paint[k] != 0) {
                    const int from = std::countr_zero(paint[k]);
                    const int to = from + std::countr_one(paint[k] >> from) - 1;
                    paint[k] &= to >= 63 ? 0 : ~std::uint64_t{0} << (to + 1);
                    const int left = from + 64 * k, right = to + 64 * k;
                    paintRow(*r, row, left - r->outer.left, right - r->outer.left, &display_.at(left, y));
                }
            }
            need.word[0] &= ~covers.word[0];
            need.word[1] &= ~covers.word[1];
            if (need.none()) --open;
        }
    }
    // Under every window: only once the start window is gone.
    if (open == 0) return display_;
    for (int y = area.top; y <= area.bottom; ++y) {
        ColumnMask& need = need_[static_cast<std::size_t>(y)];
        for (int x = 0; x < platform::kColumns; ++x)
            if ((need.word[x / 64] >> (x % 64)) & 1) display_.at(x, y) = Cell{};
        need = ColumnMask{};
    }
    return display_;
}

}  // namespace screen
