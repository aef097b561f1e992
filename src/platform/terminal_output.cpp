#include "platform/terminal_output.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/pc_colours.hpp"

namespace platform {
namespace {

// SGR's colours: 30-37 and 40-47 the normal ones, 90-97 and 100-107 the bright.
int inkParameter(int ink) {
    const int ansi = kPcColours[static_cast<std::size_t>(ink)].ansi;
    return ansi < 8 ? 30 + ansi : 90 + ansi - 8;
}
int paperParameter(int paper) {
    const int ansi = kPcColours[static_cast<std::size_t>(paper)].ansi;
    return ansi < 8 ? 40 + ansi : 100 + ansi - 8;
}

void appendNumber(std::string& out, int n) {
    char text[12];
    char* end = text + sizeof text;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    out.append(p, end);
}

// Sends only the half of the attribute that changed; an unknown state is
// reset first so that bold, underline or the like left by others go.
void appendSgr(std::string& out, std::optional<Attribute> from, Attribute to) {
    if (from == to) return;
    out += "\x1b[";
    if (!from) {
        out += "0;";
        appendNumber(out, inkParameter(inkOf(to)));
        out += ';';
        appendNumber(out, paperParameter(paperOf(to)));
    } else if (paperOf(*from) == paperOf(to)) {
        appendNumber(out, inkParameter(inkOf(to)));
    } else if (inkOf(*from) == inkOf(to)) {
        appendNumber(out, paperParameter(paperOf(to)));
    } else {
        appendNumber(out, inkParameter(inkOf(to)));
        out += ';';
        appendNumber(out, paperParameter(paperOf(to)));
    }
    out += 'm';
}

// Parameters equal to 1 are left to their defaults.
void appendCup(std::string& out, int column, int row) {
    out += "\x1b[";
    if (row > 0) appendNumber(out, row + 1);
    if (column > 0) {
        out += ';';
        appendNumber(out, column + 1);
    }
    out += 'H';
}

void appendCuf(std::string& out, int count) {
    out += "\x1b[";
    if (count > 1) appendNumber(out, count);
    out += 'C';
}

// Back along the row: BS is a byte, CUB four or more.
void appendBack(std::string& out, int count) {
    if (count <= 3) {
        out.append(static_cast<std::size_t>(count), '\b');
        return;
    }
    out += "\x1b[";
    appendNumber(out, count);
    out += 'D';
}

// Along the row: CUF, BS or CUB, or with plain controls CR and CUF from the
// margin, whichever is shorter.
void appendAlong(std::string& out, int from, int to, bool plainControls) {
    if (to > from) appendCuf(out, to - from);
    if (to >= from) return;
    std::string back, margin = "\r";
    appendBack(back, from - to);
    if (to > 0) appendCuf(margin, to);
    out += plainControls && margin.size() < back.size() ? margin : back;
}

// Up or down the column: LF (only where output is not processed, or it would
// be CR LF), IND or CUD down, RI or CUU up. None of them runs past the rows
// the caller names, so none scrolls.
void appendUpDown(std::string& out, int from, int to, bool plainControls) {
    const int rows = to > from ? to - from : from - to;
    if (to > from && plainControls && rows <= 3) {
        out.append(static_cast<std::size_t>(rows), '\n');
    } else if (rows == 1) {
        out += to > from ? "\x1b" "D" : "\x1b" "M";
    } else if (rows > 1) {
        out += "\x1b[";
        appendNumber(out, rows);
        out += to > from ? 'B' : 'A';
    }
}

// EL to the margin, or ECH of `count` cells; the cursor stays.
void appendErase(std::string& out, int count, bool toMargin) {
    out += "\x1b[";
    if (!toMargin && count > 1) appendNumber(out, count);
    out += toMargin ? 'K' : 'X';
}

}  // namespace

// The shortest way there: CUP, or from a known place up or down the column
// and then along the row. The caller's rows are the terminal's.
void TerminalRenderer::appendMove(std::string& out, std::optional<Place> from, Place to, bool plainControls) {
    std::string cup, steps;
    appendCup(cup, to.column, to.row);
    if (from) {
        appendUpDown(steps, from->row, to.row, plainControls);
        appendAlong(steps, from->column, to.column, plainControls);
    }
    out += from && steps.size() < cup.size() ? steps : cup;
}

TerminalTraits terminalTraits(const char* term, const char* sty, const char* tmux, bool colours) {
    const std::string_view name = term != nullptr ? term : "";
    const bool screen = !name.starts_with("tmux") && (sty != nullptr || (name.starts_with("screen") && tmux == nullptr));
    return TerminalTraits{.colours = colours, .erasesInColour = !screen};
}

TerminalRenderer::TerminalRenderer(const Charset& charset, TerminalTraits traits)
    : glyphs_(charset.screenGlyphs()), shifts_(!charset.isUtf8()), traits_(traits) {
    for (int code = 0; code < 256; ++code) {
        const Glyph& g = glyphs_[code];
        blank_[static_cast<std::size_t>(code)] = g.size == 1 && g.bytes[0] == ' ' && !g.lineDrawing;
    }
    known_.lineDrawing = false;
}

void TerminalRenderer::invalidate() { valid_ = false; }

void TerminalRenderer::setPlainControls(bool plain) { plainControls_ = plain; }

// What a cell needs before its glyph: its colours and its set, where they
// are not those of `state`, which then holds them.
void TerminalRenderer::prepare(const Cell& cell, Known& state, std::string& out) const {
    if (traits_.colours) {
        appendSgr(out, state.attr, cell.attr);
        state.attr = cell.attr;
    }
    const Glyph& g = glyphs_[cell.code];
    if (state.lineDrawing != g.lineDrawing) {
        out += g.lineDrawing ? "\x1b(0" : "\x1b(B";
        state.lineDrawing = g.lineDrawing;
    }
}

void TerminalRenderer::send(const Cell& cell, std::string& out) {
    prepare(cell, known_, out);
    const Glyph& g = glyphs_[cell.code];
    out.append(g.bytes, g.size);
}

std::size_t TerminalRenderer::moveLength(std::optional<Place> from, Place to) const {
    if (from == to) return 0;
    std::string move;
    appendMove(move, from, to, plainControls_);
    return move.size();
}

void TerminalRenderer::moveTo(const Display& display, Place to, std::string& out) {
    const std::optional<Place> from = known_.place;
    if (from == to) return;
    if (!from || from->row != to.row || from->column > to.column) {
        appendMove(out, from, to, plainControls_);
        return;
    }
    // Along the row CUF is never longer than CUP; across a short run of
    // unchanged cells, sending them again can be shorter still.
    const Cell& target = display.at(to.column, to.row);
    std::string skip, resend;
    appendCuf(skip, to.column - from->column);
    Known state = known_;
    prepare(target, state, skip);
    state = known_;
    for (int c = from->column; c < to.column && resend.size() < skip.size(); ++c) {
        const Cell& cell = display.at(c, to.row);
        prepare(cell, state, resend);
        resend.append(glyphs_[cell.code].bytes, glyphs_[cell.code].size);
    }
    prepare(target, state, resend);
    if (resend.size() < skip.size()) {
        for (int c = from->column; c < to.column; ++c) send(display.at(c, to.row), out);
    } else {
        appendCuf(out, to.column - from->column);
    }
}

std::optional<TerminalRenderer::Place> TerminalRenderer::nextStop(const Display& display, int columns, int rows,
                                                                  bool all, std::optional<Attribute> only,
                                                                  Place from) const {
    for (int row = from.row, column = from.column; row < rows; ++row, column = 0) {
        const Cell* shownRow = &front_[static_cast<std::size_t>(row) * kColumns];
        if (!all && column == 0 &&
            std::memcmp(&display.at(0, row), shownRow, static_cast<std::size_t>(columns) * sizeof(Cell)) == 0)
            continue;
        for (; column < columns; ++column) {
            const Cell& cell = display.at(column, row);
            if ((all || shownRow[column] != cell) && (!only || cell.attr == *only)) return Place{column, row};
        }
    }
    // Nothing more to paint: the cursor's place is next, if it is shown.
    const HardwareCursor& cursor = display.cursor;
    if (only || !cursor.shown || cursor.column < 0 || cursor.column >= columns || cursor.row < 0 ||
        cursor.row >= rows)
        return std::nullopt;
    return Place{cursor.column, cursor.row};
}

// The one rule for every cell: whether a run of blanks like `cell`,
// `differing` of whose cells the terminal does
// not show yet, may be erased rather than written. The erased cells take
// the paper of the colours set and the terminal's own ink, which a blank
// does not show; without colours an erased blank is a written one
// everywhere. A terminal that erases in its own paper, not the one set,
// would show erased colours wrong: the one known to (GNU screen) is told
// apart at start, and for any other, in colour, only runs longer than the
// erase and a move past it are erased, so that a cleared input box stays
// right.
bool TerminalRenderer::mayErase(const Cell& cell, std::size_t differing, const std::string& erase, int count,
                                bool toMargin) const {
    if (!blank_[cell.code]) return false;
    if (!traits_.colours) return true;
    std::string past;
    if (!toMargin) appendCuf(past, count);
    return traits_.erasesInColour && differing > erase.size() + past.size();
}

void TerminalRenderer::paint(const Display& display, int columns, int rows, bool all,
                             std::optional<Attribute> only, std::string& out) {
    static_assert(sizeof(Cell) == 2, "cells compare as bytes");
    for (int row = 0; row < rows; ++row) {
        Cell* shownRow = &front_[static_cast<std::size_t>(row) * kColumns];
        // Most rows of an update are as they were.
        if (!all && std::memcmp(&display.at(0, row), shownRow, static_cast<std::size_t>(columns) * sizeof(Cell)) == 0)
            continue;
        for (int column = 0; column < columns; ++column) {
            const Cell& cell = display.at(column, row);
            if (!all && shownRow[column] == cell) continue;
            if (only && cell.attr != *only) continue;
            // A run of blanks in one colour is erased at once where that is
            // shorter than writing the cells that differ. ECH leaves the
            // cursor at the run's start, writing it at its end: which is
            // shorter depends on where the paint goes next.
            int end = column, lastDiffering = column;
            std::size_t differing = 0;
            for (; blank_[cell.code] && end < columns && display.at(end, row) == cell; ++end) {
                if (all || shownRow[end] != cell) {
                    lastDiffering = end;
                    ++differing;
                }
            }
            std::string erase;
            if (blank_[cell.code]) appendErase(erase, end - column, end == terminalColumns_);
            if (mayErase(cell, differing, erase, end - column, end == terminalColumns_)) {
                const std::size_t written = static_cast<std::size_t>(lastDiffering + 1 - column);
                std::size_t afterErase = 0, afterWrite = 0;
                if (const auto next = nextStop(display, columns, rows, all, only, Place{end, row})) {
                    afterErase = moveLength(Place{column, row}, *next);
                    afterWrite = moveLength(lastDiffering + 1 >= terminalColumns_
                                                ? std::nullopt
                                                : std::optional<Place>(Place{lastDiffering + 1, row}),
                                            *next);
                }
                if (erase.size() + afterErase < written + afterWrite) {
                    moveTo(display, Place{column, row}, out);
                    Known& known = known_;
                    if (traits_.colours) {
                        appendSgr(out, known.attr, cell.attr);
                        known.attr = cell.attr;
                    }
                    out += erase;
                    std::fill(shownRow + column, shownRow + end, cell);
                    known.place = Place{column, row};
                    column = end - 1;
                    continue;
                }
            }
            moveTo(display, Place{column, row}, out);
            send(cell, out);
            shownRow[column] = cell;
            // After the last column the cursor waits to wrap; where it then
            // goes depends on the terminal, so the next move is explicit.
            if (column + 1 >= terminalColumns_) known_.place.reset();
            else known_.place = Place{column + 1, row};
        }
    }
}

// The terminal's contents are unknown: nothing of its state is assumed.
void TerminalRenderer::reset(const Display& display, int terminalColumns, int terminalRows) {
    front_.assign(display.cells().size(), Cell{});
    valid_ = true;
    terminalColumns_ = terminalColumns;
    terminalRows_ = terminalRows;
    displayRows_ = display.rows();
    known_.place.reset();
    known_.attr.reset();
    known_.cursorShown.reset();
    if (shifts_) known_.lineDrawing.reset();
    saved_.reset();
}

// Where the display fills the whole terminal, it is cleared in the colours
// most of its blanks have, so that only what differs need be sent. False
// when it is not.
bool TerminalRenderer::clear(const Display& display, int columns, int rows, std::string& out) {
    if (columns != terminalColumns_ || rows != terminalRows_ || (traits_.colours && !traits_.erasesInColour)) return false;
    std::array<int, 256> blanks{};
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const Cell& cell = display.at(column, row);
            if (blank_[cell.code]) ++blanks[cell.attr];
        }
    const auto most = std::max_element(blanks.begin(), blanks.end());
    if (*most == 0) return false;
    const auto attr = static_cast<Attribute>(most - blanks.begin());
    Known& known = known_;
    if (traits_.colours) {
        appendSgr(out, known.attr, attr);
        known.attr = attr;
    }
    out += "\x1b[2J";
    // G0 known from here on, as after a paint of every cell.
    if (shifts_ && known.lineDrawing != false) {
        out += "\x1b(B";
        known.lineDrawing = false;
    }
    for (int row = 0; row < rows; ++row)
        std::fill_n(&front_[static_cast<std::size_t>(row) * kColumns], columns, Cell{' ', attr});
    return true;
}

