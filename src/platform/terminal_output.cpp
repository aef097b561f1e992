#include "platform/terminal_output.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform {
namespace {

// The PC numbers its colours blue-green-red, the terminal red-green-blue.
constexpr int kAnsiIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int inkParameter(int ink) { return (ink < 8 ? 30 : 90) + kAnsiIndex[ink & 7]; }
int paperParameter(int paper) { return (paper < 8 ? 40 : 100) + kAnsiIndex[paper & 7]; }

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

std::size_t sgrLength(std::optional<Attribute> from, Attribute to) {
    std::string s;
    appendSgr(s, from, to);
    return s.size();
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

std::size_t digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

std::size_t cupLength(int column, int row) {
    return 3 + (row > 0 ? digits(row + 1) : 0) + (column > 0 ? 1 + digits(column + 1) : 0);
}
std::size_t cufLength(int count) { return 3 + (count > 1 ? digits(count) : 0); }
std::size_t backLength(int count) { return count <= 3 ? static_cast<std::size_t>(count) : 3 + digits(count); }

// Along the row from `from` to `to`: CUF, BS or CUB, or with plain controls
// CR and CUF from the margin, whichever is shortest.
struct Along {
    bool fromMargin;
    std::size_t length;
};
Along along(int from, int to, bool plainControls) {
    if (to >= from) return {false, to > from ? cufLength(to - from) : 0};
    const std::size_t back = backLength(from - to);
    const std::size_t margin = plainControls ? 1 + (to > 0 ? cufLength(to) : 0) : SIZE_MAX;
    return margin < back ? Along{true, margin} : Along{false, back};
}
void appendAlong(std::string& out, int from, int to, const Along& way) {
    if (way.fromMargin) {
        out += '\r';
        if (to > 0) appendCuf(out, to);
    } else if (to > from) {
        appendCuf(out, to - from);
    } else if (to < from) {
        appendBack(out, from - to);
    }
}

// Up or down the column: LF (only where output is not processed, or it would
// be CR LF), IND or CUD down, RI or CUU up. None of them runs past the rows
// the caller names, so none scrolls.
std::size_t upDownLength(int from, int to, bool plainControls) {
    const int rows = to > from ? to - from : from - to;
    if (rows == 0) return 0;
    if (to > from && plainControls && rows <= 3) return static_cast<std::size_t>(rows);
    return rows == 1 ? 2 : 3 + digits(rows);
}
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

// The shortest way from a known place to another: CUP, or up or down the
// column and then along the row. The caller's rows are the terminal's.
std::size_t moveBytes(int fromColumn, int fromRow, int column, int row, bool plainControls) {
    const std::size_t cup = cupLength(column, row);
    if (fromColumn < 0) return cup;
    return std::min(cup, upDownLength(fromRow, row, plainControls) + along(fromColumn, column, plainControls).length);
}
void appendMove(std::string& out, int fromColumn, int fromRow, int column, int row, bool plainControls) {
    if (fromColumn >= 0) {
        const Along way = along(fromColumn, column, plainControls);
        if (upDownLength(fromRow, row, plainControls) + way.length < cupLength(column, row)) {
            appendUpDown(out, fromRow, row, plainControls);
            appendAlong(out, fromColumn, column, way);
            return;
        }
    }
    appendCup(out, column, row);
}

}  // namespace

TerminalRenderer::TerminalRenderer(const Charset& charset, bool colours)
    : glyphs_(charset.screenGlyphs()), shifts_(!charset.isUtf8()), colours_(colours) {
    for (int code = 0; code < 256; ++code) {
        const Glyph& g = glyphs_[code];
        blank_[static_cast<std::size_t>(code)] = g.size == 1 && g.bytes[0] == ' ' && !g.lineDrawing;
    }
}

void TerminalRenderer::invalidate() { valid_ = false; }

void TerminalRenderer::setPlainControls(bool plain) { plainControls_ = plain; }

void TerminalRenderer::setErasesInColour(bool erases) { erasesInColour_ = erases; }

std::size_t TerminalRenderer::colourLength(std::optional<Attribute> from, Attribute to) const {
    return colours_ ? sgrLength(from, to) : 0;
}

void TerminalRenderer::send(const Cell& cell, std::string& out) {
    if (colours_) {
        appendSgr(out, attr_, cell.attr);
        attr_ = cell.attr;
    }
    const Glyph& g = glyphs_[cell.code];
    if (lineDrawing_ != static_cast<int>(g.lineDrawing)) {
        out += g.lineDrawing ? "\x1b(0" : "\x1b(B";
        lineDrawing_ = g.lineDrawing;
    }
    out.append(g.bytes, g.size);
}

void TerminalRenderer::moveTo(const Display& display, int column, int row, std::string& out) {
    if (cursorRow_ == row && cursorColumn_ == column) return;
    if (cursorRow_ != row || cursorColumn_ < 0 || cursorColumn_ > column) {
        appendMove(out, cursorRow_ < 0 ? -1 : cursorColumn_, cursorRow_, column, row, plainControls_);
        return;
    }
    // Along the row CUF is never longer than CUP; across a short run of
    // unchanged cells, sending them again can be shorter still.
    std::string skip;
    appendCuf(skip, column - cursorColumn_);
    const Cell& target = display.at(column, row);
    const Glyph& targetGlyph = glyphs_[target.code];
    const std::size_t skipCost = skip.size() + colourLength(attr_, target.attr) + shiftLength(lineDrawing_, targetGlyph);
    std::size_t resendCost = 0;
    std::optional<Attribute> attr = attr_;
    int lineDrawing = lineDrawing_;
    for (int c = cursorColumn_; c < column && resendCost < skipCost; ++c) {
        const Cell& cell = display.at(c, row);
        const Glyph& g = glyphs_[cell.code];
        resendCost += colourLength(attr, cell.attr) + shiftLength(lineDrawing, g) + g.size;
        attr = cell.attr;
        lineDrawing = g.lineDrawing;
    }
    resendCost += colourLength(attr, target.attr) + shiftLength(lineDrawing, targetGlyph);
    if (resendCost < skipCost) {
        for (int c = cursorColumn_; c < column; ++c) send(display.at(c, row), out);
    } else {
        out += skip;
    }
}

std::size_t TerminalRenderer::moveLength(int fromColumn, int fromRow, int column, int row) const {
    if (fromColumn == column && fromRow == row) return 0;
    return moveBytes(fromColumn, fromRow, column, row, plainControls_);
}

bool TerminalRenderer::nextStop(const Display& display, int columns, int rows, bool all,
                                std::optional<Attribute> only, int column, int row, int& nextColumn,
                                int& nextRow) const {
    for (; row < rows; ++row, column = 0) {
        const Cell* shownRow = &front_[static_cast<std::size_t>(row) * kColumns];
        if (!all && column == 0 &&
            std::memcmp(&display.at(0, row), shownRow, static_cast<std::size_t>(columns) * sizeof(Cell)) == 0)
            continue;
        for (; column < columns; ++column) {
            const Cell& cell = display.at(column, row);
            if ((all || shownRow[column] != cell) && (!only || cell.attr == *only)) {
                nextColumn = column;
                nextRow = row;
                return true;
            }
        }
    }
    // Nothing more to paint: the cursor's place is next, if it is shown.
    const HardwareCursor& cursor = display.cursor;
    if (only || !cursor.shown || cursor.column < 0 || cursor.column >= columns || cursor.row < 0 ||
        cursor.row >= rows)
        return false;
    nextColumn = cursor.column;
    nextRow = cursor.row;
    return true;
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
            if (blank_[cell.code] && (erasesInColour_ || !colours_)) {
                // A run of blanks in one colour is erased at once where that
                // is shorter. The erased cells take the paper of the colours
                // set and the terminal's own ink, which a blank does not show.
                int end = column;
                int lastDiffering = column;
                std::size_t differing = 0;
                for (; end < columns && display.at(end, row) == cell; ++end) {
                    if (all || shownRow[end] != cell) {
                        lastDiffering = end;
                        ++differing;
                    }
                }
                const bool toMargin = end == terminalColumns_;
                // A terminal that erases in its own paper, not the one set,
                // shows erased colours wrong. The one known to (GNU screen)
                // is told apart at start; for any other, in colour only runs
                // longer than the erase and a move past it are erased, so a
                // cleared input box stays right. Without colours an erased
                // blank is a written one everywhere.
                const bool mayErase = !colours_ || differing > (toMargin ? 3 : 3 + digits(end - column) + 4);
                // ECH leaves the cursor at the run's start, writing it at its
                // end: which is shorter depends on where the paint goes next.
                const std::size_t eraseBytes = toMargin ? 3 : 3 + (end - column > 1 ? digits(end - column) : 0);
                const std::size_t writeBytes = static_cast<std::size_t>(lastDiffering + 1 - column);
                int nextColumn = -1;
                int nextRow = -1;
                std::size_t afterErase = 0;
                std::size_t afterWrite = 0;
                if (mayErase && eraseBytes < writeBytes + 8 &&
                    nextStop(display, columns, rows, all, only, end, row, nextColumn, nextRow)) {
                    afterErase = moveLength(column, row, nextColumn, nextRow);
                    afterWrite = lastDiffering + 1 >= terminalColumns_
                                     ? moveLength(-1, -1, nextColumn, nextRow)
                                     : moveLength(lastDiffering + 1, row, nextColumn, nextRow);
                }
                if (mayErase && eraseBytes + afterErase < writeBytes + afterWrite) {
                    moveTo(display, column, row, out);
                    if (colours_) {
                        appendSgr(out, attr_, cell.attr);
                        attr_ = cell.attr;
                    }
                    if (toMargin) {
                        out += "\x1b[K";
                    } else {
                        out += "\x1b[";
                        if (end - column > 1) appendNumber(out, end - column);
                        out += 'X';
                    }
                    std::fill(shownRow + column, shownRow + end, cell);
                    cursorColumn_ = column;
                    cursorRow_ = row;
                    column = end - 1;
                    continue;
                }
            }
            moveTo(display, column, row, out);
            send(cell, out);
            shownRow[column] = cell;
            // After the last column the cursor waits to wrap; where it then
            // goes depends on the terminal, so the next move is explicit.
            if (column + 1 >= terminalColumns_) {
                cursorColumn_ = cursorRow_ = -1;
            } else {
                cursorColumn_ = column + 1;
                cursorRow_ = row;
            }
        }
    }
}

