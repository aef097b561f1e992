#include "tree/key.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

std::int16_t compare(std::string_view a, std::string_view b) {
    return tree::compareKeys(reinterpret_cast<const std::uint8_t*>(a.data()), static_cast<std::uint16_t>(a.size()),
                             reinterpret_cast<const std::uint8_t*>(b.data()), static_cast<std::uint16_t>(b.size()));
}

TEST(CompareKeys, OrderOfTwoKeys) {
    const struct {
        std::string_view a, b;  // the whole arrays, NULs included
        int expected;
    } cases[] = {
        {"abc"sv, "abc"sv, 0},
        {"abc"sv, "abd"sv, -1},
        {"abd"sv, "abc"sv, +1},
        {"ab"sv, "abc"sv, -1},                 // a proper prefix comes first
        {"ab"sv, "ab\0"sv, 0},                 // 2 against 3 characters, the longer ends in NUL
        {"a\0x"sv, "a\0y"sv, 0},               // after the NUL nothing counts
        {"00\0   "sv, "00\0"sv, 0},            // the line "00" against the end command
        {"000\0  "sv, "00\0"sv, +1},
        {"00 \0  "sv, "00\0"sv, +1},
        {"00    "sv, "00\0"sv, +1},            // no NUL at all
        {"\xC8"sv, "z"sv, +1},                 // codes compare unsigned: 200 > 'z'
        {"Z"sv, "a"sv, -1},
        {"\0a"sv, "\0b"sv, 0},                 // two empty keys
        {"\0 "sv, "a\0"sv, -1},                // the empty key first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "a \"" << ::testing::PrintToString(std::string(c.a)) << "\" b \""
                                          << ::testing::PrintToString(std::string(c.b)) << "\"");
        EXPECT_EQ(compare(c.a, c.b), c.expected);
        EXPECT_EQ(compare(c.b, c.a), -c.expected);
    }
}

}  // namespace
