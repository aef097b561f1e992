#pragma once
// The PC text screen: 80 columns of cells (a code page 437 character and a
// colour attribute) by a number of rows, plus the hardware cursor.
#include <cstdint>
#include <vector>

namespace platform {

inline constexpr int kColumns = 80;
inline constexpr int kStandardRows = 25;
inline constexpr int kTallestRows = 50;  // the PC's tallest text mode, VGA's 80x50

// Ink in the low four bits, paper in the high four, PC colour numbers.
using Attribute = std::uint8_t;

constexpr Attribute makeAttribute(int ink, int paper) {
    return static_cast<Attribute>((ink & 0x0F) | ((paper & 0x0F) << 4));
}
constexpr int inkOf(Attribute a) { return a & 0x0F; }
constexpr int paperOf(Attribute a) { return (a >> 4) & 0x0F; }

struct Cell {
    std::uint8_t code = ' ';
    Attribute attr = makeAttribute(7, 0);
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct HardwareCursor {
    int column = 0;
    int row = 0;
    bool shown = true;
    friend bool operator==(const HardwareCursor&, const HardwareCursor&) = default;
};

class Display {
public:
    explicit Display(int rows = kStandardRows) : rows_(rows), cells_(static_cast<std::size_t>(rows) * kColumns) {}

    int rows() const { return rows_; }
    int columns() const { return kColumns; }

    Cell& at(int column, int row) { return cells_[static_cast<std::size_t>(row) * kColumns + column]; }
    const Cell& at(int column, int row) const { return cells_[static_cast<std::size_t>(row) * kColumns + column]; }
    const std::vector<Cell>& cells() const { return cells_; }

    HardwareCursor cursor;

private:
    int rows_;
    std::vector<Cell> cells_;
};

}  // namespace platform
