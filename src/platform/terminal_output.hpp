#pragma once
// What the terminal back end sends: ECMA-48 / xterm sequences that make a
// terminal show the display, sending only the cells that differ from what the
// terminal already shows.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/charset.hpp"
#include "platform/display.hpp"

namespace platform {

// What the terminal at hand is taken to do, settled once at start.
struct TerminalTraits {
    bool colours = true;  // cells are sent in their colours, else in the terminal's own
    // An erase fills in the paper colour set (background colour erase), as
    // xterm, tmux, the Linux console and most others do. GNU screen erases in
    // its own unless told otherwise.
    bool erasesInColour = true;
};

// From the environment's TERM, STY and TMUX (null where unset) and whether
// the pictures keep their colours. TERM is the innermost terminal's; STY and
// TMUX may be inherited from an outer one. Wherever GNU screen may be the
// terminal it is taken not to erase in colour: that only costs bytes.
TerminalTraits terminalTraits(const char* term, const char* sty, const char* tmux, bool colours);

class TerminalRenderer {
public:
    // Cells are sent as the charset has them for a terminal; it must outlive
    // the renderer.
    explicit TerminalRenderer(const Charset& charset = Charset::utf8(), TerminalTraits traits = {});

    // Appends to `out` the bytes that bring the terminal, of the given size,
    // from what it showed after the last call to what `display` holds:
    // changed cells, then the hardware cursor's place and visibility.
    // Cells beyond the terminal's size are not sent.
    void render(const Display& display, int terminalColumns, int terminalRows, std::string& out);
    // The terminal's contents are unknown (start, resume, resize): the next
    // render paints every cell and restates colours and cursor.
    void invalidate();
    // Whether LF and CR reach the terminal as they are (output not processed,
    // as in raw mode): then they are the cheapest moves down and to the margin.
    // Off until said.
    void setPlainControls(bool plain);

private:
    struct Place {
        int column, row;
        bool operator==(const Place&) const = default;
    };
    // What the terminal is known to have; nothing where it is not known.
    struct Known {
        std::optional<Place> place;       // the cursor: unknown after a write to the last column
        std::optional<Attribute> attr;    // the colours set
        std::optional<bool> lineDrawing;  // whether G0 is the DEC line drawing set
        std::optional<bool> cursorShown;
    };
    // What DECSC saved.
    struct Saved {
        Place place;
        std::optional<Attribute> attr;
        std::optional<bool> lineDrawing;
        bool operator==(const Saved&) const = default;
    };

    // The stages of a render: what is known goes when the terminal is new to
    // it; a clear where the display fills the terminal; the cells that
    // differ; the cursor.
    void reset(const Display& display, int terminalColumns, int terminalRows);
    bool clear(const Display& display, int columns, int rows, std::string& out);
    void paintChanges(const Display& display, int columns, int rows, bool all, std::string& out);
    void placeCursor(const HardwareCursor& cursor, std::string& out);

    // The cells that differ from what the terminal shows (all of them when
    // `all`), only those in colours `only` if given.
    void paint(const Display& display, int columns, int rows, bool all, std::optional<Attribute> only,
               std::string& out);
    // Where a paint of the cells from `from` on goes next: the next cell it
    // sends, else the cursor's place, if it goes anywhere.
    std::optional<Place> nextStop(const Display& display, int columns, int rows, bool all,
                                  std::optional<Attribute> only, Place from) const;
    bool mayErase(const Cell& cell, std::size_t differing, const std::string& erase, int count,
                  bool toMargin) const;
    void moveTo(const Display& display, Place to, std::string& out);
    static void appendMove(std::string& out, std::optional<Place> from, Place to, bool plainControls);
    // Each cost is the size of the bytes it stands for, made to measure.
    std::size_t moveLength(std::optional<Place> from, Place to) const;
    void prepare(const Cell& cell, Known& state, std::string& out) const;
    void send(const Cell& cell, std::string& out);

    const Glyph* glyphs_;  // 256 of them, by code
    bool shifts_;          // glyphs are drawn from two sets, G0 switched between them
    TerminalTraits traits_;
    std::array<bool, 256> blank_{};  // by code: sent as a plain space, so it may be erased

    // What the terminal shows, indexed like the display's cells; meaningful
    // only inside the terminal's size as of the last render.
    std::vector<Cell> front_;
    bool valid_ = false;
    int terminalColumns_ = 0;
    int terminalRows_ = 0;
    int displayRows_ = 0;
    Known known_;
    bool plainControls_ = false;
    std::optional<Saved> saved_;
    std::optional<Saved> lastPlaced_;
};

// Sequences for the start and end of a run.
std::string terminalStartSequence();  // clear the screen, cursor home
// Resets colours (and the character set, where it was switched), shows the
// cursor and moves it to column 0 of `row`.
std::string terminalEndSequence(int row, const Charset& charset = Charset::utf8());

// The display as lines of text in the charset, one per row, trailing blanks
// cut, each ended by a line feed. With `colours`, each line's cells are in
// their colours, sent as to a terminal, and the line ends with a reset before
// its line feed; without the SGR sequences it is the text without colours.
std::string renderText(const Display& display, const Charset& charset = Charset::utf8(), bool colours = false);

}  // namespace platform