// Row by row, or colour by colour where fewer colour changes pay for the
// longer moves: whichever is shorter. Either leaves the terminal showing the
// display.
void TerminalRenderer::paintChanges(const Display& display, int columns, int rows, bool all, std::string& out) {
    std::array<bool, 256> changed{};
    int colours = 0;
    for (int row = 0; row < rows && !all; ++row)
        for (int column = 0; column < columns; ++column) {
            const Cell& cell = display.at(column, row);
            if (front_[static_cast<std::size_t>(row) * kColumns + column] != cell && !changed[cell.attr]) {
                changed[cell.attr] = true;
                ++colours;
            }
        }
    if (all || colours < 2) {
        paint(display, columns, rows, all, std::nullopt, out);
    } else {
        const Known before = known_;
        const std::vector<Cell> shown = front_;
        std::string byRow, byColour;
        paint(display, columns, rows, false, std::nullopt, byRow);
        const Known afterRows = std::exchange(known_, before);
        front_ = shown;
        // The colours set first, so that it is not set again.
        const std::optional<Attribute> set = known_.attr;
        if (set && changed[*set]) paint(display, columns, rows, false, *set, byColour);
        for (int a = 0; a < 256; ++a)
            if (changed[static_cast<std::size_t>(a)] && !(set && a == *set))
                paint(display, columns, rows, false, static_cast<Attribute>(a), byColour);
        if (byColour.size() < byRow.size()) {
            out += byColour;
        } else {
            out += byRow;
            known_ = afterRows;
        }
    }
}

