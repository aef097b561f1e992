#include "screen/window_services.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "screen/open_window.hpp"

namespace screen {

using platform::Cell;

// A record is asked for on 8 bytes: in the 4-byte heap that can skip a unit,
// so every placement after one rests on it.
constexpr std::size_t kRecordAlignment = 8;
constexpr std::uint64_t kStartId = 1;  // opened first, under all others, until it is closed

// Columns as bits, 0-63 in the first word, 64 on in the second.
struct WindowServices::ColumnMask {
    std::uint64_t word[2] = {0, 0};
    bool none() const { return (word[0] | word[1]) == 0; }
    static ColumnMask between(int left, int right) {  // both inclusive
        ColumnMask m;
        for (int k = 0; k < 2; ++k) {
            const int from = std::max(left - 64 * k, 0), to = std::min(right - 64 * k, 63);
            if (from <= to) m.word[k] = (~std::uint64_t{0} >> (63 - to)) & (~std::uint64_t{0} << from);
        }
        return m;
    }
    // Hands `paint` each run of the columns still to settle that `m`, columns
    // left..right, holds, and settles them; says whether that left none.
    template <class Paint>
    bool settle(const ColumnMask& m, int left, int right, Paint paint) {
        std::uint64_t bits[2] = {word[0] & m.word[0], word[1] & m.word[1]};
        if ((bits[0] | bits[1]) == 0) return false;
        if (bits[0] == m.word[0] && bits[1] == m.word[1]) paint(left, right);  // most often so
        else
            for (int k = 0; k < 2; ++k)
                while (bits[k] != 0) {
                    const int from = std::countr_zero(bits[k]), to = from + std::countr_one(bits[k] >> from) - 1;
                    bits[k] &= to >= 63 ? 0 : ~std::uint64_t{0} << (to + 1);
                    paint(from + 64 * k, to + 64 * k);
                }
        word[0] &= ~m.word[0];
        word[1] &= ~m.word[1];
        return none();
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

// Always the one on top: opening makes a window current, closing hands that to the new top.
OpenWindow& WindowServices::current() {
    if (windows_.empty()) console_.invalidWindow();
    return windows_.back();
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
        .own = Held{record},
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
    const OpenWindow* above = r + 1;
    while (above != windows_.data() + windows_.size() && above->outer.intersect(r->outer).empty()) ++above;
    if (!r->cells.empty() || above != windows_.data() + windows_.size()) console_.invalidWindow();
    r->covered.push_back(r->own);
    r->own = Held{heap_.allocate(recordBytes_, kRecordAlignment, caller_)};
    // On top, as an opened box goes, and what it covers with it: the heap
    // gets their blocks back in the order of the stack.
    std::rotate(r, r + 1, windows_.data() + windows_.size());
    // writeAt(1, 1) as it goes into a blank window, its row marked with the rest.
    OpenWindow& box = windows_.back();
    markDirty(box.outer);
    readyCells(box, false);
    box.keepFirst(box.inset(), box.inset(), text, std::min(count, static_cast<std::size_t>(box.width() - box.inset())));
}

// The box `at` covered last comes back under it, over those it covered, and
// with their first texts; where `at` is then.
OpenWindow* WindowServices::unhide(OpenWindow* at) {
    if (at->covered.empty()) return at;
    OpenWindow back = at->fresh(nextId_++, at->outer);
    back.own = at->covered.back();
    at->covered.pop_back();
    back.covered = std::exchange(at->covered, {});
    back.codes = at->codes.substr(0, at->codes.size() - static_cast<std::size_t>(at->own.length));
    at->codes.erase(0, back.codes.size());
    return &*windows_.insert(windows_.begin() + (at - windows_.data()), std::move(back)) + 1;
}

void WindowServices::changeWindow(Window w, std::uint16_t c1, std::uint16_t r1, std::uint16_t c2, std::uint16_t r2) {
    caller_ = __builtin_return_address(0);
    OpenWindow* const at = find(w);
    const Rect to = Rect{c1, r1, c2, r2}.intersect(screenRect());
    // A frame needs at least one interior cell.
    const int least = at->framed ? 3 : 1;
    if (to.width() < least || to.height() < least) return;
    OpenWindow& r = *unhide(at);
    markDirty(r.outer);
    if (r.own.cellBlock != nullptr) {
        OpenWindow moved = r.fresh(r.id, to);
        // Taken before anything changes, so running out leaves the window as
        // it was for the last picture.
        readyCells(moved);
        readyCells(r);
        // The interior text keeps its place from the top-left corner.
        const int keepW = std::min(r.innerWidth(), moved.innerWidth());
        for (int y = 1; y <= std::min(r.innerHeight(), moved.innerHeight()); ++y)
            std::copy_n(&r.inner(1, y), keepW, &moved.inner(1, y));
        heap_.deallocate(std::exchange(r.own.cellBlock, moved.own.cellBlock), r.cellBytes());
        r.cells = std::move(moved.cells);
    }
    r.outer = to;
    r.cursorX = std::clamp(r.cursorX, 1, std::max(1, r.innerWidth()));
    r.cursorY = std::clamp(r.cursorY, 1, std::max(1, r.innerHeight()));
    markDirty(to);
}

// The heap for its cells from the first write on, and the cells to write into
// or read, painted, unless it is the first write, which is only kept.
void WindowServices::readyCells(OpenWindow& r, bool painted) {
    if (r.own.cellBlock == nullptr) r.own.cellBlock = heap_.allocate(r.cellBytes(), alignof(Cell), caller_);
    if (painted && r.cells.empty()) r.paint();
}

// Its blocks, unless `own` is false, and then those of the boxes it covers, as
// they lay in the stack.
void WindowServices::release(OpenWindow& r, bool own) {
    const std::size_t cellBytes = r.cellBytes();
    const auto free = [&](const Held& blocks) {
        if (blocks.cellBlock != nullptr) heap_.deallocate(blocks.cellBlock, cellBytes);
        heap_.deallocate(blocks.record, recordBytes_);
    };
    if (own) free(r.own);
    for (auto c = r.covered.rbegin(); c != r.covered.rend(); ++c) free(*c);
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
    release(windows_[i], false);
    // The start window, if open, is the bottom one: all between it and `w` goes.
    const std::size_t keep = std::min<std::size_t>(windows_.front().id == kStartId ? 1 : 0, i);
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
    // The first write is only kept; figures on a frame go into the cells.
    const bool first = r.own.cellBlock == nullptr && !inFrameColours;
    readyCells(r, !first);
    // Cut at the outer edges, the frame included.
    const int row = y - 1 + r.inset(), column = x - 1 + r.inset();
    if (row < 0 || row >= r.height() || column >= r.width()) return;
    const int left = std::max(column, 0);
    const int right = column + static_cast<int>(std::min(count, static_cast<std::size_t>(r.width() - column)));
    if (right <= left) return;
    text += left - column;
    const platform::Attribute colours = inFrameColours ? r.frame : r.text;
    if (first) r.keepFirst(row, left, text, static_cast<std::size_t>(right - left));
    else std::transform(text, text + (right - left), &r.at(left, row), [colours](std::uint8_t c) { return Cell{c, colours}; });
    markDirty(Rect{r.outer.left, r.outer.top + row, r.outer.right, r.outer.top + row});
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
                r.inner(--r.cursorX, r.cursorY) = Cell{' ', r.text};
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
    const platform::HardwareCursor at = r.cursor(true);
    markDirty(Rect{at.column, at.row, at.column, at.row});
    ++r.cursorX;
}

void WindowServices::writeString(const std::uint8_t* text, std::size_t count) {
    caller_ = __builtin_return_address(0);
    OpenWindow& r = current();
    for (std::size_t i = 0; i < count && text[i] != 0; ++i) putCharacter(r, text[i]);
    if (r.showCursor) display_.cursor = r.cursor(true);
}

void WindowServices::readString(std::uint8_t* buffer, std::size_t count) {
    caller_ = __builtin_return_address(0);
    OpenWindow& r = current();  // already on top
    std::size_t typed = 0;
    std::uint8_t line[256];
    const std::size_t limit = std::min(count, sizeof line);
    for (;;) {
        display_.cursor = r.cursor(true);
        compose();  // what the console shows should it have to wait
        const platform::KeyPress key = console_.readKey();
        if (key.kind == platform::KeyKind::Enter) break;
        if (key.kind == platform::KeyKind::Erase && typed > 0) {
            --typed;
            putCharacter(r, '\b');
        } else if (key.kind == platform::KeyKind::Character && key.code >= 32 && typed < limit) {
            line[typed++] = key.code;
            putCharacter(r, key.code);
        }
    }
    std::copy_n(line, typed, buffer);
    if (typed < count) buffer[typed] = 0;
    putCharacter(r, '\r');
    putCharacter(r, '\n');

    // Back to the start window's cursor, shown only where nothing covers it.
    if (windows_.empty() || windows_.front().id != kStartId) return;
    display_.cursor = windows_.front().cursor(windows_.front().showCursor);
    for (std::size_t j = 1; j < windows_.size(); ++j)
        if (windows_[j].outer.contains(display_.cursor.column, display_.cursor.row)) display_.cursor.shown = false;
}

void WindowServices::markRows(Rect area) {
    lastMarked_ = area;
    const ColumnMask columns = ColumnMask::between(area.left, area.right);
    for (int y = area.top; y <= area.bottom; ++y)
        for (int k = 0; k < 2; ++k) dirty_[static_cast<std::size_t>(y)].word[k] |= columns.word[k];
}

// Settles each changed cell once, from the top window down: a row's mask holds
// the cells still to settle, a window paints only those it covers, and the
// walk ends when none are left, well before the boxes under a new picture.
const platform::Display& WindowServices::compose() {
    lastMarked_ = kNoRect;
    int open = 0;  // rows with cells to settle
    for (const ColumnMask& need : dirty_) open += need.none() ? 0 : 1;
    for (auto r = windows_.rbegin(); r != windows_.rend() && open > 0; ++r) {
        const Rect& o = r->outer;
        const ColumnMask covers = ColumnMask::between(o.left, o.right);
        for (int y = o.top; y <= o.bottom; ++y)
            open -= dirty_[static_cast<std::size_t>(y)].settle(covers, o.left, o.right, [&](int x1, int x2) {
                r->paintRow(y - o.top, x1 - o.left, x2 - o.left, &display_.at(x1, y));
            });
    }
    // Under every window: only once the start window is gone.
    const ColumnMask all = ColumnMask::between(0, platform::kColumns - 1);
    for (int y = 0; open > 0; ++y)
        open -= dirty_[static_cast<std::size_t>(y)].settle(all, 0, platform::kColumns - 1, [&](int x1, int x2) {
            std::fill(&display_.at(x1, y), &display_.at(x2, y) + 1, Cell{});
        });
    return display_;
}

}  // namespace screen
