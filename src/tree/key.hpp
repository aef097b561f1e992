#pragma once
// Fixed-length text keys and their order.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tree {

// A key holds exactly KeyLength code page 437 characters; its text ends at the
// first NUL or at the end of the array. Characters after a NUL are kept and
// copied with the key but take no part in the order.
template <std::size_t KeyLength>
using Key = std::array<std::uint8_t, KeyLength>;

// -1, 0 or +1: the order of the two texts over unsigned codes, a proper
// prefix coming first. Reads only inside the arrays; both lengths at least 1.
std::int16_t compareKeys(const std::uint8_t* a, std::uint16_t aLength, const std::uint8_t* b,
                         std::uint16_t bLength);

template <std::size_t A, std::size_t B>
std::int16_t compareKeys(const std::array<std::uint8_t, A>& a, const std::array<std::uint8_t, B>& b) {
    return compareKeys(a.data(), A, b.data(), B);
}

// A key from text, padded the way a typed line is: the text, a NUL if it is
// shorter than the key, then blanks.
template <std::size_t KeyLength>
constexpr Key<KeyLength> typedKey(const char* text) {
    Key<KeyLength> key{};
    key.fill(' ');
    std::size_t i = 0;
    for (; i < KeyLength && text[i] != '\0'; ++i) key[i] = static_cast<std::uint8_t>(text[i]);
    if (i < KeyLength) key[i] = 0;
    return key;
}

}  // namespace tree
