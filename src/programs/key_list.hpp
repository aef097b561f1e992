#pragma once
// treebuild and baltree read a list of keys that the line "00" ends.
#include <cstdint>

#include "tree/key.hpp"

namespace programs {

// Written with its NUL, which ends it.
inline constexpr std::uint8_t keyListPrompt[] = " Enter strings, 00 terminates the list ";
inline constexpr std::uint8_t endCommand[3] = {'0', '0', 0};

// Exactly the two characters "00": the NUL after them is what tells "00" from
// "000" or "00 ".
template <std::size_t L>
bool isEndCommand(const tree::Key<L>& line) {
    return tree::compareKeys(line.data(), L, endCommand, 3) == 0;
}

}  // namespace programs
