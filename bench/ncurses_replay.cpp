// The same screens as a session of ours, shown by ncurses: reads the frames
// that least_work --frames writes and shows one per line typed, as a lean
// curses program that had each screen ready would: every row of it built
// before the session starts, with its colour pairs from a table, and at
// each line 25 row writes and one refresh(). Run under pty_bytes to count
// what ncurses sends for them, or to time it.
//
//   ncurses_replay FRAMES
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/display.hpp"

namespace {

constexpr std::size_t kCells = platform::kColumns * platform::kStandardRows;
constexpr std::size_t kFrameBytes = kCells * 2 + 3;

// The PC numbers its colours blue-green-red, curses red-green-blue.
short cursesColour(int pc) {
    static constexpr short index[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return static_cast<short>(index[pc & 7] + (pc >= 8 ? 8 : 0));
}

// A pair for each attribute, made the first time it is seen.
short pairFor(std::uint8_t attr) {
    static short pairs[256] = {};
    static short made = 0;
    if (pairs[attr] == 0) {
        pairs[attr] = ++made;
        init_pair(made, cursesColour(platform::inkOf(attr)), cursesColour(platform::paperOf(attr)));
    }
    return pairs[attr];
}

// Waits for one line typed: the step to the next screen.
bool nextLine() {
    for (char c; ::read(STDIN_FILENO, &c, 1) == 1;)
        if (c == '\n' || c == '\r') return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: ncurses_replay FRAMES\n", stderr);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    std::vector<unsigned char> data;
    unsigned char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    const std::size_t frames = data.size() / kFrameBytes;

    std::setlocale(LC_ALL, "C.UTF-8");  // UTF-8 box glyphs, as ours
    initscr();
    raw();
    noecho();
    typeahead(-1);  // every refresh goes out whole, whatever is typed meanwhile
    start_color();
    // Every screen ready before the first is shown.
    std::vector<cchar_t> cells(frames * kCells);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const unsigned char* cell = data.data() + i / kCells * kFrameBytes + 2 * (i % kCells);
        const wchar_t glyph[2] = {static_cast<wchar_t>(platform::cp437ToUnicode(cell[0])), 0};
        setcchar(&cells[i], glyph, A_NORMAL, pairFor(cell[1]), nullptr);
    }
    for (std::size_t n = 0; n < frames; ++n) {
        if (n > 0 && !nextLine()) break;
        for (int row = 0; row < platform::kStandardRows; ++row)
            mvadd_wchnstr(row, 0, &cells[n * kCells + static_cast<std::size_t>(row) * platform::kColumns],
                          platform::kColumns);
        const unsigned char* cursor = data.data() + n * kFrameBytes + kCells * 2;
        curs_set(cursor[2] != 0 ? 1 : 0);
        move(cursor[1], cursor[0]);
        refresh();
    }
    nextLine();  // the line that ends the session
    endwin();
    return 0;
}
