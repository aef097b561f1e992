#pragma once
// Code page 437, the PC's character set, against Unicode.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The glyph the PC shows for a code: 0 as a blank, 1-31 and 127 as their
// pictures, 128-255 as the accented letters, box and block characters.
char32_t cp437ToUnicode(std::uint8_t code);

// The code that shows this character, if any.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);

// Appends the glyph of a code as UTF-8.
void appendGlyph(std::string& out, std::uint8_t code);

}  // namespace platform
