#include "screen/window_services.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "screen/open_window.hpp"

namespace screen {

using platform::Cell;

namespace {

// A record is asked for on 8 bytes: in the 4-byte heap that can skip a unit,
// so every placement after one rests on it.
constexpr std::size_t kRecordAlignment = 8;
constexpr std::uint64_t kStartId = 1;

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
    void add(const ColumnMask& m) {
        word[0] |= m.word[0];
        word[1] |= m.word[1];
    }
    static ColumnMask between(int left, int right) {
        return ColumnMask{{bitsBetween(std::max(left, 0), std::min(right, 63)),
                           bitsBetween(std::max(left, 64) - 64, right - 64)}};
    }
};
static_assert(platform::kColumns <= 128, "two words of columns");

WindowServices::WindowServices(platform::Display& display, platform::Console& console,
                               platform::Heap& heap, std::size_t recordBytes)
    : display_(display),
      console_(console),
      heap_(heap),
      recordBytes_(recordBytes),
      dirty_(static_cast<std::size_t>(display.rows())) {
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
    for (auto r = windows_.rbegin(); r != windows_.rend(); ++r) release(*r);
}

std::size_t WindowServices::openWindowCount() const { return windows_.size(); }

// Mostly the window on top. A handle no window holds stops the program.
OpenWindow* WindowServices::find(Window w) {
    OpenWindow* r = windows_.data() + windows_.size();
    while (r != windows_.data() && (r - 1)->id != w.id) --r;
    if (r == windows_.data()) console_.invalidWindow();
    return r - 1;
}

// Opening makes a window current and closing hands that role to the new top,
// so the current window is always the one on top.
OpenWindow& WindowServices::current() {
    if (windows_.empty()) console_.invalidWindow();
    return windows_.back();
}

// Opened first, under all others, until it is closed.
OpenWindow* WindowServices::startWindow() {
    return !windows_.empty() && windows_.front().id == kStartId ? &windows_.front() : nullptr;
}

Window WindowServices::openWindow(const WindowDef& def) {
    caller_ = __builtin_return_address(0);
    console_.tick();
    const Rect outer = Rect{def.col1, def.row1, def.col2, def.row2}.clamp(screenRect());
    void* const record = heap_.allocate(recordBytes_, kRecordAlignment, caller_);
    windows_.push_back(OpenWindow{
        .id = nextId_++,
        .outer = outer,
        .text = platform::makeAttribute(def.inkColour, def.paperColour),
        .frame = platform::makeAttribute(def.frameInkColour, def.framePaperColour),
        .showCursor = def.showCursor,
        .wrapText = def.wrapText,
        .framed = def.framed && outer.width() >= 3 && outer.height() >= 3,
        .glyphs = def.frameGlyphs,
        .record = record,
    });
    // Marked where it opens and wherever it moves before it is shown: a
    // picture's boxes all open in one place, which is then marked already.
    markDirty(outer);
    return Window{windows_.back().id};
}

void WindowServices::coverBox(Window w, const std::uint8_t* text, std::size_t count) {
    caller_ = __builtin_return_address(0);
    OpenWindow* const r = find(w);
    console_.tick();
    bool refused = !r->cells.empty();
    for (const OpenWindow* above = r + 1; above <= &windows_.back() && !refused; ++above)
        refused = !above->outer.intersect(r->outer).empty();
    if (refused) console_.invalidWindow();
    r->cover(heap_.allocate(recordBytes_, kRecordAlignment, caller_));
    // On top, as an opened box goes, and what it covers with it: the heap
    // gets their blocks back in the order of the stack.
    std::rotate(r, r + 1, windows_.data() + windows_.size());
    // writeAt(1, 1) as it goes into a blank window, its row marked with the rest.
    OpenWindow& box = windows_.back();
    markDirty(box.outer);
    takeCells(box);
    box.keepFirst(box.inset(), box.inset(), text, std::min(count, static_cast<std::size_t>(box.width() - box.inset())));
}

// The box `at` covered last comes back under it; where `at` is then.
OpenWindow* WindowServices::unhide(OpenWindow* at) {
    if (at->covered.empty()) return at;
    return &*windows_.insert(windows_.begin() + (at - windows_.data()), at->uncover(nextId_++)) + 1;
}

void WindowServices::changeWindow(Window w, std::uint16_t c1, std::uint16_t r1, std::uint16_t c2, std::uint16_t r2) {
    caller_ = __builtin_return_address(0);
    OpenWindow* const at = find(w);
    const Rect to = Rect{c1, r1, c2, r2}.intersect(screenRect());
    // A frame needs at least one interior cell.
    const int least = at->framed ? 3 : 1;
    if (to.width() < least || to.height() < least) return;
    OpenWindow& r = *unhide(at);
    const Rect from = r.outer;
    if (r.cellBlock != nullptr) {
        // Taken before anything changes, so running out leaves the window as
        // it was for the last picture.
        void* const block = heap_.allocate(static_cast<std::size_t>(to.width()) * to.height() * sizeof(Cell),
                                           alignof(Cell), caller_);
        readyCells(r);
        OpenWindow moved = r.fresh(r.id);
        moved.outer = to;
        moved.paint();
        // The interior text keeps its place from the top-left corner.
        const int keepW = std::min(r.innerWidth(), moved.innerWidth());
        for (int y = 1; y <= std::min(r.innerHeight(), moved.innerHeight()); ++y)
            std::copy_n(&r.inner(1, y), keepW, &moved.inner(1, y));
        heap_.deallocate(r.cellBlock, r.cellBytes());
        r.cellBlock = block;
        r.cells = std::move(moved.cells);
    }
    r.outer = to;
    r.cursorX = std::clamp(r.cursorX, 1, std::max(1, r.innerWidth()));
    r.cursorY = std::clamp(r.cursorY, 1, std::max(1, r.innerHeight()));
    markDirty(from);
    markDirty(to);
}

void WindowServices::takeCells(OpenWindow& r) { r.cellBlock = heap_.allocate(r.cellBytes(), alignof(Cell), caller_); }

// Cells to write into or read, painted.
void WindowServices::readyCells(OpenWindow& r) {
    if (r.cellBlock == nullptr) takeCells(r);
    if (r.cells.empty()) r.paint();
}

// Its blocks and then those of the boxes it covers, as they lay in the stack.
void WindowServices::release(OpenWindow& r) {
    if (r.cellBlock != nullptr) heap_.deallocate(r.cellBlock, r.cellBytes());
    heap_.deallocate(r.record, recordBytes_);
    releaseCovered(r);
}

void WindowServices::releaseCovered(OpenWindow& r) {
    const std::size_t cellBytes = r.cellBytes();
    for (auto c = r.covered.rbegin(); c != r.covered.rend(); ++c) {
        if (c->cellBlock != nullptr) heap_.deallocate(c->cellBlock, cellBytes);
        heap_.deallocate(c->record, recordBytes_);
    }
    r.covered.clear();
}

void WindowServices::closeWindow(Window w) {
    OpenWindow* const r = unhide(find(w));
    markDirty(r->outer);
    release(*r);
    windows_.erase(windows_.begin() + (r - windows_.data()));
}

void WindowServices::closeWindowsUnder(Window w) {
    const auto i = static_cast<std::size_t>(find(w) - windows_.data());
    releaseCovered(windows_[i]);
    // The start window, if open, is the bottom one: all between it and `w` goes.
    const std::size_t keep = std::min<std::size_t>(startWindow() != nullptr ? 1 : 0, i);
    for (std::size_t j = i; j-- > keep;) {
        markDirty(windows_[j].outer);
        release(windows_[j]);
    }
    windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(keep), windows_.begin() + static_cast<std::ptrdiff_t>(i));
}

