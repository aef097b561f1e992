/*
 * Scripted sessions check the program from outside: the screen after run() is compared with a
 * picture put together by hand, and cycle() tells after a line whether the program goes on, true
 * for a key and false once the terminating line is read.
 */
#include "programs/treebuild.hpp"

#include <gtest/gtest.h>

#include "programs/session.hpp"

namespace {

using testing_support::Picture;
using testing_support::sameCells;
using Session = testing_support::Session<programs::TreeBuild>;

TEST(TreeBuild, PictureOfThreeKeys) {
    Session s({"m", "f", "t", "00"});
    EXPECT_EQ(s.run(), 4u);

    Picture p;
    p.text(0, 0, " Enter strings, 00 terminates the list ", platform::makeAttribute(15, 0));
    p.node(37, 0, 6, "m");  // over the prompt's last two cells
    p.node(17, 4, 6, "f");
    p.node(57, 4, 6, "t");
    p.box(0, 20, 7, 22, Picture::kInputFrame, Picture::kInputInside);
    EXPECT_TRUE(sameCells(s.screen(), p.display));
    // The start window's cursor, after the prompt, is under the root.
    EXPECT_EQ(s.display.cursor, (platform::HardwareCursor{39, 0, false}));
}

TEST(TreeBuild, OnlyTheLine00Ends) {
    for (const char* line : {"000", " 00", "00 ", "0", "00000", "0000000", "0 0"}) {
        SCOPED_TRACE(::testing::Message() << "'" << line << "'");
        Session s({line, "00"});
        EXPECT_TRUE(s.cycle());
        EXPECT_FALSE(s.cycle());
    }
    // Typed and corrected to "00".
    Session s;
    // The third 0 is erased before Enter, so the line that arrives is exactly 00.
    testing_support::appendKeys(s.console.keys, "000\b\n");
    EXPECT_FALSE(s.cycle());
}

}  // namespace
