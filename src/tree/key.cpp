/*
 * Compares two keys byte by byte, then settles a tie by length.
 */
#include "tree/key.hpp"

namespace tree {

std::int16_t compareKeys(const std::uint8_t* a, std::uint16_t aLength, const std::uint8_t* b,
                         std::uint16_t bLength) {
    const std::uint16_t n = aLength < bLength ? aLength : bLength;
    for (std::uint16_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : +1;
        if (a[i] == 0) return 0;
    }
    if (aLength == bLength) return 0;
    // With "ab" filling 2 bytes and "ab", NUL in 3, n is 2 and a[2] is NUL: equal.
    if (aLength > bLength) return a[n] == 0 ? 0 : +1;
    return b[n] == 0 ? 0 : -1;
}

}  // namespace tree
