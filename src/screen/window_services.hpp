#pragma once
// Overlapping framed colour windows on the text screen, each with its own
// cells; line output into and line input from the current window.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/console.hpp"
#include "platform/display.hpp"
#include "platform/heap.hpp"
#include "screen/rect.hpp"

namespace screen {

struct WindowDef {
    std::uint16_t col1, row1, col2, row2;  // outer corners, frame included, inclusive
    std::uint8_t inkColour, paperColour;
    // startHidden is part of the record, but no service here shows a hidden
    // window later, so every window is drawn as it opens.
    bool showCursor, wrapText, startHidden, framed;
    // top-left, top, top-right, left, right, bottom-left, bottom, bottom-right, 0
    std::array<std::uint8_t, 9> frameGlyphs;
    std::uint8_t frameInkColour, framePaperColour;
};

// The single-line box characters of code page 437.
inline constexpr std::array<std::uint8_t, 9> kSingleFrame{218, 196, 191, 179, 179, 192, 196, 217, 0};

// The handle of an open window. A handle outlives its window; using it then
// stops the program.
struct Window {
    std::uint64_t id = 0;
    friend bool operator==(const Window&, const Window&) = default;
};

struct OpenWindow;

class WindowServices {
public:
    // Opens the start window: unframed, the whole screen, white on black,
    // wrapping, with the cursor; it becomes the current window.
    // `recordBytes` is what the heap is charged for each window's record.
    WindowServices(platform::Display& display, platform::Console& console, platform::Heap& heap,
                   std::size_t recordBytes);
    ~WindowServices();
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;

    // A blank window on top of all others, made current. Its far corner is cut
    // to the screen, its near corner kept at or before that; under 3 x 3, unframed.
    Window openWindow(const WindowDef& def);
    // openWindow and writeAt(1, 1, text, count) for a box like `w` over it,
    // where `w` holds at most the text of one writeAt and nothing over it
    // overlaps it (else the program stops, as for a closed window). The box
    // is named by `w` from now on; `w` as it was keeps only its heap and its
    // text, and shows again should the box move or close.
    void coverBox(Window w, const std::uint8_t* text, std::size_t count);
    // New outer corners for `w`, the far one cut to the screen. Refused, changing
    // nothing, unless a frame keeps an interior cell (c1 + 2 <= c2, r1 + 2 <= r2;
    // unframed c1 <= c2, r1 <= r2). Keeps stack place, colours, frame, the text
    // from the top-left and the cursor, held inside; takes its heap first.
    void changeWindow(Window w, std::uint16_t c1, std::uint16_t r1, std::uint16_t c2, std::uint16_t r2);
    // Closes `w` and gives its memory back; the window now on top is current.
    void closeWindow(Window w);
    // Closes every window below `w` but the start window, whether `w` covers
    // it or not: the way a new picture drops the ones before it.
    void closeWindowsUnder(Window w);

    // Text goes into the current window, which is always the one on top.

    // `count` characters, NULs included, from interior position (x, y), 1-based,
    // in the text colours, cut at the outer edges: over the frame, never past it.
    // The cursor stays.
    void writeAt(int x, int y, const std::uint8_t* text, std::size_t count);
    // writeAt in the frame's colours, for figures on the frame's rows (y = 0
    // and y = the interior's height + 1); never the window's first text.
    void writeOnFrame(int x, int y, const std::uint8_t* text, std::size_t count);
    // At the cursor, up to `count` characters or a NUL. CR: column 1; LF: a row
    // down, scrolling at the bottom; BS: erase leftwards within the row. Past the
    // last column: on the next row if the window wraps, else dropped.
    void writeString(const std::uint8_t* text, std::size_t count);
    // One edited line, echoed at the cursor: characters from 32 up, at most
    // `count` (and 256); Erase takes back the last; Enter ends. Stored with a NUL
    // after them if fewer than `count`, nothing beyond; then CR LF, and the
    // hardware cursor is the start window's again, hidden where covered.
    void readString(std::uint8_t* buffer, std::size_t count);

    // Brings the display up to date with the window stack and returns it.
    const platform::Display& compose();

    // The windows in the stack; those a box covers (coverBox) are not in it.
    std::size_t openWindowCount() const;
    int lastRow() const { return display_.rows() - 1; }

private:
    OpenWindow* find(Window w);
    OpenWindow& current();
    OpenWindow* unhide(OpenWindow* at);
    void readyCells(OpenWindow& r, bool painted = true);
    void release(OpenWindow& r, bool own = true);
    Rect screenRect() const { return Rect{0, 0, platform::kColumns - 1, lastRow()}; }
    // Marks only grow until compose, so what lies inside the area marked last
    // is marked already: a picture's corner boxes, and a box's rows after it.
    void markDirty(Rect area) {
        if (!lastMarked_.contains(area)) markRows(area);
    }
    void markRows(Rect area);
    void putCharacter(OpenWindow& r, std::uint8_t code);
    void newLine(OpenWindow& r);
    void write(int x, int y, const std::uint8_t* text, std::size_t count, bool inFrameColours);

    platform::Display& display_;
    platform::Console& console_;
    platform::Heap& heap_;
    // Where the program last called in: the place a full heap reports.
    const void* caller_ = nullptr;
    std::size_t recordBytes_;
    std::vector<OpenWindow> windows_;  // the stack, from the bottom up
    std::uint64_t nextId_ = 1;
    // The columns of each row that changed since the screen was last brought
    // up to date.
    struct ColumnMask;
    std::vector<ColumnMask> dirty_;
    Rect lastMarked_ = kNoRect;
};

}  // namespace screen
