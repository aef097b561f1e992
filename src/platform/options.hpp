#pragma once
// What the command line may ask of a run beyond the program itself: its
// pictures as text at every line, their colours, a pace for scripted keys,
// words that say what each line did, a session taken a step at a time,
// and images for slides and print.
#include "platform/svg_picture.hpp"

namespace platform {

enum class ColourWhen { Auto, Always, Never };
// What the pictures are printed as, with output not on a terminal.
enum class Format { Text, Svg, Html };

struct Options {
    bool frames = false;  // with output not on a terminal: the screen at every line read, not only the last
    ColourWhen colour = ColourWhen::Auto;
    int delayMillis = 0;  // after each picture, with keys not from a terminal and the picture on one
    bool explain = false;  // a line of words for every line read: what it did to the tree
    bool step = false;  // with keys not from a terminal and the picture on one: a step at a time, by keys
    Format format = Format::Text;
    Palette palette = Palette::Screen;  // of the images
    bool annotate = false;  // heights, balances and the path of the last line on the node boxes
};

// How the path of the last line is marked on the node boxes: not at all, in
// its own colours, or, where colours do not show, with double-line frames too.
enum class Annotation { Off, Coloured, DoubleLined };

inline constexpr int kLongestDelayMillis = 60000;
// The pace of steps played and of an animation without --delay.
inline constexpr int kDefaultPaceMillis = 1000;

}  // namespace platform
