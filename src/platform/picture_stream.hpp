#pragma once
// The pictures of a run as images, for output that is not a terminal: one
// SVG, an animated one of every frame, or an HTML handout of every frame
// with the words of each line as its caption. Written as the run goes:
// each frame is given as it comes and kept no longer.
#include <string>
#include <string_view>

#include "platform/display.hpp"
#include "platform/handout.hpp"
#include "platform/options.hpp"
#include "platform/svg_picture.hpp"

namespace platform {

class PictureStream {
public:
    // `format` is Svg or Html; `program` names the handout.
    PictureStream(const Options& options, std::string_view program);

    // Whether the words of each line belong in the pictures (the handout's
    // captions) rather than on a stream of their own.
    bool takesWords() const { return format_ == Format::Html; }
    // A line's words (code page 437), the caption of the next frame.
    void words(std::string_view line);
    // A frame as a line begins (with --frames).
    std::string frame(const Display& display);
    // A line begins without a frame: the final figure is numbered after it.
    void pass() { handout_.pass(); }
    // The final screen and the end of the document; `notes` (code page 437)
    // are the messages a stop gave on the same output.
    std::string last(const Display& display, std::string_view notes);

private:
    Format format_;
    Palette palette_;
    bool frames_;
    AnimatedSvg animation_;
    Handout handout_;
    std::string words_;
};

}  // namespace platform