void TerminalRenderer::render(const Display& display, int terminalColumns, int terminalRows, std::string& out) {
    bool full = !valid_ || terminalColumns != terminalColumns_ || terminalRows != terminalRows_ ||
                display.rows() != displayRows_;
    if (full) {
        front_.assign(display.cells().size(), Cell{});
        valid_ = true;
        terminalColumns_ = terminalColumns;
        terminalRows_ = terminalRows;
        displayRows_ = display.rows();
        cursorColumn_ = cursorRow_ = -1;
        attr_.reset();
        cursorShown_.reset();
        saved_.reset();
        if (shifts_) lineDrawing_ = -1;
    }

    const HardwareCursor& cursor = display.cursor;
    const bool cursorInside = cursor.column >= 0 && cursor.column < std::min(terminalColumns, display.columns()) &&
                              cursor.row >= 0 && cursor.row < std::min(terminalRows, display.rows());
    // A cursor the terminal cannot put in its place is better not seen.
    const bool showCursor = cursor.shown && cursorInside;
    // Hidden before drawing, so that it is not seen running along.
    if (!showCursor && cursorShown_ != false) out += "\x1b[?25l";

    const int rows = std::min(display.rows(), terminalRows);
    const int columns = std::min(display.columns(), terminalColumns);
    // Where the display fills the whole terminal, it is cleared in the
    // colours most of its blanks have, and only what differs is sent.
    if (full && columns == terminalColumns && rows == terminalRows && (erasesInColour_ || !colours_)) {
        std::array<int, 256> blanks{};
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                const Cell& cell = display.at(column, row);
                if (blank_[cell.code]) ++blanks[cell.attr];
            }
        const auto most = std::max_element(blanks.begin(), blanks.end());
        if (*most > 0) {
            const auto attr = static_cast<Attribute>(most - blanks.begin());
            if (colours_) {
                appendSgr(out, attr_, attr);
                attr_ = attr;
            }
            out += "\x1b[2J";
            // G0 known from here on, as after a paint of every cell.
            if (shifts_ && lineDrawing_ != 0) {
                out += "\x1b(B";
                lineDrawing_ = 0;
            }
            for (int row = 0; row < rows; ++row)
                std::fill_n(&front_[static_cast<std::size_t>(row) * kColumns], columns, Cell{' ', attr});
            full = false;
        }
    }

    if (full) {
        paint(display, columns, rows, true, std::nullopt, out);
    } else {
        // Row by row, or colour by colour where fewer colour changes pay for
        // the longer moves: whichever is shorter.
        std::array<bool, 256> changed{};
        int colours = 0;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                const Cell& cell = display.at(column, row);
                if (front_[static_cast<std::size_t>(row) * kColumns + column] != cell && !changed[cell.attr]) {
                    changed[cell.attr] = true;
                    ++colours;
                }
            }
        if (colours < 2) {
            paint(display, columns, rows, false, std::nullopt, out);
        } else {
            const Sent before = sent();
            std::string byRow;
            paint(display, columns, rows, false, std::nullopt, byRow);
            const Sent afterRows = sent();
            restore(before);
            std::string byColour;
            // The colours set first, so that it is not set again.
            if (attr_ && changed[*attr_]) paint(display, columns, rows, false, *attr_, byColour);
            for (int a = 0; a < 256; ++a)
                if (changed[static_cast<std::size_t>(a)] && !(attr_ && a == *attr_))
                    paint(display, columns, rows, false, static_cast<Attribute>(a), byColour);
            if (byColour.size() < byRow.size()) {
                out += byColour;
            } else {
                out += byRow;
                restore(afterRows);
            }
        }
    }

    if (showCursor) {
        if (cursorRow_ != cursor.row || cursorColumn_ != cursor.column) {
            // The cursor comes back to the same place after most updates:
            // DECRC takes it there in two bytes. Only where the colours and
            // the set it brings back are those in use, so that a terminal
            // that does not bring them back shows the same. Saved again when
            // the cursor comes to one place in one state twice in a row.
            const bool restorable = saved_ && saved_->column == cursor.column && saved_->row == cursor.row &&
                                    saved_->attr == attr_ && saved_->lineDrawing == lineDrawing_;
            if (restorable) {
                out += "\x1b" "8";
            } else {
                if (cursorRow_ < 0 || cursorColumn_ < 0) appendCup(out, cursor.column, cursor.row);
                else appendMove(out, cursorColumn_, cursorRow_, cursor.column, cursor.row, plainControls_);
                const Saved now{cursor.column, cursor.row, attr_, lineDrawing_};
                if ((!saved_ || now == lastPlaced_) && (attr_ || !colours_) && lineDrawing_ >= 0) {
                    out += "\x1b" "7";
                    saved_ = now;
                }
                lastPlaced_ = now;
            }
        }
        cursorColumn_ = cursor.column;
        cursorRow_ = cursor.row;
        if (cursorShown_ != true) out += "\x1b[?25h";
    }
    cursorShown_ = showCursor;
}

TerminalRenderer::Sent TerminalRenderer::sent() const {
    return Sent{front_, cursorColumn_, cursorRow_, attr_, lineDrawing_};
}

void TerminalRenderer::restore(const Sent& s) {
    front_ = s.front;
    cursorColumn_ = s.cursorColumn;
    cursorRow_ = s.cursorRow;
    attr_ = s.attr;
    lineDrawing_ = s.lineDrawing;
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
        if (attr) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

}  // namespace platform
