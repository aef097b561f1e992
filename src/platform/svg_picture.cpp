#include "platform/svg_picture.hpp"

#include <array>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/pc_colours.hpp"

namespace platform {
namespace {

// The arms of a box-drawing character: up, down, left, right, two bits each,
// 0 none, 1 a single line, 2 a double one.
constexpr std::uint8_t arms(int up, int down, int left, int right) {
    return static_cast<std::uint8_t>(up | down << 2 | left << 4 | right << 6);
}
enum Side { Up = 0, Down = 2, Left = 4, Right = 6 };
constexpr int weight(std::uint8_t a, Side side) { return (a >> side) & 3; }

// Codes B3h to DAh, in order.
constexpr std::array<std::uint8_t, 40> kArms = {
    arms(1, 1, 0, 0), arms(1, 1, 1, 0), arms(1, 1, 2, 0), arms(2, 2, 1, 0),  // │ ┤ ╡ ╢
    arms(0, 2, 1, 0), arms(0, 1, 2, 0), arms(2, 2, 2, 0), arms(2, 2, 0, 0),  // ╖ ╕ ╣ ║
    arms(0, 2, 2, 0), arms(2, 0, 2, 0), arms(2, 0, 1, 0), arms(1, 0, 2, 0),  // ╗ ╝ ╜ ╛
    arms(0, 1, 1, 0), arms(1, 0, 0, 1), arms(1, 0, 1, 1), arms(0, 1, 1, 1),  // ┐ └ ┴ ┬
    arms(1, 1, 0, 1), arms(0, 0, 1, 1), arms(1, 1, 1, 1), arms(1, 1, 0, 2),  // ├ ─ ┼ ╞
    arms(2, 2, 0, 1), arms(2, 0, 0, 2), arms(0, 2, 0, 2), arms(2, 0, 2, 2),  // ╟ ╚ ╔ ╩
    arms(0, 2, 2, 2), arms(2, 2, 0, 2), arms(0, 0, 2, 2), arms(2, 2, 2, 2),  // ╦ ╠ ═ ╬
    arms(1, 0, 2, 2), arms(2, 0, 1, 1), arms(0, 1, 2, 2), arms(0, 2, 1, 1),  // ╧ ╨ ╤ ╥
    arms(2, 0, 0, 1), arms(1, 0, 0, 2), arms(0, 1, 0, 2), arms(0, 2, 0, 1),  // ╙ ╘ ╒ ╓
    arms(2, 2, 1, 1), arms(1, 1, 2, 2), arms(1, 0, 1, 0), arms(0, 1, 0, 1),  // ╫ ╪ ┘ ┌
};

std::uint8_t armsOf(std::uint8_t code) { return code >= 0xB3 && code <= 0xDA ? kArms[code - 0xB3] : 0; }

// The blocks, as the part of the cell they fill (x, y, width, height in
// eighths and sixteenths) and how much of it.
struct Block {
    int x, y, width, height;
    const char* opacity;  // null: solid
};
const Block* blockOf(std::uint8_t code) {
    static constexpr Block shades[3] = {{0, 0, 8, 16, "0.25"}, {0, 0, 8, 16, "0.5"}, {0, 0, 8, 16, "0.75"}};
    static constexpr Block solids[5] = {{0, 0, 8, 16, nullptr}, {0, 8, 8, 8, nullptr}, {0, 0, 4, 16, nullptr},
                                        {4, 0, 4, 16, nullptr}, {0, 0, 8, 8, nullptr}};
    if (code >= 0xB0 && code <= 0xB2) return &shades[code - 0xB0];
    if (code >= 0xDB && code <= 0xDF) return &solids[code - 0xDB];
    return nullptr;
}

bool blank(std::uint8_t code) { return code == 0 || code == ' ' || code == 0xFF; }

struct Colours {
    Palette palette;
    std::string ink(int colour) const { return palette == Palette::Print ? "#000000" : hex(colour); }
    std::string paper(int colour) const { return palette == Palette::Print ? "#FFFFFF" : hex(colour); }
    static std::string hex(int colour) {
        char text[8];
        std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(kPcColours[colour & 15].rgb));
        return text;
    }
};

// What a cell shows: nothing where its ink is its paper.
std::uint8_t shownCode(const Cell& cell) { return inkOf(cell.attr) == paperOf(cell.attr) ? ' ' : cell.code; }

void appendNumber(std::string& out, double n) {
    char text[24];
    std::snprintf(text, sizeof text, "%g", n);
    out += text;
}

// Runs of one paper merged along the row, and with the same run on the rows
// below it, into one rectangle each, grouped by colour.
void appendPaper(std::string& out, const Display& display, const Colours& colours, int background) {
    struct Rect {
        int x, y, width, height, paper;
    };
    std::vector<Rect> done;
    std::map<int, Rect> open;  // by column: the runs of the row above
    for (int row = 0; row <= display.rows(); ++row) {
        std::map<int, Rect> next;
        for (int column = 0; row < display.rows() && column < kColumns;) {
            const int paper = paperOf(display.at(column, row).attr);
            int end = column + 1;
            while (end < kColumns && paperOf(display.at(end, row).attr) == paper) ++end;
            if (paper != background) {
                Rect rect{column, row, end - column, 1, paper};
                if (auto above = open.find(column);
                    above != open.end() && above->second.width == rect.width && above->second.paper == paper) {
                    rect = above->second;
                    ++rect.height;
                    open.erase(above);
                }
                next.emplace(column, rect);
            }
            column = end;
        }
        for (const auto& [column, rect] : open) done.push_back(rect);
        open = std::move(next);
    }
    std::map<std::string, std::string> byColour;
    for (const Rect& r : done) {
        std::string& rects = byColour[colours.paper(r.paper)];
        rects += "<rect x=\"";
        appendNumber(rects, r.x * kCellWidth);
        rects += "\" y=\"";
        appendNumber(rects, r.y * kCellHeight);
        rects += "\" width=\"";
        appendNumber(rects, r.width * kCellWidth);
        rects += "\" height=\"";
        appendNumber(rects, r.height * kCellHeight);
        rects += "\"/>";
    }
    for (const auto& [colour, rects] : byColour) out += "<g fill=\"" + colour + "\">" + rects + "</g>\n";
}

void appendBlocks(std::string& out, const Display& display, const Colours& colours) {
    for (int row = 0; row < display.rows(); ++row)
        for (int column = 0; column < kColumns; ++column) {
            const Cell& cell = display.at(column, row);
            const Block* block = blockOf(shownCode(cell));
            if (block == nullptr) continue;
            out += "<rect x=\"";
            appendNumber(out, column * kCellWidth + block->x);
            out += "\" y=\"";
            appendNumber(out, row * kCellHeight + block->y);
            out += "\" width=\"";
            appendNumber(out, block->width);
            out += "\" height=\"";
            appendNumber(out, block->height);
            out += "\" fill=\"" + colours.ink(inkOf(cell.attr)) + "\"";
            if (block->opacity != nullptr) out += std::string(" fill-opacity=\"") + block->opacity + "\"";
            out += "/>";
        }
}

// A line through a cell lies on the pixel left of its middle and above it
// (at 3.5 and 7.5 units), as the PC's font has it, so that at every whole
// scale it falls on whole pixels; a double line's two are one pixel either
// side of that one's place (at 2.5 and 5.5, or 6.5 and 9.5).
constexpr double kMiddleX = 3.5;
constexpr double kMiddleY = 7.5;

// The lines: each cell's arms are halves of a line through its middle, and
// halves that meet in one ink and weight are drawn as one segment, so a
// frame is a few long strokes that join wherever they meet.
void appendLines(std::string& out, const Display& display, const Colours& colours) {
    std::map<std::string, std::string> paths;  // by ink
    // From `from` for `length` along a row (horizontal) or a column, at
    // `at` across it.
    const auto segment = [&](std::string& d, bool horizontal, double from, double at, double length, int w) {
        const double offsets[2][2] = {{0, 0}, {-1, 2}};
        for (int i = 0; i < (w == 2 ? 2 : 1); ++i) {
            const double across = at + offsets[w - 1][i];
            d += 'M';
            appendNumber(d, horizontal ? from : across);
            d += ' ';
            appendNumber(d, horizontal ? across : from);
            d += horizontal ? 'h' : 'v';
            appendNumber(d, length);
        }
    };
    struct Run {
        int start = -1;
        int w = 0;
        int ink = -1;
    };
    const auto scan = [&](bool horizontal, int lines, int cells) {
        const double size = horizontal ? kCellWidth : kCellHeight;  // of a cell along the line
        const double mid = horizontal ? kMiddleX : kMiddleY;
        // Where half `h` of the line's cells begins: a cell's first half at
        // its edge, its second at its middle.
        const auto place = [&](int h) { return (h / 2) * size + (h % 2 == 1 ? mid : 0); };
        for (int line = 0; line < lines; ++line) {
            Run run;
            const int halves = cells * 2;
            const double at = line * (horizontal ? kCellHeight : kCellWidth) + (horizontal ? kMiddleY : kMiddleX);
            // An end in a cell's middle reaches over the crossing line's
            // width, so that a corner is closed; one at a cell's edge stops
            // there, short of the next cell.
            const auto close = [&](int end) {
                if (run.start >= 0) {
                    const double from = place(run.start) - (run.start % 2 == 1 ? 0.5 : 0);
                    const double to = place(end) + (end % 2 == 1 ? 0.5 : 0);
                    segment(paths[colours.ink(run.ink)], horizontal, from, at, to - from, run.w);
                }
                run = Run{};
            };
            for (int h = 0; h < halves; ++h) {
                const int cell = h / 2;
                const Cell& c = horizontal ? display.at(cell, line) : display.at(line, cell);
                const std::uint8_t a = armsOf(shownCode(c));
                const Side side = horizontal ? (h % 2 == 0 ? Left : Right) : (h % 2 == 0 ? Up : Down);
                const int w = weight(a, side);
                const int ink = colours.palette == Palette::Print ? 0 : inkOf(c.attr);
                if (w != 0 && run.start >= 0 && run.w == w && run.ink == ink) continue;
                close(h);
                if (w != 0) run = Run{h, w, ink};
            }
            close(halves);
        }
    };
    scan(true, display.rows(), kColumns);
    scan(false, kColumns, display.rows());
    if (paths.empty()) return;
    out += "<g fill=\"none\" stroke-width=\"1\">";
    for (const auto& [ink, d] : paths) out += "<path stroke=\"" + ink + "\" d=\"" + d + "\"/>";
    out += "</g>\n";
}

// Runs of one ink along a row, blanks inside them kept, each one <text>
// stretched to its cells.
void appendText(std::string& out, const Display& display, const Colours& colours) {
    out += "<g font-family=\"DejaVu Sans Mono,Consolas,Menlo,monospace\" font-size=\"14\">";
    for (int row = 0; row < display.rows(); ++row) {
        int start = -1, last = -1, ink = -1;
        const auto close = [&] {
            if (start >= 0) {
                out += "<text x=\"";
                appendNumber(out, start * kCellWidth);
                out += "\" y=\"";
                appendNumber(out, row * kCellHeight + 12);
                out += "\" textLength=\"";
                appendNumber(out, (last - start + 1) * kCellWidth);
                out += "\" lengthAdjust=\"spacingAndGlyphs\"";
                if (colours.palette == Palette::Screen) out += " fill=\"" + colours.ink(ink) + "\"";
                out += '>';
                std::string text;
                for (int column = start; column <= last; ++column) {
                    const std::uint8_t code = shownCode(display.at(column, row));
                    appendGlyph(text, blank(code) ? ' ' : code);
                }
                appendEscaped(out, text);
                out += "</text>";
            }
            start = last = ink = -1;
        };
        for (int column = 0; column < kColumns; ++column) {
            const Cell& cell = display.at(column, row);
            const std::uint8_t code = shownCode(cell);
            if (blank(code)) continue;
            if (armsOf(code) != 0 || blockOf(code) != nullptr) {
                close();
                continue;
            }
            const int cellInk = colours.palette == Palette::Print ? 0 : inkOf(cell.attr);
            if (start >= 0 && cellInk != ink) close();
            if (start < 0) start = column, ink = cellInk;
            last = column;
        }
        close();
    }
    out += "</g>\n";
}

int commonestPaper(const Display& display) {
    std::array<int, 16> count{};
    for (const Cell& cell : display.cells()) ++count[paperOf(cell.attr)];
    int commonest = 0;
    for (int colour = 1; colour < 16; ++colour)
        if (count[colour] > count[commonest]) commonest = colour;
    return commonest;
}

std::string svgOpening(int rows, Palette palette) {
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    appendNumber(out, kColumns * kCellWidth);
    out += ' ';
    appendNumber(out, rows * kCellHeight);
    out += "\" width=\"";
    appendNumber(out, kColumns * kCellWidth);
    out += "\" height=\"";
    appendNumber(out, rows * kCellHeight);
    out += "\" xml:space=\"preserve\"";
    if (palette == Palette::Print) out += " fill=\"#000000\"";
    out += ">\n";
    return out;
}

std::string description(std::string_view notes) {
    if (notes.empty()) return {};
    std::string out = "<desc>";
    appendEscaped(out, notes);
    return out + "</desc>\n";
}

}  // namespace

