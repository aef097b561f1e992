#pragma once
// A screen as an SVG image, the PC's way: a cell 8 units wide and 16 high,
// paper as rectangles (a run of one colour one rectangle), text as text, so
// that a viewer can select it and find it, and the box-drawing characters
// as lines through the cells' middles that join across cells at any size.
#include <string>
#include <string_view>

#include "platform/display.hpp"

namespace platform {

// The screen's colours, or black ink on white paper for print (the lines
// and the text kept, every paper white).
enum class Palette { Screen, Print };

inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

// The drawing of a screen: the elements inside an <svg> of
// 640 x 16*rows units, in document order.
std::string svgDrawing(const Display& display, Palette palette);

// One image: an <svg> element (with its namespace, so it stands alone as a
// file, and in HTML as it is). `notes` (UTF-8), if any, go into its
// description, after the drawing.
std::string svgImage(const Display& display, Palette palette, std::string_view notes = {});

// Text for XML: & < > " escaped.
void appendEscaped(std::string& out, std::string_view utf8);

// The screens of a run as one SVG that shows each for `paceMillis` in turn
// and starts again after the last, written as they come: each frame's
// timing follows from its index alone.
class AnimatedSvg {
public:
    AnimatedSvg(Palette palette, int paceMillis) : palette_(palette), paceMillis_(paceMillis) {}
    // The opening and the first frame, or the next frame; `last` for the one
    // that ends the run.
    std::string frame(const Display& display, bool last);
    // What closes the image: `notes` as its description.
    std::string end(std::string_view notes = {}) const;

private:
    Palette palette_;
    int paceMillis_;
    int frames_ = 0;
};

}  // namespace platform