// The cursor comes back to the same place after most updates: DECRC takes
// it there in two bytes. Only where the colours and the set it brings back
// are those in use, so that a terminal that does not bring them back shows
// the same. Saved again when the cursor comes to one place in one state
// twice in a row.
void TerminalRenderer::placeCursor(const HardwareCursor& cursor, std::string& out) {
    Known& known = known_;
    const Place to{cursor.column, cursor.row};
    if (known.place != to) {
        const Saved now{to, known.attr, known.lineDrawing};
        if (saved_ == now) {
            out += "\x1b" "8";
        } else {
            appendMove(out, known.place, to, plainControls_);
            if ((!saved_ || now == lastPlaced_) && (known.attr || !traits_.colours) && known.lineDrawing) {
                out += "\x1b" "7";
                saved_ = now;
            }
            lastPlaced_ = now;
        }
    }
    known.place = to;
    if (known.cursorShown != true) out += "\x1b[?25h";
}

void TerminalRenderer::render(const Display& display, int terminalColumns, int terminalRows, std::string& out) {
    const bool unknown = !valid_ || terminalColumns != terminalColumns_ || terminalRows != terminalRows_ ||
                         display.rows() != displayRows_;
    if (unknown) reset(display, terminalColumns, terminalRows);
    const int rows = std::min(display.rows(), terminalRows);
    const int columns = std::min(display.columns(), terminalColumns);
    const HardwareCursor& cursor = display.cursor;
    // A cursor the terminal cannot put in its place is better not seen.
    const bool showCursor = cursor.shown && cursor.column >= 0 && cursor.column < columns && cursor.row >= 0 &&
                            cursor.row < rows;
    // Hidden before drawing, so that it is not seen running along.
    if (!showCursor && known_.cursorShown != false) out += "\x1b[?25l";
    paintChanges(display, columns, rows, unknown && !clear(display, columns, rows, out), out);
    if (showCursor) placeCursor(cursor, out);
    known_.cursorShown = showCursor;
}