void appendEscaped(std::string& out, std::string_view utf8) {
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

std::string svgDrawing(const Display& display, Palette palette) {
    const Colours colours{palette};
    const int background = palette == Palette::Print ? -1 : commonestPaper(display);
    std::string out = "<rect width=\"100%\" height=\"100%\" fill=\"" + colours.paper(background) + "\"/>\n";
    if (palette == Palette::Screen) appendPaper(out, display, colours, background);
    appendBlocks(out, display, colours);
    appendLines(out, display, colours);
    appendText(out, display, colours);
    return out;
}

std::string svgImage(const Display& display, Palette palette, std::string_view notes) {
    return svgOpening(display.rows(), palette) + svgDrawing(display, palette) + description(notes) + "</svg>\n";
}

// Frame k is shown from the end of frame k-1, the first at the start and
// again when the one marked last ends; so no frame needs to know how many
// follow it.
std::string AnimatedSvg::frame(const Display& display, bool last) {
    std::string out;
    const int k = frames_++;
    if (k == 0) out = svgOpening(display.rows(), palette_);
    if (k == 0 && last) return out + "<g>" + svgDrawing(display, palette_) + "</g>\n";
    out += "<g visibility=\"hidden\"><set id=\"";
    if (last) out += "last";
    else out.append(1, 'f').append(std::to_string(k));
    out += "\" attributeName=\"visibility\" to=\"visible\" begin=\"";
    if (k == 0) out += "0s;last.end";
    else out.append(1, 'f').append(std::to_string(k - 1)).append(".end");
    out += "\" dur=\"" + std::to_string(paceMillis_ > 0 ? paceMillis_ : 1) + "ms\"/>\n";
    out += svgDrawing(display, palette_);
    return out + "</g>\n";
}

std::string AnimatedSvg::end(std::string_view notes) const { return description(notes) + "</svg>\n"; }

}  // namespace platform