void WindowServices::writeAt(int x, int y, const std::uint8_t* text, std::size_t count) {
    caller_ = __builtin_return_address(0);
    write(x, y, text, count, false);
}

void WindowServices::writeOnFrame(int x, int y, const std::uint8_t* text, std::size_t count) {
    caller_ = __builtin_return_address(0);
    write(x, y, text, count, true);
}

void WindowServices::write(int x, int y, const std::uint8_t* text, std::size_t count, bool inFrameColours) {
    OpenWindow& r = current();
    // The first write is only kept, the cells taken all the same.
    const bool first = r.cellBlock == nullptr && !inFrameColours;
    if (first) takeCells(r);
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
    if (first) r.keepFirst(row, column, text, fits);
    else
        for (std::size_t i = 0; i < fits; ++i)
            r.at(column + static_cast<int>(i), row) = Cell{text[i], inFrameColours ? r.frame : r.text};
    if (fits > 0) markDirty(Rect{r.outer.left, r.outer.top + row, r.outer.right, r.outer.top + row});
}

void WindowServices::newLine(OpenWindow& r) {
    if (r.cursorY < r.innerHeight()) {
        ++r.cursorY;
        return;
    }
    // Scroll the interior up one row; the last row comes in blank.
    for (int y = 1; y < r.innerHeight(); ++y) std::copy_n(&r.inner(1, y + 1), r.innerWidth(), &r.inner(1, y));
    std::fill_n(&r.inner(1, r.innerHeight()), r.innerWidth(), Cell{' ', r.text});
    markDirty(r.outer);
}

