/*
 * Routes each picture of a run to an SVG animation or an HTML handout and returns the text to
 * write; captions gather between figures for the handout alone.
 */
#include "platform/picture_stream.hpp"

namespace platform {

// A delay of 0 becomes a pace of 1000 ms; 250 stays 250.
PictureStream::PictureStream(const Options& options, std::string_view program)
    : format_(options.format),
      palette_(options.palette),
      frames_(options.frames),
      animation_(options.palette, options.delayMillis > 0 ? options.delayMillis : kDefaultPaceMillis),
      handout_(program, options.palette) {}

void PictureStream::words(std::string_view line) {
    if (!words_.empty()) words_ += '\n';
    words_ += line;
}

std::string PictureStream::frame(const Display& display) {
    if (format_ == Format::Svg) return animation_.frame(display, false);
    std::string out = handout_.figure(display, words_);
    // Without this the next figure would repeat these words.
    words_.clear();
    return out;
}

std::string PictureStream::last(const Display& display, std::string_view notes) {
    if (format_ == Format::Svg) {
        // With no earlier frames to play, one still image is the whole document.
        if (!frames_) return svgImage(display, palette_, utf8Of(notes));
        return animation_.frame(display, true) + animation_.end(utf8Of(notes));
    }
    std::string out = handout_.figure(display, words_);
    words_.clear();
    return out + handout_.end(notes);
}

}  // namespace platform