std::string terminalStartSequence() { return "\x1b[0m\x1b[H\x1b[2J"; }

std::string terminalEndSequence(int row, const Charset& charset) {
    std::string out = charset.isUtf8() ? "\x1b[0m\x1b[?25h" : "\x1b[0m\x1b(B\x1b[?25h";
    appendCup(out, 0, row);
    return out;
}

std::string renderText(const Display& display, const Charset& charset, bool colours) {
    std::string out;
    for (int row = 0; row < display.rows(); ++row) {
        int end = display.columns();
        // In colour only the blanks on the start window's black go: any
        // other paper is part of the picture.
        const auto cut = [&](const Cell& c) {
            return (c.code == ' ' || c.code == 0) && (!colours || paperOf(c.attr) == 0);
        };
        while (end > 0 && cut(display.at(end - 1, row))) --end;
        std::optional<Attribute> attr;  // each line starts afresh: it may be read alone
        for (int column = 0; column < end; ++column) {
            const Cell& cell = display.at(column, row);
            if (colours) {
                appendSgr(out, attr, cell.attr);
                attr = cell.attr;
            }
            const Glyph& g = charset.text(cell.code);
            out.append(g.bytes, g.size);
        }
        // The cut blanks are the start window's black on any terminal, whatever
        // its own paper: erased in it to the line's end. Never after a full
        // line, whose cursor waits on its last cell, which the erase would take.
        if (colours && end < display.columns()) {
            // An erase takes the paper alone; the ink stays as it is.
            const Attribute black = attr ? makeAttribute(inkOf(*attr), 0) : display.at(end, row).attr;
            appendSgr(out, attr, black);
            out += "\x1b[K";
            attr = black;
        }
        if (attr) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

}  // namespace platform