void WindowServices::putCharacter(OpenWindow& r, std::uint8_t code) {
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
void WindowServices::placeCursorAt(const OpenWindow& r) {
    display_.cursor.column = r.outer.left + r.inset() + std::min(r.cursorX, std::max(1, r.innerWidth())) - 1;
    display_.cursor.row = r.outer.top + r.inset() + r.cursorY - 1;
}

void WindowServices::writeString(const std::uint8_t* text, std::size_t count) {
    caller_ = __builtin_return_address(0);
    OpenWindow& r = current();
    for (std::size_t i = 0; i < count && text[i] != 0; ++i) putCharacter(r, text[i]);
    if (r.showCursor) {
        placeCursorAt(r);
        display_.cursor.shown = true;
    }
}

void WindowServices::readString(std::uint8_t* buffer, std::size_t count) {
    caller_ = __builtin_return_address(0);
    OpenWindow& r = current();  // already on top
    std::size_t typed = 0;
    std::uint8_t line[256];
    const std::size_t limit = std::min(count, sizeof line);
    for (;;) {
        placeCursorAt(r);
        display_.cursor.shown = true;
        compose();  // what the console shows should it have to wait
        const platform::KeyPress key = console_.readKey();
        if (key.kind == platform::KeyKind::Enter) break;
        if (key.kind == platform::KeyKind::Erase) {
            if (typed > 0) {
                --typed;
                putCharacter(r, '\b');
            }
        } else if (key.kind == platform::KeyKind::Character && key.code >= 32 && typed < limit) {
            line[typed++] = key.code;
            putCharacter(r, key.code);
        }
    }
    std::memcpy(buffer, line, typed);
    if (typed < count) buffer[typed] = 0;
    putCharacter(r, '\r');
    putCharacter(r, '\n');

    // Back to the start window's cursor, shown only where nothing covers it.
    const OpenWindow* start = startWindow();
    if (start == nullptr) return;
    placeCursorAt(*start);
    bool covered = false;
    for (std::size_t j = 1; j < windows_.size() && !covered; ++j)
        covered = windows_[j].outer.contains(display_.cursor.column, display_.cursor.row);
    display_.cursor.shown = start->showCursor && !covered;
}

void WindowServices::markRows(Rect area) {
    lastMarked_ = area;
    dirtyArea_ = dirtyArea_.unite(area);
    const ColumnMask columns = ColumnMask::between(area.left, area.right);
    for (int y = area.top; y <= area.bottom; ++y) dirty_[static_cast<std::size_t>(y)].add(columns);
}

// Settles each changed cell once, from the top window down: a row's mask holds
// the cells still to settle, a window paints only those it covers, and the
// walk ends when none are left, well before the boxes under a new picture.
const platform::Display& WindowServices::compose() {
    const Rect area = std::exchange(dirtyArea_, kNoRect);
    lastMarked_ = kNoRect;
    int open = 0;  // rows with cells to settle
    for (int y = area.top; y <= area.bottom; ++y) open += dirty_[static_cast<std::size_t>(y)].none() ? 0 : 1;
    for (auto r = windows_.rbegin(); r != windows_.rend() && open > 0; ++r) {
        const Rect part = r->outer.intersect(area);
        if (part.empty()) continue;
        const ColumnMask covers = ColumnMask::between(r->outer.left, r->outer.right);
        for (int y = part.top; y <= part.bottom; ++y) {
            ColumnMask& need = dirty_[static_cast<std::size_t>(y)];
            std::uint64_t paint[2] = {need.word[0] & covers.word[0], need.word[1] & covers.word[1]};
            if ((paint[0] | paint[1]) == 0) continue;
            const int row = y - r->outer.top;
            if (paint[0] == covers.word[0] && paint[1] == covers.word[1]) {
                // The window's whole row: most often so.
                r->paintRow(row, 0, r->width() - 1, &display_.at(r->outer.left, y));
                paint[0] = paint[1] = 0;
            }
            for (int k = 0; k < 2; ++k) {
                while (paint[k] != 0) {
                    const int from = std::countr_zero(paint[k]);
                    const int to = from + std::countr_one(paint[k] >> from) - 1;
                    paint[k] &= to >= 63 ? 0 : ~std::uint64_t{0} << (to + 1);
                    const int left = from + 64 * k, right = to + 64 * k;
                    r->paintRow(row, left - r->outer.left, right - r->outer.left, &display_.at(left, y));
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
        ColumnMask& need = dirty_[static_cast<std::size_t>(y)];
        for (int x = 0; x < platform::kColumns; ++x)
            if ((need.word[x / 64] >> (x % 64)) & 1) display_.at(x, y) = Cell{};
        need = ColumnMask{};
    }
    return display_;
}

}  // namespace screen
