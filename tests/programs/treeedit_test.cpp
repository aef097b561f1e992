#include "programs/treeedit.hpp"

#include <gtest/gtest.h>

#include "programs/session.hpp"
#include "support/tree_checks.hpp"

namespace {

using testing_support::Picture;
using testing_support::sameCells;
using Session = testing_support::Session<programs::TreeEdit>;

TEST(TreeEdit, PictureAfterInsertsAndADelete) {
    Session s({"+ba", "+ab", "+bz", "-ba", "x"});
    EXPECT_EQ(s.run(), 5u);

    // The backdrop hides the prompt and every earlier picture.
    Picture p;
    p.box(0, 0, 79, 24, Picture::kInputFrame, Picture::kInputInside);
    p.node(37, 0, 2, "ab");  // "ba" had two children: its predecessor took its place
    p.node(57, 4, 2, "bz");
    p.box(0, 22, 4, 24, Picture::kInputFrame, Picture::kInputInside);
    EXPECT_TRUE(sameCells(s.screen(), p.display));
}

TEST(TreeEdit, AnyOtherFirstCharacterEnds) {
    for (const char* line : {"x", "", " +ab", "*ab", "+ab"}) {
        SCOPED_TRACE(::testing::Message() << "'" << line << "'");
        Session s({"+ab", line, "x"});
        EXPECT_TRUE(s.cycle());
        EXPECT_EQ(s.cycle(), line[0] == '+');
    }
    // "+" alone is the empty key; "-" alone deletes it.
    Session s({"+", "+ab", "-", "x"});
    EXPECT_EQ(s.run(), 4u);
    EXPECT_TRUE(testing_support::isSearchTreeOf(s.program.root, {"ab"}));
}

// "+a" leaves the line's last place to the NUL that ends the key, so it is
// another key than "a ".
TEST(TreeEdit, AKeyOfOneCharacterDiffersFromItWithABlank) {
    Session s({"+a", "+a ", "x"});
    EXPECT_EQ(s.run(), 3u);
    EXPECT_TRUE(testing_support::isSearchTreeOf(s.program.root, {"a", "a "}));
}

}  // namespace
