#pragma once
// The screens of a run as one self-contained HTML document for a class:
// each a figure with its image inline, numbered, the words of its line as
// its caption, a link that saves it as an SVG file of its own. Printed, a
// figure is never split and an A4 page holds three. Written as it goes:
// what is given is never kept.
#include <string>
#include <string_view>

#include "platform/display.hpp"
#include "platform/svg_picture.hpp"

namespace platform {

class Handout {
public:
    // `program` names the document and the files its links save.
    Handout(std::string_view program, Palette palette) : program_(program), palette_(palette) {}
    // The opening with the first figure, or the next figure: the next step,
    // numbered as stepping numbers them, the start screen 0. `words` (code
    // page 437, one line each) is its caption.
    std::string figure(const Display& display, std::string_view words);
    // A step that has no figure (the steps before the last, without --frames).
    void pass() { ++step_; }
    // What closes the document: `notes` (code page 437), the messages a stop
    // gave, after the last figure.
    std::string end(std::string_view notes = {}) const;

private:
    std::string program_;
    Palette palette_;
    int step_ = 0;  // the next figure's
    bool opened_ = false;
};

// Code page 437 text as UTF-8 for a document.
std::string utf8Of(std::string_view cp437);

}  // namespace platform
