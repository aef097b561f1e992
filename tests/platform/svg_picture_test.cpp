/*
 * Checks the pictures made of a Display by looking for exact pieces of SVG and HTML text. A cell
 * is 8 units wide and 16 high, so the expected coordinates follow from column and row. svgImage
 * returns one still picture whole, while AnimatedSvg and PictureStream hand out a document in
 * pieces, call by call. Joined in that order the pieces make the whole, so these tests also check
 * which call opens the document and which closes it.
 */
#include "platform/svg_picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/handout.hpp"
#include "platform/picture_stream.hpp"

namespace platform {
namespace {

// Searches again from one character on, so overlapping matches would count too.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Takes code page 437 bytes and goes right along one row with no wrap, so the text must end by
// column 79.
void put(Display& d, int column, int row, std::string_view codes, Attribute attr) {
    for (char c : codes) d.at(column++, row) = Cell{static_cast<std::uint8_t>(c), attr};
}

// A node box as the programs draw it: a red frame around a blue interior
// holding a key, on black.
Display boxed() {
    Display d;
    const Attribute frame = makeAttribute(4, 0), inside = makeAttribute(15, 1);
    put(d, 10, 4, "\xDA\xC4\xC4\xC4\xC4\xBF", frame);
    put(d, 10, 5, "\xB3", frame);
    // Five characters from column 11 reach column 15, the frame's place, so the right edge has to
    // be put after this.
    put(d, 11, 5, "a&<  ", inside);
    put(d, 15, 5, "\xB3", frame);
    put(d, 10, 6, "\xC0\xC4\xC4\xC4\xC4\xD9", frame);
    return d;
}

TEST(SvgPicture, ABlankScreenIsOneRectangleAndNothingElse) {
    const std::string svg = svgImage(Display{}, Palette::Screen);
    EXPECT_EQ(count(svg, "<rect"), 1u) << svg;
    EXPECT_EQ(count(svg, "<text"), 0u);
    EXPECT_EQ(count(svg, "<path"), 0u);
    // 80 columns of 8 by 25 rows of 16; below, 40 rows make the height 640.
    EXPECT_NE(svg.find("viewBox=\"0 0 640 400\""), std::string::npos);
    EXPECT_NE(svgImage(Display{40}, Palette::Screen).find("viewBox=\"0 0 640 640\""), std::string::npos);
}

TEST(SvgPicture, RunsOfOnePaperAreOneRectangleAcrossRowsAndColumns) {
    Display d;
    for (int row = 2; row < 5; ++row) put(d, 8, row, "      ", makeAttribute(7, 1));
    put(d, 8, 5, "   ", makeAttribute(7, 1));  // narrower: a rectangle of its own
    const std::string svg = svgImage(d, Palette::Screen);
    // The screen's own paper is one, the three equal rows join into a second, and the narrower row
    // is the third. Column 8 starts at 64 and row 2 at 32; six columns are 48 wide and three rows
    // 48 high.
    EXPECT_EQ(count(svg, "<rect"), 3u) << svg;
    EXPECT_NE(svg.find("<rect x=\"64\" y=\"32\" width=\"48\" height=\"48\"/>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"64\" y=\"80\" width=\"24\" height=\"16\"/>"), std::string::npos) << svg;
}

TEST(SvgPicture, AFrameIsFourStrokesThatMeetAtTheCorners) {
    const std::string svg = svgImage(boxed(), Palette::Screen);
    const std::string opening = "<path stroke=\"#AA0000\" d=\"";
    const std::size_t from = svg.find(opening);
    ASSERT_NE(from, std::string::npos) << svg;
    const std::size_t start = from + opening.size();
    const std::size_t stop = svg.find('"', start);
    ASSERT_NE(stop, std::string::npos) << svg;
    ASSERT_EQ(svg.compare(stop, 3, "\"/>"), 0) << svg;
    // Through the cells' middles, from the first corner's to the last's.
    EXPECT_EQ(svg.substr(start, stop - start), "M83 71.5h41M83 103.5h41M83.5 71v33M123.5 71v33");
}

TEST(SvgPicture, DoubleLinesAreTwoStrokesAndBlocksFill) {
    Display d;
    put(d, 0, 0, "\xCD\xCD", makeAttribute(7, 0));  // ══
    put(d, 0, 1, "\xDB\xDC", makeAttribute(14, 0));  // █▄
    const std::string svg = svgImage(d, Palette::Screen);
    // Two cells side by side join into strokes 16 long, one on either side of the cell's middle.
    // The full block fills its cell from 16 down; the lower half block starts 8 further down.
    EXPECT_NE(svg.find("d=\"M0 6.5h16M0 9.5h16\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"16\" width=\"8\" height=\"16\" fill=\"#FFFF55\"/>"), std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"8\" y=\"24\" width=\"8\" height=\"8\" fill=\"#FFFF55\"/>"), std::string::npos);
    EXPECT_EQ(count(svg, "<text"), 0u);
}

TEST(SvgPicture, TextIsKeptAsTextInItsCellsEscaped) {
    Display d = boxed();
    put(d, 1, 0, "Enter strings, 00", makeAttribute(15, 0));
    put(d, 20, 0, "\x82t\xE9", makeAttribute(14, 0));  // another ink: a run of its own
    put(d, 30, 0, "hid", makeAttribute(2, 2));          // ink on its own paper shows nothing
    const std::string svg = svgImage(d, Palette::Screen);
    // 17 characters of 8 units give textLength 136. The baseline is 12 below the row's top, so the
    // key in row 5 has y 92.
    EXPECT_NE(svg.find("<text x=\"8\" y=\"12\" textLength=\"136\" lengthAdjust=\"spacingAndGlyphs\" "
                       "fill=\"#FFFFFF\">Enter strings, 00</text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("fill=\"#FFFF55\">étΘ</text>"), std::string::npos) << svg;
    // Trailing blanks are not text; the frame is lines, not characters.
    EXPECT_NE(svg.find("<text x=\"88\" y=\"92\" textLength=\"24\" lengthAdjust=\"spacingAndGlyphs\" "
                       "fill=\"#FFFFFF\">a&amp;&lt;</text>"),
              std::string::npos)
        << svg;
    EXPECT_EQ(svg.find("hid"), std::string::npos);
    EXPECT_EQ(count(svg, "<text"), 3u);
}

TEST(SvgPicture, PrintIsBlackOnWhiteWithTheFramesKept) {
    Display d = boxed();
    for (int row = 0; row < d.rows(); ++row)
        for (int column = 0; column < kColumns; ++column)
            if (d.at(column, row).code == ' ') d.at(column, row).attr = makeAttribute(7, 2);  // a green backdrop
    const std::string svg = svgImage(d, Palette::Print);
    std::string colours;
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    // Gathers colours other than black and white, so a failure lists them. Only # with six hex
    // digits counts, and the size is tested first because substr near the end may return less.
    for (std::size_t at = svg.find('#'); at != std::string::npos; at = svg.find('#', at + 1)) {
        const std::string colour = svg.substr(at, 7);
        if (colour.size() == 7 && std::all_of(colour.begin() + 1, colour.end(), hex) && colour != "#000000" &&
            colour != "#FFFFFF")
            colours += colour;
    }
    EXPECT_EQ(colours, "") << svg;
    // The same path as with the screen palette; only the stroke's colour differs.
    EXPECT_NE(svg.find("<path stroke=\"#000000\" d=\"M83 71.5h41M83 103.5h41M83.5 71v33M123.5 71v33\"/>"), std::string::npos)
        << svg;
    EXPECT_NE(svg.find(">a&amp;&lt;</text>"), std::string::npos);
}

// Each frame starts when the one before it ends; the first again when the
// last one does.
TEST(AnimatedSvg, EachFrameFollowsTheOneBeforeAndTheLastStartsItAgain) {
    AnimatedSvg animation(Palette::Screen, 800);
    const std::string first = animation.frame(boxed(), false);
    const std::string second = animation.frame(Display{}, false);
    const std::string last = animation.frame(Display{}, true);
    const std::string end = animation.end("Storage, Fatal error : Heap overflow\n");
    EXPECT_TRUE(first.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << first;
    // The first frame is handed out before the number of frames is known, so it waits on the fixed
    // id last, which the final frame takes instead of f2.
    EXPECT_NE(first.find("<set id=\"f0\" attributeName=\"visibility\" to=\"visible\" begin=\"0s;last.end\" dur=\"800ms\"/>"),
              std::string::npos)
        << first;
    EXPECT_NE(second.find("<set id=\"f1\" attributeName=\"visibility\" to=\"visible\" begin=\"f0.end\" dur=\"800ms\"/>"),
              std::string::npos);
    EXPECT_NE(last.find("<set id=\"last\" attributeName=\"visibility\" to=\"visible\" begin=\"f1.end\""),
              std::string::npos);
    EXPECT_EQ(count(second + last, "<svg"), 0u);
    // Closes the svg element that the first frame opened, which is why the later frames must not
    // open their own.
    EXPECT_EQ(end, "<desc>Storage, Fatal error : Heap overflow\n</desc>\n</svg>\n");
    // One frame alone is simply shown.
    AnimatedSvg single(Palette::Screen, 800);
    EXPECT_EQ(count(single.frame(Display{}, true), "<set"), 0u);
}

TEST(Handout, FiguresNumberedAsStepsWithTheirWordsAndTheLastAtTheEnd) {
    PictureStream stream({.frames = true, .explain = true, .format = Format::Html}, "baltree");
    std::string html = stream.frame(Display{});
    // Words go with the next figure: these belong to step 1, drawn by the call below. Byte 0x82
    // becomes é and the angle brackets are escaped.
    stream.words("x\x82: new, <the root>");
    html += stream.frame(boxed());
    stream.words("00: the end");
    html += stream.last(boxed(), "NearHeapAllocate: Out Of Memory\n");
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html;
    EXPECT_EQ(count(html, "<figure"), 3u);
    EXPECT_EQ(count(html, "<svg"), 3u);
    EXPECT_NE(html.find("step 0<span class=\"of\"></span></span><a class=\"save\" href=\"#\" "
                        "download=\"baltree-step-0.svg\">save as SVG</a></figcaption>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("step 1<span class=\"of\"></span></span><a class=\"save\" href=\"#\" "
                        "download=\"baltree-step-1.svg\">save as SVG</a><div class=\"words\">xé: new, "
                        "&lt;the root&gt;</div>"),
              std::string::npos);
    EXPECT_NE(html.find("<div class=\"words\">00: the end</div>"), std::string::npos);
    EXPECT_NE(html.find("<pre class=\"stop\">NearHeapAllocate: Out Of Memory\n</pre>"), std::string::npos);
    // Step 0 was handed out before the total was known, so its span is empty and a style rule
    // supplies the count. Three figures are steps 0 to 2, hence "of 2".
    EXPECT_NE(html.find("content:\" of 2\""), std::string::npos);
    EXPECT_TRUE(html.ends_with("</html>\n"));
}

TEST(Handout, WithoutFramesTheOneFigureIsTheLastStepWithEveryLinesWords) {
    PictureStream stream({.explain = true, .format = Format::Html}, "treebuild");
    // pass counts a step without a figure: the two calls are steps 0 and 1, so last draws step 2.
    // The words given meanwhile pile up, one line each, until that figure.
    stream.pass();
    stream.words("m: new, the root");
    stream.pass();
    stream.words("00: the end");
    const std::string html = stream.last(Display{}, {});
    EXPECT_EQ(count(html, "<figure"), 1u);
    EXPECT_NE(html.find("step 2<span class=\"of\"></span>"), std::string::npos) << html;
    EXPECT_NE(html.find("content:\" of 2\""), std::string::npos);
    EXPECT_NE(html.find("<div class=\"words\">m: new, the root\n00: the end</div>"), std::string::npos) << html;
}

}  // namespace
}  // namespace platform
