/*
 * Builds an HTML document piece by piece, each piece returned as a string that belongs after the
 * one before. The first call of figure puts the document's head ahead of its figure, later calls
 * return a figure alone, and end closes the body. One step counter runs through figure, pass and
 * end: it numbers the figures and gives end the total.
 */
#include "platform/handout.hpp"

#include "platform/cp437.hpp"

namespace platform {
namespace {

// A4 less the margins is 273 mm high: three figures of 12 cm by 7.5 cm (25
// rows) with their captions fit, and none is split.
constexpr const char* kStyle =
    "<style>\n"
    "body{font-family:sans-serif;margin:1em;color:#000;background:#fff}\n"
    "figure{margin:0 0 1.5em;break-inside:avoid;page-break-inside:avoid}\n"
    "figure svg{display:block;width:100%;max-width:640px;height:auto}\n"
    "figcaption{margin-top:.3em;font-size:11pt}\n"
    ".step{font-weight:bold;margin-right:.5em}\n"
    ".words{font-family:monospace;white-space:pre-wrap}\n"
    ".stop{font-family:monospace}\n"
    "@page{size:A4;margin:12mm}\n"
    "@media print{body{margin:0}figure{margin:0 0 6mm}figure svg{width:12cm}.save{display:none}}\n"
    "</style>\n";

// The links make their file when they are followed.
constexpr const char* kScript =
    "<script>\n"
    "document.addEventListener('click', (event) => {\n"
    "  const link = event.target.closest('a.save');\n"
    "  if (!link) return;\n"
    "  const svg = new XMLSerializer().serializeToString(link.closest('figure').querySelector('svg'));\n"
    "  link.href = URL.createObjectURL(new Blob([svg], {type: 'image/svg+xml'}));\n"
    "});\n"
    "</script>\n";

}  // namespace

std::string utf8Of(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        // Code 10 also has a picture in code page 437, so a line end is kept apart or it would
        // come out as that glyph.
        if (c == '\n') out += '\n';
        else appendGlyph(out, static_cast<std::uint8_t>(c));
    }
    return out;
}

std::string Handout::figure(const Display& display, std::string_view words) {
    std::string out;
    // A flag of its own, since pass may have raised the step number before the first figure.
    if (!opened_) {
        opened_ = true;
        out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
        appendEscaped(out, program_);
        out += "</title>\n";
        out += kStyle;
        out += "</head>\n<body>\n";
    }
    // Takes the number before raising it: after steps 0, 1 and 2 the counter is 3, and end writes
    // " of 2".
    const std::string number = std::to_string(step_++);
    out += "<figure id=\"step-" + number + "\">\n";
    out += svgImage(display, palette_);
    // The empty span is filled by the style rule that end adds.
    out += "<figcaption><span class=\"step\">step " + number + "<span class=\"of\"></span></span>";
    out += "<a class=\"save\" href=\"#\" download=\"";
    appendEscaped(out, program_);
    out += "-step-" + number + ".svg\">save as SVG</a>";
    if (!words.empty()) {
        out += "<div class=\"words\">";
        std::string_view rest = words;
        // Drops one closing line end at most; others stay in the caption.
        if (rest.ends_with('\n')) rest.remove_suffix(1);
        appendEscaped(out, utf8Of(rest));
        out += "</div>";
    }
    out += "</figcaption>\n</figure>\n";
    return out;
}

std::string Handout::end(std::string_view notes) const {
    std::string out;
    if (!notes.empty()) {
        out += "<pre class=\"stop\">";
        appendEscaped(out, utf8Of(notes));
        out += "</pre>\n";
    }
    // Only the end knows how many there are.
    out += "<style>.of::after{content:\" of " + std::to_string(step_ - 1) + "\"}</style>\n";
    // One listener on the whole document serves the links of all figures.
    out += kScript;
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace platform
